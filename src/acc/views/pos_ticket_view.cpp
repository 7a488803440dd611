/*
 * Reads a cart line's given details and a ticket's token.
 */
#include "acc/views/pos_ticket_view.h"

namespace vamlor::acc {

QStringList CartLineView::itemDetails() const
{
    QStringList out;
    for (const QLatin1StringView key : {kManufacturer, kStrength, kForm})
        if (const QString t = given(key); !t.isEmpty())
            out << t;
    return out;
}

QString PosTicketView::ticketToken() const
{
    // Unlike text(), this converts nothing: a token stored as a number reads "".
    const js::Value v = raw(kTicketToken);
    return v.isString() ? v.toString() : QString();
}

} // namespace vamlor::acc
