// The manual sale invoice: line refusals with their messages, the totals
// strip over exactly the kept lines, the record handed to the store and the
// whole save.

#include "sales_models_fixture.h"

#include "core/js/number_text.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_invoice_model.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::InvoiceLine;
using models::SaleInvoiceModel;
using Field = models::InvoiceLine::Field;

namespace {

// The tests type text into invoice lines, as a user would, and follow it through three stages: the
// totals computed from the lines, the record buildSale returns, and the sale, stock and journal
// after save. A line without a name or quantity is dropped silently, whereas a named line with bad
// figures or no valid stock item makes buildSale refuse the whole invoice. Setup seeds what those
// rules need: st1 with its cost held as text, st9 under pharmacy 8, one customer with a name and
// one without. Each new model already holds one line, which is why the tests fill lines().first()
// before calling addLine().
class SaleInvoice : public SalesModelsTest<>
{
protected:
    void SetUp() override
    {
        SalesModelsTest::SetUp();
        seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"unitCostPrice":"300","unitSalePrice":500},
                      {"id":"st9","name":"Other","qty":10,"pharmacyId":8}])");
        seedCustomers(R"([{"id":42,"name":"سعاد"},{"id":"c2"}])");
    }

    // Sets all four texts and then replaces the line's data. With a null stockId the data is an
    // empty record, which leaves the line unbound however well its name matches a stock item.
    static void fill(InvoiceLine *line, const char *name, const char *qty, const char *price,
                     const char *discount, const char *stockId = "st1")
    {
        line->setText(Field::Name, QString::fromUtf8(name));
        line->setText(Field::Qty, QString::fromUtf8(qty));
        line->setText(Field::Price, QString::fromUtf8(price));
        line->setText(Field::Discount, QString::fromUtf8(discount));
        Record data;
        if (stockId)
            data.insert(QStringLiteral("stockId"), QString::fromLatin1(stockId));
        line->setData(data);
    }
};

TEST_F(SaleInvoice, RefusesTheFirstLineThatCannotBeSavedNamingIt)
{
    struct Case
    {
        const char *qty;
        const char *price;
        const char *discount;
        const char *stockId;
        QString message;
    };
    const QString nan = models::NumberReader::notANumberMessage() + QStringLiteral(" — الصنف \"بنادول\"");
    // Size is judged before range: a discount of 150 gets the range message, but 1e308, though a
    // finite double, gets the not-a-number one. Prices and quantities of 1e13 are refused the same
    // way, so being finite is not enough.
    const Case cases[] = {
        {"1", "100", "150", "st1", SaleInvoiceModel::discountRangeMessage(QStringLiteral("بنادول"))},
        {"1", "100", "-1", "st1", SaleInvoiceModel::discountRangeMessage(QStringLiteral("بنادول"))},
        {"1", "-5", "0", "st1", SaleInvoiceModel::negativePriceMessage(QStringLiteral("بنادول"))},
        {"1", "1e400", "0", "st1", nan},
        {"1", "1e308", "0", "st1", nan},
        {"1", "1e13", "0", "st1", nan},
        {"1e400", "10", "0", "st1", nan},
        {"1e308", "10", "0", "st1", nan},
        {"-1e400", "10", "0", "st1", nan},
        {"Infinity", "10", "0", "st1", nan},
        {"1e13", "10", "0", "st1", nan},
        {"1", "10", "1e308", "st1", nan},
        {"1", "10", "-1e400", "st1", nan},
        {"1", "10", "Infinity", "st1", nan},
        {"abc", "10", "0", "st1", nan},
        {"1", "10", "x", "st1", nan},
        {"1", "10", "0", nullptr, SaleInvoiceModel::unboundMessage(QStringLiteral("بنادول"))},
        // Another pharmacy's item is no binding either.
        {"1", "10", "0", "st9", SaleInvoiceModel::unboundMessage(QStringLiteral("بنادول"))},
    };
    for (const Case &c : cases) {
        // A new model for each row keeps the texts and binding of one case out of the next.
        SaleInvoiceModel model(kShop);
        fill(model.lines().first(), "بنادول", c.qty, c.price, c.discount, c.stockId);
        const auto got = model.buildSale(QStringLiteral("u"), QStringLiteral("INV-1"));
        EXPECT_EQ(got.msg(), c.message) << c.qty << " " << c.price << " " << c.discount;
    }
    EXPECT_EQ(
        SaleInvoiceModel::unboundMessage(QStringLiteral("بنادول")),
        QStringLiteral("الصنف \"بنادول\" غير مرتبط بمادة موجودة في المخزون — اختره من الاقتراحات أولاً"));
}

