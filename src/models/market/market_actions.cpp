/*
 * Runs market writes and turns their outcome into a SendResult, so pages handle a value instead of
 * an exception. The cart model wraps a MarketCart: each accepted change goes through commit(),
 * which saves and then signals. A checkout copies what it sends, obtains its stored key, sends,
 * takes the sent lines off the cart and only then ends the key. It can outlive the model, so after
 * an await it reaches the model only through a guarded pointer.
 */
#include "models/market/market_actions.h"

#include "core/js/js_values.h"
#include "models/kit/cart_checkout.h"

#include <QHash>
#include <QPointer>

namespace vamlor::models::market {

using namespace vamlor::js;

// The parameters are taken by value because the coroutine still needs them after it suspends, when
// the caller's own objects may be gone.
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

// pid_ is declared before cart_ and so is initialised first; the load reads pid_, not the
// parameter that was moved from.
MarketCartModel::MarketCartModel(Value pharmacyId, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), cart_(MarketCart::load(pid_))
{
}

std::shared_ptr<MarketCartModel> MarketCartModel::shared(const Value &pharmacyId)
{
    // Weak pointers let a model go once its last holder does. An expired entry fails to lock, and
    // a new model that loads the saved cart takes its place.
    static QHash<QString, std::weak_ptr<MarketCartModel>> held;
    const QString key = jsStr(pharmacyId);
    if (std::shared_ptr<MarketCartModel> model = held.value(key).lock())
        return model;
    // Let go from the event loop: the last holder may be inside one of its signals.
    std::shared_ptr<MarketCartModel> model(new MarketCartModel(pharmacyId), [](MarketCartModel *m) { m->deleteLater(); });
    held.insert(key, model);
    return model;
}

QString MarketCartModel::sendKeyPref(const Value &pharmacyId)
{
    return QStringLiteral("zr_market_send_") + jsStr(pharmacyId);
}

void MarketCartModel::commit()
{
    cart_.save(pid_);
    emit changed();
}

void MarketCartModel::setSending(bool sending)
{
    sending_ = sending;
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
    // No await lies between this test and setSending(true), so two calls cannot both get past it.
    if (sending_)
        co_return SendResult{};
    QPointer<MarketCartModel> self(this);
    const Value pid = pid_;
    // This copy is both what is sent and what is later taken off, whatever happens to the cart
    // meanwhile.
    const List items = cart_.checkoutItems();
    const Record body = MarketWrites::checkoutBody(items, jsTrim(note));
    const QString request = MarketWrites::checkoutRequest(body);
    const QString keyPref = sendKeyPref(pid);
    setSending(true);
    SendResult r;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and ending the key has to be awaited.
    std::exception_ptr failure;
    try {
        const QString key = co_await StoredSendKey::keyFor(keyPref, request);
        auto sending = MarketWrites::checkout(body, token, key);
        r.reply = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        r.feedback = marketApiError(failure);
    } else {
        r.done = true;
        r.feedback = {Feedback::Kind::Ok, MarketCart::createdText(r.reply)};
        // The cart first, then the key: a crash between the two writes leaves
        // a key that only a cart equal to the one sent asks for again, where
        // a key dropped first would let the same cart order twice.
        if (self) {
            self->cart_.takeOffSent(items);
            self->commit();
        } else {
            // The model is gone but the order was placed, so the lines come off the saved cart
            // instead.
            MarketCart stored = MarketCart::load(pid);
            stored.takeOffSent(items);
            stored.save(pid);
        }
    }
    auto ending = StoredSendKey::ended(keyPref, request, failure);
    co_await ending;
    // Sending ends only after the key has been dealt with, so the next checkout cannot start in
    // between.
    if (self)
        self->setSending(false);
    co_return r;
}

} // namespace vamlor::models::market
