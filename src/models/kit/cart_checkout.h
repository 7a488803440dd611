#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace vamlor::models {

// The Idempotency-Key of a cart's checkout, kept in the preferences beside
// the cart it sends (the market's and the warehouse's). The cart outlives the
// page and the program, and so must the key of a checkout whose answer was
// lost: sent again from another visit of the page or after a restart, the
// same cart goes with the same key and the server makes its orders once. One
// key per cart: a changed cart or note is another request with a new key. As
// with SendKeys, any answer gives the key up and only a send without one
// keeps it.
class StoredSendKey
{
public:
    StoredSendKey() = delete;

    // The key for the request: the kept one when it was made for this
    // request, else a new one. It is on disk before it is handed out, so a
    // crash while the checkout is out leaves it for the next one.
    static QCoro::Task<QString> keyFor(QString prefKey, QString request);
    // The checkout of the request ended (no failure: a success).
    static QCoro::Task<> ended(QString prefKey, QString request, std::exception_ptr failure);
};

// The lines of a cart less what a checkout sent: the sent quantity comes off
// the line of the same id, which goes when nothing is left. A line added, or
// a quantity raised, while the checkout was out stays to be ordered. The
// lines are found by lineId, the sent items by sentId, both with "qty".
QList<js::Record> linesLeftAfter(const QList<js::Record> &lines, const js::List &sent, QLatin1StringView lineId,
                                 QLatin1StringView sentId);

} // namespace vamlor::models
