/*
 * Shows a searchable list of suppliers with four tiles and runs the add, edit and delete dialogs.
 * Typing, the filter button, a finished dialog and the SupplierFigures notice lead to render(),
 * which rebuilds tiles and rows from the model. Reading the figures is held back until the search
 * field's first paint; until they are kept, rows show names with "…" in place of numbers. The
 * dialogs are free coroutines that work on their own copy of the model and report success through
 * a callback.
 */
#include "ui/screens/suppliers/suppliers_screen.h"

#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/suppliers/supplier_figures.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::SuppliersModel;
namespace pw = purchasing;

SuppliersScreen::SuppliersScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId))
{
    auto *stats = new KvStats;
    // render() writes to these tiles by index, so their order here has to match the one used
    // there.
    tiles_ = {new KvStat(QColor(0x2A75C6), u"🚚"_s, u"إجمالي الموردين"_s, {}),
              new KvStat(QColor(0x27AE60), u"✅"_s, u"نشطون"_s, {}),
              new KvStat(QColor(0xC0392B), u"💳"_s, QString::fromUtf8(SuppliersModel::kDebtStatLabel), {}),
              new KvStat(QColor(0x8E44AD), u"📥"_s, u"فواتير هذا الشهر"_s, {})};
    stats->setTiles({tiles_[0], tiles_[1], tiles_[2], tiles_[3]});

    search_ = new KvInput;
    search_->setHint(u"🔍 بحث..."_s);
    search_->setFixedWidth(px(280));
    // textEdited fires for the user's typing but not for setText(), so filling the field from code
    // does not render.
    connect(search_, &QLineEdit::textEdited, this, [this] { render(); });
    QPointer<SuppliersScreen> self(this);
    // The dialogs run detached and may end after the page is gone. The QPointer turns the callback
    // into a no-op then.
    auto reload = [self] {
        if (self)
            self->render();
    };
    auto *filter = pw::button(u"تصفية"_s, KvBtnColor::blue, [this] { render(); }, true);
    auto *add = pw::button(u"+ مورّد جديد"_s, KvBtnColor::green, [self, reload] {
        if (self)
            async::detach(editSupplier(self.data(), self->model_, std::nullopt, reload));
    }, true);
    auto *toolbar = pw::row({search_, filter}, true, 8);
    toolbar->layout()->addWidget(add);

    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // Nine columns, in the order in which render() appends the cells of a row.
    grid_->setColumns({{u"#"_s, 1, true, false, 40},
                       {u"الاسم"_s, 1, false, false, std::nullopt},
                       {u"جهة الاتصال"_s, 1, false, false, 150},
                       {u"الجوال"_s, 1, true, false, 140},
                       {u"فواتير"_s, 1, true, false, 90},
                       {u"إجمالي التعامل"_s, 1, true, false, 110},
                       {u"المستحق"_s, 1, true, false, 110},
                       {u"الحالة"_s, 1, false, false, 100},
                       {u"إجراءات"_s, 1, false, false, 150}});

    auto *listBody = new QWidget;
    auto *listLayout = new QVBoxLayout(listBody);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(toolbar);
    listLayout->addWidget(grid_);

    pw::showSections(this, {stats, new KvSection(listBody, u"🚚 الموردون المسجّلون"_s)});

    // After the kept figures followed a change, never before.
    connect(&models::SupplierFigures::instance(), &models::SupplierFigures::changed, this, [this] { render(); });
    // The search field is drawn in the page's first frame; the figures'
    // reading waits for it.
    search_->installEventFilter(this);
    // drawn_ is still false here, so this first render asks figuresKept() with false and leaves
    // the reading to the event filter.
    render();
}

// Waits for one paint event of the search field, then removes itself. The event is passed on to
// the base class, so the field still paints normally.
bool SuppliersScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_ && event->type() == QEvent::Paint && !drawn_) {
        drawn_ = true;
        search_->removeEventFilter(this);
        // Begun in the turn after the frame, so that the reading's steps
        // never lengthen it; the figures' notice shows them once read.
        QTimer::singleShot(0, this, [this] { (void)model_.figuresKept(); });
    }
    return QWidget::eventFilter(watched, event);
}

