/*
 * Runs the page on which goods are returned to a supplier. Each handler follows one path: it
 * changes the form, then redraws from the form, so the controls hold no state of their own that
 * matters. Typed text is searched into groups, a picked group fills the entry bar, an added entry
 * becomes a table row, and saving reloads the log below. While the lookups are being made, one
 * coroutine waits for them and repeats the search. Callbacks that can outlive the page hold a
 * QPointer to it and check that first.
 */
#include "ui/screens/purchases/purchase_returns_screen.h"

#include "acc/acc_notifiers.h"
#include "core/js/record_numbers.h"
#include "models/purchases/supplier_choices.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::PurchaseReturnForm;
namespace pw = purchasing;

// Builds the controls and their connections first and fills them at the end through the refresh
// methods, which need every control to exist. A non-empty item starts a search as if it had been
// typed.
PurchaseReturnsScreen::PurchaseReturnsScreen(js::Value pharmacyId, const QString &item, QWidget *parent)
    : QWidget(parent), form_(std::move(pharmacyId)), logController_(new models::KvListToolbarController(this))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(10));

    supplier_ = new KvSelect;
    reason_ = new KvSelect;
    QList<KvOption> reasons;
    for (const QString &r : PurchaseReturnForm::reasons())
        reasons.append({r, r});
    reason_->setOptions(reasons);
    reason_->setCurrentValue(form_.reason);
    date_ = new KvDateInput;
    date_->setValue(form_.date);
    column->addWidget(pw::row({pw::labeled(u"المورّد:"_s, supplier_), pw::labeled(u"سبب الإرجاع:"_s, reason_),
                               pw::labeled(u"تاريخ الإرجاع:"_s, date_)}));
    // The supplier box is redrawn whatever chooseSupplier() returns, so it shows the supplier the
    // form holds and not merely the one clicked. The entry bar is redrawn only when the call
    // returns true.
    connect(supplier_, &KvComboBox::picked, this, [this](const QVariant &v) {
        if (form_.chooseSupplier(v.toString()))
            refreshEntry();
        refreshSuppliers();
    });
    connect(reason_, &KvComboBox::picked, this, [this](const QVariant &v) {
        form_.reason = v.toString();
        reason_->setCurrentValue(v);
    });
    connect(date_, &KvDateInput::changed, this, [this](const QString &d) {
        form_.date = d;
        date_->setValue(d);
    });

    // Entry bar.
    item_ = new KvInput;
    item_->setHint(u"امسح الباركود أو اكتب اسم الصنف ثم Enter..."_s);
    anchor_ = new KvSuggestAnchor(item_);
    anchor_->setMaxHeight(280);
    option_ = new KvSelect;
    qty_ = pw::numberInput(form_.qtyText, 90);
    cost_ = pw::numberInput(form_.costText, 100);
    auto *add = pw::button(u"+ إضافة للمرتجع"_s, KvBtnColor::green, [this] { addEntry(); });
    auto *entry = new QWidget;
    auto *entryLayout = new QHBoxLayout(entry);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    entryLayout->setSpacing(px(8));
    entryLayout->addWidget(pw::labeled(u"الصنف المرتجَع (باركود أو اسم):"_s, anchor_), 3);
    entryLayout->addWidget(pw::labeled(u"من فاتورة الشراء:"_s, option_), 3);
    entryLayout->addWidget(pw::labeled(u"الكمية:"_s, qty_));
    entryLayout->addWidget(pw::labeled(u"سعر الوحدة:"_s, cost_));
    entryLayout->addWidget(add, 0, Qt::AlignBottom);
    column->addWidget(entry);
    info_ = new QLabel;
    info_->setTextFormat(Qt::PlainText);
    info_->setFont(appFont(13));
    column->addWidget(info_);

    // textEdited comes from the user's typing and not from setText(), so text written by the
    // program does not start a search through this connection.
    connect(item_, &QLineEdit::textEdited, this, [this](const QString &t) { searchItem(t); });
    // What the item search reads is made on the thread pool while the page
    // opens, before the first key needs it.
    form_.prepare();
    // Enter takes the first suggestion, the same as tapping it. With no groups it does nothing.
    connect(item_, &KvInput::submitted, this, [this] {
        if (!form_.groups().isEmpty())
            pickGroup(0);
    });
    // Without a picked item the box holds just its -1 placeholder, which must not reach the form
    // as an index. A null value counts as option 0.
    connect(option_, &KvComboBox::picked, this, [this](const QVariant &v) {
        if (!form_.picked())
            return;
        form_.selectOption(v.isNull() ? 0 : v.toInt());
        refreshEntry();
    });
    connect(qty_, &QLineEdit::textEdited, this, [this](const QString &t) { form_.qtyText = t; });
    connect(cost_, &QLineEdit::textEdited, this, [this](const QString &t) { form_.costText = t; });
    connect(qty_, &KvInput::submitted, this, [this] { addEntry(); });
    connect(cost_, &KvInput::submitted, this, [this] { addEntry(); });
    // Losing the focus hides the suggestions a little later, so that a tap
    // on one of them still lands.
    blur_.setSingleShot(true);
    // searchItem() and pickGroup() stop this timer. Otherwise a hide still pending from an earlier
    // loss of focus would clear suggestions that have just been shown.
    blur_.setInterval(200);
    connect(&blur_, &QTimer::timeout, this, [this] { anchor_->clearItems(); });
    // The signal covers the whole application, so the handler reacts only when the widget that
    // lost the focus is the item field.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) {
        if (old == item_)
            blur_.start();
    });

    // Return table.
    table_ = new KvGrid;
    table_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // refreshTable() must give its seven cells in this order, and save() finds the quantity cell
    // by its column index 3. Moving a column means changing both.
    table_->setColumns({{u"#"_s, 1, true, false, 36},
                        {u"الصنف"_s, 1, false, false, std::nullopt},
                        {u"فاتورة الشراء"_s, 1, true, false, 130},
                        {u"الكمية"_s, 1, true, false, 90},
                        {u"سعر الوحدة"_s, 1, true, false, 100},
                        {u"إجمالي المرتجع"_s, 1, true, false, 110},
                        {QString(), 1, false, false, 42.4}});
    table_->setEmptyText(u"لم تُضَف أصناف بعد — امسح باركود الصنف المرتجَع أو اكتب اسمه في الحقل أعلاه"_s);
    column->addWidget(table_);

    total_ = new QLabel;
    total_->setTextFormat(Qt::PlainText);
    total_->setFont(appFont(15, QFont::Bold));
    auto *cancel = pw::button(u"إلغاء"_s, KvBtnColor::ghost, [this] { async::detach(cancelReturn()); });
    auto *saveButton = pw::button(u"💾 حفظ مرتجع المورّد"_s, KvBtnColor::green, [this] { save(); });
    auto *bottom = new QWidget;
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(pw::text(u"الإجمالي: "_s));
    bottomLayout->addWidget(total_);
    bottomLayout->addSpacing(px(12));
    bottomLayout->addWidget(cancel);
    bottomLayout->addWidget(saveButton);
    column->addWidget(bottom);

    // Log.
    logSearch_ = new KvInput;
    logSearch_->setHint(u"🔍 بحث باسم المورّد أو رقم الفاتورة..."_s);
    logSearch_->setMaximumWidth(px(280));
    // The source captures the page without a guard, so the controller must not ask for pages after
    // the page has gone. It is made as a child of the page.
    logController_->setPageSource([this](const js::Record &params) { return form_.fetchLog(params); });
    logController_->setEmptyText(u"لا توجد مرتجعات مسجّلة"_s);
    logController_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    log_ = new KvListToolbar(logController_);
    log_->setColumns({{u"#"_s, 1, true, false, 60},
                      {u"التاريخ"_s, 1, true, false, 100},
                      {u"المورّد"_s, 1, false, false, std::nullopt},
                      {u"فاتورة"_s, 1, true, false, 100},
                      {u"أصناف"_s, 1, true, false, 70},
                      {u"المبلغ المرتجع"_s, 1, true, false, 110},
                      {u"السبب"_s, 1, false, false, std::nullopt}});
    // Captures nothing: a log row is built from its record alone. The seven values follow the
    // order of the columns above.
    log_->setRowBuilder([](const js::Value &item) -> KvGridRow {
        const PurchaseReturnForm::LogRow r = PurchaseReturnForm::logRowOf(item);
        return {r.number, r.date, r.supplier, r.invoice, r.items, r.amount, r.reason};
    });
    log_->setToolbar(logSearch_);
    log_->setSearchController(logSearch_);
    log_->setHeightMode(KvGrid::HeightMode::Unbounded);

    pw::showSections(this, {new KvSection(body, u"↪ تسجيل مرتجع إلى مورّد"_s),
                            new KvSection(log_, u"سجل مرتجعات الموردين"_s)});

    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (models::supplierChoicesChangedBy(change))
                    refreshSuppliers();
            });

    refreshSuppliers();
    refreshEntry();
    refreshTable();
    if (!item.isEmpty()) {
        item_->setValue(item);
        QPointer<PurchaseReturnsScreen> self(this);
        // A zero timer runs the search from the event loop, after the constructor has returned.
        // Until then the field already shows the text set above.
        QTimer::singleShot(0, this, [self, item] {
            if (!self)
                return;
            self->searchItem(item);
            self->item_->setFocus();
        });
    }
}

