/*
 * Covers the way a list write takes through the accounting store: records are cleaned, compared
 * with the stored ones, cut to the cap of their collection and handed to persistence as a
 * CollectionChange. With pharmacyId and remoteEnabled set, a write also yields deltas for the
 * server. The tests look at persistence.lists and persistence.deltas for what was reported and
 * read the store back for what was kept. Changes are measured against the previous write or load,
 * so tests that check them first set up a baseline.
 */
#include "core_fixture.h"

#include "core/js/js_values.h"

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using acc::CollectionChange;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

TEST_F(CoreStoreTest, ReadOfUnknownOrMapKeyIsEmpty)
{
    EXPECT_TRUE(db().accReadAll(u"zr_acc_never"_s).isEmpty());
    // The settings key now exists but holds a map, and accReadAll answers with an empty list for
    // it, just as for a key that was never written.
    db().saveSettings(7, jsonRecord(R"({"taxRate":5})"));
    EXPECT_TRUE(db().accReadAll(AccountingDB::kSettings()).isEmpty());
}

// Changes both a record taken from the returned list and the list itself. Neither may show in the
// store, which has to keep its one record with amount 10.
TEST_F(CoreStoreTest, CallerChangesDoNotReachTheStore)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7, 10)}));
    List copy = db().accReadAll(AccountingDB::kSales());
    Record r = copy.at(0).toMap();
    r.insert(u"amount"_s, 99);
    copy[0] = r;
    copy.append(rec(u"s2"_s, 7));
    const List stored = db().accReadAll(AccountingDB::kSales());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(js::nb(stored.at(0).toMap().value("amount"_L1)), 10);
}

TEST_F(CoreStoreTest, WriteDropsUndefinedValuesAndStampsTheKey)
{
    Record r = rec(u"s1"_s, 7);
    r.insert(u"note"_s, js::jsUndefined());
    // Undefined is placed once as a map entry and once as an array element, because the two are
    // cleaned differently: the entry is dropped, while the element becomes null and keeps its
    // place.
    List lines;
    lines.append(js::jsUndefined());
    r.insert(u"lines"_s, lines);
    // Moves the clock off its starting value, so the stamp checked below can only come from this
    // write.
    clock.setMs(kNowMs + 5);
    db().accWriteAll(AccountingDB::kSales(), listOf({r}));
    const Record stored = db().accReadAll(AccountingDB::kSales()).at(0).toMap();
    EXPECT_FALSE(stored.contains(u"note"_s));
    EXPECT_TRUE(stored.value("lines"_L1).toArray().at(0).isNull());
    EXPECT_EQ(db().lastLocalWriteMs.value(AccountingDB::kSales()), kNowMs + 5);
    ASSERT_EQ(persistence.lists.size(), 1);
    // Persistence must be given the cleaned record too, or the saved row would differ from the one
    // in memory.
    EXPECT_FALSE(persistence.lists.at(0).list.at(0).toMap().contains(u"note"_s));
}

// A local write still reaches persistence, marked localOnly, but leaves no entry in
// lastLocalWriteMs, where accWriteAll would put one.
TEST_F(CoreStoreTest, LocalWriteHasNoStamp)
{
    db().accWriteAllLocal(AccountingDB::kCustomers(), listOf({rec(u"c1"_s, 7)}));
    EXPECT_FALSE(db().lastLocalWriteMs.contains(AccountingDB::kCustomers()));
    ASSERT_EQ(persistence.lists.size(), 1);
    EXPECT_TRUE(persistence.lists.at(0).localOnly);
}

