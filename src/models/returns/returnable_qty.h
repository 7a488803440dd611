#pragma once

#include "acc/views/return_view.h"
#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vamlor::models {

// How much of each line of a sale has come back already, and how much may
// still come back.
//
// Returns count per sale line: every return item records the position of
// its sale line ("saleLine"). Items of older returns that carry no position
// are matched by stock item and unit (by name for lines without a stock
// item) and spread over the sale's matching lines in their order, each line
// taking at most what it sold. So a pack line and a loose line of one item,
// or two lines of one item, never count each other's returns.
class ReturnableQty
{
public:
    ReturnableQty() = delete;

    static QString saleLineKey() { return acc::ReturnLineView::kSaleLine; }

    // The pharmacy's returns of one sale, newest first (an index, not a scan).
    static js::List returnsOfSale(const js::Value &pharmacyId, const js::Value &saleId);

    // What the given returns took back from each line of the sale, leaving
    // out the return whose id is excludeId (an edit counts the others): the
    // units, and the money refunded for them (an older item spread over
    // several lines gives each the share of its refund its units take).
    struct Taken
    {
        QList<double> qty;
        QList<double> refund;
    };
    static Taken takenPerLine(const js::Record &sale, const js::List &returns,
                              const js::Value &excludeId = js::Value());
    // The units of takenPerLine.
    static QList<double> returnedPerLine(const js::Record &sale, const js::List &returns,
                                         const js::Value &excludeId = js::Value());
    // The quantities of one return assigned to the lines: positions first,
    // then older items spread as above. lines: the sale's lines.
    static QList<double> assign(const js::List &lines, const js::List &items);

    static double soldOf(const js::Record &line);
    // Sold less returned, never below 0.
    static QList<double> remaining(const js::Record &sale, const js::List &returns);

    // Matching key of a line or a return item: stock id and unit, or the
    // name for a line without a stock item.
    static QString matchKey(const js::Record &line);

    // What the customer paid for one unit of the line: its total (discount
    // included) over its quantity; the unit price when there is no total.
    static double unitRefund(const js::Record &line);
    // The refund of qty units of the line on its own, to the cent; returning
    // the whole line gives back exactly its total. A return against its sale
    // refunds through SaleRefunds, which also counts the earlier returns
    // and the sale's total.
    static double refundOf(const js::Record &line, double qty);
    // The item of a return that takes qty units of the sale line back for
    // refund: the line's stock item, name, cost and unit (packs when none),
    // its unit refund as the price. The caller adds which sale line it is.
    static js::Record returnItem(const js::Record &line, double qty, double refund);
};

} // namespace vamlor::models
