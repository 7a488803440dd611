#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vamlor::models {

// The bulk price change: five modes, the new price of one old price, and the
// change of a list of items in one store operation. Catalogue drugs keep
// their sale price (it is the catalogue's reference price); their purchase
// price is the pharmacy's own and changes.
class BulkPrice
{
public:
    BulkPrice() = delete;

    // (value, label) in the order of the mode select.
    static const QList<QPair<QString, QString>> &modes();
    // The new price of p: the mode's formula, rounded to two decimals the way
    // toFixed(2) rounds, 0 when not above 0, an integral result as an integer.
    // None when the result is not a finite number.
    static std::optional<js::Value> newPrice(const QString &mode, double p, double v);
    // "سيتم تطبيق التعديل على N صنف[اً]."
    static QString countLine(qsizetype n);
    static QString reason() { return QStringLiteral("تحديث جماعي"); }

    // Changes the items (records as the caller read them: the new prices are
    // computed from their prices) in one store operation. The ok toast, or
    // the refusal: no price kind ticked, or a value that is no finite number.
    static acc::OpResult<QString> apply(const js::List &items, const QString &mode, const QString &valueText,
                                        bool salePrice, bool costPrice);
};

} // namespace vamlor::models
