/*
 * Exercises the journal through the store: posting, listing, removal by reference, replacement on
 * edit and the small reference helpers. The tests post through db() and mostly read the stored
 * list back, where the newest posting stands first, so order checks and before/after comparisons
 * see what was really kept. A refused posting shows up as an AccError with the stored list
 * unchanged.
 */
#include "ledger_fixture.h"

#include "acc/acc_error.h"
#include "core/js/js_values.h"

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test::ledger;
using acc::AccError;
using acc::AccountingDB;

namespace {

// Nothing means the call returns no entry and does not throw, while Refused means it throws
// AccError. Both must leave the journal as it was.
enum class Outcome { Posts, Nothing, Refused };

struct PostCase {
    const char *name;
    const char *lines; // JSON
    Outcome outcome;
    // Number of lines in the stored entry once empty ones are dropped. It is read only for Posts,
    // so the other cases pass 0.
    int storedLines;
};

// LedgerTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in that base a second time.
class Posting : public LedgerTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(Posting, PostsOnlyBalancedEntries)
{
    const PostCase &c = GetParam();
    // Another entry already there: a refusal must leave it as it is.
    db().postJournalEntry(7, rec(R"({"ref":"x","type":"sale","lines":[
        {"account":"1010","debit":5,"credit":0},{"account":"4010","debit":0,"credit":5}]})"));
    const List before = db().accReadAll(AccountingDB::kJournal());

    Record entry = rec(R"({"ref":"INV-2026-0001","type":"sale","description":"d"})");
    entry.insert(QStringLiteral("lines"), json(c.lines));
    std::optional<Record> posted;
    // Kept apart from posted, because an empty posted alone does not tell a refusal from an entry
    // that had nothing to post.
    bool refused = false;
    try {
        posted = db().postJournalEntry(7, entry);
    } catch (const AccError &e) {
        refused = true;
        EXPECT_EQ(e.message, AccountingDB::unbalancedPostingMessage());
    }
    const List after = db().accReadAll(AccountingDB::kJournal());
    switch (c.outcome) {
    case Outcome::Posts:
        // Must be an ASSERT: the lines below dereference posted, which is undefined on an empty
        // optional.
        ASSERT_TRUE(posted.has_value());
        EXPECT_EQ(after.size(), before.size() + 1);
        // The new entry goes to the front of the list, and the record handed back equals the
        // stored one field for field.
        EXPECT_EQ(after.first().toMap(), *posted);
        EXPECT_EQ(posted->value(QStringLiteral("lines")).toArray().size(), c.storedLines);
        break;
    case Outcome::Nothing:
        EXPECT_FALSE(refused);
        EXPECT_FALSE(posted.has_value());
        EXPECT_EQ(after, before);
        break;
    case Outcome::Refused:
        EXPECT_TRUE(refused);
        EXPECT_EQ(after, before);
        // The same lines must also fail the check when it is called on its own, so that it and
        // posting cannot drift apart.
        EXPECT_THROW(AccountingDB::checkJournalLines(json(c.lines)), AccError);
        break;
    }
}

// One line of 0.01 posts because the gap is within tolerance, while one line of 50 is refused.
// Lines that are all zero, or no lines, give Nothing rather than a refusal. Infinity on both sides
// subtracts to NaN, and an ordered comparison with NaN is false, so a plain "gap above the limit"
// test would let that entry through; the last case pins that it is refused.
INSTANTIATE_TEST_SUITE_P(
    Journal, Posting,
    ::testing::Values(
        PostCase{"balanced_within_a_cent",
                 R"([{"account":"1010","debit":100,"credit":0},{"account":"4010","debit":0,"credit":100.005}])",
                 Outcome::Posts, 2},
        PostCase{"off_by_two_cents",
                 R"([{"account":"1010","debit":100,"credit":0},{"account":"4010","debit":0,"credit":100.02}])",
                 Outcome::Refused, 0},
        PostCase{"a_single_cent_line", R"([{"account":"1010","debit":0.01,"credit":0}])", Outcome::Posts, 1},
        PostCase{"a_single_whole_line", R"([{"account":"1010","debit":50,"credit":0}])", Outcome::Refused, 0},
        PostCase{"all_lines_zero",
                 R"([{"account":"1010","debit":0,"credit":0},{"account":"4010","debit":0,"credit":0}])",
                 Outcome::Nothing, 0},
        PostCase{"no_lines", "[]", Outcome::Nothing, 0},
        PostCase{"zero_line_dropped",
                 R"([{"account":"1010","debit":7,"credit":0},{"account":"1020","debit":0,"credit":0},)"
                 R"({"account":"4010","debit":0,"credit":7}])",
                 Outcome::Posts, 2},
        PostCase{"text_amount_counts",
                 R"([{"account":"1010","debit":"100","credit":0},{"account":"4010","debit":0,"credit":100}])",
                 Outcome::Posts, 2},
        PostCase{"infinite_amounts_refused",
                 R"([{"account":"1010","debit":"Infinity","credit":0},{"account":"4010","debit":0,"credit":"Infinity"}])",
                 Outcome::Refused, 0}),
    vamlor::test::CaseName());