// Only the first line counts: 2 x 50 is 100, less 10 % gives 90 net and 10 discount. Counting the
// refused line at 150 % would add 150 to the discount and take 50 off the net.
TEST_F(SaleInvoice, TotalsCountExactlyTheLinesASaveKeeps)
{
    SaleInvoiceModel model(kShop);
    fill(model.lines().first(), "A", "2", "50", "10"); // kept: 100 - 10
    fill(model.addLine(), "", "3", "100", "0");        // no name: skipped
    fill(model.addLine(), "B", "0", "100", "0");       // no quantity: skipped
    fill(model.addLine(), "C", "1", "100", "150");     // refused: not counted
    const SaleInvoiceModel::Totals t = model.totals();
    EXPECT_DOUBLE_EQ(t.net, 90);
    EXPECT_DOUBLE_EQ(t.discount, 10);
    // The tax is contained in the net, not added to it: of 90, 90 x 0.15 / 1.15 is about 11.74.
    EXPECT_NEAR(t.vat, 90 * 0.15 / 1.15, 1e-9);
    EXPECT_EQ(SaleInvoiceModel::lineTotalText(*model.lines().first()), QStringLiteral("90.00 ل.س"));
}

// The second line has neither name nor stock item and still causes no refusal, so empty lines must
// be dropped before the binding is checked. Choosing credit makes the paid amount 0 without anyone
// entering it.
TEST_F(SaleInvoice, BuildsTheRecordOfTheKeptLines)
{
    SaleInvoiceModel model(kShop);
    model.setCustomer(QStringLiteral("42"));
    model.setMethod(QStringLiteral("آجل"));
    model.setDay(QStringLiteral("2026-03-10"));
    fill(model.lines().first(), "  بنادول  ", "2", "50", "10");
    fill(model.addLine(), "", "1", "1", "0", nullptr);
    const auto got = model.buildSale(QStringLiteral("ليلى"), QStringLiteral("INV-7"));
    ASSERT_TRUE(got.isOk()) << got.msg().toStdString();
    const Record sale = got.value();
    // The exact count catches a field added to or lost from the record, which the single lookups
    // below would miss.
    EXPECT_EQ(sale.keys().size(), 10);
    // The customer was chosen by the text "42", but the record takes the number, as the customer
    // was seeded.
    EXPECT_EQ(sale.value(QStringLiteral("customerId")), Value(42));
    EXPECT_EQ(sale.value(QStringLiteral("customerName")), Value(QStringLiteral("سعاد")));
    EXPECT_EQ(sale.value(QStringLiteral("paidAmount")), Value(0));
    EXPECT_EQ(sale.value(QStringLiteral("totalAmount")), Value(90));
    // Another day is that day at noon, local time.
    EXPECT_EQ(js::jsTime(sale.value(QStringLiteral("date"))), double(localMs(2026, 3, 10, 12, 0)));
    const List items = sale.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 1);
    // Comparing bytes fixes the order of the fields and the form of the numbers as well as the
    // values. The name is trimmed, and unitCost is the number 300 although the stock item holds it
    // as text.
    EXPECT_EQ(
        acc::syncJson(items.first().toMap()),
        QByteArray(
            R"({"stockId":"st1","name":"بنادول","qty":2,"unitPrice":50,"unitCost":300,"discount":10,"lineTotal":90})"));

    // A customer without a name is saved as the cash customer's name with his id;
    // credit for the cash customer is the store's refusal.
    model.setCustomer(QStringLiteral("c2"));
    // The model still holds its line and the credit method; only the customer changes. c2 has an
    // id, so credit goes through under the cash customer's name, while an empty customer is
    // refused: the id decides, not the name.
    EXPECT_EQ(model.buildSale({}, {}).value().value(QStringLiteral("customerName")),
              Value(QStringLiteral("عميل نقدي")));
    model.setCustomer(QString());
    EXPECT_TRUE(model.buildSale({}, {}).msg().startsWith(QStringLiteral("البيع الآجل يتطلب")));
}

