/*
 * Runs the dialogs for one stored purchase as coroutines that suspend while the user decides.
 * Viewing can lead on to editing, and editing hands its save to a detached helper that closes the
 * dialog only after the model accepted the change. The model is asked for the record by id when a
 * dialog opens, so the edit form starts from what is stored then, not from what the view showed.
 * Widgets are held through QPointer, since a dialog or its context can be destroyed during a wait.
 */
#include "ui/screens/purchases/purchase_dialogs.h"

#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "acc/views/purchase_view.h"
#include "core/js/js_values.h"
#include "models/purchases/purchase_invoice_form.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::PurchasesListModel;
namespace pw = purchasing;

namespace {

const QColor kPurchaseOrange(0xE6, 0x7E, 0x22);

// Runs apart from the click that started it, so it takes its arguments by value and keeps them in
// its own frame. On a refusal it returns without closing, which leaves the typed values in the
// dialog for another try. On success closeWith(true) ends the wait in editPurchase(), which then
// reports the change.
QCoro::Task<> purchaseEditSave(QPointer<KvDialogOverlay> dialog, QPointer<QWidget> context, PurchasesListModel model,
                               js::Value id, PurchasesListModel::EditForm form)
{
    const acc::OpResult<> r = co_await model.saveEdit(pw::accessOf(context), id, form);
    if (!pw::toastOutcome(context, r, u"تم التحديث"_s))
        co_return;
    // The dialog can be gone by the time the save has finished.
    if (dialog)
        dialog->closeWith(true);
}

} // namespace

// Shows the record read-only and never calls onChanged itself; it only passes it on to
// editPurchase(). An id that the model no longer finds ends the call without a dialog.
QCoro::Task<> viewPurchase(QPointer<QWidget> context, PurchasesListModel model, js::Value id,
                           std::function<void()> onChanged)
{
    const std::optional<js::Record> found = model.find(id);
    if (!found || !context)
        co_return;
    const js::Record p = *found;
    // The body owns copies of the record and the model, so the dialog shows one fixed state while
    // it is open.
    KvModalBody body = [p, model](KvDialogOverlay *dialog) -> QWidget * {
        const acc::PurchaseView view(p);
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setSpacing(px(10));
        column->addWidget(pw::row({pw::text(u"المورّد: "_s + view.supplierName(), true),
                                   pw::text(u"التاريخ: "_s + js::localeStringOf(view.date()), true)},
                                  true, 24));
        auto *grid = new KvGrid;
        grid->setHeightMode(KvGrid::HeightMode::Unbounded);
        // Five columns, matching the five strings taken from each of viewRows()' rows below; a new
        // column needs a change in both places.
        grid->setColumns({{u"الصنف"_s, 3, false, false, std::nullopt}, {u"الكمية"_s, 1, true, false, std::nullopt},
                          {u"هدية مجانية"_s, 2, true, false, std::nullopt},
                          {u"سعر الشراء"_s, 2, true, false, std::nullopt},
                          {u"الإجمالي"_s, 2, true, false, std::nullopt}});
        QList<KvGridRow> rows;
        for (const QStringList &r : PurchasesListModel::viewRows(p))
            rows.append({r[0], r[1], r[2], r[3], r[4]});
        grid->setRows(rows);
        column->addWidget(grid);
        auto *totals = new QVBoxLayout;
        totals->addWidget(pw::text(u"الإجمالي: "_s + format::money(view.totalAmount()), true, 15), 0,
                          Qt::AlignLeft);
        totals->addWidget(pw::text(model.moneyUsd(p), false, 12,
                                   u"#888"_s),
                          0, Qt::AlignLeft);
        column->addLayout(totals);
        QPointer<KvDialogOverlay> d(dialog);
        // Close dismisses the dialog, while edit closes it with true. The value is what tells the
        // code after the wait to go on to the edit dialog.
        column->addWidget(pw::row({pw::button(u"إغلاق"_s, KvBtnColor::ghost, [d] { if (d) d->dismiss(); }),
                                   pw::button(u"تعديل"_s, KvBtnColor::yellow, [d] { if (d) d->closeWith(true); })},
                                  false, 6),
                          0, Qt::AlignLeft);
        return w;
    };
    // The result is optional: a dialog can end without a value, so both its presence and its truth
    // are tested before editing.
    const std::optional<bool> editAsked =
        co_await kvModal<bool>(context, body, u"فاتورة شراء #"_s + PurchasesListModel::shortNo(p), QColor(0x2A75C6), 640);
    if (editAsked && *editAsked && context)
        co_await editPurchase(context, model, id, onChanged);
}

