// The financial statements against the journal, over seeded random books made
// by the store's own operations: sales whose lines carry their cost (some
// given away whole), their edits, deletions and returns, purchases and
// returns to suppliers, payments of customers and suppliers, expenses added,
// edited and deleted, vouchers, stock counts and write-offs, a moving dollar
// rate and exchanges with a neighbour pharmacy, with amounts typed to three
// decimals, at moments spread over four months (midnight and a hair before it
// included). For
// random ranges the income statement must equal the journal of the range to
// the cent, the balance sheet must balance with retained earnings equal to
// the journal's income accounts, and the trial balance must agree with the
// journal page's totals. A failure names the seed and the range to replay.

#include "report_fixture.h"

#include "acc/acc_error.h"
#include "acc/views/journal_entry_view.h"
#include "acc/views/trial_balance_view.h"
#include "models/journal/journal_register.h"
#include "models/journal/plain_day.h"
#include "models/reports/statements_tab.h"

#include <QHash>

#include <cmath>
#include <random>

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

struct ItemSeed
{
    const char *id;
    const char *name;
    double price;
    double cost;
};

// Costs of every awkward kind: thirds, half cents, a hair past the cent.
const ItemSeed kItems[] = {{"i1", "باراسيتامول", 33.33, 20.333}, {"i2", "أموكسيسيلين", 10.075, 6.5},
                           {"i3", "إيبوبروفين", 9.99, 5.005},    {"i4", "سيتريزين", 100, 61.115},
                           {"i5", "أوميبرازول", 1.005, 0.6667}};

// Net debit per account code of the journal page's entries in a range.
struct JournalSums
{
    QHash<QString, double> net; // debit − credit
    models::JournalRegister::Totals totals;
    double of(const char *code) const { return net.value(QString::fromLatin1(code)); }
};

JournalSums journalSums(const std::optional<QString> &from, const std::optional<QString> &to)
{
    models::JournalRegister reg(kPid);
    reg.from = from.value_or(QString());
    reg.to = to.value_or(QString());
    JournalSums s;
    for (const Value &v : reg.kept(QString(), &s.totals))
        for (const acc::JournalLineView &l : acc::JournalEntryView(v.toMap()).lines())
            s.net[l.account()] += l.debit() - l.credit();
    return s;
}

class StatementsInvariant : public ReportTest<::testing::TestWithParam<unsigned>>
{
protected:
    std::mt19937 gen_{GetParam()};
    QList<Value> customers_;
    QList<Value> suppliers_;
    Value neighbour_;
    QList<Record> sales_;
    QList<Value> expenses_;
    QString step_;

    int pick(int n) { return int(gen_() % unsigned(n)); }
    // An amount as typed: whole cents, or three decimals (half a cent, and
    // below it, which the books refuse or post as nothing) now and then.
    double typed(int maxCents)
    {
        switch (pick(8)) {
        case 0:
            return double(1 + pick(maxCents * 10)) / 1000.0;
        case 1:
            return QList<double>{0.004, 0.005, 0.015, 1.005, 10.075}.at(pick(5));
        default:
            return double(1 + pick(maxCents)) / 100.0;
        }
    }

    void SetUp() override
    {
        ReportTest::SetUp();
        List stock;
        for (const ItemSeed &s : kItems) {
            Record item = withFields(Record(), {{"id", QString::fromLatin1(s.id)}, {"pharmacyId", kPid},
                                                {"name", QString::fromUtf8(s.name)}, {"qty", 100000},
                                                {"unitCostPrice", s.cost}, {"unitSalePrice", s.price}});
            stock.append(item);
        }
        db().accWriteAll(AccountingDB::kStock(), stock);
        for (const char *name : {"منى", "خالد", "سلمى"}) {
            const Value id = u"c%1"_s.arg(customers_.size() + 1);
            addParty(AccountingDB::kCustomers(), id, QString::fromUtf8(name));
            customers_ << id;
        }
        for (const char *name : {"شركة الشفاء", "مستودع النور"})
            suppliers_ << db().addSupplier(withFields(Record(), {{"pharmacyId", kPid},
                                                                 {"name", QString::fromUtf8(name)}}))
                              .value("id"_L1);
        neighbour_ = db().addNeighbor(withFields(Record(), {{"pharmacyId", kPid}, {"name", u"صيدلية الجوار"_s}}))
                         .value("id"_L1);
    }

