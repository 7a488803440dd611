/*
 * Pins down the functions that bring values into the form the accounting store works with:
 * numbers, pharmacy ids, comparison text, deep copies, period checks, date order and new ids. Much
 * of it is table-driven and calls a function directly, without a store. The test on pharmacy ids
 * needs real books to set the getters against recordsOfPharmacy, and the id tests use the fixture
 * for its clock, which they move by hand.
 */
#include "acc/fresh_books.h"
#include "core_fixture.h"

#include "acc/acc_collections.h"
#include "core/js/js_values.h"

#include <optional>
#include <cmath>
#include <limits>

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

struct JnCase
{
    const char *name;
    double in;
    // True when jn has to give an integer Value instead of a double one.
    bool integer;
    const char *text;
};

class Jn : public ::testing::TestWithParam<JnCase>
{};

TEST_P(Jn, NormalisesLikeJavaScriptNumbers)
{
    const JnCase &c = GetParam();
    const Value v = acc::jn(c.in);
    EXPECT_EQ(v.isInteger(), c.integer);
    EXPECT_EQ(acc::jsNumStr(c.in), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Store, Jn,
    ::testing::Values(JnCase{"integral_double", 3.0, true, "3"}, JnCase{"fraction", 2.5, false, "2.5"},
                      JnCase{"negative_zero", -0.0, true, "0"},
                      JnCase{"two_to_53_stays_double", 9007199254740992.0, false, "9007199254740992.0"},
                      JnCase{"just_below_2_53", 9007199254740991.0, true, "9007199254740991"},
                      JnCase{"nan", std::numeric_limits<double>::quiet_NaN(), false, "NaN"},
                      JnCase{"infinity", std::numeric_limits<double>::infinity(), false, "Infinity"}),
    vamlor::test::CaseName());

struct PidCase
{
    const char *name;
    const char *in;
    // A Value and not a text, so that a row also states which type the id must come out with.
    Value out;
};

class NormPid : public ::testing::TestWithParam<PidCase>
{};

TEST_P(NormPid, NumericTextBecomesInteger)
{
    const Value got = acc::normPid(QString::fromUtf8(GetParam().in));
    EXPECT_EQ(got, GetParam().out);
    // The type matters to callers: getters compare the pharmacy id as stored, so 12 and "12" find
    // different records.
    EXPECT_EQ(got.type(), GetParam().out.type());
}

INSTANTIATE_TEST_SUITE_P(Store, NormPid,
                         ::testing::Values(PidCase{"digits", "12", Value(12)},
                                           PidCase{"demo_text", "p_demo", Value(u"p_demo"_s)},
                                           PidCase{"negative", "-3", Value(-3)},
                                           PidCase{"blank_inside", "1 2", Value(u"1 2"_s)},
                                           PidCase{"decimal_text", "12.0", Value(u"12.0"_s)},
                                           PidCase{"empty", "", Value(u""_s)}),
                         vamlor::test::CaseName());

// The forms 5 and 5.0 give the same text, also inside a nested line, so a record whose numbers
// merely changed form does not look changed. The third record has the same fields in another order
// and gives a different text, so code that rebuilds a record must keep its field order.
TEST(StoreValues, SyncJsonEqualForFiveAndFivePointZeroButKeyOrderMatters)
{
    const Record a = jsonRecord(R"({"id":"a","qty":5,"lines":[{"p":2}]})");
    const Record b = jsonRecord(R"({"id":"a","qty":5.0,"lines":[{"p":2.0}]})");
    const Record c = jsonRecord(R"({"qty":5,"id":"a","lines":[{"p":2}]})");
    EXPECT_EQ(acc::syncJson(a), acc::syncJson(b));
    EXPECT_NE(acc::syncJson(a), acc::syncJson(c));
}

TEST(StoreValues, JsNumsTurnsNestedIntegralDoublesIntoIntegers)
{
    // The whole numbers sit in an array and in a map inside that array, so the conversion has to
    // walk down through both. The fraction 2.5 must come through as a double.
    const Value v = acc::jsNums(jsonValue(R"({"a":[1.0,{"b":2.0}],"c":2.5})"));
    EXPECT_TRUE(v.toMap().value("a"_L1).toArray().at(0).isInteger());
    EXPECT_TRUE(v.toMap().value("a"_L1).toArray().at(1).toMap().value("b"_L1).isInteger());
    EXPECT_TRUE(v.toMap().value("c"_L1).isDouble());
}

// This is the rule of JSON.stringify: an undefined map entry disappears, while an undefined array
// element becomes null so that the elements after it keep their index. The map inside the list is
// cleaned in the same way.
TEST(StoreValues, CloneDropsUndefinedEntriesAndNullsUndefinedElements)
{
    Record r;
    r.insert(u"id"_s, u"x"_s);
    r.insert(u"gone"_s, js::jsUndefined());
    List l;
    l.append(1);
    l.append(js::jsUndefined());
    Record inner;
    inner.insert(u"deep"_s, js::jsUndefined());
    l.append(inner);
    r.insert(u"list"_s, l);
    const Record c = acc::clone(r).toMap();
    EXPECT_FALSE(c.contains(u"gone"_s));
    const List cl = c.value("list"_L1).toArray();
    ASSERT_EQ(cl.size(), 3);
    EXPECT_TRUE(cl.at(1).isNull());
    EXPECT_FALSE(cl.at(2).toMap().contains(u"deep"_s));
}

// s1 holds pharmacy 12 as a number, s2 holds it as text and s3 has none. recordsOfPharmacy
// compares text, so "12" finds two records, and a missing id reads as "null". getSales also
// compares the type, so the number and the text each find one record.
TEST(StoreValues, RecordsOfPharmacyComparesTextWhileGettersCompareAsStored)
{
    acc::FreshBooks books;
    AccountingDB &db = books.store();
    List list;
    list.append(rec(u"s1"_s, 12));
    list.append(rec(u"s2"_s, u"12"_s));
    Record noPid;
    noPid.insert(u"id"_s, u"s3"_s);
    list.append(noPid);
    EXPECT_EQ(acc::recordsOfPharmacy(list, u"12"_s).size(), 2);
    EXPECT_EQ(acc::recordsOfPharmacy(list, u"null"_s).size(), 1);
    db.accWriteAllLocal(AccountingDB::kSales(), list);
    EXPECT_EQ(idsOf(db.getSales(u"12"_s)), QStringList{u"s2"_s});
    EXPECT_EQ(idsOf(db.getSales(12)), QStringList{u"s1"_s});
}

TEST(StoreValues, CollectionTableHas28RowsAnd25DeltaEntities)
{
    EXPECT_EQ(acc::collectionKeys().size(), 28);
    EXPECT_EQ(acc::accEntities().size(), 25);
    EXPECT_EQ(acc::accEntityOf(AccountingDB::kCustomers()), u"customers"_s);
    EXPECT_EQ(acc::accEntityOf(AccountingDB::kNeighborTx()), u"neighbor_transactions"_s);
    EXPECT_EQ(acc::accEntityOf(u"zr_other"_s), u"zr_other"_s);
    // Row order is part of the contract too, so a row added before this one moves JOURNAL and
    // fails the test.
    EXPECT_EQ(acc::collectionKeys().at(19).first, u"JOURNAL"_s);
}

// ---- period test ---------------------------------------------------------------

struct RangeCase
{
    const char *name;
    const char *date; // JSON value
    // Also a JSON value: null for no period, or a map in which either bound may be left out.
    const char *range;
    bool inside;
};

class InRange : public ::testing::TestWithParam<RangeCase>
{};

// Bounds are days, not instants: midnight at the start of the `from` day is inside, and the
// midnight after the `to` day is outside. A bound that is empty, null or unreadable sets no limit,
// and a record whose own date cannot be read counts as inside.
TEST_P(InRange, CountsWholeLocalDays)
{
    const RangeCase &c = GetParam();
    EXPECT_EQ(acc::inRange(jsonValue(c.date), jsonValue(c.range)), c.inside);
}

INSTANTIATE_TEST_SUITE_P(
    Store, InRange,
    ::testing::Values(
        RangeCase{"no_range", R"("2025-03-07T10:00:00")", "null", true},
        RangeCase{"empty_bounds", R"("2025-03-07T10:00:00")", R"({"from":"","to":null})", true},
        RangeCase{"start_of_from_day", R"("2025-03-01T00:00:00")", R"({"from":"2025-03-01"})", true},
        RangeCase{"before_from_day", R"("2025-02-28T23:59:59.999")", R"({"from":"2025-03-01"})", false},
        // The last half second of the `to` day belongs to it.
        RangeCase{"last_half_second_of_to_day", R"("2025-03-07T23:59:59.500")", R"({"to":"2025-03-07"})", true},
        RangeCase{"next_midnight_after_to", R"("2025-03-08T00:00:00")", R"({"to":"2025-03-07"})", false},
        RangeCase{"unreadable_date_inside", R"("not a date")", R"({"from":"2025-03-01","to":"2025-03-02"})", true},
        RangeCase{"unreadable_bound_ignored", R"("2020-01-01T00:00:00")", R"({"from":"soon"})", true}),
    vamlor::test::CaseName());

// With "b" equal to everything, the order is not a consistent one, and std::stable_sort promises
// no result for that. Merging the halves a,b and c,d,e takes c, d and e first because each is
// newer than a, and then a and b follow.
TEST(StoreValues, SortedIsStableAndKeepsUnreadableDatesInPlace)
{
    const List list = jsonValue(R"([{"id":"a","date":"2025-01-01"},{"id":"b","date":"x"},
        {"id":"c","date":"2025-03-01"},{"id":"d","date":"2025-03-01"},{"id":"e","date":"2025-02-01"}])")
                          .toArray();
    const List out = acc::sorted(list, [](const Value &a, const Value &b) {
        return acc::compareDateDesc(a, b, u"date"_s);
    });
    // The top-down merge sort of the books, left element winning ties: the
    // unreadable date compares equal to everything, so "b" stays behind "a".
    EXPECT_EQ(idsOf(out), (QStringList{u"c"_s, u"d"_s, u"e"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(idsOf(list).first(), u"a"_s);
    // The same list without the unreadable date: c and d share a day and keep their input order.
    const List readable = jsonValue(R"([{"id":"a","date":"2025-01-01"},{"id":"c","date":"2025-03-01"},
        {"id":"d","date":"2025-03-01"},{"id":"e","date":"2025-02-01"}])")
                              .toArray();
    EXPECT_EQ(idsOf(acc::sorted(readable,
                                         [](const Value &a, const Value &b) {
                                             return acc::compareDateDesc(a, b, u"date"_s);
                                         })),
              (QStringList{u"c"_s, u"d"_s, u"e"_s, u"a"_s}));
}

// ---- identifiers -----------------------------------------------------------------

TEST_F(CoreStoreTest, IdsMadeInOneMillisecondAreDistinct)
{
    QSet<QString> seen;
    // The clock is not moved inside the loop, so the time alone cannot make these ids differ;
    // newId has to step past the last number it gave.
    for (int i = 0; i < 50; ++i)
        seen.insert(acc::newId(u"pf"_s));
    EXPECT_EQ(seen.size(), 50);
    // The clock moving back (a time change) does not reuse a number either.
    const QString before = acc::newId(u"sl"_s);
    clock.advanceMs(-60000);
    EXPECT_NE(acc::newId(u"sl"_s), before);
}

TEST_F(CoreStoreTest, IdsFollowTheClockWhenItIsAhead)
{
    // Ten billion milliseconds is about 116 days, far more than the few ids made earlier can have
    // run ahead of the clock. The new id is therefore exactly the prefix plus the clock's value.
    clock.setMs(kNowMs + 10'000'000'000);
    EXPECT_EQ(acc::newId(u"sl"_s), u"sl"_s + QString::number(kNowMs + 10'000'000'000));
    const QString r = acc::newIdBase36(u"rr"_s);
    EXPECT_EQ(r.size(), 2 + 13 + 4);
}

} // namespace
} // namespace vamlor::test::core
