// Sale and sales-return ids: the millisecond and a random tail, so that two
// devices recording in the same millisecond write two documents.

#include "sales_fixture.h"

#include <QRegularExpression>

using namespace vamlor;
using namespace vamlor::test::sales;
using acc::AccountingDB;

namespace {

class DocumentIds : public SalesTest
{
protected:
    static QString idOf(const Record &r) { return js::jsStr(r.value(QStringLiteral("id"))); }

    Record cashSale()
    {
        return rec(R"({"pharmacyId":7,"customerId":null,"customerName":"x","paymentMethod":"نقدي",
            "totalAmount":100,"paidAmount":100,"items":[{"stockId":"st1","name":"A","qty":1,"unitPrice":100,
            "lineTotal":100}]})");
    }
};

TEST_F(DocumentIds, SalesAndReturnsCarryTheMillisecondAndARandomTail)
{
    seedStock(R"([{"id":"st1","name":"A","qty":10}])");
    const QString ms = QString::number(clock_.nowMs());
    // Two "devices" drawing different random tails in the same millisecond:
    // the store's millisecond counter is shared here, so compare the tails.
    random_.queued = {1, 2, 3, 4};
    const Record first = db().addSale(cashSale()).value();
    random_.queued = {35, 34, 33, 32};
    const Record ret = db().addSalesReturn(
        rec(R"({"pharmacyId":7,"saleId":"x","totalAmount":0,"items":[{"stockId":"st1","qty":1}]})"));

    static const QRegularExpression sale(QStringLiteral("^sl(\\d+)([0-9a-z]{4})$"));
    static const QRegularExpression back(QStringLiteral("^rs(\\d+)([0-9a-z]{4})$"));
    const auto s = sale.match(idOf(first));
    const auto r = back.match(idOf(ret));
    ASSERT_TRUE(s.hasMatch()) << idOf(first).toStdString();
    ASSERT_TRUE(r.hasMatch()) << idOf(ret).toStdString();
    EXPECT_GE(s.captured(1).toLongLong(), ms.toLongLong());
    EXPECT_EQ(s.captured(2), QStringLiteral("1234"));
    EXPECT_EQ(r.captured(2), QStringLiteral("zyxw"));
    // The stored copies carry the same ids.
    EXPECT_TRUE(db().findById(AccountingDB::kSales(), first.value(QStringLiteral("id"))).has_value());
    EXPECT_TRUE(db().findById(AccountingDB::kSalesReturns(), ret.value(QStringLiteral("id"))).has_value());
}

} // namespace