QString PurchaseReturnsScreen::totalText() const
{
    return total_->text();
}

// Rebuilds the choices and shows the form's supplier if it is still among them. With supplierId
// "b" and the choices "a" and "c", known stays false and the box shows the first entry, for all
// suppliers; supplierId itself is left alone. Call it after adding, removing or clearing rows too,
// since the lock depends on them.
void PurchaseReturnsScreen::refreshSuppliers()
{
    QList<KvOption> options{{QString(), u"كل الموردين (يُحدَّد من أول صنف)"_s}};
    bool known = false;
    for (const models::SupplierChoice &s : models::supplierChoices(form_.pharmacyIdForPage())) {
        options.append({s.id, s.name});
        known = known || s.id == form_.supplierId;
    }
    supplier_->setOptions(options);
    supplier_->setCurrentValue(known ? form_.supplierId : QString());
    // The first row fixes the supplier until the table is empty again.
    supplier_->setEnabled(!form_.supplierLocked());
}

// Overwrites the three inputs with the form's texts, so whatever should survive must be in the
// form before this runs. The textEdited handlers see to that for typed text.
void PurchaseReturnsScreen::refreshEntry()
{
    item_->setValue(form_.itemText);
    qty_->setValue(form_.qtyText);
    cost_->setValue(form_.costText);
    const auto &picked = form_.picked();
    if (!picked) {
        option_->setOptions({{-1, u"— اختر الصنف أولاً —"_s}});
        option_->setCurrentValue(-1);
        info_->clear();
        return;
    }
    // The value of each option is its index in picked->options, which comes back through the
    // picked signal and goes to selectOption(). Sorting or filtering here would break that link.
    QList<KvOption> options;
    for (int i = 0; i < picked->options.size(); ++i)
        options.append({i, form_.optionLabel(picked->options[i])});
    option_->setOptions(options);
    option_->setCurrentValue(form_.selected());
    // Keeps a selection such as -1, or one equal to the number of options, from reading outside
    // the list.
    if (form_.selected() >= 0 && form_.selected() < picked->options.size()) {
        const auto &o = picked->options[form_.selected()];
        info_->setText(PurchaseReturnForm::optionInfo(o));
    }
}

