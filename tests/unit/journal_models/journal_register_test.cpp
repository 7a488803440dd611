// The journal register: period, type and text filters with the totals of
// all kept entries, the grid rows of an entry, the balance tile, a journal
// kept whole past any cap, and its figures read ahead after start-up.

#include "journal_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/journal_book.h"
#include "models/journal/journal_digest.h"
#include "models/journal/journal_register.h"
#include "models/providers/pharmacy_session_provider.h"
#include "support/pool_hold.h"
#include "support/settle.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using models::JournalRegister;
using models::JournalSums;
using namespace Qt::StringLiterals;

// Four entries, oldest first, in local time: a sale, an expense at the first
// and a purchase at the last millisecond of 5 March, a write-off.
void seedFour()
{
    post(localIso(2026, 3, 1, 9), u"sale"_s, u"INV-1"_s, u"بيع نقدي"_s, u"1010"_s, u"4010"_s, 100);
    post(localIso(2026, 3, 5, 0, 0), u"expense"_s, u"ex1"_s, u"مصروف: إيجار"_s, u"5020"_s, u"1010"_s,
         40.25);
    post(localIso(2026, 3, 5, 23, 59, 59, 999), u"purchase"_s, u"P-9"_s, u"شراء آجل 1010"_s, u"1030"_s,
         u"2010"_s, 300);
    post(localIso(2026, 3, 6, 0, 0), u"stock_writeoff"_s, u"wo1"_s, u"إتلاف"_s, u"5040"_s, u"1030"_s, 7.5);
}

class JournalRegisterTest : public JournalTest<::testing::Test>
{
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        seedFour();
    }
};

struct FilterCase
{
    const char *name;
    QString from;
    QString to;
    QString type;
    QString query;
    qint64 count;
    double debit;
};

class JournalFilters : public JournalTest<::testing::TestWithParam<FilterCase>>
{
protected:
    void SetUp() override
    {
        JournalTest::SetUp();
        seedFour();
    }
};

const QString kCashName = acc::JournalBook::accountName(u"1010"_s);

const FilterCase kFilterCases[] = {
    {"everything", {}, {}, {}, {}, 4, 447.75},
    {"one_local_day_from_its_first_to_its_last_millisecond", u"2026-03-05"_s, u"2026-03-05"_s, {}, {}, 2, 340.25},
    {"from_only", u"2026-03-06"_s, {}, {}, {}, 1, 7.5},
    {"to_only", {}, u"2026-03-01"_s, {}, {}, 1, 100},
    {"type", {}, {}, u"expense"_s, {}, 1, 40.25},
    {"a_type_outside_the_table_is_found_by_no_type_choice", {}, {}, u"sale"_s, {}, 1, 100},
    {"the_cash_account_by_its_arabic_name", {}, {}, {}, kCashName, 2, 140.25},
    {"a_code_only_where_the_description_or_reference_holds_it", {}, {}, {}, u"1010"_s, 1, 300},
    {"reference_any_case", {}, {}, {}, u"inv-"_s, 1, 100},
    {"type_and_text_together", {}, {}, u"purchase"_s, kCashName, 0, 0},
    {"nothing_kept", u"2027-01-01"_s, {}, {}, {}, 0, 0},
};

