/*
 * Checks the views used around selling: sales and their lines, return lines, till sessions and
 * movements, and tickets with their cart lines. Tables cover the amounts, the number a sale is
 * shown by and the link from a return line to its sale line; the shorter tests check units, ids
 * and typed texts one by one. A main concern is the difference between a reader that always gives
 * a usable value and one that reports that none was stored.
 */
#include "acc/views/pos_ticket_view.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/till_views.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <optional>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

struct AmountCase
{
    const char *name;
    js::Value value;
    double finite;                // a line's amounts (qty, unit price, line total)
    std::optional<double> given;  // a document's stored total
};

// Refunds and receipts read a line's amounts and a document's total through
// these readers: junk, null and infinities must never reach a sum.
TEST(SaleViews, AmountsReadAsFiniteNumbersOrNone)
{
    // The two columns show the choice a caller has. A stored 0 gives 0 from both kinds of reader,
    // but "12abc" and "1e400" give 0 from the finite reader and nothing from the optional one.
    // Unlike a leading-number reader, these do not take the 12 out of "12abc".
    const AmountCase cases[] = {
        {"absent", js::jsUndefined(), 0, std::nullopt},
        {"null", js::Value(nullptr), 0, std::nullopt},
        {"number", js::Value(12.5), 12.5, 12.5},
        {"zero", js::Value(0), 0, 0.0},
        {"numeric text", js::Value(u" 4 "_s), 4, 4.0},
        {"junk text", js::Value(u"12abc"_s), 0, std::nullopt},
        {"huge text", js::Value(u"1e400"_s), 0, std::nullopt},
    };
    for (const AmountCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaleLineView(one(SaleLineView::kQty, c.value)).qty(), c.finite);
        EXPECT_EQ(SaleLineView(one(SaleLineView::kLineTotal, c.value)).lineTotal(), c.finite);
        // Both line total readers are tried on the same key: lineTotal can go straight into a sum,
        // and givenLineTotal lets the caller tell a missing total from a total of 0.
        EXPECT_EQ(SaleLineView(one(SaleLineView::kLineTotal, c.value)).givenLineTotal(), c.given);
        EXPECT_EQ(SaleView(one(SaleView::kTotalAmount, c.value)).givenTotalAmount(), c.given);
    }
}

struct NumberCase
{
    const char *name;
    js::Record sale;
    QString number;
};

TEST(SaleViews, ASaleIsShownByItsInvoiceNumberElseTheEndOfItsId)
{
    // Leaves the invoice number out when it is undefined but always stores an id, since the
    // fallback is cut from it.
    auto sale = [](const js::Value &no, const js::Value &id) {
        js::Record r = one(SaleView::kInvoiceNo, no);
        r.insert(SaleView::kId, id);
        return r;
    };
    // A number of 0 counts as none, so the numeric id 123456 is turned into text and its last four
    // characters, "3456", are shown. An id of two characters is shown whole.
    const NumberCase cases[] = {
        {"numbered", sale(js::Value(17), js::Value(u"s_1700000000000abc"_s)), u"17"_s},
        {"text number", sale(js::Value(u"A-9"_s), js::Value(u"x"_s)), u"A-9"_s},
        {"no number", sale(js::jsUndefined(), js::Value(u"s_1700000000000abc"_s)), u"0abc"_s},
        {"zero is none", sale(js::Value(0), js::Value(123456)), u"3456"_s},
        {"short id", sale(js::Value(nullptr), js::Value(u"s1"_s)), u"s1"_s},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaleView(c.sale).shownNumber(), c.number);
    }
}