    // A moment of the day `daysBefore` today: now and then exactly at local
    // midnight or half a second before the next one.
    qint64 moment(int daysBefore)
    {
        const QDate d = QDate(2026, 3, 20).addDays(-daysBefore);
        switch (pick(6)) {
        case 0:
            return localMs(d.year(), d.month(), d.day());
        case 1:
            return localMs(d.year(), d.month(), d.day(), 23, 59, 59, 500);
        default:
            return localMs(d.year(), d.month(), d.day(), 8 + pick(12), pick(60), pick(60));
        }
    }

    // Now and then given away whole: its total 0, its cost still posted.
    void sell()
    {
        List lines;
        double total = 0;
        const bool free = pick(10) == 0;
        for (int i = 0, n = 1 + pick(3); i < n; ++i) {
            const ItemSeed &it = kItems[pick(std::size(kItems))];
            const int qty = 1 + pick(3);
            const double lineTotal = free ? 0 : std::round(it.price * qty * 100) / 100;
            total += lineTotal;
            lines.append(withFields(Record(), {{"stockId", QString::fromLatin1(it.id)},
                                               {"name", QString::fromUtf8(it.name)}, {"qty", qty},
                                               {"unitPrice", it.price}, {"lineTotal", lineTotal},
                                               {"unitCost", it.cost}}));
        }
        total = std::round(total * 100) / 100;
        Record s = withFields(Record(), {{"pharmacyId", kPid}, {"totalAmount", total}, {"items", lines}});
        const int how = pick(3);
        s.insert("paidAmount"_L1, how == 0 ? total : how == 1 ? std::round(total * 40) / 100 : 0.0);
        if (how != 0 || pick(2) == 0)
            s.insert("customerId"_L1, customers_.at(pick(customers_.size())));
        const acc::OpResult<Record> r = db().addSale(s);
        ASSERT_TRUE(r.isOk()) << step_.toStdString() << ": " << r.msg().toStdString();
        sales_ << r.value();
    }

    void giveBack()
    {
        if (sales_.isEmpty())
            return;
        const Record sale = sales_.at(pick(sales_.size()));
        const Record line = sale.value("items"_L1).toArray().first().toMap();
        Record back = withFields(Record(), {{"stockId", line.value("stockId"_L1)}, {"name", line.value("name"_L1)},
                                            {"qty", 1}, {"unit", u"pack"_s}, {"unitPrice", line.value("unitPrice"_L1)},
                                            {"unitCost", line.value("unitCost"_L1)}});
        const double total = std::round(js::pf(line.value("unitPrice"_L1)) * 100) / 100;
        db().addSalesReturn(withFields(Record(), {{"pharmacyId", kPid}, {"saleId", sale.value("id"_L1)},
                                                  {"totalAmount", total}, {"items", List{back}}}));
    }

    // A count that finds more or fewer packs than the books, or goods
    // written off.
    void countOrWriteOff()
    {
        const ItemSeed &it = kItems[pick(std::size(kItems))];
        const Value id = QString::fromLatin1(it.id);
        if (pick(2) == 0) {
            const std::optional<Record> item = db().findById(AccountingDB::kStock(), id);
            ASSERT_TRUE(item.has_value());
            const double held = js::pf(item->value("qty"_L1));
            (void)db().recordStockCount(kPid, id, held + pick(7) - 3);
        } else {
            (void)db().writeOffStock(kPid, id, 1 + pick(2), u"تالف"_s);
        }
    }

    // A sale's payment corrected, or the sale deleted (refused while
    // returns refer to it).
    void changeSale()
    {
        if (sales_.isEmpty())
            return;
        const qsizetype at = pick(sales_.size());
        const Record sale = sales_.at(at);
        const double total = js::pf(sale.value("totalAmount"_L1));
        if (pick(2) == 0 && sale.value("customerId"_L1).isString()) {
            const acc::OpResult<Record> r =
                db().updateSale(sale.value("id"_L1), withFields(Record(), {{"paidAmount", std::round(total * 50) / 100}}));
            if (r.isOk())
                sales_[at] = r.value();
        } else if (db().deleteSale(sale.value("id"_L1)).isOk()) {
            sales_.removeAt(at);
        }
    }

