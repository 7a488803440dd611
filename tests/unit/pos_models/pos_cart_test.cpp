/*
 * Drives the sale cart through PosController and checks the money it computes, how typed text is
 * parsed and clamped, and the messages it returns. Most tests put stock into the fixture's store,
 * add it to the cart through pos(), edit a line and read it back with line() and num(). A returned
 * std::nullopt means there is nothing to tell the cashier; a string is the message to show. The
 * price and dosage suites call static functions and need no store.
 */
#include "pos_fixture.h"

#include "core/js/number_text.h"
#include "models/kit/number_reader.h"

#include <cctype>

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;

// discount is a percentage, while disc is the money it takes off. qty and discount are Values
// because either can hold text as well as a number.
struct LinePriceCase
{
    const char *name;
    Value qty;
    double price;
    Value discount;
    double disc;
    double vat;
    double total;
};

class PosLinePrice : public ::testing::TestWithParam<LinePriceCase>
{
};

// Amounts reach the books in cents, rounded half up: a counted drawer can
// balance against them.
TEST_P(PosLinePrice, DiscountAndContainedVatInCents)
{
    const LinePriceCase &c = GetParam();
    Record l;
    l.insert("qty"_L1, c.qty);
    l.insert("unitPrice"_L1, c.price);
    // The unit price already contains this 15 percent, so the tax is taken out of the discounted
    // total instead of added to it: 2 x 115 less 10 percent is 207, and 207 x 15 / 115 gives 27.
    l.insert("vatPct"_L1, 15);
    l.insert("discount"_L1, c.discount);
    const Record out = PosController::computeLine(l);
    EXPECT_DOUBLE_EQ(js::pf(out.value("_disc"_L1)), c.disc);
    EXPECT_DOUBLE_EQ(js::pf(out.value("_vat"_L1)), c.vat);
    EXPECT_DOUBLE_EQ(js::pf(out.value("_total"_L1)), c.total);
    // The four input keys come first, so the computed ones must follow in this order with no extra
    // key after them.
    QStringList keys;
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.mid(4), (QStringList{u"_disc"_s, u"_vat"_s, u"_total"_s}));
}

// 9.99 at 15 percent off is 1.4985, so 1.50 comes off and 8.49 stays; 1.5 x 9.99 is 14.985, which
// becomes 14.99. The loose price times 3 falls just short of 1000 and rounding restores it. Text
// is read as far as it forms a number, so 2abc counts as 2 and abc as 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, PosLinePrice,
    ::testing::Values(LinePriceCase{"twoPacksTenPercent", Value(2), 115, Value(10), 23, 27, 207},
                      LinePriceCase{"noDiscount", Value(1), 1150, Value(0), 0, 150, 1150},
                      LinePriceCase{"subCentDiscountRoundsHalfUp", Value(1), 9.99, Value(15), 1.5, 1.11, 8.49},
                      LinePriceCase{"fractionalPacks", Value(1.5), 9.99, Value(0), 0, 1.96, 14.99},
                      LinePriceCase{"looseUnitPrice", Value(3), 333.3333333, Value(0), 0, 130.43, 1000},
                      LinePriceCase{"textQuantity", Value(u"2abc"_s), 10, Value(u"50"_s), 10, 1.3, 10},
                      // A whole discount of a gross that ends in half a cent leaves 0, not -0.01.
                      LinePriceCase{"wholeDiscountOfAHalfCentGross", Value(1.5), 0.33, Value(100), 0.5, 0, 0},
                      LinePriceCase{"unreadable", Value(u"abc"_s), 10, Value(0), 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

struct EditCase
{
    const char *name;
    const char *key;
    const char *text;
    double qty;
    double discount;
    std::optional<QString> message;
};

// PosModelTest is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second ::testing::Test base.
class PosLineEdit : public PosModelTest, public ::testing::WithParamInterface<EditCase>
{
};

// One pack line of 2 x 100 against a stock of 5.
TEST_P(PosLineEdit, EditsAreParsedAndClamped)
{
    const EditCase &c = GetParam();
    addItem(u"e1"_s, u"دواء"_s, 5, 100);
    PosController &p = pos();
    p.addToCart(Value(u"e1"_s), u"pack"_s);
    p.addToCart(Value(u"e1"_s), u"pack"_s);
    EXPECT_EQ(p.updateCartLine(0, QString::fromUtf8(c.key), QString::fromUtf8(c.text)), c.message);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "qty"), c.qty);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "discount"), c.discount);
}

