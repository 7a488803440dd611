/*
 * Puts two voucher forms, receipt and payment, above the two lists of saved vouchers, and runs
 * saving and deleting. One set of methods serves both kinds, with the receipt flag choosing the
 * widgets, the model's form state and the list. Selects and dates write to the model as they
 * change, while the typed name and note reach it through readForm, which must run before the model
 * uses them. renderForm carries the state back to the widgets, and a finished save or delete
 * refreshes the list of its kind.
 */
#include "ui/screens/journal/vouchers_screen.h"

#include "acc/acc_notifiers.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/journal/vouchers_model.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/journal/journal_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::kvColumn;
using models::VoucherForm;
using models::VouchersModel;
using journal::smallButton;

namespace {

constexpr QRgb kBlueHeader = 0xFF2A75C6;
constexpr QRgb kRed = 0xFFD32F2F;

// Value and label are the same text, so what the form state stores for such a choice is the
// wording on screen.
QList<QPair<QString, QString>> sameLabels(const QStringList &values)
{
    QList<QPair<QString, QString>> out;
    for (const QString &v : values)
        out.append({v, v});
    return out;
}

// The equal widths come from the stretch of 1 that callers give each field; the layout alone does
// not ensure them.
QHBoxLayout *equalRow(QWidget *row)
{
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(8));
    return h;
}

} // namespace

// The screen takes ownership of the model, whether passed in or created here, so a caller must not
// delete it or use it after the screen is gone. A created model is built from pid_, because
// pharmacyId has been moved from by then; pid_ therefore has to be declared before model_.
VouchersScreen::VouchersScreen(js::Value pharmacyId, VouchersModel *model, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(model ? model : new VouchersModel(pid_))
{
    setObjectName(u"VouchersScreen"_s);
    model_->setParent(this);
    QBoxLayout *column = journal::pageColumn(this);
    column->addWidget(buildForm(true));
    column->addWidget(buildForm(false));
    column->addWidget(buildList(true));
    column->addWidget(buildList(false));
    column->addStretch(1);
    connect(model_, &VouchersModel::savingChanged, this, [this](bool receipt) {
        form(receipt).save->setEnabled(!model_->saving(receipt));
    });
    // Party balances follow sales, payments and other vouchers.
    connect(model_, &VouchersModel::partiesChanged, this, &VouchersScreen::renderParties);
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (!VouchersModel::concerns(change))
                    return;
                // One change may matter to both kinds, so both lists are refreshed, except one
                // that is not attached.
                for (models::KvListToolbarController *c : {receiptList_, paymentList_})
                    if (c->isAttached())
                        c->refreshSilently();
            });
    // buildForm leaves the party choices and the preview empty; this first render fills them and
    // hides a party field the account does not need.
    renderForm(true);
    renderForm(false);
    focusOnShow(receipt_.amount);
}

