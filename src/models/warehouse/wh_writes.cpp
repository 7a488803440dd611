#include "models/warehouse/wh_writes.h"

#include "core/api/materials_api.h"
#include "models/warehouse/wh_values.h"

namespace vamlor::models {

namespace {

template<typename Send>
QCoro::Task<acc::OpResult<js::Record>> sendKeyed(std::shared_ptr<SendKeys> keys, QString path, js::Value body, Send send)
{
    const QString key = keys->keyFor(path, body);
    try {
        js::Record reply = co_await send(key);
        keys->answered(path, body);
        co_return acc::OpResult<js::Record>::ok(std::move(reply));
    } catch (...) {
        co_return acc::OpResult<js::Record>::refused(whErrorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<acc::OpResult<js::Record>> WhWrites::cancelOrder(QString orderId)
{
    const QString token = token_;
    co_return co_await sendKeyed(keys_, QStringLiteral("/warehouse/orders/status|") + orderId, js::Value(nullptr),
                                 [=](QString key) {
                                     return api::MaterialsApi::instance().updateWarehouseOrderStatus(orderId, token,
                                                                                                     key);
                                 });
}

QCoro::Task<acc::OpResult<js::Record>> WhWrites::submitReturn(js::Record body)
{
    const QString token = token_;
    co_return co_await sendKeyed(keys_, QStringLiteral("/warehouse/returns"), body, [=](QString key) {
        return api::MaterialsApi::instance().submitWarehouseReturn(body, token, key);
    });
}

QCoro::Task<acc::OpResult<js::Record>> WhWrites::submitPayment(js::Record body)
{
    const QString token = token_;
    co_return co_await sendKeyed(keys_, QStringLiteral("/warehouse/payments"), body, [=](QString key) {
        return api::MaterialsApi::instance().submitWarehousePayment(body, token, key);
    });
}

} // namespace vamlor::models
