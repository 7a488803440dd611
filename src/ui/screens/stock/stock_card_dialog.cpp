/*
 * Creates the card model, lets its opening() pick between an issue report, an error toast and the
 * card itself, and for the card waits until the modal is closed.
 */
#include "ui/screens/stock/stock_card_dialog.h"

#include "models/stock/stock_card_model.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/stock/stock_card_form.h"
#include "ui/screens/stock/stock_dialogs.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

QCoro::Task<> editStock(QWidget *context, js::Value pharmacyId, std::optional<js::Value> id,
                        std::function<void()> onChanged)
{
    // A std::function must be copyable and a unique_ptr is not, so the model sits behind a
    // shared_ptr. The body moves it out, which is why the title is read before and the body can
    // build a form once.
    auto model = std::make_shared<std::unique_ptr<models::StockCardModel>>(
        std::make_unique<models::StockCardModel>(pharmacyId, id));
    switch ((*model)->opening()) {
    case models::StockCardModel::Opening::IssueReport:
        co_await reportStockIssue(context, pharmacyId, *id);
        co_return;
    case models::StockCardModel::Opening::Vanished:
        kvToast(context, u"هذا الصنف لم يعد موجودًا في المخزون"_s, models::ToastKind::error);
        co_return;
    case models::StockCardModel::Opening::Card:
        break;
    }
    const QString title = (*model)->title();
    auto body = [model, onChanged](KvDialogOverlay *dialog) -> QWidget * {
        return new StockCardForm(std::move(*model), dialog, onChanged);
    };
    co_await kvModal<bool>(context, body, title, QColor::fromRgba(kKvModalColor), 980);
}

} // namespace vamlor::ui