TEST_F(CoreStoreTest, NonMapRecordThrowsBeforeAnythingIsStored)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7)}));
    // The bad element stands behind a good record. A write that stored records one by one would
    // already have let s2 in when it threw, so the whole list has to be checked first.
    List bad = listOf({rec(u"s2"_s, 7)});
    bad.append(u"not a record"_s);
    EXPECT_THROW(db().accWriteAll(AccountingDB::kSales(), bad), std::invalid_argument);
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), QStringList{u"s1"_s});
    // Still just the setup write: the refused one reported nothing.
    EXPECT_EQ(persistence.lists.size(), 1);
    // The collection still knows its records after the refused write.
    db().accWriteAll(AccountingDB::kSales(), listOf({}));
    EXPECT_EQ(persistence.lists.last().removedIds, QStringList{u"s1"_s});
}

// An empty list is a real write and not a request to do nothing. It removes the records of
// pharmacies 7 and 8 alike, so a caller that wants to clear one pharmacy has to pass the others'
// records along.
TEST_F(CoreStoreTest, EmptyListClearsEveryPharmacy)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"a"_s, 7), rec(u"b"_s, 8)}));
    db().accWriteAll(AccountingDB::kSales(), List());
    EXPECT_TRUE(db().accReadAll(AccountingDB::kSales()).isEmpty());
    // Sorted because this test does not depend on the order in which removed ids are reported.
    QStringList removed = persistence.lists.last().removedIds;
    removed.sort();
    EXPECT_EQ(removed, (QStringList{u"a"_s, u"b"_s}));
}

// ---- what a write tells the persistence -------------------------------------

struct ChangeCase
{
    const char *name;
    // Builds the new list from the stored one (ids s1..s4, newest first).
    List (*edit)(List);
    // Ids whose rows have to be written, new records included.
    QStringList changed;
    QStringList removed;
    // True when the new order cannot be reached by dropping rows and adding some at one end, so
    // that all rows have to be rewritten.
    bool wholeList;
    // Which end the new records went to. It is compared only when some id changed and the list is
    // not rewritten whole, since it has no use otherwise.
    bool newAtFront;
};

class WriteChange : public CoreStoreTest, public ::testing::WithParamInterface<ChangeCase>
{};

TEST_P(WriteChange, ReportsWhatMoved)
{
    const ChangeCase &c = GetParam();
    db().accWriteAll(AccountingDB::kSales(),
                     listOf({rec(u"s1"_s, 7), rec(u"s2"_s, 7), rec(u"s3"_s, 8), rec(u"s4"_s, 7)}));
    db().accWriteAll(AccountingDB::kSales(), c.edit(db().accReadAll(AccountingDB::kSales())));
    // The last entry belongs to the edited list; the one before it is the baseline write.
    const CollectionChange &got = persistence.lists.last();
    EXPECT_EQ(got.changedIds, c.changed);
    EXPECT_EQ(got.removedIds, c.removed);
    EXPECT_TRUE(got.trimmedIds.isEmpty());
    EXPECT_EQ(got.wholeList, c.wholeList);
    if (!c.wholeList && !c.changed.isEmpty()) {
        EXPECT_EQ(got.newAtFront, c.newAtFront);
    }
    EXPECT_EQ(idsOf(got.list), idsOf(db().accReadAll(AccountingDB::kSales())));
}

