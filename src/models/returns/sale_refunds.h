#pragma once

#include "core/js/value.h"

#include <QList>

namespace vamlor::models {

// What returning units of a sale refunds, to the cent.
//
// Each line may give back its part of the sale's total: its own total, or,
// when the sale's total was edited, the edited total spread over the lines
// in proportion to their totals (js::spreadMoney). Some units of a line
// refund their share of that part in cents; the units that bring the line's
// returned quantity up to what it sold refund what is left of the part, so
// that a line returned in parts refunds exactly the part in all. No return
// refunds more than the sale's total less what its earlier returns refunded;
// where that limit cuts, the first lines keep their refunds.
class SaleRefunds
{
public:
    // returns: the sale's returns (ReturnableQty::returnsOfSale); the one
    // whose id is excludeId (a return being edited) does not count.
    SaleRefunds(const js::Record &sale, const js::List &returns, const js::Value &excludeId = js::Value());

    // Each line's part of the sale's total, in cents.
    static QList<double> lineShares(const js::Record &sale);

    // Units of line i that the counted returns took back already.
    double returned(int i) const { return returned_.value(i); }
    // The sale's total less what the counted returns refunded, never below 0.
    double left() const { return left_; }
    // The refund of each line for taking qty[i] of its units back now.
    QList<double> refunds(const QList<double> &qty) const;

private:
    QList<double> shares_;
    QList<double> sold_;
    QList<double> returned_;
    QList<double> refunded_;
    double left_ = 0;
};

} // namespace vamlor::models
