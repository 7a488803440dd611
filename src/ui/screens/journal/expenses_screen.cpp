/*
 * Builds the expenses page and keeps its figures in step with the books. The entry form writes
 * into the model, save() asks the model to add the expense, and the register reads its pages from
 * the same model through the list controller. Each row carries its own edit and delete buttons,
 * which start the coroutines edit() and remove() with that row's id. Every successful change ends
 * in render(), and so does a change of the books that concerns expenses; it refreshes the tiles,
 * the total and the list together.
 */
#include "ui/screens/journal/expenses_screen.h"

#include "acc/acc_notifiers.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/journal/expense_edit_dialog.h"
#include "ui/screens/journal/journal_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ExpensesModel;
using models::kvColumn;
using journal::smallButton;

namespace {

// Each category serves as both the stored value and the shown label.
QList<QPair<QString, QString>> categoryChoices(const QStringList &categories)
{
    QList<QPair<QString, QString>> out;
    for (const QString &c : categories)
        out.append({c, c});
    return out;
}

} // namespace

ExpensesScreen::ExpensesScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId)), controller_(new models::KvListToolbarController(this))
{
    setObjectName(u"ExpensesScreen"_s);
    QBoxLayout *column = journal::pageColumn(this);
    // The order matters: render() fills the tiles by index from the model's texts. The zeros stand
    // only until render() runs at the end of this constructor.
    tiles_ = {journal::statTile(0xFFD32F2F, u"💸"_s, u"مصروفات الشهر (ل.س)"_s, u"0.00"_s),
              journal::statTile(0xFFFF9800, u"🏢"_s, u"إيجار"_s, u"0.00"_s),
              journal::statTile(0xFF1E88E5, u"⚡"_s, u"فواتير خدمات"_s, u"0.00"_s),
              journal::statTile(0xFF26A69A, u"👤"_s, u"رواتب"_s, u"0.00"_s)};
    auto *stats = new KvStats;
    stats->setTiles({tiles_.begin(), tiles_.end()});
    column->addWidget(stats);

    // The entry form.
    auto *form = new QWidget;
    auto *row = new QHBoxLayout(form);
    row->setContentsMargins(px(8), px(8), px(8), px(8));
    row->setSpacing(px(8));
    // A choice goes straight into the model, so save() has no need to read this select.
    category_ = journal::choiceSelect(categoryChoices(ExpensesModel::categories()), model_.category,
                                      [this](const QString &v) { model_.category = v; }, form);
    category_->setObjectName(u"expenseCategory"_s);
    date_ = new KvDateInput(form);
    date_->setObjectName(u"expenseDate"_s);
    // The chosen day is stored in the model at once and then shown in the field.
    connect(date_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.day = d;
        date_->setValue(d);
    });
    amount_ = new KvInput(form);
    amount_->setObjectName(u"expenseAmount"_s);
    amount_->setValue(model_.amount);
    note_ = new KvInput(form);
    note_->setObjectName(u"expenseNote"_s);
    note_->setHint(u"ملاحظات..."_s);
    // Submitting either field does the same as pressing the save button.
    for (KvInput *in : {amount_, note_})
        connect(in, &KvInput::submitted, this, [this] { save(); });
    auto *saveButton = new KvButton(u"💾 حفظ"_s, [this] { save(); }, form);
    saveButton->setObjectName(u"saveExpense"_s);
    saveButton->setColor(KvBtnColor::green);
    row->addWidget(journal::field(u"البند:"_s, category_, 160, form), 0, Qt::AlignBottom);
    row->addWidget(journal::field(u"التاريخ:"_s, date_, 160, form), 0, Qt::AlignBottom);
    row->addWidget(journal::field(u"المبلغ (ل.س):"_s, amount_, 160, form), 0, Qt::AlignBottom);
    row->addWidget(journal::field(u"البيان:"_s, note_, 320, form), 0, Qt::AlignBottom);
    row->addWidget(saveButton, 0, Qt::AlignBottom);
    row->addStretch(1);
    column->addWidget(new KvSection(form, u"➕ تسجيل مصروف جديد"_s));

    // The register.
    controller_->setPageSource([this](const js::Record &params) { return model_.load(params); });
    controller_->setEmptyText(ExpensesModel::emptyText());
    controller_->setLoadingText(u"جارٍ التحميل..."_s);
    controller_->setErrorPrefix(u"خطأ: "_s);
    controller_->setDefaultPerPage(20);
    controller_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    // Changes that don't concern expenses are skipped, which spares a reload of the register. With
    // the page as the connection's context, Qt drops the connection when the page is destroyed.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (ExpensesModel::concerns(change))
                    render();
            });
    auto *search = new KvInput;
    search->setObjectName(u"expenseSearch"_s);
    search->setHint(u"🔍 بحث بالبند أو البيان..."_s);
    search->setFixedWidth(px(280));
    auto *toolbar = new QWidget;
    auto *tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(search);
    tl->addStretch(1);
    list_ = new KvListToolbar(controller_);
    list_->setToolbar(toolbar);
    list_->setSearchController(search);
    list_->setPerPageOptions({10, 20, 50, 100});
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);
    list_->setColumns({kvColumn(u"#"_s, 60), kvColumn(u"التاريخ"_s, 100), kvColumn(u"البند"_s, 120),
                       kvColumn(u"البيان"_s), kvColumn(u"المبلغ"_s, 110, true), kvColumn(u"إجراء"_s, 105)});
    // The row builder and the button actions hold the page weakly, because a plain pointer would
    // dangle if one of them ran after the page was destroyed.
    const QPointer<ExpensesScreen> self(this);
    // Expects at least five texts from cells(): the first four are shown as they are and the
    // fifth, the amount, in red. The sixth column is the widget cell with the buttons.
    list_->setRowBuilder([self](const js::Value &item) {
        const QStringList cells = ExpensesModel::cells(item);
        const js::Record expense = ExpensesModel::expenseOf(item);
        const js::Value id = models::ExpensesModel::idOf(expense);
        KvGridRow row{cells.at(0), cells.at(1), cells.at(2), cells.at(3),
                      KvGridCell::text(cells.at(4), {QColor::fromRgba(0xFFD32F2F), false, 0})};
        // The key is built from the expense's id, so it stays the same for an expense when its row
        // moves. The closure makes the buttons under the parent it is given and keeps its own copy
        // of the id.
        row.append(KvGridCell::widget(u"act:"_s + js::jsStr(id), [self, id](QWidget *parent) -> QWidget * {
            auto *box = new QWidget(parent);
            auto *h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(4));
            // The click only starts the coroutine; detach lets it go on by itself, since a click
            // handler can't await it.
            auto *edit = smallButton(u"✎"_s, KvBtnColor::ghost, [self, id] {
                if (self)
                    async::detach(self->edit(id));
            }, box);
            edit->setBackground(QColor::fromRgba(0xFFFF9800));
            edit->setTooltipText(u"تعديل"_s);
            auto *del = smallButton(u"🗑"_s, KvBtnColor::red, [self, id] {
                if (self)
                    async::detach(self->remove(id));
            }, box);
            del->setBackground(QColor::fromRgba(0xFFE53935));
            del->setTooltipText(u"حذف"_s);
            h->addWidget(edit);
            h->addWidget(del);
            h->addStretch(1);
            return box;
        }));
        return row;
    });
    auto *registerBody = new QWidget;
    auto *registerColumn = new QVBoxLayout(registerBody);
    registerColumn->setContentsMargins(0, 0, 0, 0);
    registerColumn->setSpacing(0);
    registerColumn->addWidget(list_);
    total_ = new KvTableTotal(registerBody);
    registerColumn->addWidget(total_);
    column->addWidget(new KvSection(registerBody, u"سجل المصروفات"_s));
    column->addStretch(1);
    render();
    focusOnShow(amount_);
}