INSTANTIATE_TEST_SUITE_P(
    Store, WriteChange,
    ::testing::Values(
        ChangeCase{"unchanged", [](List l) { return l; }, {}, {}, false, true},
        ChangeCase{"one_field_changed",
                   [](List l) {
                       Record r = l.at(2).toMap();
                       r.insert(u"amount"_s, 5);
                       l[2] = r;
                       return l;
                   },
                   {u"s3"_s}, {}, false, true},
        ChangeCase{"equal_copy_is_no_change",
                   [](List l) {
                       // Built anew with the same content, so it shares no data with the stored
                       // record. The store has to compare content before it may call the record
                       // unchanged.
                       l[1] = rec(u"s2"_s, 7);
                       return l;
                   },
                   {}, {}, false, true},
        ChangeCase{"new_at_front",
                   [](List l) {
                       l.prepend(rec(u"s0"_s, 7));
                       return l;
                   },
                   {u"s0"_s}, {}, false, true},
        ChangeCase{"new_at_end",
                   [](List l) {
                       l.append(rec(u"s9"_s, 7));
                       return l;
                   },
                   {u"s9"_s}, {}, false, false},
        ChangeCase{"removed_in_middle",
                   [](List l) {
                       l.removeAt(1);
                       return l;
                   },
                   {}, {u"s2"_s}, false, true},
        ChangeCase{"new_in_middle",
                   [](List l) {
                       // Index 2 is neither the front nor the end, so newAtFront cannot describe
                       // the place and the whole list is asked for.
                       l.insert(2, rec(u"sx"_s, 7));
                       return l;
                   },
                   {u"sx"_s}, {}, true, true},
        ChangeCase{"reordered",
                   [](List l) {
                       // Moves s1 behind s4. No record changed and none left, so wholeList is the
                       // one field that can tell persistence about the new order.
                       const Value first = l.at(0);
                       l.removeAt(0);
                       l.append(first);
                       return l;
                   },
                   {}, {}, true, true},
        ChangeCase{"repeated_id",
                   [](List l) {
                       // The id s4 is now in the list twice, in front with amount 3 and at the end
                       // in its old form. The first one counts, so s4 is reported as changed.
                       l.prepend(rec(u"s4"_s, 7, 3));
                       return l;
                   },
                   {u"s4"_s}, {}, true, true}),
    vamlor::test::CaseName());

// Nothing was written or loaded under this key before, so there is no known row order to add to.
TEST_F(CoreStoreTest, FirstWriteOfAKeyRewritesAllRows)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7)}));
    EXPECT_TRUE(persistence.lists.last().wholeList);
}

// accLoadLocal sets the baseline without telling persistence. The write after it can then report
// s0 alone; without the load it would be a first write and rewrite all rows.
TEST_F(CoreStoreTest, LoadedRecordsAreNotWrittenBack)
{
    db().accLoadLocal(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7), rec(u"s2"_s, 7)}));
    EXPECT_TRUE(persistence.lists.isEmpty());
    List l = db().accReadAll(AccountingDB::kSales());
    l.prepend(rec(u"s0"_s, 7));
    db().accWriteAll(AccountingDB::kSales(), l);
    EXPECT_FALSE(persistence.lists.last().wholeList);
    EXPECT_EQ(persistence.lists.last().changedIds, QStringList{u"s0"_s});
}

TEST_F(CoreStoreTest, CachedSyncJsonFollowsTheRecordVersion)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7, 2.0)}));
    Record stored = db().accReadAll(AccountingDB::kSales()).at(0).toMap();
    EXPECT_EQ(db().syncJsonOf(AccountingDB::kSales(), stored), acc::syncJson(stored));
    Record edited = stored;
    edited.insert(u"amount"_s, 3.5);
    // The edited copy has the id of the stored record but has not been written yet. A cache that
    // looked at the id alone would answer with the old amount 2 instead of 3.5.
    EXPECT_EQ(db().syncJsonOf(AccountingDB::kSales(), edited), acc::syncJson(edited));
    List l;
    l.append(edited);
    // After this write the edited form is the stored one, and the text kept for the old version
    // must no longer be used.
    db().accWriteAll(AccountingDB::kSales(), l);
    EXPECT_EQ(db().syncJsonOf(AccountingDB::kSales(), db().accReadAll(AccountingDB::kSales()).at(0).toMap()),
              QByteArray(R"({"id":"s1","pharmacyId":7,"amount":3.5})"));
}

// The number 5 does not find the record whose id is the text "5": ids are compared with their
// type, so a caller has to pass the id in its stored form.
TEST_F(CoreStoreTest, FindByIdComparesIdsAsStored)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7), rec(u"5"_s, 7)}));
    ASSERT_TRUE(db().findById(AccountingDB::kSales(), u"s1"_s).has_value());
    EXPECT_FALSE(db().findById(AccountingDB::kSales(), 5).has_value());
    EXPECT_TRUE(db().findById(AccountingDB::kSales(), u"5"_s).has_value());
}