// A quantity of 0, a negative one or unreadable text becomes 1, while one above the stock is kept
// with a warning. Percentages are held between 0 and 100. A discountAmt is turned into a
// percentage of the gross: 50 of 2 x 100 is 25, and 500 stops at 100. A Latin comma ends the
// number, so 12,5 gives 12, whereas the Arabic decimal separator is read as a point.
INSTANTIATE_TEST_SUITE_P(
    Edits, PosLineEdit,
    ::testing::Values(EditCase{"qtyZero", "qty", "0", 1, 0, std::nullopt},
                      EditCase{"qtyNegative", "qty", "-4", 1, 0, std::nullopt},
                      EditCase{"qtyLetters", "qty", "abc", 1, 0, std::nullopt},
                      EditCase{"qtyFraction", "qty", "2.5", 2.5, 0, std::nullopt},
                      EditCase{"qtyAboveStock", "qty", "9", 9, 0, PosController::stockWarning()},
                      EditCase{"discountAbove", "discount", "150", 2, 100, std::nullopt},
                      EditCase{"discountBelow", "discount", "-5", 2, 0, std::nullopt},
                      EditCase{"discountComma", "discount", "12,5", 2, 12, std::nullopt},
                      EditCase{"amountQuarter", "discountAmt", "50", 2, 25, std::nullopt},
                      EditCase{"amountAboveGross", "discountAmt", "500", 2, 100, std::nullopt},
                      EditCase{"qtyArabicDigits", "qty", "٢٫٥", 2.5, 0, std::nullopt},
                      EditCase{"discountArabicDigits", "discount", "١٢", 2, 12, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Where a typed number goes: a line's field, or the invoice's discount.
enum class Field { Qty, Discount, DiscountAmount, InvoiceDiscount };

class PosOverflow : public PosModelTest, public ::testing::WithParamInterface<std::tuple<Field, const char *>>
{
};

// A number the books cannot take is refused with the shared message and
// changes nothing; the sale then saves the cart as it was.
TEST_P(PosOverflow, IsRefusedAndTheCartStaysAsItWas)
{
    const auto [field, typed] = GetParam();
    addItem(u"o1"_s, u"دواء"_s, 5, 100);
    PosController &p = pos();
    p.addToCart(Value(u"o1"_s), u"pack"_s);
    p.addToCart(Value(u"o1"_s), u"pack"_s);
    const QString text = QString::fromUtf8(typed);
    const std::optional<QString> message =
        field == Field::InvoiceDiscount ? p.setTotalDiscount(text)
                                        : p.updateCartLine(0,
                                                           field == Field::Qty        ? u"qty"_s
                                                           : field == Field::Discount ? u"discount"_s
                                                                                      : u"discountAmt"_s,
                                                           text);
    // The refusal has to win over clamping: otherwise -1e400 could be taken as a low quantity or
    // discount and silently turned into 1 or 0.
    EXPECT_EQ(message, models::NumberReader::notANumberMessage());
    EXPECT_DOUBLE_EQ(num(line(p, 0), "qty"), 2);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "discount"), 0);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "_total"), 200);
    // Saving shows that the stored sale kept the old numbers too: 2 x 100 is 200, and the stock
    // goes from 5 to 3.
    ASSERT_TRUE(p.saveSale(u"سارة"_s).isOk());
    const Record sale = db().getSales(kPosPid).at(0).toMap();
    EXPECT_DOUBLE_EQ(num(sale, "totalAmount"), 200);
    EXPECT_DOUBLE_EQ(num(sale.value("items"_L1).toArray().at(0).toMap(), "qty"), 2);
    EXPECT_DOUBLE_EQ(num(*db().findById(acc::AccountingDB::kStock(), Value(u"o1"_s)), "qty"), 3);
}

// gtest accepts just letters, digits and underscores in a case name, so other characters become
// underscores: Qty with -1e400 yields qty__1e400, still distinct from qty_1e400.
std::string overflowCaseName(const ::testing::TestParamInfo<std::tuple<Field, const char *>> &info)
{
    // Indexed by the value of Field, so the order must match the enum and a new enumerator needs
    // an entry here.
    static const char *const fields[] = {"qty", "discount", "discountAmt", "invoiceDiscount"};
    std::string typed = std::get<1>(info.param);
    for (char &ch : typed)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return std::string(fields[int(std::get<0>(info.param))]) + "_" + typed;
}

