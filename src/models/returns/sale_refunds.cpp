/*
 * Splits a sale's money over its lines and works out what a further return may refund. The
 * constructor fixes each line's share, what the counted returns already took from it, and what the
 * whole sale has left. refunds() works from these without changing them, so it can be asked again
 * whenever the quantities change.
 */
#include "models/returns/sale_refunds.h"

#include "models/returns/returnable_qty.h"
#include "acc/views/return_view.h"
#include "core/js/js_values.h"

#include "core/js/number_text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

// A money field of a record; none when it is missing or does not read as a
// finite number.
// Units may be read with a hair of binary noise: 0.1 + 0.2 units of 0.3.
constexpr double kUnitSlack = 1e-9;

} // namespace

QList<double> SaleRefunds::lineShares(const js::Record &sale)
{
    QList<double> values;
    double sum = 0;
    for (const js::Value &v : acc::SaleView(sale).items()) {
        const js::Record line = v.toMap();
        const double value = ReturnableQty::unitRefund(line) * ReturnableQty::soldOf(line);
        // A value that is not finite counts as 0, so that one bad line does not spoil the sum for
        // the others.
        values.append(std::isfinite(value) ? value : 0);
        sum += values.last();
    }
    const std::optional<double> total = acc::SaleView(sale).givenTotalAmount();
    // An edited total stands for the lines together: they share it.
    if (total && js::roundMoney(*total) != js::roundMoney(sum))
        return js::spreadMoney(*total, values);
    QList<double> shares;
    shares.reserve(values.size());
    for (const double value : values)
        shares.append(js::roundMoney(value));
    return shares;
}

SaleRefunds::SaleRefunds(const js::Record &sale, const js::List &returns, const js::Value &excludeId)
    : shares_(lineShares(sale))
{
    for (const js::Value &v : acc::SaleView(sale).items())
        sold_.append(ReturnableQty::soldOf(v.toMap()));
    const ReturnableQty::Taken taken = ReturnableQty::takenPerLine(sale, returns, excludeId);
    returned_ = taken.qty;
    refunded_ = taken.refund;

    double total = 0;
    if (const std::optional<double> t = acc::SaleView(sale).givenTotalAmount()) {
        total = *t;
    } else {
        for (const double share : shares_)
            total += share;
    }
    double refundedBefore = 0;
    for (const js::Value &v : returns) {
        const acc::ReturnView ret(v.toMap());
        if (!excludeId.isUndefined() && !excludeId.isNull() && js::sameId(ret.idValue(), excludeId))
            continue;
        // Uses each return's own stored total, so money whose items match no line still lowers
        // what the sale has left.
        refundedBefore += ret.givenTotalAmount().value_or(0);
    }
    left_ = std::max(0.0, js::roundMoney(total - refundedBefore));
}

QList<double> SaleRefunds::refunds(const QList<double> &qty) const
{
    QList<double> out(qty.size(), 0.0);
    double left = left_;
    for (qsizetype i = 0; i < qty.size() && i < shares_.size(); ++i) {
        const double q = qty.at(i);
        const double sold = sold_.at(i);
        if (!(q > 0) || !(sold > 0))
            continue;
        const double rest = js::roundMoney(shares_.at(i) - refunded_.at(i));
        // The part that completes a line takes all that remains of its share, so the cents add up:
        // a share of 10 for 3 units returned singly gives 3.33, 3.33 and then 3.34.
        const bool lastPart = returned_.at(i) + q >= sold - kUnitSlack;
        double refund = lastPart ? rest : std::min(js::roundMoney(shares_.at(i) * q / sold), rest);
        // The rest of a line is negative when earlier returns refunded more than its share, so it
        // is raised to 0. The cap then lets earlier lines use up the sale's remaining money before
        // later ones.
        refund = std::min(std::max(refund, 0.0), left);
        out[i] = refund;
        left = js::roundMoney(left - refund);
    }
    return out;
}

} // namespace vamlor::models