// ---- which handed-back records count as changed -------------------------------
// The store tells a record it handed out and got back untouched from one the
// caller changed by whether it still shares the stored data. A wrong answer
// either loses a change (the row and the upload keep the old form) or
// rewrites records nobody touched.

Record withLines(const QString &id, int qty)
{
    Record line;
    line.insert(u"stockId"_s, u"st1"_s);
    line.insert(u"qty"_s, qty);
    List lines;
    lines.append(line);
    Record r = rec(id, 7);
    r.insert(u"lines"_s, lines);
    return r;
}

// Takes a copy at each level, changes it and puts it back, because the inner list and map are
// values and a change to them does not reach r by itself. The result no longer shares its data
// with the stored record, even when qty ends up as it was. The record must have at least one line.
Record withQty(Record r, int qty)
{
    List lines = r.value("lines"_L1).toArray();
    Record line = lines.at(0).toMap();
    line.insert(u"qty"_s, qty);
    lines[0] = line;
    r.insert(u"lines"_s, lines);
    return r;
}

struct HandBackCase
{
    const char *name;
    // The list handed back, from the stored one (s1..s4, each with one line
    // of qty 1) and one read before an unrelated write.
    List (*edit)(List stored, List earlier);
    // Ids expected both as written rows and as uploads. The uploaded ids are sorted before they
    // are compared, so these have to be in ascending order.
    QStringList changed;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name; without it a
// failing case would show the raw bytes of the struct.
void PrintTo(const HandBackCase &c, std::ostream *os) { *os << c.name; }

class HandBack : public CoreStoreTest, public ::testing::WithParamInterface<HandBackCase>
{};

// Each case is checked on both ways out, the rows for persistence and the upserts for the server,
// because a change noticed by one and missed by the other would leave them with different data.
TEST_P(HandBack, OnlyChangedCopiesAreWritten)
{
    const HandBackCase &c = GetParam();
    db().pharmacyId = 7;
    db().remoteEnabled = true;
    db().accWriteAll(AccountingDB::kSales(), listOf({withLines(u"s1"_s, 1), withLines(u"s2"_s, 1),
                                                     withLines(u"s3"_s, 1), withLines(u"s4"_s, 1)}));
    const List earlier = db().accReadAll(AccountingDB::kSales());
    // A write to another collection between the two reads. It must not make the records in
    // `earlier` look changed when they come back.
    db().accWriteAll(AccountingDB::kCustomers(), listOf({rec(u"c1"_s, 7)}));
    // Forgets the uploads of the setup writes, so the ids collected below come from the
    // handed-back list alone.
    persistence.deltas.clear();

    const List handed = c.edit(db().accReadAll(AccountingDB::kSales()), earlier);
    db().accWriteAll(AccountingDB::kSales(), handed);

    const CollectionChange &got = persistence.lists.last();
    EXPECT_EQ(got.changedIds, c.changed);
    // The changed records travel beside their ids, one for each id.
    EXPECT_EQ(got.changedRecords.size(), c.changed.size());
    QStringList sent;
    for (const auto &d : std::as_const(persistence.deltas))
        for (const auto &u : d.upserts)
            sent.append(js::jsStr(u.record.value("id"_L1)));
    sent.sort();
    EXPECT_EQ(sent, c.changed);
    // The store keeps the list exactly as handed back, repeated ids included, even where they are
    // not reported as changed.
    EXPECT_EQ(db().accReadAll(AccountingDB::kSales()), handed);
    // What a later write compares against is the new form.
    db().accWriteAll(AccountingDB::kSales(), db().accReadAll(AccountingDB::kSales()));
    EXPECT_TRUE(persistence.lists.last().changedIds.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Store, HandBack,
    ::testing::Values(
        HandBackCase{"read_again", [](List l, List) { return l; }, {}},
        HandBackCase{"kept_from_an_earlier_read", [](List, List earlier) { return earlier; }, {}},
        HandBackCase{"carried_through_copies",
                     [](List l, List) {
                         // Sends the record through a Record, a Value and another List. These
                         // copies still share the stored data, so the record has to count as
                         // untouched.
                         const Record r = l.at(1).toMap();
                         const Value v(r);
                         List other;
                         other.append(v);
                         l[1] = other.at(0).toMap();
                         return l;
                     },
                     {}},
        HandBackCase{"line_changed",
                     [](List l, List) {
                         l[2] = withQty(l.at(2).toMap(), 5);
                         return l;
                     },
                     {u"s3"_s}},
        HandBackCase{"line_changed_in_an_earlier_read",
                     [](List, List earlier) {
                         // The list was read before the customers write, but an edit to one of its
                         // records must be noticed just as in a fresh read.
                         earlier[0] = withQty(earlier.at(0).toMap(), 2);
                         return earlier;
                     },
                     {u"s1"_s}},
        HandBackCase{"changed_and_put_back", [](List l, List) {
                         // The qty goes from 1 to 9 and back to 1. The data is no longer shared,
                         // but the content is equal to the stored one, so there is nothing to
                         // write or to upload.
                         l[3] = withQty(withQty(l.at(3).toMap(), 9), 1);
                         return l;
                     },
                     {}},
        HandBackCase{"first_and_last_changed",
                     [](List l, List) {
                         Record first = l.at(0).toMap();
                         first.insert(u"amount"_s, 2);
                         l[0] = first;
                         l[3] = withQty(l.at(3).toMap(), 4);
                         return l;
                     },
                     {u"s1"_s, u"s4"_s}},
        HandBackCase{"changed_after_a_removal",
                     [](List l, List) {
                         // With s2 gone, index 2 is s4, while index 2 of the stored list is s3. A
                         // comparison place by place would pair the wrong records, and s3 would be
                         // reported as well.
                         l.removeAt(1);
                         l[2] = withQty(l.at(2).toMap(), 3);
                         return l;
                     },
                     {u"s4"_s}},
        // An id stays with its first record: a later copy of it, however it
        // differs, is no change of that record to write or to upload.
        HandBackCase{"a_later_copy_of_an_id",
                     [](List l, List) {
                         l.append(withQty(l.at(1).toMap(), 7));
                         return l;
                     },
                     {}},
        HandBackCase{"a_changed_copy_before_the_first",
                     [](List l, List) {
                         // Now the changed copy of s2 stands before the old one, so it is the one
                         // that counts for the id and has to be written.
                         l.prepend(withQty(l.at(1).toMap(), 7));
                         return l;
                     },
                     {u"s2"_s}}),
    [](const auto &i) { return std::string(i.param.name); });

// Follows accReplace and accRemove on a list that has lost a record from its middle. A replaced
// record must be reported when its content changed and left out when it comes back as it was
// handed out.
TEST_F(CoreStoreTest, ReplaceTellsAChangedCopyFromACarriedOne)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({withLines(u"s1"_s, 1), withLines(u"s2"_s, 1),
                                                     withLines(u"s3"_s, 1), withLines(u"s4"_s, 1)}));
    // A removal in the middle leaves the places numbered with a gap, so the
    // record is searched for by its data.
    ASSERT_TRUE(db().accRemove(AccountingDB::kSales(), u"s2"_s));
    const Record s3 = db().findById(AccountingDB::kSales(), u"s3"_s).value();

