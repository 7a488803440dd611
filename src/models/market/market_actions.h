#pragma once

#include "core/js/value.h"
#include "models/market/market_cart.h"
#include "models/market/market_values.h"
#include "models/market/market_writes.h"

#include <QObject>
#include <QString>

#include <memory>

#include <QCoro/QCoroTask>

namespace vamlor::models::market {

// The outcome of one market write as the page reports it: done (the page
// clears its form or cart and reloads) or not (it keeps what was entered).
struct SendResult
{
    Feedback feedback;
    bool done = false;
    js::Record reply;
};

// How a failure is told: the market's report ("خطأ: " and the message) or
// the side panes' (the message, or a fallback when it is empty).
struct FailureReport
{
    bool sidePane = false;
    QString fallback;
};

// Awaits a write; ok with okText, or the failure's report. Never throws.
QCoro::Task<SendResult> sendReported(QCoro::Task<js::Record> write, QString okText, FailureReport report = {});

// The market cart of one pharmacy with its saving and its checkout. Every
// change is saved at once. A checkout takes the lines it sent off the cart
// once the server took them (a line added meanwhile stays), and goes with
// the key its cart keeps in the preferences until the server answers: sent
// again after a lost answer, from this page, another visit of it or after a
// restart, it creates no second orders. One checkout at a time.
class MarketCartModel : public QObject
{
    Q_OBJECT

public:
    explicit MarketCartModel(js::Value pharmacyId, QObject *parent = nullptr);

    // The cart of the pharmacy as the pages show it: one model for every
    // visit of the page while one holds it, so that a checkout answered after
    // its page closed is seen by the page open then. A page holds it, and so
    // does its checkout while it is out.
    static std::shared_ptr<MarketCartModel> shared(const js::Value &pharmacyId);
    // The preference that keeps the key of the pharmacy's checkout.
    static QString sendKeyPref(const js::Value &pharmacyId);

    const MarketCart &cart() const { return cart_; }
    const js::Value &pharmacyId() const { return pid_; }
    // A checkout is out: a second one is not sent.
    bool sending() const { return sending_; }

    Feedback add(const js::Record &listing, double qty);
    void typeQuantity(int index, const QString &text);
    void remove(int index);
    void clear();

    // Sends the cart with the buyer's note (trimmed; null when empty). On
    // success the lines sent are taken off the cart and it is saved;
    // otherwise it stays as it was. Refused without a message while another
    // checkout is out.
    QCoro::Task<SendResult> checkout(QString note, QString token);
    static constexpr auto kEmptyCart = "السلة فارغة";

signals:
    void changed();

private:
    void commit();
    void setSending(bool sending);

    js::Value pid_;
    MarketCart cart_;
    bool sending_ = false;
};

} // namespace vamlor::models::market
