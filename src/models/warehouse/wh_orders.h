#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

// The warehouse order statuses and the texts of the orders pane.

// The colours of a status pill; pages pick the tone, never a colour.
enum class WhTone { orange, blue, green, red, plain };

struct WhStatus
{
    QString key;
    QString label;
    WhTone tone = WhTone::plain;
    bool cancellable = false;
};
// The seven statuses in the order of the filter's choices.
const QList<WhStatus> &whOrderStatuses();
// A known status, or the key itself as label on no colour, not cancellable.
WhStatus whOrderStatus(const QString &key);

// The list's delivery column: "date — صباحًا|مساءً", or "—" without a date.
QString whOrderListDelivery(const js::Record &order);

// The detail panel's texts.
struct WhOrderItemText
{
    QString text;                 // name × qty
    std::optional<QString> badge; // "⏳ سيُورَّد N لاحقًا" when some comes later
    QString separator;            // "، " after the item (and its badge) but the last
};
QList<WhOrderItemText> whOrderItems(const js::Record &order);
QString whOrderDeliveryLine(const js::Record &order);
// The delivery code box: only while out for delivery and with a code.
std::optional<QString> whOrderDeliveryCode(const js::Record &order);
QString whOrderCodeHeading();
struct WhOrderEventText
{
    QString text;
    QString when;
};
QList<WhOrderEventText> whOrderEvents(const js::Record &order);
QString whBackorderBadge();
QString whBackorderTooltip();

} // namespace vamlor::models