    void giveBackToSupplier()
    {
        const List purchases = db().getPurchases(kPid);
        if (purchases.isEmpty())
            return;
        const Record p = purchases.at(pick(purchases.size())).toMap();
        const Record line = p.value("items"_L1).toArray().first().toMap();
        const double unitCost = js::pf(line.value("unitCost"_L1));
        Record back = withFields(Record(), {{"stockId", line.value("stockId"_L1)}, {"name", line.value("name"_L1)},
                                            {"qty", 1}, {"unitCost", unitCost}, {"lineTotal", unitCost}});
        (void)db().addPurchaseReturn(withFields(Record(), {{"pharmacyId", kPid}, {"purchaseId", p.value("id"_L1)},
                                                           {"supplierId", p.value("supplierId"_L1)},
                                                           {"totalAmount", std::round(unitCost * 100) / 100},
                                                           {"items", List{back}}}));
    }

    void buy()
    {
        const ItemSeed &it = kItems[pick(std::size(kItems))];
        const int qty = 5 + pick(20);
        const double unitCost = std::round(it.cost * (80 + pick(40))) / 100;
        const double total = std::round(unitCost * qty * 100) / 100;
        Record p = withFields(Record(), {{"pharmacyId", kPid}, {"totalAmount", total},
                                         {"paidAmount", pick(2) == 0 ? total : std::round(total * 30) / 100},
                                         {"supplierId", suppliers_.at(pick(suppliers_.size()))},
                                         {"items", List{withFields(Record(), {{"name", QString::fromUtf8(it.name)},
                                                                              {"qty", qty},
                                                                              {"unitCost", unitCost}})}}});
        const acc::OpResult<Record> r = db().addPurchase(p);
        ASSERT_TRUE(r.isOk()) << step_.toStdString() << ": " << r.msg().toStdString();
    }

