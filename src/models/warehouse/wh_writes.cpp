/*
 * Sends order cancellations, returns and payments, each under an idempotency key. The public
 * methods only choose the path, the body and the call; sendKeyed refuses a request already out,
 * takes its key, awaits the server and reports the end to the shared SendKeys. Success and failure
 * of the API call both come back as an OpResult.
 */
#include "models/warehouse/wh_writes.h"

#include "core/api/materials_api.h"
#include "models/warehouse/wh_values.h"

namespace vamlor::models {

namespace {

enum class Write { cancel, giveBack, pay };

// One keyed send; its key is given up once the server answered. Everything
// it needs is held by value: the pane may go away meanwhile.
QCoro::Task<acc::OpResult<js::Record>> sendKeyed(std::shared_ptr<SendKeys> keys, QString token, Write write,
                                                 QString path, QString orderId, js::Record body)
{
    // The path and body identify the request here. A cancellation has an empty body, so its path
    // is what tells one order from another.
    const QString request = SendKeys::requestOf(QStringLiteral("POST"), path, body);
    if (keys->isOut(request))
        co_return acc::OpResult<js::Record>::refused(QString());
    // Both ways out below call ended for this request, which closes what begins here.
    const QString key = keys->keyFor(request);
    js::Record reply;
    try {
        api::MaterialsApi &api = api::MaterialsApi::instance();
        switch (write) {
        case Write::cancel:
            reply = co_await api.updateWarehouseOrderStatus(orderId, token, key);
            break;
        case Write::giveBack:
            reply = co_await api.submitWarehouseReturn(body, token, key);
            break;
        case Write::pay:
            reply = co_await api.submitWarehousePayment(body, token, key);
            break;
        }
    } catch (...) {
        // The error is handed over because it decides the key's fate: a send without an answer
        // keeps its key for the retry.
        keys->ended(request, std::current_exception());
        co_return acc::OpResult<js::Record>::refused(whErrorText(std::current_exception()));
    }
    keys->ended(request);
    co_return acc::OpResult<js::Record>::ok(reply);
}

} // namespace

QCoro::Task<acc::OpResult<js::Record>> WhWrites::cancelOrder(QString orderId)
{
    // This path serves only to identify the request; the API call itself takes the order id.
    return sendKeyed(keys_, token_, Write::cancel, QStringLiteral("/warehouse/orders/") + orderId + QStringLiteral("/status"),
                     orderId, {});
}

QCoro::Task<acc::OpResult<js::Record>> WhWrites::submitReturn(js::Record body)
{
    return sendKeyed(keys_, token_, Write::giveBack, QStringLiteral("/warehouse/returns"), {}, body);
}

QCoro::Task<acc::OpResult<js::Record>> WhWrites::submitPayment(js::Record body)
{
    return sendKeyed(keys_, token_, Write::pay, QStringLiteral("/warehouse/payments"), {}, body);
}

} // namespace vamlor::models