QWidget *VouchersScreen::buildForm(bool receipt)
{
    // f and state serve to build the form. The handlers capture the receipt flag and look the form
    // up again, so each one works on the model's current state.
    Form &f = receipt ? receipt_ : payment_;
    const VoucherForm &state = model_->form(receipt);
    const QString kind = receipt ? u"receipt"_s : u"payment"_s;
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(px(8), px(8), px(8), px(8));
    rows->setSpacing(px(8));

    auto *first = new QWidget(body);
    QHBoxLayout *h1 = equalRow(first);
    f.date = new KvDateInput(first);
    f.date->setObjectName(kind + u"Date"_s);
    f.date->setValue(state.date);
    connect(f.date, &KvDateInput::changed, this, [this, receipt](const QString &d) {
        model_->form(receipt).date = d;
        form(receipt).date->setValue(d);
    });
    // The whole form is rendered after a pick, so that the preview is worked out again for the new
    // currency.
    f.currency = journal::choiceSelect(VouchersModel::currencies(), state.currency, [this, receipt](const QString &v) {
        model_->form(receipt).currency = v;
        renderForm(receipt);
    }, first);
    f.currency->setObjectName(kind + u"Currency"_s);
    f.amount = new KvInput(first);
    f.amount->setObjectName(kind + u"Amount"_s);
    f.amount->setNumberFilter(true);
    f.amount->setValue(state.amount);
    // A key in the amount changes the hint alone: the party select stays.
    connect(f.amount, &QLineEdit::textEdited, this, [this, receipt](const QString &t) {
        model_->form(receipt).amount = t;
        form(receipt).preview->setText(model_->preview(receipt));
    });
    h1->addWidget(journal::field(u"التاريخ:"_s, f.date, 0, first), 1);
    h1->addWidget(journal::field(u"العملة:"_s, f.currency, 0, first), 1);
    h1->addWidget(journal::field(u"المبلغ:"_s, f.amount, 0, first), 1);
    rows->addWidget(first);

    auto *second = new QWidget(body);
    QHBoxLayout *h2 = equalRow(second);
    // The account decides whether a party is needed, so a pick renders the form again to show or
    // hide that field.
    f.account = journal::choiceSelect(VouchersModel::accounts(receipt), state.account,
                                      [this, receipt](const QString &v) {
                                          model_->form(receipt).account = v;
                                          renderForm(receipt);
                                      },
                                      second);
    f.account->setObjectName(kind + u"Account"_s);
    // Starts without choices; renderParties fills it once the account calls for a party.
    f.party = journal::choiceSelect({}, QString(), [this, receipt](const QString &v) {
        // The order matters. A name being typed is not yet in the state, and renderForm writes the
        // state's name back to the field: without readForm, a typed "Depot" would give way to the
        // older name even if pickParty left the name alone.
        readForm(receipt);
        model_->pickParty(receipt, v);
        renderForm(receipt);
    }, second);
    f.party->setObjectName(kind + u"Party"_s);
    // No handler follows this field's edits; the text is collected by readForm when a party is
    // picked or the voucher is saved.
    f.partyName = new KvInput(second);
    f.partyName->setObjectName(kind + u"PartyName"_s);
    f.partyName->setHint(receipt ? u"اسم العميل أو الجهة (اختياري)"_s : u"اسم المورّد أو الجهة (اختياري)"_s);
    f.method = journal::choiceSelect(sameLabels(VouchersModel::methods()), state.method,
                                     [this, receipt](const QString &v) { model_->form(receipt).method = v; }, second);
    f.method->setObjectName(kind + u"Method"_s);
    h2->addWidget(journal::field(u"مقابل حساب:"_s, f.account, 0, second), 1);
    // The wrapping field is remembered as well as the select, so that label and select can be
    // hidden together.
    f.partyField = journal::field(receipt ? u"العميل:"_s : u"المورّد:"_s, f.party, 0, second);
    h2->addWidget(f.partyField, 1);
    h2->addWidget(journal::field(u"الجهة/الاسم:"_s, f.partyName, 0, second), 1);
    h2->addWidget(journal::field(receipt ? u"طريقة الاستلام:"_s : u"طريقة الصرف:"_s, f.method, 0, second), 1);
    rows->addWidget(second);

    f.note = new KvInput(body);
    f.note->setObjectName(kind + u"Note"_s);
    f.note->setHint(receipt ? u"سبب القبض..."_s : u"سبب الصرف..."_s);
    rows->addWidget(journal::field(u"البيان:"_s, f.note, 0, body));

    auto *last = new QWidget(body);
    auto *h4 = equalRow(last);
    f.preview = new QLabel(last);
    f.preview->setTextFormat(Qt::PlainText);
    f.preview->setFont(appFont(12));
    f.preview->setStyleSheet(u"color: #666666;"_s);
    h4->addWidget(f.preview, 1);
    f.save = new KvButton(receipt ? u"💾 حفظ سند القبض"_s : u"💾 حفظ سند الصرف"_s,
                          [this, receipt] { async::detach(save(receipt)); }, last);
    f.save->setObjectName(kind + u"Save"_s);
    if (receipt)
        f.save->setColor(KvBtnColor::green);
    else
        f.save->setBackground(QColor::fromRgba(0xFFE53935));
    h4->addWidget(f.save);
    rows->addWidget(last);
    // Submitting any of the three text inputs starts the same save as the button, so a voucher can
    // be entered from the keyboard.
    for (KvInput *in : {f.amount, f.partyName, f.note})
        connect(in, &KvInput::submitted, this, [this, receipt] { async::detach(save(receipt)); });

    auto *section = new KvSection(body, receipt ? u"⬇ سند قبض جديد (تحصيل نقدية)"_s : u"⬆ سند صرف جديد (صرف نقدية)"_s);
    section->setHeaderColor(QColor::fromRgba(receipt ? kBlueHeader : kRed));
    return section;
}

