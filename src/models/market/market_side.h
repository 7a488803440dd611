#pragma once

#include "core/js/value.h"
#include "models/market/market_values.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace vamlor::models::market {

// The side panes' rules without widgets: wanted requests, group buys and the
// wishlist.

// The load state of a side pane: loading, the rows of the reply, or the
// message of a failed load.
struct BoxLoading
{
};
struct BoxData
{
    QList<js::Record> rows;
};
struct BoxError
{
    QString message;
};
using BoxState = std::variant<BoxLoading, BoxData, BoxError>;

// The form of a wanted request, read: name, quantity above 0, and the
// maximum price (null when empty); a quantity or price that is no finite
// number is refused.
struct WantedInput
{
    QString name;
    double qty = 0;
    std::optional<double> maxPrice;
};
std::variant<WantedInput, QString> readWantedForm(const QString &name, const QString &qty, const QString &maxPrice);
js::Record wantedBody(const WantedInput &input);

// A bid's two prompt answers: both finite numbers above 0, else the refusal.
std::variant<js::Record, QString> readBid(const QString &unitPrice, const QString &qtyAvailable);

// A pledge's quantity: a finite number above 0, else none (nothing is sent).
std::optional<double> readPledge(const QString &answer);

// A campaign's progress in percent, none when it cannot be computed (nothing
// pledged against a target of 0, or unreadable figures).
std::optional<qint64> groupBuyPercent(const js::Value &pledged, const js::Value &target);
// The percent's text ("—" when there is none).
QString groupBuyPercentText(const std::optional<qint64> &percent);
// The share of the bar that is filled, 0 to 1.
double groupBuyBarShare(const std::optional<qint64> &percent);
// The grey line under the bar: pledged / target (percent%), and the suggested
// price when there is one. It reads right to left like the page, also when
// it holds figures only.
QString groupBuyLine(const js::Record &campaign);

} // namespace vamlor::models::market