// Combine makes 4 x 5 = 20 cases. 1e308 and 1e13 are finite, so fitting in a double is not enough
// for a number to be accepted.
INSTANTIATE_TEST_SUITE_P(Numbers, PosOverflow,
                         ::testing::Combine(::testing::Values(Field::Qty, Field::Discount,
                                                              Field::DiscountAmount, Field::InvoiceDiscount),
                                            ::testing::Values("1e400", "1e308", "-1e400", "Infinity",
                                                              "1e13")),
                         overflowCaseName);

// Packs can be oversold: the third addition against a stock of 2 returns the warning but still
// raises the line to 3, and the confirmation text then lists the shortage.
TEST_F(PosModelTest, PackAdditionsWarnPastTheAvailableStockAndTheLineBecomesShort)
{
    addItem(u"p1"_s, u"أموكسيسيلين"_s, 2, 50);
    PosController &p = pos();
    EXPECT_EQ(p.addToCart(Value(u"p1"_s), u"pack"_s), std::nullopt);
    EXPECT_EQ(p.addToCart(Value(u"p1"_s), u"pack"_s), std::nullopt);
    EXPECT_EQ(p.addToCart(Value(u"p1"_s), u"pack"_s), PosController::stockWarning());
    ASSERT_EQ(p.cartSize(), 1);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "qty"), 3);
    EXPECT_TRUE(PosController::lineShort(line(p, 0)));
    ASSERT_EQ(p.outOfStockLines().size(), 1);
    EXPECT_EQ(PosController::outOfStockConfirmText(p.outOfStockLines()),
              u"تحذير: الكمية المطلوبة من الأصناف التالية أكبر من المتوفر في المخزون:\n"
              u"أموكسيسيلين (المطلوب 3 — المتوفر 2)\n\nهل تريد إتمام البيع رغم ذلك؟"_s);
    // An unknown item changes nothing and says nothing.
    EXPECT_EQ(p.addToCart(Value(u"nope"_s), u"pack"_s), std::nullopt);
    EXPECT_EQ(p.cartSize(), 1);
}

// Unlike packs, loose units have a hard limit. One pack of 4 with no loose units gives 4 to sell,
// at 400 / 4 = 100 each; the fifth is refused and the line stays at 4.
TEST_F(PosModelTest, LooseUnitsStopAtTheUnitsOnHandAndAreNeverShort)
{
    Record extra;
    extra.insert("unitsPerPack"_L1, 4);
    addItem(u"l1"_s, u"شريط"_s, 1, 400, 200, extra);
    addItem(u"l0"_s, u"فارغ"_s, 0, 400, 200, extra);
    PosController &p = pos();
    EXPECT_EQ(p.addToCart(Value(u"l0"_s), u"loose"_s), u"لا توجد كمية فرط متوفرة من هذا الصنف"_s);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.addToCart(Value(u"l1"_s), u"loose"_s), std::nullopt);
    EXPECT_EQ(p.addToCart(Value(u"l1"_s), u"loose"_s), u"لا توجد كمية فرط إضافية"_s);
    EXPECT_EQ(js::jsStr(line(p, 0).value("name"_L1)), u"شريط (فرط)"_s);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "unitPrice"), 100);
    EXPECT_EQ(p.updateCartLine(0, u"qty"_s, u"9"_s), u"لا توجد كمية فرط كافية"_s);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "qty"), 4);
    EXPECT_FALSE(PosController::lineShort(line(p, 0)));
    // The pack line of the same item is a line of its own.
    p.addToCart(Value(u"l1"_s), u"pack"_s);
    EXPECT_EQ(p.cartSize(), 2);
}

// Follows one invoice discount from entry to the amount due: 30 over a gross of 300 is 10 percent,
// so the lines lose 10 and 20. The tax is what the remaining 90 and 180 contain.
TEST_F(PosModelTest, TotalsInvoiceDiscountAndDueAmount)
{
    addItem(u"a"_s, u"أ"_s, 10, 100);
    addItem(u"b"_s, u"ب"_s, 10, 200);
    PosController &p = pos();
    EXPECT_EQ(p.setTotalDiscount(u"30"_s), u"السلة فارغة"_s);
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.addToCart(Value(u"b"_s), u"pack"_s);
    EXPECT_EQ(p.setTotalDiscount(u"30"_s), std::nullopt);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "discount"), 10);
    EXPECT_DOUBLE_EQ(num(line(p, 0), "_disc"), 10);
    EXPECT_DOUBLE_EQ(num(line(p, 1), "_disc"), 20);
    const PosController::Totals t = p.totals();
    EXPECT_DOUBLE_EQ(t.discount, 30);
    EXPECT_DOUBLE_EQ(t.qty, 2);
    EXPECT_DOUBLE_EQ(t.total, 270);
    EXPECT_DOUBLE_EQ(t.tax, 35.22); // 11.74 + 23.48
    EXPECT_DOUBLE_EQ(p.dueAmount(), 270);
    p.setTicketField(u"payMethod"_s, u"credit"_s);
    EXPECT_DOUBLE_EQ(p.dueAmount(), 0);
    EXPECT_EQ(PosController::shortNum(33.3333), u"33.33"_s);
    EXPECT_EQ(PosController::shortNum(10.0), u"10"_s);
}