    void expenseStep(int daysBefore)
    {
        const QDate day = QDate(2026, 3, 20).addDays(-pick(daysBefore + 1));
        // The day as the expenses page stores it, or as other devices and
        // earlier versions did (UTC midnight of the day).
        const QString date = pick(2) == 0 ? models::PlainDay::stored(day.toString(Qt::ISODate))
                                          : QDateTime(day, QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
        const QStringList categories{u"إيجار"_s, u"رواتب"_s, u"صيانة"_s, u"أخرى"_s};
        const int what = expenses_.isEmpty() ? 0 : pick(4);
        // An amount below half a cent is refused, and nothing is written.
        if (what <= 1) {
            const acc::OpResult<Record> r =
                db().addExpense(withFields(Record(), {{"pharmacyId", kPid}, {"date", date}, {"amount", typed(50000)},
                                                      {"category", categories.at(pick(4))}}));
            if (r)
                expenses_ << r->value("id"_L1);
        } else if (what == 2) {
            const double amount = typed(50000);
            const acc::OpResult<Record> r = db().updateExpense(
                kPid, expenses_.at(pick(expenses_.size())),
                withFields(Record(), {{"date", date}, {"amount", amount}, {"category", categories.at(pick(4))},
                                      {"note", u"تعديل"_s}}));
            ASSERT_EQ(r.isOk(), amount >= 0.005) << step_.toStdString() << ": " << r.msg().toStdString();
        } else {
            db().deleteExpense(expenses_.takeAt(pick(expenses_.size())));
        }
    }

    void voucher()
    {
        const bool receipt = pick(2) == 0;
        Record v = withFields(Record(), {{"pharmacyId", kPid}, {"amountSYP", typed(20000)}});
        const int account = pick(3);
        if (receipt) {
            v.insert("account"_L1, QStringList{u"1020"_s, u"4030"_s, u"3010"_s}.at(account));
            if (account == 0)
                v.insert("customerId"_L1, customers_.at(pick(customers_.size())));
            db().addReceiptVoucher(v);
        } else {
            v.insert("account"_L1, QStringList{u"2010"_s, u"5050"_s, u"3010"_s}.at(account));
            if (account == 0)
                v.insert("supplierId"_L1, suppliers_.at(pick(suppliers_.size())));
            db().addPaymentVoucher(v);
        }
    }

    void exchange()
    {
        const ItemSeed &it = kItems[pick(std::size(kItems))];
        switch (pick(3)) {
        case 0:
            (void)db().sendToNeighbor(kPid, neighbour_,
                                      List{withFields(Record(), {{"stockId", QString::fromLatin1(it.id)},
                                                                 {"qty", 1 + pick(4)}, {"unitValue", it.cost}})});
            break;
        case 1:
            (void)db().returnFromNeighbor(kPid, neighbour_,
                                          List{withFields(Record(), {{"stockId", QString::fromLatin1(it.id)},
                                                                     {"name", QString::fromUtf8(it.name)},
                                                                     {"qty", 1}, {"unitValue", it.cost}})});
            break;
        default:
            (void)db().settleNeighborCash(kPid, neighbour_, Value(), typed(5000));
        }
    }

    void act(int daysBefore)
    {
        switch (pick(16)) {
        case 0: case 1: case 2: case 3:
            sell();
            break;
        case 4:
            giveBack();
            break;
        case 5:
            buy();
            break;
        case 6:
            db().addCustomerPayment(withFields(Record(), {{"pharmacyId", kPid},
                                                          {"customerId", customers_.at(pick(customers_.size()))},
                                                          {"amount", typed(30000)}}));
            break;
        case 7:
            db().addSupplierPayment(withFields(Record(), {{"pharmacyId", kPid},
                                                          {"supplierId", suppliers_.at(pick(suppliers_.size()))},
                                                          {"amount", typed(30000)}}));
            break;
        case 8: case 9:
            expenseStep(daysBefore);
            break;
        case 10:
            voucher();
            break;
        case 12:
            countOrWriteOff();
            break;
        case 13:
            changeSale();
            break;
        case 14:
            giveBackToSupplier();
            break;
        case 11:
            // The dollar moves: payments on pegged invoices realise a difference.
            ASSERT_TRUE(db().recordExchangeRate(kPid, u"manual"_s, 12000 + 100 * pick(21)).isOk());
            break;
        default:
            exchange();
        }
    }

    std::optional<QString> day(int daysBefore)
    {
        return QDate(2026, 3, 20).addDays(-daysBefore).toString(Qt::ISODate);
    }

    void checkRange(const std::optional<QString> &from, const std::optional<QString> &to)
    {
        const QString where = u"seed %1, range %2 .. %3"_s.arg(GetParam()).arg(from.value_or(u"-"_s),
                                                                                to.value_or(u"-"_s));
        SCOPED_TRACE(where.toStdString());
        const ReportContext ctx = context(from, to);
        const PeriodTotals p = readPeriodTotals(db(), ctx);
        const JournalSums range = journalSums(from, to);
        // The tabs' figures are the store's own.
        EXPECT_NEAR(p.grossProfit, db().grossProfit(kPid, ctx.range.storeRange()), 1e-6);
        EXPECT_NEAR(p.netProfit, db().netProfit(kPid, ctx.range.storeRange()), 1e-6);

        // The income statement is the journal of the range, to the cent.
        EXPECT_NEAR(p.netSales(), -range.of("4010") - range.of("4020"), 0.005) << "net sales";
        EXPECT_NEAR(p.cogs, range.of("5010"), 0.005) << "cost of goods";
        EXPECT_NEAR(p.expenses, range.of("5020"), 0.005) << "expenses";
        // What it leaves out: other income, count differences, exchange
        // differences and other expenses, reconciled one by one.
        double journalIncome = 0;
        for (const char *code : {"4010", "4020", "4030", "5010", "5020", "5030", "5040", "5050"})
            journalIncome -= range.of(code);
        const double leftOut = -range.of("4030") - range.of("5030") - range.of("5040") - range.of("5050");
        EXPECT_NEAR(p.netProfit + leftOut, journalIncome, 0.005) << "net profit";

        // The balance sheet up to the range's end balances, its retained
        // earnings the journal's income accounts up to that day.
        const BalanceSheet sheet = readBalanceSheet(db(), ctx);
        EXPECT_TRUE(sheet.balances()) << "difference " << sheet.difference();
        const JournalSums upTo = journalSums(std::nullopt, to);
        double retained = 0;
        for (auto it = upTo.net.cbegin(); it != upTo.net.cend(); ++it)
            if (it.key().startsWith(u'4') || it.key().startsWith(u'5'))
                retained -= it.value();
        EXPECT_NEAR(sheet.retainedEarnings, retained, 0.005) << "retained earnings";

        // The trial balance agrees with the journal page.
        const acc::TrialBalanceView tb(
            db().trialBalance(kPid, to ? Value(*to) : Value()));
        double debit = 0, credit = 0;
        for (const acc::TrialBalanceRowView &r : tb.rows()) {
            debit += r.debit();
            credit += r.credit();
        }
        EXPECT_NEAR(debit, upTo.totals.debit, 0.005) << "trial balance debits";
        EXPECT_NEAR(credit, upTo.totals.credit, 0.005) << "trial balance credits";
        EXPECT_TRUE(tb.balanced());

        // And the tab shows these figures, never "NaN" or "Infinity".
        const ReportTab tab = buildStatementsTab(db(), ctx, p);
        EXPECT_EQ(texts(tab.tables.at(0)).at(2).at(1), ctx.money(Value(-range.of("4010") - range.of("4020"))));
        for (const ReportTable &t : tab.tables)
            for (const QStringList &row : texts(t))
                for (const QString &cell : row)
                    EXPECT_FALSE(cell.contains(u"NaN"_s) || cell.contains(u"Infinity"_s)) << cell.toStdString();
    }
};

TEST_P(StatementsInvariant, StatementsAgreeWithTheJournal)
{
    ASSERT_TRUE(db().recordExchangeRate(kPid, u"manual"_s, 13000).isOk());
    constexpr int kDays = 120;
    constexpr int kSteps = 300;
    QList<qint64> moments;
    for (int i = 0; i < kSteps; ++i)
        moments << moment(pick(kDays + 1));
    std::sort(moments.begin(), moments.end());
    // Other income and other expenses at least once, whatever the seed.
    clock_.setMs(moments.first());
    db().addReceiptVoucher(withFields(Record(), {{"pharmacyId", kPid}, {"amountSYP", 75.5}, {"account", u"4030"_s}}));
    db().addPaymentVoucher(withFields(Record(), {{"pharmacyId", kPid}, {"amountSYP", 20.25}, {"account", u"5050"_s}}));
    for (int i = 0; i < kSteps; ++i) {
        clock_.setMs(moments.at(i));
        step_ = u"step %1"_s.arg(i);
        try {
            act(int(QDateTime::fromMSecsSinceEpoch(moments.at(i)).date().daysTo(QDate(2026, 3, 20))));
        } catch (const acc::AccError &e) {
            // A refusal writes nothing; the books go on.
            (void)e;
        }
        if (HasFatalFailure())
            return;
    }
    clock_.setMs(localMs(2026, 3, 20, 10));

    checkRange(std::nullopt, std::nullopt);
    // The books used every account the income statement leaves out, and
    // returns both ways, so the checks meant something.
    const JournalSums all = journalSums(std::nullopt, std::nullopt);
    for (const char *code : {"4030", "5030", "5040", "5050"})
        EXPECT_NE(all.of(code), 0) << code;
    EXPECT_FALSE(db().getSalesReturns(kPid).isEmpty());
    EXPECT_FALSE(db().getPurchaseReturns(kPid).isEmpty());
    checkRange(day(30), day(0));
    checkRange(day(kDays), std::nullopt);
    checkRange(std::nullopt, day(45));
    for (int i = 0; i < 6; ++i) {
        const int a = pick(kDays + 1);
        const int b = pick(a + 1);
        checkRange(day(a), day(b));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, StatementsInvariant, ::testing::Values(1u, 28u, 4242u));

} // namespace