TEST_F(SaleInvoice, LinesAndTotalAreStoredAndPostedInCents)
{
    struct Case
    {
        const char *qty;
        const char *price;
        const char *discount;
        double lineTotal;
    };
    const Case cases[] = {
        {"3", "33.33", "10", 89.99}, // 89.991
        {"1", "1.005", "0", 1.01},   // a half cent goes up
        {"3", "0.335", "0", 1.01},   // 1.005
        {"2", "50", "10", 90},
    };
    for (const Case &c : cases) {
        SaleInvoiceModel model(kShop);
        fill(model.lines().first(), "بنادول", c.qty, c.price, c.discount);
        // Two equal lines show whether the total adds rounded or raw amounts. For 1 x 1.005 the
        // rounded lines give 1.01 + 1.01 = 2.02, while raw ones would give 2.01.
        fill(model.addLine(), "بنادول", c.qty, c.price, c.discount);
        const auto got = model.buildSale(QStringLiteral("u"), QStringLiteral("INV-1"));
        ASSERT_TRUE(got.isOk()) << got.msg().toStdString();
        const List items = got.value().value(QStringLiteral("items")).toArray();
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items.at(1).toMap().value(QStringLiteral("lineTotal")), acc::jn(c.lineTotal))
            << c.qty << " x " << c.price;
        // Doubling a cent amount can leave a binary remainder, so the expected sum is rounded too.
        EXPECT_EQ(got.value().value(QStringLiteral("totalAmount")), acc::jn(js::roundMoney(2 * c.lineTotal)));
        EXPECT_EQ(SaleInvoiceModel::lineTotalText(*model.lines().first()),
                  js::toFixed(2, c.lineTotal) + QStringLiteral(" ل.س"));
    }

    SaleInvoiceModel model(kShop);
    fill(model.lines().first(), "بنادول", "3", "33.33", "10");
    auto saved = test::settle(model.save());
    ASSERT_TRUE(saved.value->isOk()) << saved.value->msg().toStdString();
    const Record sale = db().getSales(kShop).first().toMap();
    EXPECT_EQ(sale.value(QStringLiteral("totalAmount")), Value(89.99));
    EXPECT_EQ(sale.value(QStringLiteral("paidAmount")), Value(89.99));
    int posted = 0;
    for (const Value &e : db().getJournalEntries(kShop)) {
        if (e.toMap().value(QStringLiteral("type")) != Value(QStringLiteral("sale")))
            continue;
        ++posted;
        for (const Value &v : e.toMap().value(QStringLiteral("lines")).toArray()) {
            const Record l = v.toMap();
            // Each line of the entry must have 89.99 on one side and nothing on the other, or the
            // two would add up to something else.
            EXPECT_EQ(js::pf(l.value(QStringLiteral("debit"))) + js::pf(l.value(QStringLiteral("credit"))), 89.99);
        }
    }
    // Without this count the test would pass with no sale entry at all, since the checks inside
    // the loop would not run.
    EXPECT_EQ(posted, 1);
}

// Both lines draw on the same item, so stock falls from 10 by 3 + 1 to 6 while only one sale is
// stored.
TEST_F(SaleInvoice, SavesTheSaleThroughTheStoreAndClearsTheLines)
{
    SaleInvoiceModel model(kShop);
    fill(model.lines().first(), "بنادول", "3", "500", "0");
    fill(model.addLine(), "بنادول", "1", "500", "0");
    auto first = model.save();
    auto done = test::settle(std::move(first));
    ASSERT_TRUE(done.value->isOk()) << done.value->msg().toStdString();
    EXPECT_TRUE(done.value->value().startsWith(QStringLiteral("تم حفظ فاتورة #")));
    EXPECT_EQ(db().getSales(kShop).size(), 1);
    EXPECT_EQ(packsOf("st1"), 6);
    // After saving, the model is ready for the next invoice: one line, no name, quantity back at
    // 1.
    ASSERT_EQ(model.lines().size(), 1);
    EXPECT_EQ(model.lines().first()->name(), QString());
    EXPECT_EQ(model.lines().first()->qty(), QStringLiteral("1"));

    // The only line has no name and is dropped, so the save has nothing to keep and must say so
    // instead of storing an empty sale.
    fill(model.lines().first(), "", "1", "1", "0");
    EXPECT_EQ(test::settle(model.save()).value->msg(), SaleInvoiceModel::noLineMessage());
}

} // namespace
