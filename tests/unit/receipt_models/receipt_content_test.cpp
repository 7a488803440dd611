// What the receipt and the dosage label say, before any layout.

#include "models/pos/dosage_label_content.h"
#include "models/pos/receipt_content.h"

#include "core/js/json.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace Qt::StringLiterals;
using models::DosageLabelContent;
using models::ReceiptContent;

namespace {

// Decodes the literal as UTF-8, so Arabic text and the × sign compare with the code under test
// character by character.
QString t8(const char *text)
{
    return QString::fromUtf8(text);
}

// Keeps only the parsed value, so a parse error is not reported here. A mistyped literal shows up
// later as a failed expectation, not as a JSON error.
js::Value jv(const char *text)
{
    return js::parseJson(QByteArrayView(text)).value;
}

// The first three values after the name are JSON fragments pasted in without added quotes, so a
// case can pass a number, a quoted string or null. The last two are the expected texts.
struct ReceiptRowCase
{
    const char *name;
    const char *qty;
    const char *unitPrice;
    const char *total;
    const char *qtyPrice;
    const char *totalText;
};

class ReceiptRows : public ::testing::TestWithParam<ReceiptRowCase>
{
};

TEST_P(ReceiptRows, QuantityTimesPriceAndTotal)
{
    const ReceiptRowCase &c = GetParam();
    // The three-argument arg() fills all the places in one pass. For text_quantity the result
    // holds "qty":"4", with the inner quotes coming from the case itself.
    const QString line = u"{\"name\":\"دواء\",\"qty\":%1,\"unitPrice\":%2,\"lineTotal\":%3}"_s.arg(
        t8(c.qty), t8(c.unitPrice), t8(c.total));
    const acc::SaleLineView view(jv(line.toUtf8().constData()).toMap());
    // The total is handed over separately because its key differs by source: a stored line has
    // lineTotal, while the cart lines further down have _total.
    const ReceiptContent::Row row = ReceiptContent::rowOf(view, view.lineTotal());
    // The quantity loses needless zeros (3.0 prints as 3, 1.5 stays), while the price has two
    // decimals even for whole amounts. Unreadable text and null both count as 0.
    EXPECT_EQ(row.qtyPrice, t8(c.qtyPrice));
    EXPECT_EQ(row.total, t8(c.totalText));
}

// 0.125 is exact in binary, so it is a true tie at two decimals. Rounding away from zero gives
// 0.13, where half-to-even would give 0.12.
INSTANTIATE_TEST_SUITE_P(
    Receipt, ReceiptRows,
    ::testing::Values(ReceiptRowCase{"packs", "2", "12.5", "25", "2×12.50", "25.00"},
                      ReceiptRowCase{"loose_half", "1.5", "3", "4.5", "1.5×3.00", "4.50"},
                      ReceiptRowCase{"whole_double", "3.0", "1", "3", "3×1.00", "3.00"},
                      ReceiptRowCase{"text_quantity", "\"4\"", "\"2.25\"", "\"9\"", "4×2.25", "9.00"},
                      ReceiptRowCase{"unreadable_quantity", "\"x\"", "null", "null", "0×0.00", "0.00"},
                      ReceiptRowCase{"tie_rounds_away", "1", "0.125", "0.125", "1×0.13", "0.13"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReceiptContentTest, CartLinesInOrderWithTheirSum)
{
    const js::List cart = jv(R"([{"name":"أ","qty":2,"unitPrice":12.5,"_total":25},
                                 {"name":"ب","qty":1,"unitPrice":0.1,"_total":0.1},
                                 {"name":"ج","qty":1,"unitPrice":0.2,"_total":0.2}])")
                              .toArray();
    // A fixed time with a one-digit day, month, minute and second shows that each of them is
    // padded with a zero.
    const ReceiptContent c = ReceiptContent::fromCart(cart, ReceiptContent::taxInvoiceTitle(), t8("صيدلية"),
                                                      QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)));
    ASSERT_EQ(c.rows.size(), 3);
    EXPECT_EQ(c.rows.at(0).name, t8("أ"));
    EXPECT_EQ(c.rows.at(2).name, t8("ج"));
    EXPECT_EQ(c.title, t8("فاتورة ضريبية"));
    EXPECT_EQ(c.date, t8("07/03/2025, 14:05:09"));
    // The sum is 25 + 0.1 + 0.2. As doubles the parts are not exact, so the total is compared as
    // text with two decimals.
    EXPECT_EQ(c.totalLine, t8("الإجمالي: 25.30 ل.س"));
    EXPECT_EQ(c.thanks, t8("شكراً لزيارتكم"));
}

