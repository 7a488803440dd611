/*
 * Checks that the overview rows follow the controller's state at the moment they are asked for: no
 * line, then a discounted pack line, then a loose line, then an item deleted from the stock. One
 * controller carries its cart through these steps, so their order matters. The flag passed to rows
 * decides whether the purchase price and profit rows appear.
 */
#include "pos_fixture.h"

#include "core/format/money.h"
#include "models/pos/pos_info_overview.h"

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;
using models::PosInfoOverview;

// Flattens rows to text a test can look up: "label=value", or the bare label when the value is
// empty. Rules are dropped, so they do not shift the positions compared below.
QStringList overviewLabels(const QList<PosInfoOverview::Row> &rows)
{
    QStringList out;
    for (const PosInfoOverview::Row &r : rows)
        if (r.kind != PosInfoOverview::Kind::Rule)
            out << r.label + (r.value.isEmpty() ? QString() : u"="_s + r.value);
    return out;
}

TEST_F(PosModelTest, TheOverviewFollowsTheSelectedLineAndHidesTheCostWhenAsked)
{
    format::setCurrentCurrencySymbol(u"ل.س"_s);
    Record facts;
    facts.insert("category"_L1, u"مسكنات"_s);
    facts.insert("shelfLocation"_L1, u"A3"_s);
    facts.insert("unitsPerPack"_L1, 10);
    facts.insert("expiryDate"_L1, u"2028-06-17"_s);
    addItem(u"o1"_s, u"بنادول"_s, 4, 200, 150, facts);
    PosController &p = pos();

    // Without a line: fixed placeholders, the cost rows only for the owner.
    const QStringList empty = overviewLabels(PosInfoOverview::rows(p, false));
    EXPECT_EQ(empty.mid(0, 6), (QStringList{u"سعر البيع للجمهور=0.00 ل.س"_s, u"سعر الشراء=0.00 ل.س"_s,
                                            u"الربح=0.00 ل.س"_s, u"نسبة الربح=0%"_s, u"ض. القيمة المضافة=15%"_s,
                                            u"تاريخ آخر تسعير=—"_s}));
    EXPECT_FALSE(overviewLabels(PosInfoOverview::rows(p, true)).contains(u"سعر الشراء=0.00 ل.س"_s));

    p.addToCart(Value(u"o1"_s), u"pack"_s);
    p.updateCartLine(0, u"discount"_s, u"10"_s);
    const QStringList owner = overviewLabels(PosInfoOverview::rows(p, false));
    // The margin is taken on the list price: (200 - 150) / 200 is 25.0%. The 10% discount leaves
    // it alone and shows only in the discounted price, 180.00.
    EXPECT_TRUE(owner.contains(u"نسبة الربح=25.0%"_s));
    EXPECT_TRUE(owner.contains(u"الكمية في السلة=1 عبوة"_s));
    EXPECT_TRUE(owner.contains(u"سعر بعد الخصم=180.00 ل.س"_s));
    EXPECT_TRUE(owner.contains(u"التصنيف الدوائي: مسكنات"_s));
    EXPECT_TRUE(owner.contains(u"رقم الدفعة: —"_s));
    EXPECT_TRUE(owner.contains(u"تاريخ الانتهاء: 17/06/2028"_s)) << owner.join(u'|').toStdString();
    const QStringList staff = overviewLabels(PosInfoOverview::rows(p, true));
    // The "=" ties the match to the whole label, so a longer label that begins with the same word
    // does not count.
    for (const QString &hidden : {u"سعر الشراء"_s, u"الربح"_s, u"نسبة الربح"_s})
        for (const QString &row : staff)
            EXPECT_FALSE(row.startsWith(hidden + u'=')) << row.toStdString();

    // The loose line of the same item shows its own unit and price.
    p.addToCart(Value(u"o1"_s), u"loose"_s);
    const QStringList loose = overviewLabels(PosInfoOverview::rows(p, false));
    EXPECT_TRUE(loose.contains(u"الكمية في السلة=1 وحدة"_s));
    // A pack of 10 sells at 200, so one loose unit is 20.00.
    EXPECT_TRUE(loose.contains(u"سعر البيع للجمهور=20.00 ل.س"_s));

    // An item gone from the books leaves its facts as dashes.
    db().deleteStockItem(Value(u"o1"_s));
    EXPECT_TRUE(overviewLabels(PosInfoOverview::rows(p, false)).contains(u"التصنيف الدوائي: —"_s));
}

} // namespace
} // namespace vamlor::test::pos