void PurchaseReturnsScreen::refreshSuggestions()
{
    // Text of spaces only counts as empty and closes the list instead of showing the "no match"
    // row.
    if (form_.itemText.trimmed().isEmpty()) {
        anchor_->clearItems();
        return;
    }
    QList<QWidget *> rows;
    const auto &groups = form_.groups();
    for (int i = 0; i < groups.size(); ++i) {
        const auto &g = groups[i];
        QList<KvTextSpan> spans{{g.name, std::nullopt, true}};
        if (!g.barcode.isEmpty())
            spans.append({u" "_s + g.barcode, QColor(0x88, 0x88, 0x88), false, 12});
        spans.append({u"\n"_s + g.suppliers.join(u"، "_s) + u" · "_s + QString::number(g.invoices) +
                          u" فاتورة · المتاح للإرجاع: "_s + js::jsStr(js::jn(g.available)),
                      QColor(0x88, 0x88, 0x88), false, 12});
        auto *item = new KvSuggestItem(spans);
        QPointer<PurchaseReturnsScreen> self(this);
        // The tap holds the group's index, not the group, so the rows must be rebuilt whenever the
        // groups change. With three groups the rows carry 0, 1 and 2.
        item->setOnTap([self, i] {
            if (self)
                self->pickGroup(i);
        });
        rows.append(item);
    }
    // An empty result has two meanings, so the text tells apart lookups still being made and a
    // search that found nothing. This row gets no tap handler.
    if (rows.isEmpty())
        rows.append(new KvSuggestItem(form_.preparing()
                                          ? PurchaseReturnForm::preparingText()
                                          : u"لا توجد فواتير شراء (من المورّد المحدَّد) فيها صنف مطابق قابل للإرجاع"_s));
    anchor_->setItems(rows);
}

