#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/send_keys.h"

#include <QString>

#include <memory>

#include <QCoro/QCoroTask>

namespace vamlor::models {

// The orders, returns and ledger panes' writes: sent now or never, each with
// an Idempotency-Key that stays the same while the same request is sent
// again without an answer. A failure ("خطأ: " and the message; no connection
// included) leaves nothing in the outbox, and the pane keeps what was
// entered. A request already out is not sent twice: the second is refused
// without a message.
class WhWrites
{
public:
    explicit WhWrites(QString token) : token_(std::move(token)) {}

    QCoro::Task<acc::OpResult<js::Record>> cancelOrder(QString orderId);
    QCoro::Task<acc::OpResult<js::Record>> submitReturn(js::Record body);
    QCoro::Task<acc::OpResult<js::Record>> submitPayment(js::Record body);

private:
    QString token_;
    // Shared with the sends in flight, which may outlive the pane.
    std::shared_ptr<SendKeys> keys_ = std::make_shared<SendKeys>(SendKeys::kMaxAgeMs);
};

} // namespace vamlor::models