    ASSERT_TRUE(db().accReplace(AccountingDB::kSales(), withQty(s3, 7)));
    EXPECT_EQ(persistence.lists.last().changedIds, QStringList{u"s3"_s});
    // s3 moved up to index 1 when s2 was removed, and the replace keeps it in that place.
    EXPECT_EQ(db().accReadAll(AccountingDB::kSales()).at(1).toMap(), withQty(s3, 7));

    const Record s4 = db().findById(AccountingDB::kSales(), u"s4"_s).value();
    // s4 goes back just as findById gave it. The call still succeeds, since the record was found,
    // but no id is reported as changed.
    ASSERT_TRUE(db().accReplace(AccountingDB::kSales(), s4));
    EXPECT_TRUE(persistence.lists.last().changedIds.isEmpty());
    ASSERT_TRUE(db().accRemove(AccountingDB::kSales(), u"s4"_s));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), (QStringList{u"s1"_s, u"s3"_s}));
    // A removal leaves the order of the other records alone, so their rows need no rewriting.
    EXPECT_FALSE(persistence.lists.last().wholeList);
}

// ---- caps ----------------------------------------------------------------------

struct CapCase
{
    const char *name;
    QString (*key)();
    int cap; // 0: none
};

class Caps : public CoreStoreTest, public ::testing::WithParamInterface<CapCase>
{};