QWidget *VouchersScreen::buildList(bool receipt)
{
    // The screen is the controller's parent; the pointer is also kept so that save and remove can
    // refresh the list of their own kind.
    auto *controller = new models::KvListToolbarController(this);
    (receipt ? receiptList_ : paymentList_) = controller;
    controller->setPageSource([this, receipt](const js::Record &params) { return model_->load(receipt, params); });
    controller->setEmptyText(VouchersModel::emptyText(receipt));
    controller->setLoadingText(u"جارٍ التحميل..."_s);
    controller->setErrorPrefix(u"خطأ: "_s);
    controller->setDefaultPerPage(20);
    controller->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    auto *search = new KvInput;
    search->setObjectName(receipt ? u"receiptSearch"_s : u"paymentSearch"_s);
    search->setHint(u"🔍 بحث برقم السند أو الجهة أو البيان..."_s);
    search->setFixedWidth(px(280));
    auto *toolbar = new QWidget;
    auto *tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(search);
    tl->addStretch(1);
    auto *list = new KvListToolbar(controller);
    (receipt ? receiptView_ : paymentView_) = list;
    list->setToolbar(toolbar);
    list->setSearchController(search);
    list->setPerPageOptions({10, 20, 50, 100});
    list->setHeightMode(KvGrid::HeightMode::Unbounded);
    list->setColumns({kvColumn(u"رقم السند"_s, 150), kvColumn(u"التاريخ"_s, 100), kvColumn(u"الجهة"_s),
                      kvColumn(u"البيان"_s), kvColumn(u"المبلغ"_s, 130, true), kvColumn(u"إجراء"_s, 70)});
    // The row builder and the delete buttons hold the screen weakly, so a press that comes after
    // it is gone does nothing.
    const QPointer<VouchersScreen> self(this);
    list->setRowBuilder([self, receipt](const js::Value &voucher) {
        const QStringList cells = VouchersModel::cells(voucher);
        const js::Value id = VouchersModel::idOf(voucher);
        // The model must supply at least five cells for each voucher, as at() does not allow an
        // index past the end.
        KvGridRow row{cells.at(0), cells.at(1), cells.at(2), cells.at(3),
                      KvGridCell::text(cells.at(4), {QColor::fromRgba(receipt ? 0xFF43A047 : kRed), false, 0})};
        // The key includes the voucher's id: id 12 gives "del:12". The handler captures the id
        // rather than a row position, so it still means the same voucher after the list has been
        // reloaded or sorted.
        row.append(KvGridCell::widget(u"del:"_s + js::jsStr(id), [self, receipt, id](QWidget *parent) -> QWidget * {
            auto *del = smallButton(u"🗑"_s, KvBtnColor::red, [self, receipt, id] {
                if (self)
                    async::detach(self->remove(receipt, id));
            }, parent);
            del->setBackground(QColor::fromRgba(0xFFE53935));
            del->setTooltipText(u"حذف"_s);
            return del;
        }));
        return row;
    });
    auto *section = new KvSection(list, receipt ? u"سجل سندات القبض"_s : u"سجل سندات الصرف"_s);
    section->setHeaderColor(QColor::fromRgba(kBlueHeader));
    return section;
}

// Collects the text inputs alone. Date, currency, account, method and party are already in the
// state, because their handlers store each change; the amount is simply read once more.
void VouchersScreen::readForm(bool receipt)
{
    const Form &f = form(receipt);
    VoucherForm &state = model_->form(receipt);
    state.amount = f.amount->text();
    state.partyName = f.partyName->text();
    state.note = f.note->text();
}