TEST(SaleViews, UnitsAndStockIds)
{
    // A line without a unit is sold by the pack. The expected value comes from the view itself, so
    // the test holds the fallback to packUnit whatever its text is.
    EXPECT_EQ(SaleLineView(js::Record()).unit(), SaleLineView::packUnit());
    EXPECT_EQ(SaleLineView(one(SaleLineView::kUnit, js::Value(u"loose"_s))).unit(), u"loose"_s);
    EXPECT_TRUE(SaleLineView(one(SaleLineView::kUnit, js::Value(u"loose"_s))).isLoose());
    EXPECT_FALSE(SaleLineView(one(SaleLineView::kUnit, js::Value(u"pack"_s))).isLoose());
    EXPECT_EQ(SaleLineView(one(SaleLineView::kStockId, js::Value(42))).stockId(), u"42"_s);
    EXPECT_FALSE(SaleLineView(one(SaleLineView::kStockId, js::Value(u""_s))).hasStockId());
    // Qt treats a null and an empty QString as equal, so this accepts either for a missing
    // quantity.
    EXPECT_EQ(SaleLineView(js::Record()).qtyText(), QString());
}

struct PositionCase
{
    const char *name;
    js::Value value;
    double position;
};

TEST(SaleViews, AReturnLineNamesItsSaleLineByANumberOnly)
{
    // The result -1 stands for no position, and it is what text and null give: "2" is not parsed.
    // A fraction comes back as it is, so a caller must check that the position is whole before
    // using it as an index.
    const PositionCase cases[] = {
        {"absent", js::jsUndefined(), -1},
        {"integer", js::Value(2), 2},
        {"double", js::Value(1.5), 1.5},
        {"text", js::Value(u"2"_s), -1},
        {"null", js::Value(nullptr), -1},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReturnLineView(one(ReturnLineView::kSaleLine, c.value)).saleLinePosition(), c.position);
    }
}

TEST(TillViews, TypesAndTypedTexts)
{
    EXPECT_TRUE(TillMovementView(one(TillMovementView::kType, js::Value(u"in"_s))).isIn());
    EXPECT_FALSE(TillMovementView(one(TillMovementView::kType, js::Value(u"IN"_s))).isIn());
    // A movement without a type is not an outgoing one, so "out" is not the default for whatever
    // is not "in".
    EXPECT_FALSE(TillMovementView(js::Record()).isOut());
    // The counter-movement keeps only a reason typed as text; the list shows any.
    const TillMovementView numbered(one(TillMovementView::kReason, js::Value(5)));
    EXPECT_EQ(numbered.reasonIfText(), QString());
    EXPECT_EQ(numbered.reason(), u"5"_s);
    // A cashier name stored as a number gives an empty text, as reasonIfText does, and not "7".
    EXPECT_EQ(TillSessionView(one(TillSessionView::kCashierName, js::Value(7))).cashierName(), QString());
    EXPECT_TRUE(TillSessionView(one(TillSessionView::kStatus, js::Value(u"closed"_s))).isClosed());
}

TEST(PosTicketViews, TokensAndItemDetails)
{
    // A token is accepted only as text: the number 5 reads as no token and is not converted to
    // "5".
    EXPECT_EQ(PosTicketView(one(PosTicketView::kTicketToken, js::Value(5))).ticketToken(), QString());
    EXPECT_EQ(PosTicketView(one(PosTicketView::kTicketToken, js::Value(u"tk1"_s))).ticketToken(), u"tk1"_s);
    js::Record line;
    line.insert(CartLineView::kManufacturer, u"M"_s);
    // A strength of 0 is falsy and must be left out of the details altogether, with no empty entry
    // between the manufacturer and the form.
    line.insert(CartLineView::kStrength, 0);
    line.insert(CartLineView::kForm, u"tab"_s);
    EXPECT_EQ(CartLineView(line).itemDetails(), (QStringList{u"M"_s, u"tab"_s}));
    EXPECT_FALSE(CartLineView(js::Record()).hasDosageText());
    // Having a dosage text depends on the key and not on its content, so an empty text still
    // counts while a missing one does not.
    EXPECT_TRUE(CartLineView(one(CartLineView::kDosageText, js::Value(u""_s))).hasDosageText());
}

} // namespace
} // namespace vamlor::acc
