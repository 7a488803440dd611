#include "models/market/market_actions.h"

#include "core/js/js_values.h"

#include <QPointer>

namespace vamlor::models::market {

using namespace vamlor::js;

QCoro::Task<SendResult> sendReported(QCoro::Task<Record> write, QString okText, FailureReport report)
{
    SendResult result;
    try {
        result.reply = co_await std::move(write);
        result.feedback = {Feedback::Kind::Ok, okText};
        result.done = true;
    } catch (...) {
        result.feedback = report.sidePane ? marketErrorOr(std::current_exception(), report.fallback)
                                          : marketApiError(std::current_exception());
    }
    co_return result;
}

MarketCartModel::MarketCartModel(Value pharmacyId, MarketWrites writes, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), writes_(std::move(writes)), cart_(MarketCart::load(pid_))
{
}

void MarketCartModel::commit()
{
    cart_.save(pid_);
    emit changed();
}

Feedback MarketCartModel::add(const Record &listing, double qty)
{
    const Feedback f = cart_.add(listing, qty);
    if (f.isOk())
        commit();
    return f;
}

void MarketCartModel::typeQuantity(int index, const QString &text)
{
    cart_.typeQuantity(index, text);
    commit();
}

void MarketCartModel::remove(int index)
{
    cart_.remove(index);
    commit();
}

void MarketCartModel::clear()
{
    cart_.clear();
    commit();
}

QCoro::Task<SendResult> MarketCartModel::checkout(QString note, QString token)
{
    if (cart_.isEmpty())
        co_return SendResult{{Feedback::Kind::Error, QString::fromUtf8(kEmptyCart)}, false, {}};
    QPointer<MarketCartModel> self(this);
    const List items = cart_.checkoutItems();
    auto sending = sendReported(writes_.checkout(items, jsTrim(note), token), QString());
    SendResult r = co_await sending;
    if (!r.done)
        co_return r;
    r.feedback.text = MarketCart::createdText(r.reply);
    if (self) {
        self->cart_.clear();
        self->commit();
    }
    co_return r;
}

} // namespace vamlor::models::market