struct InvoiceDiscountCase
{
    const char *name;
    QList<double> prices; // one pack of each
    const char *typed;
    QList<double> discounts;
    double total;
};

class PosInvoiceDiscount : public PosModelTest, public ::testing::WithParamInterface<InvoiceDiscountCase>
{
};

// A typed invoice discount is spread over the lines in cents and keeps every
// cent: the largest line takes what rounding leaves over.
TEST_P(PosInvoiceDiscount, LinesDiscountsAddUpToTheAmountTyped)
{
    const InvoiceDiscountCase &c = GetParam();
    PosController &p = pos();
    for (qsizetype i = 0; i < c.prices.size(); ++i) {
        const QString id = u"d"_s + QString::number(i);
        addItem(id, id, 10, c.prices.at(i));
        p.addToCart(Value(id), u"pack"_s);
    }
    EXPECT_EQ(p.setTotalDiscount(QString::fromUtf8(c.typed)), std::nullopt);
    double sum = 0;
    for (qsizetype i = 0; i < c.discounts.size(); ++i) {
        EXPECT_DOUBLE_EQ(num(line(p, int(i)), "_disc"), c.discounts.at(i)) << "line " << i;
        sum += c.discounts.at(i);
    }
    const PosController::Totals t = p.totals();
    EXPECT_DOUBLE_EQ(t.discount, js::roundMoney(sum));
    EXPECT_DOUBLE_EQ(t.total, c.total);
}

