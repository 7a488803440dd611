// The returns page: finding the sale, the capped return lines, the save with
// its refusals, the numbered log, and the edit of a recorded return.

#include "sales_models_fixture.h"

#include "models/returns/return_day.h"
#include "models/returns/return_edit_model.h"
#include "models/returns/sales_returns_model.h"
#include "models/kit/number_reader.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::ReturnEditModel;
using models::SalesReturnsModel;

namespace {

// Three sales over two stock items. The tests name sale lines by position and count on these
// dates, so changing a line or a date here changes the expected numbers in many of them.
class SalesReturns : public SalesModelsTest<>
{
protected:
    void SetUp() override
    {
        SalesModelsTest::SetUp();
        // Both items start at 20 packs and no loose units, and returns add to that. Only st1 is
        // also sold loose.
        seedStock(
            R"([{"id":"st1","name":"Panadol","qty":20,"looseQty":0,"unitsPerPack":10,"manufacturer":"GSK","form":"tab"},
                      {"id":"st2","name":"Brufen","qty":20,"looseQty":0}])");
        seedCustomers(R"([{"id":42,"name":"سعاد"}])");
        List sales;
        sales.append(sale("S1", "INV-1", localIso(2026, 3, 14, 9, 0), Value(QStringLiteral("42")), R"([
            {"stockId":"st1","name":"Panadol","barcode":"622100","qty":3,"unitPrice":100,"unitCost":60,"discount":10,"lineTotal":270},
            {"stockId":"st1","name":"Panadol","qty":10,"unit":"loose","unitPrice":12,"unitCost":6,"lineTotal":120},
            {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":50,"lineTotal":100},
            {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":50,"discount":20,"lineTotal":80}])"));
        // 29 and 31 days back from now.
        sales.append(sale("S2", "1024", Value(localIso(2026, 2, 14, 11, 0)), Value(), R"([
            {"stockId":"st2","name":"Brufen Forte","barcode":"622100777","qty":1,"unitPrice":70,"lineTotal":70}])"));
        // Old enough to fall outside the period the page opens with; it shows only once a test
        // widens the period.
        sales.append(sale("S3", "INV-3", Value(localIso(2026, 2, 12, 9, 0)), Value(), R"([
            {"stockId":"st1","name":"Panadol","qty":1,"unitPrice":100,"lineTotal":100}])"));
        db().accWriteAll(acc::AccountingDB::kSales(), sales);
    }

    // Sets no total and no paid amount. A test that depends on what was paid or is owed adds them
    // itself.
    static Record sale(const char *id, const char *no, const Value &date, const Value &customer,
                       const char *items)
    {
        Record r;
        r.insert(QStringLiteral("id"), QString::fromLatin1(id));
        r.insert(QStringLiteral("pharmacyId"), kShop);
        r.insert(QStringLiteral("invoiceNo"), QString::fromLatin1(no));
        r.insert(QStringLiteral("date"), date);
        r.insert(QStringLiteral("customerId"), customer);
        // A sale without a customer gets no name either; these are the sales the cash filter
        // finds.
        r.insert(QStringLiteral("customerName"),
                 customer.isUndefined() ? Value() : Value(QStringLiteral("سعاد")));
        r.insert(QStringLiteral("items"), json(items));
        return r;
    }

    // Writes each group as key/count, so that order and counts are compared at once.
    static QStringList keys(const QList<SalesReturnsModel::Group> &groups)
    {
        QStringList out;
        for (const auto &g : groups)
            out.append(g.key + u'/' + QString::number(g.invoices));
        return out;
    }
};

TEST_F(SalesReturns, SearchGroupsItemsWithinThePeriodAndCustomer)
{
    SalesReturnsModel model(kShop);
    // The period counts whole days back from now: 29 days in, 31 out.
    EXPECT_EQ(keys(model.search(QStringLiteral("bru"))), (QStringList{QStringLiteral("st2/3")}));
    // The count is of sale lines, not of sales: S1 alone has two Panadol lines, and S3 is still
    // out of the period.
    EXPECT_EQ(keys(model.search(QStringLiteral("PANADOL"))), (QStringList{QStringLiteral("st1/2")}));
    model.setPeriod(QStringLiteral("90"));
    // Ninety days bring in S3 and its one line: 2 + 1 = 3.
    EXPECT_EQ(keys(model.search(QStringLiteral("PANADOL"))), (QStringList{QStringLiteral("st1/3")}));
    // An exact barcode puts its group first, before later sales.
    EXPECT_EQ(keys(model.search(QStringLiteral("622100777"))), (QStringList{QStringLiteral("st2/1")}));
    // 622100 is the whole barcode of S1's first line and only the beginning of the one in S2. The
    // exact match leads, and each group counts just the one line that matched.
    EXPECT_EQ(keys(model.search(QStringLiteral("622100"))),
              (QStringList{QStringLiteral("st1/1"), QStringLiteral("st2/1")}));
    // The 90 days set above still hold, so S2 and S3 are the cash sales left. The "n" is in both
    // item names, and the group of the later sale, S2, comes first.
    model.setCustomerFilter(SalesReturnsModel::cashFilter());
    EXPECT_EQ(keys(model.search(QStringLiteral("n"))),
              (QStringList{QStringLiteral("st2/1"), QStringLiteral("st1/1")}));
    // A customer picked by id as a number finds his sale stored with the id as text.
    model.setCustomerFilter(QStringLiteral("42"));
    // Only S1 is left, with two lines of each item.
    EXPECT_EQ(keys(model.search(QStringLiteral("n"))),
              (QStringList{QStringLiteral("st1/2"), QStringLiteral("st2/2")}));
}

TEST_F(SalesReturns, TwoLinesOfOneItemAreTwoCandidatesAndALoneOneGoesStraightToItsSale)
{
    SalesReturnsModel model(kShop);
    const auto candidates = model.candidatesFor(QStringLiteral("st2"));
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(js::jsStr(candidates.at(0).sale.value(QStringLiteral("id"))), QStringLiteral("S1"));
    EXPECT_EQ(candidates.at(0).line, 2);
    EXPECT_EQ(candidates.at(1).line, 3);
    EXPECT_EQ(js::jsStr(candidates.at(2).sale.value(QStringLiteral("id"))), QStringLiteral("S2"));

    const auto groups = model.search(QStringLiteral("622100777"));
    ASSERT_EQ(groups.size(), 1);
    // S2's only line of that key... but st2 has three candidates: the panel opens.
    EXPECT_FALSE(model.pickGroup(groups.first()).has_value());
    // The picked group is remembered until a candidate is chosen.
    ASSERT_TRUE(model.picked().has_value());
    // Choosing loads the candidate's sale and hands back the row to go to. It is the line's
    // position in the sale, 3, not its place among the candidates.
    const auto row = model.selectCandidate(candidates.at(1));
    ASSERT_EQ(row, std::optional<int>(3));
    // The chosen line starts with one unit to return.
    EXPECT_EQ(model.rows().at(3).qty, QStringLiteral("1"));
    // The choice ends the picking, so the remembered group must be gone.
    EXPECT_FALSE(model.picked().has_value());
    EXPECT_EQ(model.customerText(), QStringLiteral("سعاد"));
}

TEST_F(SalesReturns, RowsAreCappedPerLineAndTheSaveRefundsWhatWasPaid)
{
    SalesReturnsModel model(kShop);
    // Spaces around a typed number do not count.
    ASSERT_TRUE(model.lookupSale(QStringLiteral(" INV-1 ")));
    ASSERT_EQ(model.rows().size(), 4);
    EXPECT_EQ(model.itemDetails(0), QStringLiteral("GSK · tab"));
    // The return value is the text the field should show: 5 is more than the 3 sold on this line,
    // so it becomes 3.
    EXPECT_EQ(model.setRowQty(0, QStringLiteral("5")), QStringLiteral("3"));
    // A negative entry is left as typed, but the next check shows that it counts as nothing.
    EXPECT_EQ(model.setRowQty(1, QStringLiteral("-2")), QStringLiteral("-2"));
    EXPECT_EQ(model.rowQty(1), 0);
    // Typed with Arabic-Indic digits, whatever the field let through.
    model.setRowQty(1, QStringLiteral("٤"));
    model.setRowQty(3, QStringLiteral("١"));
    // 3 x 90 = 270, 4 loose x 12 = 48 and 1 x 40 = 40, together 358.
    EXPECT_DOUBLE_EQ(model.total(), 270 + 48 + 40);

    const auto saved = model.save();
    ASSERT_TRUE(saved.isOk()) << saved.msg().toStdString();
    EXPECT_EQ(saved.value(), SalesReturnsModel::savedMessage());
    // A successful save lets go of the sale, so a further return needs a new lookup.
    EXPECT_FALSE(model.sale().has_value());
    // The newest return stands first; the tests below rely on this too.
    const Record ret = db().getSalesReturns(kShop).first().toMap();
    EXPECT_EQ(ret.value(QStringLiteral("totalAmount")), Value(358));
    // The id is carried over from the sale as the text it was, not turned into a number.
    EXPECT_EQ(ret.value(QStringLiteral("customerId")), Value(QStringLiteral("42")));
    // The day picked (today) is the moment of the save.
    EXPECT_EQ(ret.value(QStringLiteral("date")), Value(acc::iso()));
    const List items = ret.value(QStringLiteral("items")).toArray();
    ASSERT_EQ(items.size(), 3);
    // The comparison is byte for byte, so the order of the fields counts as well. saleLine is what
    // later tells this line from the other Panadol line of the sale.
    EXPECT_EQ(
        acc::syncJson(items.at(1).toMap()),
        QByteArray(
            R"({"stockId":"st1","name":"Panadol","qty":4,"unitPrice":12,"unitCost":6,"unit":"loose","lineTotal":48,"saleLine":1})"));
    EXPECT_EQ(items.at(2).toMap().value(QStringLiteral("saleLine")), Value(3));
    // 20 + 3 packs. The 4 loose units are less than a pack of 10 and stay in the loose count; st2
    // goes from 20 to 21.
    EXPECT_EQ(packsOf("st1"), 23);
    EXPECT_EQ(looseOf("st1"), 4);
    EXPECT_EQ(packsOf("st2"), 21);

    // The same sale again: what came back is gone from each line only.
    ASSERT_TRUE(model.lookupSale(QStringLiteral("INV-1")));
    QList<double> left;
    for (const auto &r : model.rows())
        left.append(r.returnable);
    EXPECT_EQ(left, (QList<double>{0, 6, 2, 1}));
    EXPECT_EQ(model.rows().at(1).returnedBefore, 4);
}

TEST_F(SalesReturns, ALineReturnedInPartsRefundsExactlyWhatItCost)
{
    // 3 x 33.33 at 10 %, and a cash sale of 2 x 100 whose total was edited to 150.
    Record parts = sale("S4", "INV-4", Value(localIso(2026, 3, 15, 9, 0)), Value(), R"([
        {"stockId":"st2","name":"Brufen","qty":3,"unitPrice":33.33,"discount":10,"lineTotal":89.99}])");
    // The totals are set by hand because sale() leaves them out, and here the refund is held
    // against the money paid.
    parts.insert(QStringLiteral("totalAmount"), 89.99);
    parts.insert(QStringLiteral("paidAmount"), 89.99);
    db().accPrepend(acc::AccountingDB::kSales(), parts);
    Record edited = sale("S5", "INV-5", Value(localIso(2026, 3, 15, 9, 0)), Value(), R"([
        {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":100,"lineTotal":200}])");
    edited.insert(QStringLiteral("totalAmount"), 200);
    edited.insert(QStringLiteral("paidAmount"), 200);
    db().accPrepend(acc::AccountingDB::kSales(), edited);
    Record patch;
    patch.insert(QStringLiteral("totalAmount"), 150);
    patch.insert(QStringLiteral("paidAmount"), 150);
    // The edit changes the total but not the line, which still says 200. The refund has to follow
    // the 150 paid.
    ASSERT_TRUE(db().updateSale(Value(QStringLiteral("S5")), patch).isOk());

    struct Step
    {
        const char *invoice;
        const char *qty;
        double refund;
    };
    // A third of 89.99 is 29.9967, which rounds to 30. Three such refunds would give back 90, so
    // the last unit gets what is left: 89.99 - 60 = 29.99.
    const Step steps[] = {{"INV-4", "1", 30}, {"INV-4", "1", 30}, {"INV-4", "1", 29.99}, {"INV-5", "2", 150}};
    SalesReturnsModel model(kShop);
    for (const Step &step : steps) {
        // The sale is looked up again for each step because the save before it let go of it. This
        // also makes the model count the units already returned.
        ASSERT_TRUE(model.lookupSale(QString::fromLatin1(step.invoice)));
        model.setRowQty(0, QString::fromLatin1(step.qty));
        // Compared exactly, without tolerance, since a refund is an amount rounded to cents.
        EXPECT_EQ(model.total(), step.refund) << step.invoice;
        ASSERT_TRUE(model.save().isOk());
        const Record ret = db().getSalesReturns(kShop).first().toMap();
        EXPECT_EQ(ret.value(QStringLiteral("totalAmount")), acc::jn(step.refund));
        // Handed back in cash: the return's entry credits the till's account.
        for (const Value &v : db().getJournalEntries(kShop)) {
            const Record e = v.toMap();
            // The journal also holds entries of other kinds; the one wanted carries this return's
            // id and the type of a sales return.
            if (e.value(QStringLiteral("ref")) != ret.value(QStringLiteral("id")) ||
                e.value(QStringLiteral("type")) != Value(QStringLiteral("sales_return")))
                continue;
            // The second line of the entry is its credit side.
            const Record credit = e.value(QStringLiteral("lines")).toArray().at(1).toMap();
            EXPECT_EQ(credit.value(QStringLiteral("account")), Value(acc::AccountingDB::acc(QLatin1StringView("CASH"))));
            EXPECT_EQ(js::pf(credit.value(QStringLiteral("credit"))), step.refund);
        }
    }
    // Nothing is left to refund, even for units a return edit would add.
    ASSERT_TRUE(model.lookupSale(QStringLiteral("INV-5")));
    EXPECT_EQ(model.rows().at(0).returnable, 0);
    // The newest return is the one of INV-5, with both units. Its 150 is spread over two units, so
    // the edit shows 75 for one and 150 for both.
    ReturnEditModel edit(kShop, db().getSalesReturns(kShop).first().toMap());
    edit.setQty(0, QStringLiteral("1"));
    EXPECT_EQ(edit.total(), 75);
    edit.setQty(0, QStringLiteral("2"));
    EXPECT_EQ(edit.total(), 150);
}

TEST_F(SalesReturns, AReturnOfTodayFollowsTheDaysSaleAndAnEditToTodayToo)
{
    // A credit sale of 100 an hour ago, returned in full today: the
    // customer's statement owes 100, then nothing, on either side of UTC.
    Record today = sale("S4", "INV-4", localIso(2026, 3, 15, 9, 0), Value(42),
                        R"([{"stockId":"st2","name":"Brufen","qty":1,"unitPrice":100,"lineTotal":100}])");
    today.insert(QStringLiteral("totalAmount"), 100);
    // Nothing paid makes it a credit sale, and the customer owes the full 100.
    today.insert(QStringLiteral("paidAmount"), 0);
    db().accPrepend(acc::AccountingDB::kSales(), today);
    // Keeps only today's rows, so the older sale S1 of the same customer stays out, and writes
    // each as kind:balance.
    auto statementTail = [] {
        QStringList rows;
        for (const Value &v : db().customerStatement(kShop, Value(42))) {
            const Record row = v.toMap();
            if (js::dateISO(row.value(QStringLiteral("date"))) == js::dateISO())
                rows.append(js::jsStr(row.value(QStringLiteral("kind"))) + u':' +
                            js::jsStr(row.value(QStringLiteral("balance"))));
        }
        return rows;
    };
    SalesReturnsModel model(kShop);
    ASSERT_TRUE(model.lookupSale(QStringLiteral("INV-4")));
    model.setRowQty(0, QStringLiteral("1"));
    ASSERT_TRUE(model.save().isOk());
    // The order is the point. A return stamped at the start of the day would stand before the 9:00
    // sale, and the balance would pass below zero on its way.
    const QStringList expected{QStringLiteral("sale:100"), QStringLiteral("salesReturn:0")};
    EXPECT_EQ(statementTail(), expected);

    // Dated back a day and brought to today again by the edit: the moment
    // of the edit, after the sale still.
    const Record ret = db().getSalesReturns(kShop).first().toMap();
    const QString id = js::jsStr(ret.value(QStringLiteral("id")));
    // Written straight to the store, so the edit below starts from a return dated yesterday.
    db().updateSalesReturn(Value(id), Record{{QStringLiteral("date"), localIso(2026, 3, 14, 12, 0)}});
    // Read again from the store, because ret still holds the date from before the change.
    ReturnEditModel edit(kShop, *db().findById(acc::AccountingDB::kSalesReturns(), Value(id)));
    edit.setDay(js::dateISO());
    const auto patch = edit.patch();
    ASSERT_TRUE(patch.isOk());
    // Today stands for the present moment, 10:00 on the fixture's clock, while another day would
    // be taken at noon.
    EXPECT_EQ(patch.value().value(QStringLiteral("date")), Value(acc::iso()));
}

// A return never comes before its sale: a day before the sale's day is
// refused at the save and at the edit, and on the sale's own day, the sale
// made in the afternoon, the return is placed just after it rather than at
// noon, so the customer's statement never runs below what he owed.
TEST_F(SalesReturns, AReturnIsNeverDatedBeforeItsSale)
{
    // Three hours after noon, so a return placed at noon of the same day would come before the
    // sale.
    const qint64 soldAt = localMs(2026, 3, 13, 15, 0);
    Record afternoon = sale("S5", "INV-5", localIso(2026, 3, 13, 15, 0), Value(42),
                            R"([{"stockId":"st2","name":"Brufen","qty":2,"unitPrice":100,"lineTotal":200}])");
    afternoon.insert(QStringLiteral("totalAmount"), 200);
    afternoon.insert(QStringLiteral("paidAmount"), 0);
    db().accPrepend(acc::AccountingDB::kSales(), afternoon);
    // The message names the sale's day, so it is built from the sale's date.
    const QString before = models::ReturnDay::beforeSaleMessage(afternoon.value(QStringLiteral("date")));
    EXPECT_EQ(before, QStringLiteral("لا يمكن أن يسبق تاريخ المرتجع تاريخ فاتورة البيع (13/03/2026)"));

    SalesReturnsModel model(kShop);
    ASSERT_TRUE(model.lookupSale(QStringLiteral("INV-5")));
    model.setRowQty(0, QStringLiteral("1"));
    model.setReturnDay(QStringLiteral("2026-03-12"));
    // The refusal writes nothing and keeps the sale and the typed quantity; below only the day is
    // changed before saving again.
    EXPECT_EQ(model.save().msg(), before);
    EXPECT_TRUE(db().getSalesReturns(kShop).isEmpty());

    model.setReturnDay(QStringLiteral("2026-03-13"));
    ASSERT_TRUE(model.save().isOk());
    const Record ret = db().getSalesReturns(kShop).first().toMap();
    // One millisecond after the sale is the earliest moment that still follows it.
    EXPECT_EQ(ret.value(QStringLiteral("date")), Value(js::toIsoJs(QDateTime::fromMSecsSinceEpoch(soldAt + 1))));
    // The customer's other sale (S1, the next day) carries no amount.
    QStringList statement;
    for (const Value &v : db().customerStatement(kShop, Value(42)))
        statement.append(js::jsStr(v.toMap().value(QStringLiteral("kind"))) + u':' +
                         js::jsStr(v.toMap().value(QStringLiteral("balance"))));
    // The sale brings the debt to 200, the returned unit takes off 100, and S1 leaves it at 100.
    EXPECT_EQ(statement, (QStringList{QStringLiteral("sale:200"), QStringLiteral("salesReturn:100"),
                                      QStringLiteral("sale:100")}));

    // The edit has the same rule as the save and must answer with the same message.
    ReturnEditModel edit(kShop, ret);
    edit.setDay(QStringLiteral("2026-03-12"));
    EXPECT_EQ(edit.patch().msg(), before);
}

TEST_F(SalesReturns, SaveRefusesWithExactMessages)
{
    SalesReturnsModel model(kShop);
    // The checks come in order: with no sale loaded, that is what the save reports first.
    EXPECT_EQ(model.save().msg(), QStringLiteral("ابحث عن فاتورة بيع صالحة أولاً"));
    // A failed lookup does not pass silently: the empty table's text then says that no sale has
    // this number.
    EXPECT_FALSE(model.lookupSale(QStringLiteral("nope")));
    EXPECT_EQ(model.emptyText(), QStringLiteral("لم توجد فاتورة بهذا الرقم"));
    EXPECT_EQ(model.customerText(), QStringLiteral("—"));

    ASSERT_TRUE(model.lookupSale(QStringLiteral("1024")));
    // The sale is loaded now, but no row has a quantity yet.
    EXPECT_EQ(model.save().msg(), QStringLiteral("أدخل كمية مرتجعة لصنف واحد على الأقل"));
    // Too many (even "1e400") is capped while typing; letters are refused.
    EXPECT_EQ(model.setRowQty(0, QStringLiteral("1e400")), QStringLiteral("1"));
    // Letters are let into the row and refused only by the save, with the number reader's own
    // message.
    model.setRowQty(0, QStringLiteral("abc"));
    EXPECT_EQ(model.save().msg(), models::NumberReader::notANumberMessage());

    // Another device gave the unit back meanwhile.
    model.setRowQty(0, QStringLiteral("1"));
    // Goes into the store behind the model, whose row still offers one unit. The save must
    // therefore count the returns afresh instead of relying on what it loaded.
    db().addSalesReturn(rec(
        R"({"pharmacyId":7,"saleId":"S2","items":[{"stockId":"st2","qty":1,"saleLine":0}],"totalAmount":70})"));
    // The message names the item and how many units are left to return, now 0.
    EXPECT_EQ(model.save().msg(), SalesReturnsModel::overReturnMessage(QStringLiteral("Brufen Forte"), 0));
    // Only the other device's return is there; the refused save added none.
    EXPECT_EQ(db().getSalesReturns(kShop).size(), 1);
}

// The number the field's hint promises: a receipt's last digits name the
// sale when no other sale's number ends with them; its whole number and its
// id always do.
TEST_F(SalesReturns, TheNumberAloneFindsTheOneSaleEndingWithIt)
{
    List sales;
    for (const auto &[id, no] : {std::pair{"A", "INV-2026-1024"}, std::pair{"B", "INV-2026-0042"},
                                 std::pair{"C", "INV-2025-0077"}, std::pair{"D", "INV-2026-0077"},
                                 std::pair{"E", "INV-2026-R1A2-0007"}, std::pair{"F", "42"}})
        sales.append(sale(id, no, localIso(2026, 3, 14, 9, 0), Value(),
                          R"([{"stockId":"st1","name":"Panadol","qty":1,"unitPrice":100,"lineTotal":100}])"));
    // These six take the place of the fixture's three sales. S2 had to go, as its whole number
    // 1024 would have been found before A.
    db().accWriteAll(acc::AccountingDB::kSales(), sales);

    struct Case
    {
        const char *typed;
        const char *sale; // "" when refused
        QString refusal;
    };
    const QString notFound = SalesReturnsModel::notFoundMessage();
    const QString many = SalesReturnsModel::manySalesMessage();
    // The typed digits are compared as a number with the last group of each invoice number: 7 and
    // 0007 both name 0007, but not 0077. 42 is F's whole number and so wins over B's 0042. 77 fits
    // C and D and is refused until the whole number is typed. 24 is only part of 1024 and finds
    // nothing, and a space inside the digits is not skipped as the outer ones are.
    for (const Case &c : {Case{"1024", "A", {}}, Case{" 1024 ", "A", {}}, Case{"٠١٠٢٤", "A", {}},
                          Case{"7", "E", {}}, Case{"0007", "E", {}}, Case{"INV-2026-1024", "A", {}},
                          Case{"D", "D", {}}, Case{"42", "F", {}}, Case{"77", "", many},
                          Case{"INV-2026-0077", "D", {}}, Case{"24", "", notFound}, Case{"10 24", "", notFound},
                          Case{"999", "", notFound}}) {
        SCOPED_TRACE(c.typed);
        // A new model for each case, so a sale found by one cannot hide the failure of the next.
        SalesReturnsModel model(kShop);
        const acc::OpResult<> found = model.lookupSale(QString::fromUtf8(c.typed));
        // An empty text in this column stands for a refusal.
        if (*c.sale) {
            ASSERT_TRUE(found.isOk()) << found.msg().toStdString();
            EXPECT_EQ(js::jsStr(model.sale()->value(QStringLiteral("id"))), QString::fromLatin1(c.sale));
            EXPECT_EQ(model.rows().size(), 1);
        } else {
            EXPECT_EQ(found.msg(), c.refusal);
            // A refused lookup leaves neither a sale nor rows behind.
            EXPECT_FALSE(model.sale().has_value());
            EXPECT_TRUE(model.rows().isEmpty());
        }
    }
}

TEST_F(SalesReturns, LogNumbersStayWithTheSearch)
{
    for (int i = 0; i < 12; ++i) {
        Record r = rec(R"({"pharmacyId":7,"saleId":"S2","items":[],"totalAmount":0})");
        // The fourth return added is the only one under this name, so its number in the log must
        // be 4.
        r.insert(QStringLiteral("customerName"), i == 3 ? QStringLiteral("Rami") : QStringLiteral("سعاد"));
        r.insert(QStringLiteral("invoiceNo"), QStringLiteral("INV-%1").arg(i));
        db().addSalesReturn(r);
    }
    SalesReturnsModel model(kShop);
    Record params;
    params.insert(QStringLiteral("page"), 1);
    params.insert(QStringLiteral("per_page"), 20);
    const auto all = model.fetchLog(params);
    // The log shows the newest first and numbers from the oldest, so the first row of twelve is
    // number 12.
    EXPECT_EQ(SalesReturnsModel::logRowOf(all.items.first()).number, QStringLiteral("12"));
    params.insert(QStringLiteral("q"), QStringLiteral("rami"));
    const auto found = model.fetchLog(params);
    ASSERT_EQ(found.items.size(), 1);
    // The number is the return's place in the whole log. Numbered within the search result it
    // would be 1.
    EXPECT_EQ(SalesReturnsModel::logRowOf(found.items.first()).number, QStringLiteral("4"));
    params.insert(QStringLiteral("q"), QStringLiteral("inv-1"));
    EXPECT_EQ(model.fetchLog(params).items.size(), 3); // INV-1, INV-10, INV-11
}

// ---- the edit of a recorded return ----

class ReturnEdit : public SalesReturns
{
protected:
    // The id must be in the store, as the result is read without a check.
    static Record storedReturn(const QString &id)
    {
        return *db().findById(acc::AccountingDB::kSalesReturns(), Value(id));
    }
};

TEST_F(ReturnEdit, OpensWithEachLinesOwnQuantityAndAnUnchangedSaveChangesNoStock)
{
    // An older return without positions: 3 of st2 over the two st2 lines.
    const Record old = db().addSalesReturn(rec(R"({"pharmacyId":7,"saleId":"S1","invoiceNo":"INV-1",
        "date":"2026-03-14T15:20:00.000Z","items":[{"stockId":"st2","qty":3,"unit":"pack","unitPrice":50,"lineTotal":150}],
        "totalAmount":150})"));
    const QString id = js::jsStr(old.value(QStringLiteral("id")));
    // Adding the return has already put the 3 packs back: 20 + 3.
    EXPECT_EQ(packsOf("st2"), 23);
    ReturnEditModel edit(kShop, storedReturn(id));
    // The edit lists all four lines of the sale, including those this return does not touch, so
    // units can be added to them.
    ASSERT_EQ(edit.lineCount(), 4);
    EXPECT_EQ(edit.qtyText(2), QStringLiteral("2"));
    EXPECT_EQ(edit.qtyText(3), QStringLiteral("1"));
    // The return's own units do not lower its ceiling. No other return touches this line, so all 2
    // sold are allowed.
    EXPECT_EQ(edit.ceiling(3), 2);
    auto saved = test::settle(edit.save());
    ASSERT_EQ(saved.value->outcome, ReturnEditModel::Outcome::saved) << saved.value->message.toStdString();
    // The old quantities are taken out and the same ones put in again, so the stock ends where it
    // was.
    EXPECT_EQ(packsOf("st2"), 23);
    const Record now = storedReturn(id);
    // The stored day is kept to the millisecond; the refund follows what was paid.
    EXPECT_EQ(now.value(QStringLiteral("date")), Value(QStringLiteral("2026-03-14T15:20:00.000Z")));
    EXPECT_EQ(now.value(QStringLiteral("totalAmount")), Value(140));
    EXPECT_TRUE(js::truthy(now.value(QStringLiteral("updatedAt"))));
}

TEST_F(ReturnEdit, CeilingIsWhatTheOtherReturnsLeftAndInputIsCapped)
{
    db().addSalesReturn(rec(
        R"({"pharmacyId":7,"saleId":"S1","items":[{"stockId":"st1","qty":2,"saleLine":0}],"totalAmount":180})"));
    const Record mine = db().addSalesReturn(rec(
        R"({"pharmacyId":7,"saleId":"S1","items":[{"stockId":"st1","qty":1,"saleLine":0}],"totalAmount":90})"));
    ReturnEditModel edit(kShop, mine);
    // Counts the first return only; the one being edited is left out.
    EXPECT_EQ(edit.others(0), 2);
    // 3 sold less the 2 in the other return leaves 1.
    EXPECT_EQ(edit.ceiling(0), 1);
    EXPECT_EQ(edit.setQty(0, QStringLiteral("7")), QStringLiteral("1"));
    // Here a negative entry is turned into 0 in the field, unlike on the returns page, which
    // leaves the text as typed.
    EXPECT_EQ(edit.setQty(0, QStringLiteral("-1")), QStringLiteral("0"));
    // Within the 2 sold, so the Arabic-Indic digit stays as it was typed.
    EXPECT_EQ(edit.setQty(2, QStringLiteral("٢")), QStringLiteral("٢"));
    edit.setDay(QStringLiteral("2026-03-14"));
    const auto patch = edit.patch();
    ASSERT_TRUE(patch.isOk());
    // Another day is that day at local noon (here after the sale's morning).
    EXPECT_EQ(patch.value().value(QStringLiteral("date")), Value(localIso(2026, 3, 14, 12, 0)));
    EXPECT_EQ(patch.value().value(QStringLiteral("totalAmount")), Value(100));
    // With this the last quantity is gone, and an edit may not leave a return empty.
    edit.setQty(2, QStringLiteral("0"));
    EXPECT_EQ(edit.patch().msg(), QStringLiteral("أدخل كمية مرتجعة لصنف واحد على الأقل"));
}

TEST_F(ReturnEdit, UnitPriceIsWhatTheCustomerPaidAsTheTotalsAre)
{
    const Record mine = db().addSalesReturn(rec(R"({"pharmacyId":7,"saleId":"S1","items":[
        {"stockId":"st1","qty":3,"saleLine":0},{"stockId":"st2","qty":2,"saleLine":3}],"totalAmount":350})"));
    ReturnEditModel edit(kShop, mine);
    // 3 x 100 less 10 %, 10 loose at 12, 2 x 50, 2 x 50 less 20 %.
    const double paid[] = {90, 12, 50, 40};
    ASSERT_EQ(edit.lineCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The line total divided by the quantity sold: 270 / 3, 120 / 10, 100 / 2 and 80 / 2.
        EXPECT_DOUBLE_EQ(edit.unitPrice(i), paid[i]);
        EXPECT_DOUBLE_EQ(edit.lineTotal(i), edit.q(i) * edit.unitPrice(i));
    }
}

TEST_F(ReturnEdit, ReportsAVanishedReturnAndAMemberWhoMayNot)
{
    const Record mine = db().addSalesReturn(rec(
        R"({"pharmacyId":7,"saleId":"S1","items":[{"stockId":"st1","qty":1,"saleLine":0}],"totalAmount":90})"));
    ReturnEditModel edit(kShop, mine);
    mayEdit = false;
    // The access check is made by the save, so an edit opened earlier is still refused.
    EXPECT_EQ(test::settle(edit.save()).value->message, models::SalesAccess::deniedMessage());
    mayEdit = true;
    // The return goes away while the edit is open and still holds its own copy.
    db().accRemove(acc::AccountingDB::kSalesReturns(), mine.value(QStringLiteral("id")));
    const auto gone = test::settle(edit.save());
    // Reported as an outcome of its own, so the caller can tell it from a refusal.
    EXPECT_EQ(gone.value->outcome, ReturnEditModel::Outcome::vanished);
    EXPECT_EQ(gone.value->message, ReturnEditModel::vanishedMessage());
    // The save must not bring the deleted return back.
    EXPECT_TRUE(db().getSalesReturns(kShop).isEmpty());
}

TEST_F(ReturnEdit, WithoutItsSaleQuantitiesCanOnlyGoDown)
{
    // No sale has the id "gone", so the edit has only the return's own lines to go by.
    const Record mine = db().addSalesReturn(rec(R"({"pharmacyId":7,"saleId":"gone","items":[
        {"stockId":"st2","name":"Brufen","qty":2,"unitPrice":50,"lineTotal":100}],"totalAmount":100})"));
    ReturnEditModel edit(kShop, mine);
    EXPECT_FALSE(edit.hasSale());
    // With no sale to tell what was sold, the quantity already recorded is the limit.
    EXPECT_EQ(edit.ceiling(0), 2);
    EXPECT_EQ(edit.setQty(0, QStringLiteral("5")), QStringLiteral("2"));
    edit.setQty(0, QStringLiteral("1"));
    // The price per unit comes from the return's own line: 100 / 2 = 50.
    EXPECT_EQ(edit.patch().value().value(QStringLiteral("totalAmount")), Value(50));
}

} // namespace