// The form must search first, because both refreshes read its result. The flag allows one waiting
// coroutine at a time: typing three letters while the lookups are being made starts one wait, not
// three, and the last text is used when it ends.
void PurchaseReturnsScreen::searchItem(const QString &text)
{
    blur_.stop();
    form_.search(text);
    if (form_.preparing() && !awaitingLookups_) {
        // Set before the call, since a QCoro task starts running at once. If it did not have to
        // suspend, it would clear the flag before returning, and setting it afterwards would leave
        // it true and block later waits.
        awaitingLookups_ = true;
        async::detach(searchWhenReady());
    }
    refreshEntry();
    refreshSuggestions();
}

QCoro::Task<> PurchaseReturnsScreen::searchWhenReady()
{
    // Taken before the first suspension, while the page is certain to exist.
    const QPointer<PurchaseReturnsScreen> self(this);
    const async::SharedTask<> ready = form_.prepare();
    co_await ready;
    // The page may have been closed during the wait. No member may be touched before this check,
    // not even the flag.
    if (!self)
        co_return;
    awaitingLookups_ = false;
    // When the form no longer reports that it is preparing, no second search is due and the field
    // and suggestions stay as they are.
    if (!form_.preparing())
        co_return;
    // The text as typed by now. Lookups the pool gave up on (the stock kept
    // changing) are built by this search: better a pause than no answer.
    form_.searchNow(form_.itemText);
    refreshEntry();
    refreshSuggestions();
}

// Turns a suggestion into the picked item. The index is checked because it may come from an
// outside caller or from a list drawn before the groups changed. On refusal only the message
// appears and the entry bar is not redrawn. On success the quantity is selected, so that the next
// digits replace it.
void PurchaseReturnsScreen::pickGroup(int index)
{
    blur_.stop();
    if (index < 0 || index >= form_.groups().size())
        return;
    anchor_->clearItems();
    const PurchaseReturnForm::Outcome out = form_.pick(form_.groups()[index]);
    if (!out.ok) {
        kvToast(this, out.message, ToastKind::error);
        return;
    }
    refreshEntry();
    qty_->setFocus();
    qty_->selectAll();
}

