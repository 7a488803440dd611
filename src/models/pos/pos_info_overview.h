#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

class PosController;

// The rows of the item information panel's overview: the selected cart
// line's prices, margin and quantities, then its stock item's facts. With
// the cost hidden for the active staff member, the purchase price, profit
// and margin rows are left out. Money is shown with the pharmacy's currency.
class PosInfoOverview
{
public:
    enum class Kind { MainPrice, Value, MoneyValue, Line, Note, Rule };
    struct Row
    {
        Kind kind = Kind::Line;
        QString label;
        QString value;
        // 0: the default colour.
        unsigned color = 0;
        bool operator==(const Row &) const = default;
    };

    static QList<Row> rows(const PosController &pos, bool costHidden, const QString &linkStatus = {},
                           const QString &activeIngredient = {}, const QString &atcCode = {});
    // The stock item behind the selected line (an empty record when it is
    // gone), none without a selected line.
    static std::optional<js::Record> selectedItem(const PosController &pos);

    static QString noLineText() { return QStringLiteral("اختر صنفًا لعرض تفاصيله"); }
    static QString chooseFirstText() { return QStringLiteral("اختر صنفًا أولاً"); }
    static QString checkingLinkText() { return QStringLiteral("جارٍ التحقق من شجرة المواد المشتركة…"); }
};

} // namespace vamlor::models