// Opens a form filled from the stored record and waits for it to close. Saving happens while the
// dialog is still open, through purchaseEditSave(), so a true result here means the books have
// already changed.
QCoro::Task<> editPurchase(QPointer<QWidget> context, PurchasesListModel model, js::Value id,
                           std::function<void()> onChanged)
{
    const std::optional<js::Record> found = model.find(id);
    if (!found || !context)
        co_return;
    const PurchasesListModel::EditForm start = PurchasesListModel::editFormOf(*found);
    KvModalBody body = [start, model, id, context](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        auto *name = new KvInput;
        name->setValue(start.supplierName);
        auto *no = new KvInput;
        no->setValue(start.invoiceNo);
        auto *method = new KvSelect;
        QList<KvOption> options;
        for (const QString &m : models::PurchaseInvoiceForm::methods())
            options.append({m, m});
        method->setOptions(options);
        method->setCurrentValue(start.method);
        // Stores the pick in the select itself, because the save handler reads the method back
        // with currentValue().
        QObject::connect(method, &KvComboBox::picked, method, [method](const QVariant &v) { method->setCurrentValue(v); });
        auto *total = pw::numberInput(start.total);
        auto *paid = pw::numberInput(start.paid);
        column->addWidget(new KvFormRow(u"اسم المورّد:"_s, name));
        column->addWidget(new KvFormRow(u"رقم فاتورة المورّد:"_s, no));
        column->addWidget(new KvFormRow(u"طريقة الدفع:"_s, method));
        column->addWidget(new KvFormRow(u"الإجمالي (ل.س):"_s, total));
        column->addWidget(new KvFormRow(u"المدفوع (ل.س):"_s, paid));
        QPointer<KvDialogOverlay> d(dialog);
        // The inputs are copied as raw pointers; they belong to the same dialog body as the footer
        // that uses them.
        column->addWidget(kvModalFooter(w, [=] {
            // The texts are read at the click, not when the dialog opened. The values are
            // positional, so their order has to follow the fields of EditForm.
            PurchasesListModel::EditForm form{name->text(), no->text(), method->currentValue().toString(),
                                              total->text(), paid->text()};
            // The click handler cannot await, so the save is detached and reports back through the
            // dialog.
            async::detach(purchaseEditSave(d, context, model, id, form));
        }));
        return w;
    };
    const std::optional<bool> saved = co_await kvModal<bool>(
        context, body, u"تعديل فاتورة شراء #"_s + PurchasesListModel::shortNo(*found), kPurchaseOrange);
    // onChanged may be empty, and calling an empty std::function throws.
    if (saved && *saved && onChanged)
        onChanged();
}

// Asks first and removes only after a yes. The context is tested before the question, which needs
// it as a parent, and again afterwards, because the wait may have outlived it. A refused removal
// returns before onChanged.
QCoro::Task<> deletePurchase(QPointer<QWidget> context, PurchasesListModel model, js::Value id,
                             std::function<void()> onChanged)
{
    if (!context)
        co_return;
    const bool yes = co_await kvConfirm(context, u"حذف فاتورة الشراء؟"_s);
    if (!yes || !context)
        co_return;
    const acc::OpResult<> r = co_await model.remove(pw::accessOf(context), id);
    if (!pw::toastOutcome(context, r, u"تم الحذف"_s))
        co_return;
    if (onChanged)
        onChanged();
}

} // namespace vamlor::ui