// With 10 over three equal lines, 3.33 each leaves a cent, and the last of the equals takes it.
// For 0.1 over 3.33, 6.67 and 3.33 the shares are 0.02, 0.05 and 0.02, and the missing cent makes
// the largest 0.06. A typed 1.005 counts as 1.01, giving 0.50 and 0.51. An amount above the gross
// is cut to it, so 50 against 30 leaves a total of 0.
INSTANTIATE_TEST_SUITE_P(
    Discounts, PosInvoiceDiscount,
    ::testing::Values(InvoiceDiscountCase{"tenOverThreeTens", {10, 10, 10}, "10", {3.33, 3.33, 3.34}, 20},
                      InvoiceDiscountCase{"evenShares", {10, 20, 10}, "1", {0.25, 0.5, 0.25}, 39},
                      InvoiceDiscountCase{"oddCentToTheLargest", {3.33, 6.67, 3.33}, "0.1", {0.02, 0.06, 0.02},
                                          13.23},
                      InvoiceDiscountCase{"proportional", {100, 200}, "30", {10, 20}, 270},
                      InvoiceDiscountCase{"halfCentTyped", {10, 10}, "1.005", {0.5, 0.51}, 18.99},
                      InvoiceDiscountCase{"aboveTheGross", {10, 10, 10}, "50", {10, 10, 10}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PosModelTest, RemovingLinesKeepsAValidSelection)
{
    addItem(u"a"_s, u"أ"_s, 10, 100);
    addItem(u"b"_s, u"ب"_s, 10, 200);
    PosController &p = pos();
    EXPECT_FALSE(p.removeLastItem());
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.addToCart(Value(u"b"_s), u"pack"_s);
    EXPECT_EQ(p.selectedLine(), 1);
    p.removeCartLine(1);
    EXPECT_EQ(p.selectedLine(), 0);
    p.setTicketText(u"notes"_s, u"x"_s);
    p.clearCart();
    EXPECT_EQ(p.cartSize(), 0);
    EXPECT_EQ(p.selectedLine(), std::nullopt);
    EXPECT_EQ(p.ticketText(u"notes"_s), QString());
}

struct DosageCase
{
    const char *name;
    QString itemName;
    QString text;
};

class PosSuggestDosage : public ::testing::TestWithParam<DosageCase>
{
};

// The order of the table decides, not the order of words: a name with capsule before syrup still
// gets the syrup's spoonful. Keywords also match inside longer words, and a name without one gets
// the general text of one tablet every 8 hours.
TEST_P(PosSuggestDosage, FirstKeywordOfTheTableDecides)
{
    EXPECT_EQ(PosController::suggestDosage(GetParam().itemName), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PosSuggestDosage,
    ::testing::Values(DosageCase{"syrupBeforeCapsule", u"كبسول شراب"_s, u"ملعقة صغيرة (5 مل) 3 مرات يوميًا بعد الأكل"_s},
                      DosageCase{"gelInsideAWord", u"أنجلين"_s, u"يُدهن على المنطقة المصابة 2-3 مرات يوميًا"_s},
                      DosageCase{"drops", u"قطرة عين"_s, u"نقطتان 3 مرات يوميًا"_s},
                      DosageCase{"effervescent", u"فوار فيتامين"_s,
                                 u"قرص فوّار واحد مذاب في كوب ماء، مرة إلى مرتين يوميًا"_s},
                      DosageCase{"none", u"Panadol"_s, u"قرص واحد كل 8 ساعات بعد الأكل، أو حسب إرشادات الطبيب"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PosModelTest, DoseSentencesAndDosageEdits)
{
    // The times are given night first but printed morning first; without times the brackets are
    // left out.
    EXPECT_EQ(PosController::doseSentence({u"ليلًا"_s, u"صباحًا"_s}, 8, 1, 3, u"يوم"_s),
              u"كل 8 يوم - 1 جرعة x 3 مرات (صباحًا . ليلًا)"_s);
    EXPECT_EQ(PosController::doseSentence({}, 1, 2, 1, u"أسبوع"_s), u"كل 1 أسبوع - 2 جرعة x 1 مرات"_s);

    Record own;
    own.insert("dosageInstructions"_L1, u"قبل النوم"_s);
    addItem(u"d1"_s, u"دواء"_s, 10, 100, 0, own);
    addItem(u"d2"_s, u"شراب سعال"_s, 10, 100);
    PosController &p = pos();
    p.addToCart(Value(u"d1"_s), u"pack"_s);
    p.addToCart(Value(u"d2"_s), u"pack"_s);
    EXPECT_EQ(js::jsStr(line(p, 0).value("dosageText"_L1)), u"قبل النوم"_s);
    EXPECT_EQ(js::jsStr(line(p, 1).value("dosageText"_L1)), u"ملعقة صغيرة (5 مل) 3 مرات يوميًا بعد الأكل"_s);

    // A text of blanks is replaced by the sentence; a second one goes on a new line.
    p.updateCartDosage(1, u"dosageText"_s, u"  \n "_s);
    p.selectCartLine(1);
    p.appendDose(u"أ"_s);
    p.appendDose(u"ب"_s);
    EXPECT_EQ(js::jsStr(line(p, 1).value("dosageText"_L1)), u"أ\nب"_s);
    // An emptied text stays empty through later refreshes.
    p.updateCartDosage(0, u"dosageText"_s, QString());
    // Changing the quantity refreshes the line, which must not bring back the item's own
    // instructions.
    p.updateCartLine(0, u"qty"_s, u"2"_s);
    EXPECT_EQ(js::jsStr(line(p, 0).value("dosageText"_L1)), QString());
    p.updateCartDosage(0, u"durationDays"_s, u"7.5"_s);
    EXPECT_EQ(line(p, 0).value("durationDays"_L1).toInteger(), 7);
}

// saveDosageTemplate writes the line's text to the stock item. The cart line outlives a deleted
// item, so without an error the user would believe in a template that was stored nowhere.
TEST_F(PosModelTest, ADosageTemplateForAVanishedItemIsAnErrorNotASuccess)
{
    addItem(u"t1"_s, u"دواء"_s, 10, 100);
    PosController &p = pos();
    p.addToCart(Value(u"t1"_s), u"pack"_s);
    p.updateCartDosage(0, u"dosageText"_s, u"حبة صباحًا"_s);
    // The outer optional is empty if the task did not finish, the inner one if there was no
    // refusal. The fallback text keeps an unfinished task from passing as a success.
    const auto refusal = [&p] { return settle(p.saveDosageTemplate(0)).value.value_or(u"not settled"_s); };
    EXPECT_EQ(refusal(), std::nullopt);
    EXPECT_EQ(js::jsStr(db().findById(acc::AccountingDB::kStock(), Value(u"t1"_s))->value("dosageInstructions"_L1)),
              u"حبة صباحًا"_s);
    db().deleteStockItem(Value(u"t1"_s));
    EXPECT_EQ(refusal(), PosController::templateItemGoneMessage());
}

} // namespace
} // namespace vamlor::test::pos