void SuppliersScreen::render()
{
    // The figures are read on the first opening (on large books away from
    // the interface thread), once the page has been drawn: the names show at
    // once, the figures as "…" until they are read (the figures' notice
    // renders again).
    const bool loading = !model_.figuresKept(drawn_);
    grid_->setEmptyText(loading ? SuppliersModel::loadingText() : u"لا يوجد موردون"_s);
    // Both calls return the same Row type, so one loop below serves both states; while loading,
    // the figure cells get the "…" text instead of the row's numbers.
    const QList<SuppliersModel::Row> rows = loading ? model_.names(search_->text()) : model_.rows(search_->text());
    const QString waiting = u"…"_s;
    // The tiles follow the search: if it leaves 3 rows, the counts show 3, and the debt and
    // purchase tiles are worked out from those 3 rows.
    tiles_[0]->setValue(QString::number(rows.size()));
    tiles_[1]->setValue(QString::number(rows.size()));
    if (loading) {
        tiles_[2]->setValue(waiting);
        tiles_[3]->setValue(waiting);
    } else {
        const SuppliersModel::Tiles t = model_.tiles(rows);
        tiles_[2]->setValue(js::fmt(js::Value(t.owed)));
        tiles_[3]->setValue(QString::number(t.purchasesThisMonth));
    }

    QPointer<SuppliersScreen> self(this);
    auto reload = [self] {
        if (self)
            self->render();
    };
    QList<KvGridRow> gridRows;
    for (int i = 0; i < rows.size(); ++i) {
        const SuppliersModel::Row &r = rows[i];
        // Copied out because the button handlers live longer than rows, which ends with this call.
        const js::Value id = r.id;
        KvGridCell badge = KvGridCell::widget(u"active"_s, [](QWidget *parent) -> QWidget * {
            return KvBadge::of(u"نشط"_s, KvBadgeKind::green, parent);
        });
        // The key carries the supplier's id, so cells of different suppliers differ, while the
        // badge above is the same for each row and uses one fixed key.
        KvGridCell actions = KvGridCell::widget(u"act:"_s + js::jsStr(id), [self, id, reload](QWidget *parent) -> QWidget * {
            auto *card = pw::button(u"الملف"_s, KvBtnColor::ghost, [id] {
                // The id is percent-encoded to stay a single query value: "a&b" travels as "a%26b"
                // instead of starting a second parameter.
                Router::instance().go(u"/app/supplier-profile?id="_s +
                                      QString::fromUtf8(QUrl::toPercentEncoding(js::jsStr(id))));
            }, true);
            auto *edit = pw::button(u"✎"_s, KvBtnColor::yellow, [self, id, reload] {
                if (self)
                    async::detach(editSupplier(self.data(), self->model_, id, reload));
            }, true);
            edit->setTooltipText(u"تعديل"_s);
            auto *del = pw::button(u"🗑"_s, KvBtnColor::red, [self, id, reload] {
                if (self)
                    async::detach(deleteSupplier(self.data(), self->model_, id, reload));
            }, true);
            del->setTooltipText(u"حذف"_s);
            QWidget *w = pw::row({card, edit, del}, true, 4);
            // The row is built without a parent, so it is given one here, which also makes that
            // parent its owner.
            w->setParent(parent);
            return w;
        });
        const QString owed = loading ? waiting : format::money(js::Value(r.owed));
        // The number is the place in the filtered list, not an identifier. Debt is red only above
        // zero, judged by the row's value and not by the text shown.
        gridRows.append({QString::number(i + 1), r.name, r.contact.isEmpty() ? u"—"_s : r.contact,
                         r.phone.isEmpty() ? u"—"_s : r.phone, loading ? waiting : QString::number(r.purchases),
                         loading ? waiting : format::money(js::Value(r.totalPurchases)),
                         r.owed > 0 ? KvGridCell::text(owed, {QColor(0xC0392B), true, 0}) : KvGridCell(owed), badge,
                         actions});
    }
    grid_->setRows(gridRows);
}

namespace {

// A refused save returns before the dialog is closed, so the typed values stay for correction.
// Closing with true is what lets editSupplier() call onSaved.
QCoro::Task<> supplierDialogSave(QPointer<KvDialogOverlay> dialog, QPointer<QWidget> context, SuppliersModel model,
                                 std::optional<js::Value> id, SuppliersModel::Form form)
{
    const acc::OpResult<> r = model.save(id, form);
    if (!pw::toastOutcome(context, r, u"تم الحفظ"_s))
        co_return;
    if (dialog)
        dialog->closeWith(true);
}

} // namespace

// The id decides the mode: without one the form starts empty under the add title, with one it is
// filled by formOf(). The same id then goes to save().
QCoro::Task<> editSupplier(QPointer<QWidget> context, SuppliersModel model, std::optional<js::Value> id,
                           std::function<void()> onSaved)
{
    if (!context)
        co_return;
    const SuppliersModel::Form start = id ? model.formOf(*id) : SuppliersModel::Form{};
    // The body is called with the dialog it belongs to and its footer handler runs later still, so
    // everything is captured by value.
    KvModalBody body = [start, model, id, context](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        auto input = [](const QString &value) {
            auto *i = new KvInput;
            i->setValue(value);
            return i;
        };
        KvInput *name = input(start.name), *contact = input(start.contactPerson), *phone = input(start.phone),
                *address = input(start.address);
        column->addWidget(new KvFormRow(u"اسم الشركة:"_s, name));
        column->addWidget(new KvFormRow(u"جهة الاتصال:"_s, contact));
        column->addWidget(new KvFormRow(u"الجوال:"_s, phone));
        column->addWidget(new KvFormRow(u"العنوان:"_s, address));
        QPointer<KvDialogOverlay> d(dialog);
        // Copies the field pointers, not their texts: the texts are read when the footer's action
        // runs and so include the latest edits.
        column->addWidget(kvModalFooter(w, [=] {
            async::detach(supplierDialogSave(d, context, model, id,
                                             {name->text(), contact->text(), phone->text(), address->text()}));
        }));
        return w;
    };
    const std::optional<bool> saved =
        co_await kvModal<bool>(context, body, id ? u"تعديل مورّد"_s : u"إضافة مورّد"_s);
    // An empty result and a false one both count as not saved, and the list is then left as it is.
    if (saved && *saved && onSaved)
        onSaved();
}

// Checks first, asks second and removes last, so a supplier who may not be deleted is refused
// without a question.
QCoro::Task<> deleteSupplier(QPointer<QWidget> context, SuppliersModel model, js::Value id,
                             std::function<void()> onDeleted)
{
    if (!context)
        co_return;
    const acc::OpResult<> allowed = model.checkDelete(id);
    if (!allowed) {
        kvToast(context, allowed.msg(), ToastKind::error);
        co_return;
    }
    const bool yes = co_await kvConfirm(context, u"حذف المورّد؟"_s);
    // The page may have been closed while the question was open; nothing is deleted then, even
    // after a yes.
    if (!yes || !context)
        co_return;
    // The earlier check does not stand in for this result, as time has passed during the question.
    // onDeleted runs only if the removal itself succeeded.
    const acc::OpResult<> r = model.remove(id);
    if (!pw::toastOutcome(context, r, u"تم الحذف"_s))
        co_return;
    if (onDeleted)
        onDeleted();
}

} // namespace vamlor::ui