using Journal = LedgerTest;

// The entry brings only its lines, so the other six fields are filled in by posting. Account 9999
// is not in the chart and still posts: an unknown code is no reason for refusal.
TEST_F(Journal, EntryIsCompletedInFixedFieldOrder)
{
    const auto posted = db().postJournalEntry(
        7, rec(R"({"lines":[{"account":"1010","debit":1,"credit":0},{"account":"9999","debit":0,"credit":1}]})"));
    ASSERT_TRUE(posted);
    QStringList keys;
    for (auto it = posted->cbegin(); it != posted->cend(); ++it)
        keys << it.key().toString();
    EXPECT_EQ(keys.join(u','), QStringLiteral("id,pharmacyId,date,ref,type,description,lines"));
    EXPECT_TRUE(posted->value(QStringLiteral("id")).toString().startsWith(QStringLiteral("je")));
    EXPECT_EQ(posted->value(QStringLiteral("pharmacyId")), Value(7));
    // No date was given, so the entry takes the clock's moment. Exact equality works because the
    // test clock moves only when told to.
    EXPECT_EQ(js::jsTime(posted->value(QStringLiteral("date"))), double(clock_.nowMs()));
    EXPECT_EQ(posted->value(QStringLiteral("ref")), Value(QString()));
    // An entry without a ref can still be removed by ref "".
    db().reverseJournalByRef(7, QString(), QString());
    EXPECT_TRUE(db().accReadAll(AccountingDB::kJournal()).isEmpty());
}

// Even steps go to pharmacy 8 (2501 entries) and odd ones to 7 (2500). The count is taken over the
// whole stored list, so trimming old entries on posting would show up here.
TEST_F(Journal, NoCapOnTheBooks)
{
    for (int i = 0; i < 5001; ++i)
        db().postJournalEntry(i % 2 ? 7 : 8, rec(R"({"type":"t","lines":[
            {"account":"1010","debit":1,"credit":0},{"account":"4010","debit":0,"credit":1}]})"));
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()).size(), 5001);
}

TEST_F(Journal, EntriesNewestDateFirstAndUnreadableDatesKeepTheirPlace)
{
    const char *lines = R"([{"account":"1010","debit":1,"credit":0},{"account":"4010","debit":0,"credit":1}])";
    for (const QString &date : {localIso(2026, 3, 1), QStringLiteral("garbage"), localIso(2026, 3, 5),
                                localIso(2026, 3, 3)}) {
        Record e;
        e.insert(QStringLiteral("date"), date);
        // The date doubles as the ref, so the sorted result can be read off as a plain list of
        // refs.
        e.insert(QStringLiteral("ref"), date);
        e.insert(QStringLiteral("lines"), json(lines));
        db().postJournalEntry(7, e);
    }
    // Belongs to another pharmacy, so the listing for 7 must leave it out; otherwise an extra ref
    // would appear below.
    db().postJournalEntry(8, rec(R"({"lines":[{"account":"1010","debit":1,"credit":0},
        {"account":"4010","debit":0,"credit":1}]})"));
    // Only the first stored pair is out of order: 03-03 stands before 03-05, so those two swap and
    // nothing else moves. The result relies on a sort that keeps equal neighbours in place.
    QStringList refs;
    for (const Value &v : db().getJournalEntries(7))
        refs << v.toMap().value(QStringLiteral("ref")).toString();
    // Stored newest posted first: 03-03, 03-05, garbage, 03-01; the garbage
    // entry compares equal to all and stays between its neighbours.
    EXPECT_EQ(refs, (QStringList{localIso(2026, 3, 5), localIso(2026, 3, 3), QStringLiteral("garbage"),
                                 localIso(2026, 3, 1)}));
    EXPECT_EQ(db().getJournalEntries(QStringLiteral("7")).size(), 0); // pharmacy ids compared as stored
}