// Rebuilds all rows from the form and then the total. Cells refer to their row by uid, since
// positions shift. With uids 4, 5 and 6, removing 5 moves uid 6 from index 2 to index 1, and an
// input built earlier for it must then write to row 1.
void PurchaseReturnsScreen::refreshTable()
{
    QList<KvGridRow> rows;
    const auto &list = form_.rows();
    QPointer<PurchaseReturnsScreen> self(this);
    for (int i = 0; i < list.size(); ++i) {
        const auto &r = list[i];
        const int uid = r.uid;
        // Looks the row up when a handler runs, not when the cell is made. It gives -1 if the page
        // is gone or the row was removed, and a handler must then leave without using self.
        auto indexOf = [self, uid]() -> int {
            if (!self)
                return -1;
            const auto &rows = self->form_.rows();
            for (int j = 0; j < rows.size(); ++j)
                if (rows[j].uid == uid)
                    return j;
            return -1;
        };
        // The key carries the uid and not the position, so it stays with the row when others are
        // removed. The input is created empty; the last callback writes the row's current text
        // into it.
        KvGridCell qty = KvGridCell::widget(
            u"q:%1"_s.arg(uid),
            [self, indexOf](QWidget *parent) -> QWidget * {
                auto *input = pw::numberInput({}, 70);
                input->setParent(parent);
                QObject::connect(input, &QLineEdit::textEdited, input, [self, indexOf, input](const QString &t) {
                    const int j = indexOf();
                    if (j < 0)
                        return;
                    self->form_.setRowQtyText(j, t);
                    // Shows what the form kept, which need not be the text just typed. The redraw
                    // after it brings the line total and the sum up to date.
                    input->setValue(self->form_.rows()[j].qtyText);
                    self->refreshTable();
                });
                return input;
            },
            [self, indexOf](QWidget *w) {
                const int j = indexOf();
                if (j >= 0)
                    static_cast<KvInput *>(w)->setValue(self->form_.rows()[j].qtyText);
            });
        KvGridCell cost = KvGridCell::widget(
            u"c:%1"_s.arg(uid),
            [self, indexOf](QWidget *parent) -> QWidget * {
                auto *input = pw::numberInput({}, 90);
                input->setParent(parent);
                QObject::connect(input, &QLineEdit::textEdited, input, [self, indexOf](const QString &t) {
                    const int j = indexOf();
                    if (j < 0)
                        return;
                    self->form_.setRowCostText(j, t);
                    self->refreshTable();
                });
                return input;
            },
            [self, indexOf](QWidget *w) {
                const int j = indexOf();
                if (j >= 0)
                    static_cast<KvInput *>(w)->setValue(self->form_.rows()[j].costText);
            });
        // Needs no update callback, as the button looks the same whatever the row holds.
        KvGridCell remove = KvGridCell::widget(u"x:%1"_s.arg(uid), [self, indexOf](QWidget *parent) -> QWidget * {
            auto *b = new KvIconBtn(u"✕"_s, QColor(0xC0, 0x39, 0x2B), parent);
            b->setOnTap([self, indexOf] {
                const int j = indexOf();
                if (j < 0)
                    return;
                self->form_.removeRow(j);
                self->refreshTable();
                // Removing the last row can release the supplier lock, so the supplier box has to
                // be looked at again.
                self->refreshSuppliers();
            });
            return b;
        });
        // A row whose quantity is not valid shows 0 instead of a product from an unusable number.
        // A valid 3 at 250 gives 750.
        const double lineTotal = form_.rowQtyValid(i) ? r.qty * r.unitCost : 0;
        rows.append({QString::number(i + 1), r.name, QString(u"#"_s + PurchaseReturnForm::purchaseNo(r.purchase)), qty, cost,
                     js::fmt(js::Value(lineTotal)), remove});
    }
    table_->setRows(rows);
    refreshTotal();
}

void PurchaseReturnsScreen::refreshTotal()
{
    total_->setText(js::fmt(js::Value(form_.total())) + u" ل.س"_s);
}

// Takes no values from the inputs, because the form already has them from the textEdited handlers.
// After a refusal the entry stays for correction, and the focus moves to the item field only if
// the outcome asks for it. After success the suppliers are refreshed too, as a first row locks the
// supplier, and the focus returns for the next item.
void PurchaseReturnsScreen::addEntry()
{
    const PurchaseReturnForm::Outcome out = form_.addEntry();
    if (!out.ok) {
        kvToast(this, out.message, ToastKind::error);
        if (out.focusItem)
            item_->setFocus();
        return;
    }
    refreshEntry();
    refreshTable();
    refreshSuppliers();
    item_->setFocus();
}

// Redraws everything after success and failure alike, so the page shows whatever state the form is
// left in. Only success reloads the log.
void PurchaseReturnsScreen::save()
{
    const PurchaseReturnForm::Outcome out = form_.save();
    kvToast(this, out.message, out.ok ? ToastKind::ok : ToastKind::error);
    refreshEntry();
    refreshTable();
    refreshSuppliers();
    if (out.ok) {
        async::detach(logController_->reload());
        item_->setFocus();
    } else if (out.row >= 0) {
        // Looked up after refreshTable(), so the cell belongs to the current rows. A null result
        // leaves the focus where it was.
        if (QWidget *cell = table_->cellWidget(out.row, 3))
            cell->setFocus();
    }
}

// Asks only when there are rows to lose; an empty return is cleared at once.
QCoro::Task<> PurchaseReturnsScreen::cancelReturn()
{
    QPointer<PurchaseReturnsScreen> self(this);
    if (!form_.rows().isEmpty()) {
        const bool yes = co_await kvConfirm(this, PurchaseReturnForm::clearConfirmText());
        // self is tested first: the page may have been closed while the question was open, and
        // form_ would then be gone with it.
        if (!self || !yes)
            co_return;
    }
    form_.clear();
    refreshEntry();
    refreshTable();
    refreshSuppliers();
}

} // namespace vamlor::ui
