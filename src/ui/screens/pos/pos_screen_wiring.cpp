/*
 * Ties the quick card's actions to the sale controller and turns a failed print into a toast. The
 * card and the print can outlast the widgets that started them, so guarded pointers are kept and
 * tested at the moment of use.
 */
#include "ui/screens/pos/pos_screen_wiring.h"

#include "acc/op_result.h"
#include "acc/views/sale_view.h"
#include "core/async/detach.h"
#include "models/pos/pos_controller.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/pos/item_quick_info_dialog.h"
#include "ui/screens/pos/pos_screen_hooks.h"
#include "ui/shell/acc_shell.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

bool posCostHidden(const QWidget *widget)
{
    // Starts at the widget itself and stops at the nearest shell, whose answer is final.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *shell = qobject_cast<const AccShell *>(w))
            return shell->snapshot().isSectionHidden(u"pos-cost-info"_s);
    return false;
}

void openPosItemQuickInfo(QWidget *context, models::PosController *pos, js::Value stockId)
{
    if (!pos)
        return;
    QPointer<models::PosController> guard(pos);
    QPointer<QWidget> caller(context);
    const js::Value pharmacyId = pos->pharmacyId();
    ItemQuickInfoActions actions;
    actions.addToCart = [guard](const QString &id) -> QString {
        if (!guard)
            return {};
        // The caller gets an empty string both when the controller is gone and when addToCart
        // returns no value.
        return guard->addToCart(js::Value(id), acc::SaleLineView::packUnit()).value_or(QString());
    };
    actions.go = [](const QString &location) { Router::instance().go(location); };
    actions.openItemCard = [caller, pharmacyId](const QString &id) {
        // Looked up at the click, so a hook set after the card was opened still counts.
        const auto &open = PosScreenHooks::instance().openItemCard;
        if (open && caller)
            async::detach(open(caller, pharmacyId, js::Value(id)));
    };
    async::detach(openItemQuickInfo(context, pharmacyId, std::move(stockId), posCostHidden(context), std::move(actions)));
}

QCoro::Task<> posPrint(QPointer<QWidget> context, QCoro::Task<> print)
{
    try {
        co_await std::move(print);
    } catch (...) {
        // The widget may have been destroyed during the wait, so it is tested again here.
        if (context)
            kvToast(context, u"تعذّرت الطباعة: "_s + acc::refusalMessageOf(std::current_exception()), ToastKind::error);
    }
}

} // namespace vamlor::ui