TEST_P(JournalFilters, KeepTheEntriesAndTotalThemAll)
{
    const FilterCase &c = GetParam();
    JournalRegister reg(kPid);
    reg.from = c.from;
    reg.to = c.to;
    reg.type = c.type;
    JournalRegister::Totals totals;
    js::Record params;
    params.insert(models::ListPage::kQuery, c.query);
    params.insert(models::ListPage::kPage, 1);
    params.insert(models::ListPage::kPerPage, 1);
    const models::ListPage page = reg.load(params, &totals);
    EXPECT_EQ(totals.count, c.count);
    EXPECT_EQ(page.total, c.count);
    // Every kept entry counts, not only the one page shown.
    EXPECT_NEAR(totals.debit, c.debit, 1e-9);
    EXPECT_NEAR(totals.credit, c.debit, 1e-9);
    EXPECT_LE(page.items.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, JournalFilters, ::testing::ValuesIn(kFilterCases), vamlor::test::CaseName());

TEST_F(JournalRegisterTest, AnEntryGivesOneRowPerLineWithItsHeadOnTheFirst)
{
    const js::List entries = JournalRegister(kPid).kept(QString());
    ASSERT_EQ(entries.size(), 4);
    // Newest first: the write-off, whose type the table does not hold.
    const QList<QStringList> writeOff = JournalRegister::entryRows(entries.at(0));
    ASSERT_EQ(writeOff.size(), 2);
    EXPECT_EQ(writeOff.at(0),
              (QStringList{u"06/03/2026"_s, u"stock_writeoff"_s, u"wo1"_s, u"إتلاف"_s,
                           acc::JournalBook::accountName(u"5040"_s), u"7.50"_s, QString()}));
    EXPECT_EQ(writeOff.at(1), (QStringList{QString(), QString(), QString(), QString(),
                                           acc::JournalBook::accountName(u"1030"_s), QString(), u"7.50"_s}));
    const QList<QStringList> expense = JournalRegister::entryRows(entries.at(2));
    EXPECT_EQ(expense.at(0).at(1), u"مصروف"_s);
    EXPECT_EQ(expense.at(0).at(5), u"40.25"_s);
}

TEST_F(JournalRegisterTest, AnEntryWithoutLinesGivesNoRows)
{
    EXPECT_TRUE(JournalRegister::entryRows(js::Value(js::Record{})).isEmpty());
}

TEST(JournalTiles, BalanceWithinACent)
{
    struct Case
    {
        double debit;
        double credit;
        QString state;
    };
    for (const Case &c : {Case{100, 100.005, JournalRegister::balancedText()},
                          Case{100, 100.01, JournalRegister::unbalancedText()}, Case{0, 0, JournalRegister::balancedText()}}) {
        JournalRegister::Totals t;
        t.count = 3;
        t.debit = c.debit;
        t.credit = c.credit;
        EXPECT_EQ(JournalRegister::tileTexts(t, true).at(3), c.state) << c.credit;
    }
    EXPECT_EQ(JournalRegister::tileTexts({}, false), (QStringList{u"0"_s, u"0.00"_s, u"0.00"_s, u"—"_s}));
}

TEST_F(JournalRegisterTest, TheJournalIsKeptWholePastFiveThousandEntries)
{
    {
        AccountingDB::Operation op(db());
        for (int i = 0; i < 5100; ++i)
            post(localIso(2026, 2, 1 + i % 28, 10), u"sale"_s, u"S"_s + QString::number(i), u"بيع"_s,
                 u"1010"_s, u"4010"_s, 1);
    }
    JournalRegister::Totals totals;
    JournalRegister(kPid).kept(QString(), &totals);
    EXPECT_EQ(totals.count, 5104);
    EXPECT_NEAR(totals.debit, 5100 + 447.75, 1e-6);
}

// The figures the register keeps between openings follow each change of the
// books: the page and totals the kept figures give are those a walk of the
// whole journal gives, for every filter, and no change made them be read
// again.
TEST_F(JournalRegisterTest, KeptFiguresFollowPostingsEditsAndRemovals)
{
    JournalRegister reg(kPid);
    const auto all = [&reg] {
        js::Record params;
        params.insert(models::ListPage::kPage, 1);
        params.insert(models::ListPage::kPerPage, 100);
        JournalRegister::Totals totals;
        QStringList ids;
        for (const js::Value &v : reg.load(params, &totals).items)
            ids.append(acc::JournalEntryView(v.toMap()).id());
        return std::tuple{ids, totals.count, totals.debit};
    };
    const auto walked = [&reg] {
        JournalRegister::Totals totals;
        QStringList ids;
        for (const js::Value &v : reg.kept(QString(), &totals))
            ids.append(acc::JournalEntryView(v.toMap()).id());
        return std::tuple{ids, totals.count, totals.debit};
    };
    // As the program tells its pages each committed change.
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto told = qScopeGuard([] { db().onCommitted = nullptr; });
    (void)all();
    const JournalSums *kept = models::JournalDigest::instance().kept(kPid).get();
    ASSERT_NE(kept, nullptr);

    // A posting at the same moment as an older one comes before it, one of
    // another pharmacy is not the register's, an edit moves an entry to its
    // new date, a document's entries replaced and another's reversed.
    post(localIso(2026, 3, 5, 0, 0), u"expense"_s, u"ex2"_s, u"مصروف: كهرباء"_s, u"5020"_s, u"1010"_s, 12);
    {
        Record other;
        other.insert(u"date"_s, localIso(2026, 3, 7, 9));
        other.insert(u"type"_s, u"sale"_s);
        List lines;
        for (const auto &[account, side] : {std::pair{u"1010"_s, u"debit"_s}, std::pair{u"4010"_s, u"credit"_s}}) {
            Record l;
            l.insert(u"account"_s, account);
            l.insert(side, 5);
            lines.append(l);
        }
        other.insert(u"lines"_s, lines);
        db().postJournalEntry(8, other);
    }
    {
        Record moved = entriesOf(u"wo1"_s).first().record();
        moved.insert(u"date"_s, localIso(2026, 2, 1, 8));
        AccountingDB::Operation op(db());
        ASSERT_TRUE(db().accReplace(acc::CollectionKeys::kJournal(), moved));
    }
    {
        Record entry = entriesOf(u"INV-1"_s).first().record();
        entry.insert(u"description"_s, u"بيع نقدي معدَّل"_s);
        db().replaceJournalByRef(kPid, u"INV-1"_s, {u"sale"_s}, {entry});
    }
    db().reverseJournalByRef(kPid, u"P-9"_s, u"purchase"_s);

    EXPECT_EQ(models::JournalDigest::instance().kept(kPid).get(), kept);
    for (const auto &[from, to, type] : {std::tuple{QString(), QString(), QString()},
                                         std::tuple{u"2026-03-05"_s, QString(), QString()},
                                         std::tuple{QString(), u"2026-03-05"_s, u"expense"_s},
                                         std::tuple{QString(), QString(), u"sale"_s}}) {
        reg.from = from;
        reg.to = to;
        reg.type = type;
        EXPECT_EQ(all(), walked()) << from.toStdString() << " " << to.toStdString() << " " << type.toStdString();
    }
    reg.from.clear();
    reg.to.clear();
    reg.type.clear();
    EXPECT_EQ(std::get<1>(all()), 4);
    EXPECT_EQ(models::JournalDigest::instance().kept(kPid).get(), kept);
}

// An id stored as a number (as another system may write it) still leads the
// kept figures to its entry: the page shows the same rows as a walk.
TEST_F(JournalRegisterTest, AnEntryWhoseIdIsANumberKeepsItsRow)
{
    const acc::StoreCore::FieldsSnapshot stored = db().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {});
    List journal;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        Record entry = stored.recordAt(i);
        if (i == 1)
            entry.insert(u"id"_s, 77);
        journal.append(entry);
    }
    db().accWriteAllLocal(acc::CollectionKeys::kJournal(), journal);

    JournalRegister reg(kPid);
    js::Record params;
    params.insert(models::ListPage::kPerPage, 100);
    JournalRegister::Totals totals;
    List shown = reg.load(params, &totals).items;
    ASSERT_NE(models::JournalDigest::instance().kept(kPid), nullptr);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(),
                            [](const Value &v) { return v.toMap().value(u"id"_s) == Value(77); }));
    EXPECT_EQ(shown, reg.kept(QString()));
}

