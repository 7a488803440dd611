#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/customers/stat_tile.h"

#include <QString>

namespace vamlor::models {

// The loyalty programme page: its settings, the tiles over the customers'
// point balances, the balances list, the log of point movements and the
// redemption of a customer's points.
class LoyaltyModel
{
public:
    explicit LoyaltyModel(js::Value pharmacyId);

    // Settings fields as they open: "1"/"0" and the two number texts.
    QString enabled;
    QString rate;
    QString redeemValue;
    // Stores the three settings: the toast text, or the refusal of a field
    // that reads as infinite.
    acc::OpResult<QString> saveSettings();

    // Points a customer holds: pi of loyaltyPoints.
    static qint64 pointsOf(const js::Record &customer);
    // Money value of one point, read afresh from the stored settings
    // (parseFloat, unreadable = 0).
    double unitValue() const;

    QList<StatTile> tiles() const;
    // Customers holding points, narrowed by the query, largest balance first.
    js::List balances(const QString &query) const;
    // Loyalty entries of the activity log whose details contain the query.
    js::List log(const QString &query) const;

    // Redemption of one customer's points.
    struct Redeem
    {
        js::Record customer;
        qint64 balance = 0;
        double unitValue = 0;
    };
    // The dialog's context, or the refusal shown instead of the dialog.
    // Customers are matched by the text of their id.
    acc::OpResult<Redeem> openRedeem(const js::Value &customerId) const;
    static QString redeemTitle(const Redeem &r);
    static QString redeemHeadline(const Redeem &r);
    // "القيمة: X ل.س" for the entry: the value of the points typed, 0 for an
    // unreadable or negative entry, at most the balance.
    static QString preview(const Redeem &r, const QString &entry);
    // Redeems what the entry names; the success toast or the refusal. An
    // entry that is no finite number is refused with the not-a-number
    // message; the store refuses the rest.
    acc::OpResult<QString> redeem(const Redeem &r, const QString &entry) const;

private:
    js::Value pharmacyId_;
};

} // namespace vamlor::models
