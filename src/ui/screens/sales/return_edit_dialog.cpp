/*
 * Runs a modal in which the day and line quantities of a recorded return are edited, and reports
 * how it ended. The dialog body keeps a ReturnEditModel: typed values go into it, and the grid and
 * total are redrawn from it after an accepted entry. Saving waits on a copy of the model and then
 * either closes the dialog with an outcome or leaves it open with the refusal. The caller's
 * coroutine turns that outcome into a toast and a return value.
 */
#include "ui/screens/sales/return_edit_dialog.h"

#include "acc/views/sale_view.h"

#include "core/js/number_text.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/returns/return_edit_model.h"
#include "models/returns/sales_returns_model.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/sales/return_qty_input.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vamlor::ui {

namespace {

using models::ReturnEditModel;

QString num(double x)
{
    return js::jsNumberText(x);
}

// The dialog's content, owned by the overlay as its parent. Changes stay in model_ until submit(),
// so closing the dialog without saving simply drops them.
class ReturnEditBody : public QWidget
{
public:
    ReturnEditBody(KvDialogOverlay *dialog, js::Value pid, js::Record ret)
        : QWidget(dialog), dialog_(dialog), model_(std::move(pid), std::move(ret))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(px(16), px(16), px(16), px(12));
        column->setSpacing(px(10));

        auto *head = new QHBoxLayout;
        auto text = [this](const QString &t) {
            auto *l = new QLabel(t, this);
            l->setTextFormat(Qt::PlainText);
            l->setFont(appFont(13));
            return l;
        };
        head->addWidget(text(u"العميل: "_s + model_.customerText()));
        head->addWidget(text(u"فاتورة البيع: #"_s + model_.invoiceText()));
        head->addStretch(1);
        head->addWidget(text(u"تاريخ الإرجاع:"_s));
        auto *day = new KvDateInput(this);
        day->setValue(model_.day());
        connect(day, &KvDateInput::changed, this, [this](const QString &d) { model_.setDay(d); });
        head->addWidget(day);
        column->addLayout(head);

        grid_ = new KvGrid(this);
        // Six labels are read by index, so columns() must give at least six, in the order in which
        // refresh() fills the cells.
        const QStringList labels = ReturnEditModel::columns();
        grid_->setColumns({{labels.at(0), 3},
                           {labels.at(1), 1, true},
                           {labels.at(2), 1, true},
                           {labels.at(3), 1, true},
                           {labels.at(4), 1, true},
                           {labels.at(5), 1, true}});
        grid_->setEmptyText(u"لا توجد بيانات"_s);
        grid_->setFlexWidth(60);
        grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
        column->addWidget(grid_);
        total_ = new QLabel(this);
        total_->setTextFormat(Qt::PlainText);
        total_->setFont(appFont(14, QFont::Bold));
        column->addWidget(total_);
        auto *note = new KvPlainLabel(ReturnEditModel::note(), u"color:#777777;"_s, this);
        note->setFont(appFont(12));
        column->addWidget(note);
        column->addWidget(kvModalFooter(this, [this] { async::detach(submit()); }));
        // Comes last because refresh() writes to grid_ and total_.
        refresh();
    }

private:
    // Rebuilds the rows from the model, since one changed quantity also alters its line total and
    // the grand total. It runs again from the quantity input's own callback.
    void refresh()
    {
        QList<KvGridRow> rows;
        const QPointer<ReturnEditBody> self(this);
        for (int i = 0; i < model_.lineCount(); ++i) {
            const acc::SaleLineView line(model_.lines().at(i).toMap());
            // With a ceiling of 0 no quantity can be entered, so the input is made but disabled.
            const bool enabled = model_.ceiling(i) > 0;
            // The sold quantity is shown when the model has the sale, and a dash otherwise. The
            // cell callbacks hold a guarded pointer and the row index rather than a pointer to the
            // line, which is a local of this loop.
            rows.append(KvGridRow{
                line.name(),
                model_.hasSale() ? line.qtyText() : u"—"_s,
                num(model_.others(i)),
                KvGridCell::widget(u"q"_s + QString::number(i),
                                   [self, i, enabled](QWidget *parent) -> QWidget * {
                                       return returnQtyInput(
                                           parent, enabled, self ? self->model_.qtyText(i) : QString(),
                                           [self, i](const QString &t) -> std::optional<QString> {
                                               if (!self)
                                                   return std::nullopt;
                                               return self->model_.setQty(i, t);
                                           },
                                           [self] {
                                               if (self)
                                                   self->refresh();
                                           });
                                   }),
                js::toFixed(2, model_.unitPrice(i)),
                js::toFixed(2, model_.lineTotal(i)),
            });
        }
        grid_->setRows(rows);
        // The total comes from the model and isn't added up from the cells, whose prices are
        // already cut to two decimals.
        total_->setText(u"الإجمالي: "_s + js::fmt(js::Value(model_.total())) + u" ل.س"_s);
    }

    QCoro::Task<> submit()
    {
        // The footer button starts a detached task, so a second press during a save would start
        // another one. The flag turns it away and is lowered when the save returns.
        if (busy_)
            co_return;
        busy_ = true;
        const QPointer<ReturnEditBody> self(this);
        // The copy belongs to the coroutine frame, so save() still has its model if the dialog is
        // destroyed during the wait.
        const ReturnEditModel model = model_;
        const ReturnEditModel::SaveResult result = co_await model.save();
        if (!self)
            co_return;
        busy_ = false;
        // Saved and vanished both end the dialog, as there is nothing left to edit. A refusal
        // keeps it open with the entries intact, so the user can correct them and try again.
        switch (result.outcome) {
        case ReturnEditModel::Outcome::saved:
            dialog_->closeWith(ReturnEditEnd::saved);
            break;
        case ReturnEditModel::Outcome::vanished:
            dialog_->closeWith(ReturnEditEnd::vanished);
            break;
        case ReturnEditModel::Outcome::refused:
            kvToast(this, result.message, ToastKind::error);
            break;
        }
    }

    KvDialogOverlay *dialog_;
    ReturnEditModel model_;
    KvGrid *grid_ = nullptr;
    QLabel *total_ = nullptr;
    bool busy_ = false;
};

} // namespace

QCoro::Task<ReturnEditEnd> editSalesReturn(QWidget *context, js::Value pharmacyId, js::Record ret)
{
    // The calling page may be gone by the time the modal ends. The outcome is still returned then,
    // but no toast is shown.
    const QPointer<QWidget> ctx(context);
    KvModalBody body = [pharmacyId, ret](KvDialogOverlay *dialog) -> QWidget * {
        return new ReturnEditBody(dialog, pharmacyId, ret);
    };
    // A dialog closed without closeWith() gives no value, which is returned as cancelled.
    const std::optional<ReturnEditEnd> end = co_await kvModal<ReturnEditEnd>(
        ctx, body, models::SalesReturnsModel::editTitle(ret), QColor(0xFF, 0x98, 0x00), 680);
    if (!ctx)
        co_return end.value_or(ReturnEditEnd::cancelled);
    if (end == ReturnEditEnd::saved)
        kvToast(ctx, models::SalesReturnsModel::editedMessage(), ToastKind::ok);
    else if (end == ReturnEditEnd::vanished)
        kvToast(ctx, models::ReturnEditModel::vanishedMessage(), ToastKind::error);
    co_return end.value_or(ReturnEditEnd::cancelled);
}

} // namespace vamlor::ui