// Each page of the kept figures is its slice of the walk, newest first, for
// every filter; a page past the last shows the last.
TEST_F(JournalRegisterTest, EachPageIsItsSliceOfTheWalk)
{
    for (int day = 1; day <= 5; ++day)
        post(localIso(2026, 3, day, 12), u"expense"_s, u"e"_s + QString::number(day), u"مصروف"_s, u"5020"_s,
             u"1010"_s, day);
    JournalRegister reg(kPid);
    const auto idsOf = [](const List &entries) {
        QStringList out;
        for (const Value &v : entries)
            out.append(acc::JournalEntryView(v.toMap()).id());
        return out;
    };
    for (const QString &type : {QString(), u"expense"_s}) {
        reg.type = type;
        const QStringList walked = idsOf(reg.kept(QString()));
        ASSERT_EQ(walked.size(), type.isEmpty() ? 9 : 6);
        for (const int page : {1, 2, 3, 4, 99}) {
            js::Record params;
            params.insert(models::ListPage::kPage, page);
            params.insert(models::ListPage::kPerPage, 2);
            const models::ListPage shown = reg.load(params);
            const qsizetype from = (shown.lastPage < page ? shown.lastPage - 1 : page - 1) * 2;
            EXPECT_EQ(idsOf(shown.items), walked.mid(from, 2)) << type.toStdString() << " page " << page;
            EXPECT_EQ(shown.total, walked.size());
        }
    }
    ASSERT_NE(models::JournalDigest::instance().kept(kPid), nullptr);
}

