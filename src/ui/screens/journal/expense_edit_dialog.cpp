/*
 * Shows one expense in a modal form and tells the caller whether it was saved. The model opens a
 * draft for the given id, the form's widgets edit that draft, and saving hands it back to the
 * model under the same id. Category and day enter the draft as they change, while amount and note
 * are read from their fields only when saving. A failed save leaves the dialog open; a successful
 * one closes it with true.
 */
#include "ui/screens/journal/expense_edit_dialog.h"

#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

#include <memory>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ExpensesModel;

QCoro::Task<bool> editExpenseDialog(QPointer<QWidget> context, ExpensesModel model, js::Value id)
{
    // The context may already be destroyed, and the model may have no draft for this id. Both end
    // as "not saved" without opening a dialog.
    if (!context)
        co_return false;
    std::optional<ExpensesModel::Draft> opened = model.openEdit(id);
    if (!opened)
        co_return false;
    // Shared, because the signal handlers and the save action still use the draft after the body
    // builder has returned, and all of them must see the same one.
    auto draft = std::make_shared<ExpensesModel::Draft>(std::move(*opened));
    KvModalBody body = [draft, model, id, context](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setSpacing(px(8));
        auto *category = new KvSelect(w);
        category->setObjectName(u"editExpenseCategory"_s);
        QList<KvOption> options;
        for (const QString &c : draft->categories)
            options.append({c, c});
        category->setOptions(options);
        category->setCurrentValue(draft->category);
        // An invalid value is ignored, so the draft keeps its former category.
        QObject::connect(category, &KvSelect::picked, category, [draft, category](const QVariant &v) {
            if (!v.isValid())
                return;
            draft->category = v.toString();
            category->setCurrentValue(draft->category);
        });
        auto *date = new KvDateInput(w);
        date->setObjectName(u"editExpenseDate"_s);
        date->setValue(draft->day);
        QObject::connect(date, &KvDateInput::changed, date, [draft, date](const QString &d) {
            draft->day = d;
            date->setValue(d);
        });
        auto *amount = new KvInput(w);
        amount->setObjectName(u"editExpenseAmount"_s);
        amount->setNumberFilter(true);
        amount->setValue(draft->amount);
        auto *note = new KvInput(w);
        note->setObjectName(u"editExpenseNote"_s);
        note->setValue(draft->note);
        column->addWidget(new KvFormRow(u"البند:"_s, category, w));
        column->addWidget(new KvFormRow(u"التاريخ:"_s, date, w));
        column->addWidget(new KvFormRow(u"المبلغ (ل.س):"_s, amount, w));
        column->addWidget(new KvFormRow(u"البيان:"_s, note, w));
        QPointer<KvDialogOverlay> d(dialog);
        // Also runs when amount or note is submitted. The dialog is held weakly, so a call that
        // comes after it is gone does nothing.
        auto save = [draft, model, id, d, context, amount, note] {
            if (!d)
                return;
            draft->amount = amount->text();
            draft->note = note->text();
            const acc::OpResult<js::Record> saved = model.saveEdit(id, *draft);
            if (!saved) {
                // An expense that is gone or a day that is none: nothing to say.
                if (!saved.msg().isEmpty())
                    kvToast(d.data(), saved.msg(), ToastKind::error);
                return;
            }
            // The success message goes to the page, since the dialog closes next; errors go to the
            // dialog, which stays open.
            if (context)
                kvToast(context, ExpensesModel::updatedMessage(), ToastKind::ok);
            d->closeWith(true);
        };
        for (KvInput *in : {amount, note})
            QObject::connect(in, &KvInput::submitted, in, save);
        column->addWidget(kvModalFooter(w, save));
        dialog->setInitialFocus(category);
        return w;
    };
    const std::optional<bool> saved =
        co_await kvModal<bool>(context, std::move(body), u"تعديل مصروف"_s, QColor::fromRgba(0xFFFF9800));
    // A dialog closed without a result gives nullopt, which counts as not saved.
    co_return saved.value_or(false);
}

} // namespace vamlor::ui