// Tiles and total are set on every call, but the list is asked to reload only once its controller
// is attached. tileTexts() must give at least as many texts as there are tiles, four here, because
// at() doesn't accept an index past the end.
void ExpensesScreen::render()
{
    const QStringList texts = model_.tileTexts();
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_.at(i)->setValue(texts.at(i));
    total_->setItems({{u"إجمالي المصروفات:"_s, model_.totalText()}});
    if (controller_->isAttached())
        controller_->refreshSilently();
}

void ExpensesScreen::save()
{
    // Amount and note reach the model only here; category and day were stored when they were
    // picked.
    model_.amount = amount_->text();
    model_.note = note_->text();
    const acc::OpResult<js::Record> added = model_.add();
    // On failure the fields are left alone, so the user can correct the entry and save again.
    if (!added) {
        kvToast(this, added.msg(), ToastKind::error);
        return;
    }
    // The fields take over whatever the model holds after adding, so form and model agree before
    // the next entry.
    amount_->setValue(model_.amount);
    note_->setValue(model_.note);
    kvToast(this, ExpensesModel::addedMessage(), ToastKind::ok);
    render();
}

QCoro::Task<> ExpensesScreen::edit(js::Value id)
{
    // The page can be destroyed while the dialog is open, so members are touched after the await
    // only through this pointer. The dialog gets its own copy of the model, and the page renders
    // again only if something was saved.
    const QPointer<ExpensesScreen> self(this);
    QCoro::Task<bool> dialog = editExpenseDialog(this, model_, id);
    const bool saved = co_await dialog;
    if (self && saved)
        self->render();
}

QCoro::Task<> ExpensesScreen::remove(js::Value id)
{
    const QPointer<ExpensesScreen> self(this);
    QCoro::Task<bool> asking = kvConfirm(this, ExpensesModel::confirmDeleteText());
    // The await comes first in the condition, so the pointer is tested after the answer and not
    // before it. From here on the code uses self, and a refusal or a destroyed page ends without
    // deleting.
    if (!co_await asking || !self)
        co_return;
    // A failed deletion shows the model's message and leaves the page as it was.
    const acc::OpResult<> removed = self->model_.remove(id);
    if (!removed) {
        kvToast(self, removed.msg(), ToastKind::error);
        co_return;
    }
    kvToast(self, ExpensesModel::deletedMessage(), ToastKind::ok);
    self->render();
}

} // namespace vamlor::ui