// Before the journal's figures are read, the register's first page comes off
// the front of the journal, in the order of dates where postings came out
// of it; a filter or a search waits for the figures.
TEST_F(JournalRegisterTest, TheFrontPageIsTheFirstPageWithoutItsTotals)
{
    post(localIso(2026, 3, 2, 9), u"expense"_s, u"ex2"_s, u"مصروف: ماء"_s, u"5020"_s, u"1010"_s, 3);
    JournalRegister reg(kPid);
    js::Record params;
    params.insert(models::ListPage::kPage, 1);
    params.insert(models::ListPage::kPerPage, 3);
    const auto ids = [](const models::ListPage &page) {
        QStringList out;
        for (const js::Value &v : page.items)
            out.append(acc::JournalEntryView(v.toMap()).id());
        return out;
    };
    const std::optional<models::ListPage> front = reg.frontPage(params);
    ASSERT_TRUE(front);
    EXPECT_EQ(ids(*front), ids(reg.load(params)));
    EXPECT_EQ(front->total, -1);
    params.insert(models::ListPage::kQuery, u"ماء"_s);
    EXPECT_FALSE(reg.frontPage(params));
    params.remove(models::ListPage::kQuery);
    reg.type = u"expense"_s;
    EXPECT_FALSE(reg.frontPage(params));
}

// Once start-up tells that it built the books' lookups, the figures of the
// session's pharmacy are read on the pool before anyone opens the register;
// they are those a first opening reads, a posting made while they were read
// included, and the opening then reads nothing again.
TEST_F(JournalRegisterTest, FiguresReadAheadAfterStartUpAreThoseOfAFirstOpening)
{
    models::JournalDigest &digest = models::JournalDigest::instance();
    digest.setReadHereForTests(0); // every reading on the pool, as at a year of books
    auth::Pharmacy pharmacy;
    pharmacy.id = js::jsStr(kPid);
    models::pharmacySessionProvider().set(pharmacy);
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    const auto restore = qScopeGuard([&digest] {
        db().onCommitted = nullptr;
        models::pharmacySessionProvider().set(std::nullopt);
        digest.setReadHereForTests(models::JournalDigest::kReadHere);
    });
    models::JournalDigest::readAfterStartUp();
    {
        test::PoolHold hold(async::aheadPool());
        Q_EMIT acc::AccNotifiers::instance().booksWarm();
        post(localIso(2026, 3, 8, 12), u"sale"_s, u"INV-2"_s, u"بيع نقدي"_s, u"1010"_s, u"4010"_s, 60);
    }
    const auto read = [&digest] { return !digest.wouldWait(kPid); };
    ASSERT_TRUE(test::spinUntil(read));
    const std::shared_ptr<const JournalSums> ahead = digest.kept(kPid);
    ASSERT_NE(ahead, nullptr);

    const JournalSums opened(db().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}), kPid);
    const auto figures = [](const JournalSums &sums) {
        std::vector<std::tuple<QString, double, double, double, QByteArray, bool>> out;
        for (const JournalSums::Entry &e : sums.entries())
            out.emplace_back(js::jsStr(sums.idOf(e)), e.time, e.debit, e.credit, sums.typeText(e.type), e.mine);
        return out;
    };
    EXPECT_EQ(ahead->stored(), 5);
    EXPECT_EQ(figures(*ahead), figures(opened));
    JournalRegister::Totals totals;
    JournalRegister(kPid).kept(QString(), &totals);
    EXPECT_EQ(totals.count, 5);
    EXPECT_EQ(digest.kept(kPid), ahead);
}

} // namespace