// Fills a collection exactly to its cap and then adds one record in front, so the oldest has to
// go: with a cap of 1000 that is e999. The cut is a local matter and must not turn into a delete
// for the server.
TEST_P(Caps, CutOnlyTheLocalViewAndNeverDelete)
{
    const CapCase &c = GetParam();
    // A collection without a cap gets 5000 records, as many as the largest cap in the table, and
    // has to grow to 5001.
    const int size = c.cap ? c.cap : 5000;
    List l;
    // The oldest record belongs to another pharmacy, the one before it to ours.
    for (int i = 0; i < size; ++i)
        l.append(rec(u"e%1"_s.arg(i), i == size - 1 ? Value(8) : Value(7)));
    // With both of these set a write also yields deltas, and the loop at the end needs them to
    // have something to look at.
    db().pharmacyId = 7;
    db().remoteEnabled = true;
    db().accWriteAll(c.key(), l);
    persistence.deltas.clear();

    l = db().accReadAll(c.key());
    l.prepend(rec(u"new"_s, 7));
    db().accWriteAll(c.key(), l);

    const CollectionChange &got = persistence.lists.last();
    if (c.cap == 0) {
        EXPECT_EQ(db().accReadAll(c.key()).size(), size + 1);
        EXPECT_TRUE(got.removedIds.isEmpty());
        EXPECT_TRUE(got.trimmedIds.isEmpty());
    } else {
        EXPECT_EQ(db().accReadAll(c.key()).size(), c.cap);
        EXPECT_EQ(got.trimmedIds, QStringList{u"e%1"_s.arg(size - 1)});
        // A cut id is listed as removed too. The separate trimmedIds tell it from a record that
        // the caller took out.
        EXPECT_EQ(got.removedIds, got.trimmedIds);
    }
    // Whatever was cut stays on the server.
    for (const auto &d : std::as_const(persistence.deltas))
        EXPECT_TRUE(d.deletes.isEmpty()) << d.entity.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Store, Caps,
                         ::testing::Values(CapCase{"journal_uncapped", &AccountingDB::kJournal, 0},
                                           CapCase{"activity_log", &AccountingDB::kActivity, 1000},
                                           CapCase{"stock_movements", &AccountingDB::kMovements, 2000},
                                           CapCase{"exchange_rates", &AccountingDB::kRates, 5000}),
                         vamlor::test::CaseName());

// In the cases above the cut record belongs to pharmacy 8, and that alone could explain why no
// delete is sent for it. Here all records belong to pharmacy 7, so the missing delete can only be
// due to the cut.
TEST_F(CoreStoreTest, CapKeepsOurOwnCutRecordOnTheServerToo)
{
    List l;
    for (int i = 0; i < 1000; ++i)
        l.append(rec(u"a%1"_s.arg(i), 7));
    db().pharmacyId = 7;
    db().remoteEnabled = true;
    db().accWriteAll(AccountingDB::kActivity(), l);
    persistence.deltas.clear();
    l = db().accReadAll(AccountingDB::kActivity());
    l.prepend(rec(u"fresh"_s, 7));
    db().accWriteAll(AccountingDB::kActivity(), l);
    EXPECT_EQ(persistence.lists.last().trimmedIds, QStringList{u"a999"_s});
    // The added record has to be uploaded. Without this check, the loop below would pass on an
    // empty list having compared nothing.
    ASSERT_FALSE(persistence.deltas.isEmpty());
    for (const auto &d : std::as_const(persistence.deltas))
        EXPECT_FALSE(d.deletes.contains(u"a999"_s));
}

} // namespace
} // namespace vamlor::test::core

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using namespace Qt::StringLiterals;