TEST(ReceiptContentTest, AnEmptyCartTotalsZero)
{
    // The current time will do here because this test does not look at the date.
    const ReceiptContent c = ReceiptContent::fromCart({}, ReceiptContent::barcodeTitle(), t8("صيدلية"), QDateTime::currentDateTime());
    EXPECT_TRUE(c.rows.isEmpty());
    EXPECT_EQ(c.totalLine, t8("الإجمالي: 0.00 ل.س"));
}

TEST(ReceiptContentTest, AStoredSaleKeepsItsDateAndTotal)
{
    const js::Record sale = jv(R"({"date":"2026-03-15T08:30:00.000Z","totalAmount":40,
        "items":[{"name":"Panadol","qty":4,"unitPrice":10,"lineTotal":40}]})").toMap();
    // The date passed in lies in 2030, far from the stored one, so a receipt that took it instead
    // of the sale's own date would fail the check below.
    const ReceiptContent c = ReceiptContent::fromSale(sale, ReceiptContent::receiptTitle(), t8("صيدلية"),
                                                      QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    ASSERT_EQ(c.rows.size(), 1);
    EXPECT_EQ(c.rows.first(), (ReceiptContent::Row{t8("Panadol"), t8("4×10.00"), t8("40.00")}));
    // The stored time is in UTC and the printed hour can depend on the machine's zone, so only the
    // day is compared. The full text is printed on failure.
    EXPECT_TRUE(c.date.startsWith(t8("15/03/2026"))) << c.date.toStdString();
    EXPECT_EQ(c.totalLine, t8("الإجمالي: 40.00 ل.س"));
}

TEST(ReceiptContentTest, PharmacyNameFallsBackToTheSignedInOneThenAPlaceholder)
{
    EXPECT_EQ(ReceiptContent::pharmacyNameOf(js::Value(t8("صيدلية النور")), t8("حساب")), t8("صيدلية النور"));
    // An empty string counts as no name, just like the undefined value in the next check. Only
    // when the signed-in name is empty too does the placeholder appear.
    EXPECT_EQ(ReceiptContent::pharmacyNameOf(js::Value(QString()), t8("حساب")), t8("حساب"));
    EXPECT_EQ(ReceiptContent::pharmacyNameOf(js::Value(), t8("حساب")), t8("حساب"));
    EXPECT_EQ(ReceiptContent::pharmacyNameOf(js::Value(), QString()), t8("الصيدلية"));
}

TEST(DosageLabelContentTest, ALinesLabelFillsItsGaps)
{
    const QDateTime at(QDate(2025, 3, 7), QTime(14, 5, 9));
    const DosageLabelContent bare = DosageLabelContent::forLine(jv(R"({"name":"شراب"})").toMap(), js::Value(), at);
    EXPECT_EQ(bare.dosage, t8("حسب إرشادات الطبيب"));
    EXPECT_EQ(bare.pharmacyName, t8("الصيدلية"));
    // Without a warning the text is wholly empty. The prefix checked further down must not be
    // printed alone.
    EXPECT_EQ(bare.warning, QString());
    // Unlike the receipt's date, the stamp has no comma and leaves out the seconds.
    EXPECT_EQ(bare.stamp, t8("07/03/2025 14:05"));
    // In the raw string \n is a JSON escape that the parser turns into a line break. The expected
    // text holds a real one, so the label must keep the lines of the dosage.
    const DosageLabelContent full = DosageLabelContent::forLine(
        jv(R"({"name":"شراب","dosageText":"ملعقة\nمساءً","dosageWarning":"يسبب النعاس"})").toMap(),
        js::Value(t8("صيدلية النور")), at);
    EXPECT_EQ(full.dosage, t8("ملعقة\nمساءً"));
    EXPECT_EQ(full.warning, t8("تحذير: يسبب النعاس"));
    EXPECT_EQ(full.pharmacyName, t8("صيدلية النور"));
}

} // namespace
