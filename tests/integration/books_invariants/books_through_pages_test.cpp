// Seeded random books made the way the screens make them: sales at the
// counter with line and invoice discounts (some given away whole), packs and
// loose units of up to 500 a pack, returns in parts and their edits (also
// after the goods were sold again), sale edits and deletions, customers'
// payments, the till, purchases with their edits and deletions after their
// goods were sold, returns to suppliers, counts, preparations, expenses,
// vouchers in pounds and dollars and the dollar's rate, all through the page
// models, with amounts typed to three decimals, over days that cross
// midnight. After every action the books must hold together (see
// books_checks.cpp) and a refused action must have left them as they were.
// A failure names the seed and the actions to replay; the run prints what
// it did and what it checked.

#include "books_run.h"

#include "models/sales/sales_access.h"

#include <QDate>
#include <QTimeZone>

#include <cstdio>

namespace vamlor::test::books_run {

namespace {

int knob(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Awkward amounts: half cents, thirds, a third decimal, below half a cent.
const QStringList &awkwardAmounts()
{
    static const QStringList amounts{u"0.005"_s, u"10.075"_s, u"33.33"_s, u"1.005"_s,   u"2.675"_s, u"99.995"_s,
                                     u"0.01"_s,  u"12.5"_s,   u"7.777"_s, u"100"_s,     u"0.004"_s, u"12.345"_s,
                                     u"0.015"_s, u"1000.999"_s};
    return amounts;
}

struct ItemSeed
{
    const char *id;
    const char *name;
    double qty;
    double price;
    double cost;
    double perPack; // units a pack holds, sold loose too when above 1
};

// Prices of every awkward kind: thirds, half cents, a cent; 500 units a
// pack for the raw material of the preparations. Few packs of each, so that
// the shelves run empty and what is deleted or edited later meets goods
// already sold.
const ItemSeed kItems[] = {
    {"i1", "باراسيتامول", 12, 33.33, 20, 1},   {"i2", "أموكسيسيلين", 10, 10.075, 6.5, 1},
    {"i3", "إيبوبروفين", 8, 9.99, 5.005, 1},   {"i4", "سيتريزين", 6, 100, 61.115, 1},
    {"i5", "أوميبرازول", 8, 1.005, 0.6, 10},  {"i6", "فيتامين د", 6, 2.675, 1.335, 4},
    {"i7", "أكسيد الزنك", 6, 1500, 1000.005, 500},
};

} // namespace

QList<unsigned> runSeeds()
{
    if (const int seed = knob("VAMLOR_BOOKS_SEED", 0))
        return {unsigned(seed)};
    return {1u, 2u, 3u, 2026u, 424242u};
}

int runActions()
{
    return knob("VAMLOR_BOOKS_ACTIONS", 120);
}

void BooksThroughPages::SetUp()
{
    PosModelTest::SetUp();
    models::SalesAccess::setCheckForTests([](const Value &) { return true; });
    for (const ItemSeed &s : kItems) {
        const QString id = QString::fromLatin1(s.id);
        Record extra;
        if (s.perPack > 1)
            extra.insert("unitsPerPack"_L1, s.perPack);
        addItem(id, QString::fromUtf8(s.name), s.qty, s.price, s.cost, extra);
        itemIds_ << id;
        boughtIds_ << id;
        base_.insert(id, s.qty);
    }
    addCustomer(u"c1"_s, u"منى"_s);
    addCustomer(u"c2"_s, u"خالد"_s);
    // A customer whose id is a number, picked on the screen as text.
    List customers = db().accReadAll(AccountingDB::kCustomers());
    customers.append(accstore::rec(R"({"id":5,"pharmacyId":42,"name":"سلمى","phone":""})"));
    db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
    customers_ = {Value(u"c1"_s), Value(u"c2"_s), Value(5)};
    for (const char *name : {"شركة الشفاء", "مستودع النور"}) {
        Record s;
        s.insert("pharmacyId"_L1, kPosPid);
        s.insert("name"_L1, QString::fromUtf8(name));
        suppliers_ << db().addSupplier(s).value("id"_L1);
    }
    ASSERT_TRUE(db().recordExchangeRate(kPosPid, u"manual"_s, 14750.37).isOk());
    cashierId_ =
        js::jsStr(db().addUser(accstore::rec(R"({"pharmacyId":42,"name":"سارة","role":"cashier"})")).value("id"_L1));
    const auto opened = till_.open(cashierId_, u"100.005"_s, u"سارة"_s);
    ASSERT_TRUE(opened.isOk()) << opened.msg().toStdString();
    makeFormula();
}

void BooksThroughPages::TearDown()
{
    models::SalesAccess::setCheckForTests({});
    PosModelTest::TearDown();
}

QString BooksThroughPages::awkward()
{
    return anyOf(awkwardAmounts());
}

QString BooksThroughPages::today() const
{
    return clock_.nowLocal().date().toString(Qt::ISODate);
}

QString BooksThroughPages::recentDay()
{
    const QString day = clock_.nowLocal().date().addDays(chance(50) ? 0 : -pick(4)).toString(Qt::ISODate);
    days_ << day;
    return day;
}

Record BooksThroughPages::item(const QString &id) const
{
    return db().findById(AccountingDB::kStock(), Value(id)).value_or(Record());
}

double BooksThroughPages::onHand(const QString &id) const
{
    return AccountingDB::availableQty(item(id));
}

QString BooksThroughPages::attempt(const QString &kind, const std::function<Attempt()> &write)
{
    const QHash<QString, QByteArray> before = snapshot();
    const Attempt a = write();
    lastSaved_ = a.saved;
    QPair<int, int> &tally = writes_[kind];
    (a.saved ? tally.first : tally.second)++;
    if (a.saved)
        return kind + u": saved"_s;
    const QHash<QString, QByteArray> after = snapshot();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value())
            refusalProblems_ << u"%1 refused (%2), yet %3 changed"_s.arg(kind, a.message, it.key());
    return kind + u": refused "_s + a.message;
}

QString BooksThroughPages::skipped(const QString &kind, const QString &why)
{
    lastSaved_ = false;
    return kind + u": "_s + why;
}

QString BooksThroughPages::act()
{
    using Action = QString (BooksThroughPages::*)();
    static const QList<QPair<int, Action>> actions{
        {15, &BooksThroughPages::sale},          {4, &BooksThroughPages::manualInvoice},
        {2, &BooksThroughPages::deleteSale},     {11, &BooksThroughPages::returnInParts},
        {4, &BooksThroughPages::editReturn},     {3, &BooksThroughPages::resellThenEditReturn},
        {6, &BooksThroughPages::editSale},       {6, &BooksThroughPages::payment},
        {5, &BooksThroughPages::tillMovement},   {8, &BooksThroughPages::purchase},
        {5, &BooksThroughPages::purchaseReturn}, {4, &BooksThroughPages::editPurchase},
        {3, &BooksThroughPages::deletePurchase}, {5, &BooksThroughPages::count},
        {6, &BooksThroughPages::preparation},    {6, &BooksThroughPages::expense},
        {6, &BooksThroughPages::voucher},        {1, &BooksThroughPages::dollarMoves},
    };
    int r = pick(100);
    for (const auto &[weight, action] : actions) {
        if (r < weight)
            return (this->*action)();
        r -= weight;
    }
    return count();
}

TEST_P(BooksThroughPages, HoldTogetherAfterEveryAction)
{
    const int actions = runActions();
    // Each action as it is done, for the long runs of the script.
    const bool log = knob("VAMLOR_BOOKS_LOG", 0) != 0;
    QStringList done;
    for (int i = 0; i < actions; ++i) {
        // From a minute to four hours on: the run crosses midnight.
        clock_.advanceMs(60'000LL * (1 + pick(240)));
        days_ << today();
        done << u"#%1 %2 %3"_s.arg(i).arg(clock_.nowLocal().toString(u"MM-dd hh:mm"_s), act());
        if (log)
            std::printf("%s\n", done.last().toUtf8().constData());
        const QString problems = checkBooks();
        ASSERT_TRUE(problems.isEmpty()) << "seed " << GetParam() << ", after action " << i << ":\n"
                                        << problems.toStdString() << "\nactions:\n  "
                                        << done.join(u"\n  "_s).toStdString();
    }

    // What the run did and what it checked.
    std::printf("BOOKS RUN seed=%u zone=%s actions=%d days=%lld\n", GetParam(),
                QTimeZone::systemTimeZoneId().constData(), actions,
                qint64(QDate::fromString(days_.first(), Qt::ISODate).daysTo(QDate::fromString(today(), Qt::ISODate))) + 1);
    for (auto it = writes_.cbegin(); it != writes_.cend(); ++it)
        std::printf("  write %-28s saved %4d  refused %4d\n", it.key().toUtf8().constData(), it.value().first,
                    it.value().second);
    for (auto it = checks_.cbegin(); it != checks_.cend(); ++it)
        std::printf("  check %-36s %5d times\n", it.key().toUtf8().constData(), it.value());
    std::fflush(stdout);

    // The books saw the kinds of action the checks are about.
    for (const char *kind : {"sale", "return", "purchase", "purchase return", "expense", "preparation"})
        EXPECT_GT(writes_.value(QString::fromLatin1(kind)).first, 0) << kind;
}

INSTANTIATE_TEST_SUITE_P(Seeds, BooksThroughPages, ::testing::ValuesIn(runSeeds()));

} // namespace vamlor::test::books_run