struct PrependCase
{
    const char *name;
    QString (*key)();
    int stored;    // records before the add
    QString newId; // id of the added record
};

// Runs the same insertion in two ways, through accPrepend or through a read, a prepend and
// accWriteAll, and returns the stored list with the last reported change. The second way serves as
// the reference, so the short way may save work but must not give another result.
class Prepend : public CoreStoreTest, public ::testing::WithParamInterface<PrependCase>
{
protected:
    // The collection and the change of one add, done one way or the other.
    std::pair<List, acc::CollectionChange> add(bool fast)
    {
        const PrependCase &c = GetParam();
        // Starts from new books and an empty report list, so the second run sees neither the
        // record added by the first nor its change.
        freshBooks();
        persistence.lists.clear();
        List l;
        for (int i = 0; i < c.stored; ++i)
            l.append(rec(u"r%1"_s.arg(i), 7));
        // With nothing stored no setup write is made, so into_empty also covers the first write of
        // a key.
        if (c.stored)
            db().accWriteAll(c.key(), l);
        Record r = rec(c.newId, 7);
        // An undefined field makes the two results differ if just one of the ways cleans the
        // record before storing it.
        r.insert(u"gone"_s, js::jsUndefined());
        if (fast) {
            db().accPrepend(c.key(), r);
        } else {
            List now = db().accReadAll(c.key());
            now.prepend(r);
            db().accWriteAll(c.key(), now);
        }
        return {db().accReadAll(c.key()), persistence.lists.last()};
    }
};

TEST_P(Prepend, MatchesTheWholeListWrite)
{
    // The order of the two runs matters: the short way goes last, so the books left in db() are
    // its own, and the stamp and findById checks at the end test what accPrepend did.
    const auto [slowList, slow] = add(false);
    const auto [fastList, fast] = add(true);
    EXPECT_EQ(fastList, slowList);
    EXPECT_EQ(fast.changedIds, slow.changedIds);
    EXPECT_EQ(fast.removedIds, slow.removedIds);
    EXPECT_EQ(fast.trimmedIds, slow.trimmedIds);
    EXPECT_EQ(fast.wholeList, slow.wholeList);
    // A packed collection hands its list over only with a whole-list write:
    // making it would read every record.
    if (acc::isPackedKey(GetParam().key()) && !fast.wholeList)
        EXPECT_TRUE(fast.list.isEmpty());
    else
        EXPECT_EQ(fastList, fast.list);
    EXPECT_EQ(db().lastLocalWriteMs.value(GetParam().key()), kNowMs);
    ASSERT_TRUE(db().findById(GetParam().key(), GetParam().newId).has_value());
}

// known_id adds a second r1 to r0, r1 and r2, so the copy in front has to win in both ways. at_cap
// starts with 1000 activity records, and the add pushes out r999. The journal has no cap and must
// keep its 5001 records.
INSTANTIATE_TEST_SUITE_P(Store, Prepend,
                         ::testing::Values(PrependCase{"into_empty", &AccountingDB::kSales, 0, u"n"_s},
                                           PrependCase{"new_id", &AccountingDB::kSales, 3, u"n"_s},
                                           PrependCase{"known_id", &AccountingDB::kSales, 3, u"r1"_s},
                                           PrependCase{"at_cap", &AccountingDB::kActivity, 1000, u"n"_s},
                                           PrependCase{"journal_past_5000", &AccountingDB::kJournal, 5000, u"n"_s}),
                         vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::core