// Each entry that must survive differs from the removed one in just one respect: cogs in type,
// pharmacy 8 in pharmacy, INV-2 in ref. Ignoring any one of the three would therefore remove an
// entry too many.
TEST_F(Journal, RemovalByPharmacyRefAndTypeOnly)
{
    auto post = [](const Value &pid, const char *ref, const char *type) {
        Record e;
        e.insert(QStringLiteral("ref"), QString::fromLatin1(ref));
        e.insert(QStringLiteral("type"), QString::fromLatin1(type));
        e.insert(QStringLiteral("lines"),
                 json(R"([{"account":"1010","debit":3,"credit":0},{"account":"4010","debit":0,"credit":3}])"));
        db().postJournalEntry(pid, e);
    };
    post(7, "INV-1", "sale");
    post(7, "INV-1", "cogs");
    post(8, "INV-1", "sale");
    post(7, "INV-2", "sale");
    db().reverseJournalByRef(7, QStringLiteral("INV-1"), QStringLiteral("sale"));
    QStringList left;
    for (const Value &v : db().accReadAll(AccountingDB::kJournal())) {
        const Record e = v.toMap();
        left << js::jsStr(e.value(QStringLiteral("pharmacyId"))) + u'/' + e.value(QStringLiteral("ref")).toString() +
                    u'/' + e.value(QStringLiteral("type")).toString();
    }
    EXPECT_EQ(left, (QStringList{QStringLiteral("7/INV-2/sale"), QStringLiteral("8/INV-1/sale"),
                                 QStringLiteral("7/INV-1/cogs")}));
}

TEST_F(Journal, EditRepostsByRefAndTypeAndRefusesAnUnbalancedEdit)
{
    // Builds a balanced two-line entry with all debits on 1010 and all credits on 4010, which
    // keeps the expected totals easy to work out.
    auto entry = [](const char *type, double amount) {
        Record e;
        e.insert(QStringLiteral("ref"), QStringLiteral("INV-9"));
        e.insert(QStringLiteral("type"), QString::fromLatin1(type));
        List lines;
        lines.append(line("1010", amount, 0));
        lines.append(line("4010", 0, amount));
        e.insert(QStringLiteral("lines"), lines);
        return e;
    };
    db().postJournalEntry(7, entry("sale", 100));
    db().postJournalEntry(7, entry("cogs", 60));
    db().postJournalEntry(7, entry("other", 1));

    // The "other" entry shares the ref but its type is not in the list, so the replacement must
    // leave it alone.
    db().replaceJournalByRef(7, QStringLiteral("INV-9"), {QStringLiteral("sale"), QStringLiteral("cogs")},
                             {entry("sale", 120), entry("cogs", 70)});
    Record tb = db().trialBalance(7);
    // 120 + 70 from the new entries plus 1 from the untouched one. Had the old 100 and 60 stayed,
    // the total would be 351.
    EXPECT_EQ(tb.value(QStringLiteral("totalDebitBal")), Value(191));
    const List edited = db().accReadAll(AccountingDB::kJournal());
    ASSERT_EQ(edited.size(), 3);
    // The replacements are posted in the given order, each going to the front, so cogs, given
    // last, ends up first.
    EXPECT_EQ(edited.at(0).toMap().value(QStringLiteral("type")), Value(QStringLiteral("cogs")));
    EXPECT_EQ(edited.at(1).toMap().value(QStringLiteral("type")), Value(QStringLiteral("sale")));

    Record bad = entry("sale", 130);
    List lines = bad.value(QStringLiteral("lines")).toArray();
    // Makes the credits 130.02 against debits of 130, just past the tolerance.
    lines.append(line("4010", 0, 0.02));
    bad.insert(QStringLiteral("lines"), lines);
    EXPECT_THROW(db().replaceJournalByRef(7, QStringLiteral("INV-9"), {QStringLiteral("sale")}, {bad}), AccError);
    // The old sale entry must survive a refused edit. If it were removed before the new lines were
    // refused, this comparison would fail.
    EXPECT_EQ(db().accReadAll(AccountingDB::kJournal()), edited);
}

TEST_F(Journal, ChartAndReferenceHelpers)
{
    EXPECT_EQ(AccountingDB::acc(QLatin1StringView("SALES_RETURNS")), QStringLiteral("4020"));
    EXPECT_EQ(AccountingDB::accountName(QStringLiteral("5040")), QStringLiteral("فروقات أسعار الصرف"));
    EXPECT_EQ(AccountingDB::accountName(QStringLiteral("9999")), QStringLiteral("9999"));
    EXPECT_EQ(AccountingDB::last4(QStringLiteral("sl1773561600123")), QStringLiteral("0123"));
    // Text shorter than four characters comes back whole.
    EXPECT_EQ(AccountingDB::last4(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(AccountingDB::refOf(rec(R"({"id":"sl17","invoiceNo":"INV-2026-0001"})")),
              QStringLiteral("INV-2026-0001"));
    // An empty invoice number counts as absent, so the id is used instead.
    EXPECT_EQ(AccountingDB::refOf(rec(R"({"id":"sl17","invoiceNo":""})")), QStringLiteral("sl17"));
    EXPECT_EQ(AccountingDB::short4(rec(R"({"id":"sl1773561600123"})")), QStringLiteral("0123"));
}

} // namespace