void VouchersScreen::renderParties(bool receipt)
{
    const Form &f = form(receipt);
    const VoucherForm &state = model_->form(receipt);
    const bool party = model_->needsParty(receipt);
    f.partyField->setVisible(party);
    // A hidden select keeps its old choices. They are compared with the model's again at the next
    // render that needs a party.
    if (!party)
        return;
    const QList<QPair<QString, QString>> options = model_->partyOptions(receipt);
    // Thousands of customers: the select is laid out again only when a
    // name or a balance changed.
    QList<QPair<QString, QString>> &shown = receipt ? receiptParties_ : paymentParties_;
    // Each form has its own remembered list, changed together with its select; updating one
    // without the other would make this comparison miss a change.
    if (options != shown) {
        QList<KvOption> items;
        items.reserve(options.size());
        for (const auto &[value, label] : options)
            items.append({value, label});
        f.party->setOptions(items);
        shown = options;
    }
    // Done even when the choices are unchanged, since the picked party may differ. Receipts take
    // it from the customer id, payments from the supplier id.
    f.party->setCurrentValue(receipt ? state.customerId : state.supplierId);
}

void VouchersScreen::renderForm(bool receipt)
{
    const Form &f = form(receipt);
    const VoucherForm &state = model_->form(receipt);
    renderParties(receipt);
    // An equal text is not written back, which leaves the cursor alone in a field the user is
    // typing in. Amount and note are not rendered here, so callers that change them must set them.
    if (f.partyName->text() != state.partyName)
        f.partyName->setValue(state.partyName);
    f.preview->setText(model_->preview(receipt));
    f.save->setEnabled(!model_->saving(receipt));
}

QCoro::Task<> VouchersScreen::save(bool receipt)
{
    const QPointer<VouchersScreen> self(this);
    // Brings the typed name and note into the state, which is what the model saves.
    readForm(receipt);
    // The button is disabled while the save runs, which takes the focus
    // away from it; the keyboard goes on from the form's amount.
    const bool fromButton = form(receipt).save->hasFocus();
    QCoro::Task<acc::OpResult<js::Record>> saving = model_->save(receipt);
    const acc::OpResult<js::Record> saved = co_await saving;
    // The screen may have closed while the save ran, so from here on everything goes through self.
    if (!self)
        co_return;
    // Focus moves when the save began from the button and the button did not get it back; a save
    // submitted from an input leaves focus where it is.
    if (fromButton && !self->form(receipt).save->hasFocus())
        self->form(receipt).amount->setFocus(Qt::OtherFocusReason);
    if (!saved) {
        // A failure without a message stays silent. Either way the method ends before the form is
        // rewritten, so the typed text remains for another try.
        if (!saved.msg().isEmpty())
            kvToast(self, saved.msg(), ToastKind::error);
        co_return;
    }
    kvToast(self, VouchersModel::savedMessage(receipt), ToastKind::ok);
    const Form &f = self->form(receipt);
    const VoucherForm &state = self->model_->form(receipt);
    // renderForm does not write these two, so they are copied here from the state as the save left
    // it.
    f.amount->setValue(state.amount);
    f.note->setValue(state.note);
    self->renderForm(receipt);
    self->controller(receipt)->refreshSilently();
}

// The id is taken by value: the question can stay open while the list rebuilds its rows, and the
// button that supplied the id may be gone by the answer.
QCoro::Task<> VouchersScreen::remove(bool receipt, js::Value id)
{
    const QPointer<VouchersScreen> self(this);
    QCoro::Task<bool> asking = kvConfirm(this, VouchersModel::confirmDeleteText(receipt));
    // The answer is awaited first and self tested after it, because the screen can close while the
    // question is open.
    if (!co_await asking || !self)
        co_return;
    // This call is not awaited, so the test of self above still holds for the toast and the
    // refresh below.
    const acc::OpResult<> removed = self->model_->remove(receipt, id);
    if (!removed) {
        kvToast(self, removed.msg(), ToastKind::error);
        co_return;
    }
    kvToast(self, VouchersModel::deletedMessage(), ToastKind::ok);
    self->controller(receipt)->refreshSilently();
}

} // namespace vamlor::ui
