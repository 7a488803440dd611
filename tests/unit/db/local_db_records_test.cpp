// The local copy of the collections: whole replacement, row-level upserts and
// deletes, stored order, per-pharmacy deletion, and all-or-nothing writes.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/db/db_error.h"
#include "core/js/js_values.h"

#include <QMutex>

#include <vector>

using namespace vamlor;
using namespace vamlor::test;

namespace {

// The tests write through this name, but ARowThatIsNotAnObjectIsLeftOutAndSetAside spells 'sales'
// out in its SQL, so a new value here has to be repeated there.
const QString kSales = QStringLiteral("sales");
// The bystander: filled beside kSales so that a write reaching past its own entity shows up as a
// change here.
const QString kOther = QStringLiteral("customers");

// "id:v" of every loaded record, in order: enough to see order and which copy won.
QString summary(const js::List &records)
{
    // A record without "v" shows as "id:undefined", because jsStr turns a missing value into that
    // word. An empty list gives an empty string, which Qt counts as equal to QString().
    QStringList parts;
    for (const js::Value &r : records)
        parts << js::jsStr(r.toMap().value(QLatin1StringView("id"))) + QLatin1Char(':') +
                     js::jsStr(r.toMap().value(QLatin1StringView("v")));
    return parts.join(QLatin1Char(','));
}

// Reads the stored rows past the loader, as "id:place". Despite its name, updated_at holds the
// place in the list and not a time, so gaps that summary cannot show are visible here.
QString positions(sqlite3 *db, const QString &entity)
{
    return queryColumn(db, QStringLiteral("SELECT record_id || ':' || updated_at FROM local_records"
                                          " WHERE entity = '%1' ORDER BY updated_at")
                               .arg(entity))
        .join(QLatin1Char(','));
}

// Console lines written while it lives.
class WarningCatcher
{
public:
    // Qt hands back the handler it replaces, and that must be kept to be restored later. Until
    // then messages come to handle() alone and are not passed on.
    WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher()
    {
        // The handler goes back first, so nothing more is added once the list is cleared. The list
        // outlives the object, and warnings left in it would be counted in the next case.
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    // Static because Qt takes a plain function as handler, with no object to reach the list
    // through. Two catchers alive at once would share it, and the first to go would empty it for
    // both.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // Debug, info and critical messages are dropped here, so the count in a case is of
        // warnings only.
        if (type == QtWarningMsg)
            lines().append(msg);
    }
    QtMessageHandler previous_;
};

struct ReplaceCase
{
    const char *name;
    const char *before;  // the entity's list before, JSON
    const char *records; // the list written
    const char *loaded;  // summary after
    // The rows as positions() gives them, "id:place" in order of place.
    const char *positions;
    // One for each earlier copy that a later one of the same id displaces: three copies of "a"
    // make two.
    int warnings;
};

// ctest and failure messages name the case, not its bytes.

class ReplaceEntity : public LocalDbTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

// Writes the entity twice, then checks the result both through the loader and in the raw rows,
// since a wrong place can still load in the right order.
TEST_P(ReplaceEntity, StoresTheListAsItsRowsInListOrder)
{
    const ReplaceCase &c = GetParam();
    localDb().replaceEntity(kOther, jsonList(R"([{"id":"o","v":1}])"));
    localDb().replaceEntity(kSales, jsonList(c.before));

    // Installed after the two preparing writes, so only warnings from the write under test are
    // counted.
    WarningCatcher warnings;
    localDb().replaceEntity(kSales, jsonList(c.records));

    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QString::fromUtf8(c.loaded));
    EXPECT_EQ(positions(localDb().db(), kSales), QString::fromUtf8(c.positions));
    EXPECT_EQ(WarningCatcher::lines().size(), c.warnings)
        << WarningCatcher::lines().join(u'\n').toStdString();
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kOther)),
              QStringLiteral("o:1")); // other entities untouched
}

// A row's place is its index in the list given, not a count of rows written: in [a, no id, null
// id, d] the two middle records are not stored, yet d is at 3. With [a, b, a] the last copy wins
// at its own index, so b stays at 1, a is at 2, and place 0 is left empty.
INSTANTIATE_TEST_SUITE_P(
    LocalDb, ReplaceEntity,
    ::testing::Values(ReplaceCase{"keeps_list_order", "[]",
                                  R"([{"id":"c","v":1},{"id":"a","v":2},{"id":"b","v":3}])", "c:1,a:2,b:3",
                                  "c:0,a:1,b:2", 0},
                      ReplaceCase{"replaces_the_rows_before", R"([{"id":"x","v":0},{"id":"y","v":0}])",
                                  R"([{"id":"a","v":1}])", "a:1", "a:0", 0},
                      ReplaceCase{"empty_list_deletes_the_entity", R"([{"id":"x","v":0}])", "[]", "", "", 0},
                      ReplaceCase{"record_without_id_keeps_its_slot_empty", "[]",
                                  R"([{"id":"a","v":1},{"v":2},{"id":null,"v":3},{"id":"d","v":4}])",
                                  "a:1,d:4", "a:0,d:3", 0},
                      ReplaceCase{"numeric_ids_are_stored_as_text", "[]",
                                  R"([{"id":12,"v":1},{"id":2.5,"v":2}])", "12:1,2.5:2", "12:0,2.5:1", 0},
                      // A repeated id used to fail the whole write, every time.
                      ReplaceCase{"repeated_id_last_copy_wins_at_its_index", R"([{"id":"x","v":0}])",
                                  R"([{"id":"a","v":1},{"id":"b","v":2},{"id":"a","v":3}])", "b:2,a:3",
                                  "b:1,a:2", 1},
                      ReplaceCase{"number_and_text_of_one_id_are_the_same_id", "[]",
                                  R"([{"id":5,"v":1},{"id":"5","v":2}])", "5:2", "5:1", 1},
                      ReplaceCase{"three_copies_two_warnings", "[]",
                                  R"([{"id":"a","v":1},{"id":"a","v":2},{"id":"a","v":3},{"id":"b","v":4}])",
                                  "a:3,b:4", "a:2,b:3", 2}),
    vamlor::test::CaseName());

// Upsert puts new records last and Prepend puts them first; both leave a known record where it is.
// Reopen writes nothing, but makes the next step work from what the file holds.
enum class Op { Upsert, Prepend, Delete, Replace, Reopen };

struct Step
{
    Op op;
    // Reopen does not read it.
    const char *arg; // JSON list of records, or of ids for Delete
};

struct UpsertCase
{
    const char *name;
    std::vector<Step> steps;
    // Expected twice: from the running store, and again after it is opened anew.
    const char *loaded;
};

// ctest and failure messages name the case, not its bytes.

class RowWrites : public LocalDbTest, public ::testing::WithParamInterface<UpsertCase>
{
};

// Runs the steps of a case one after another on the same three rows, so a later step depends on
// the places the earlier ones left behind.
TEST_P(RowWrites, ChangeOnlyTheRowsGivenAndKeepTheOrder)
{
    // The rows start with v 0 and the steps write other values, so the summary tells a rewritten
    // row from an untouched one.
    localDb().replaceEntity(kSales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0},{"id":"c","v":0}])"));
    // The same id "a" under another entity: a write or delete that matched on the id alone,
    // without the entity, would change or remove this row.
    localDb().replaceEntity(kOther, jsonList(R"([{"id":"a","v":9}])"));

    for (const Step &step : GetParam().steps) {
        switch (step.op) {
        case Op::Upsert:
            localDb().upsertRecords(kSales, jsonList(step.arg));
            break;
        case Op::Prepend:
            // The mode matters only for ids not stored yet. Prepending d, b, e to a, b, c gives d,
            // e, a, b, c: b takes its new content but does not move.
            localDb().upsertRecords(kSales, jsonList(step.arg), db::LocalDb::NewRecords::Prepend);
            break;
        // The braces are needed: without them the jump to a later case label would cross the
        // initialization of ids, which C++ does not allow.
        case Op::Delete: {
            QStringList ids;
            for (const js::Value &id : jsonList(step.arg))
                ids << id.toString();
            localDb().deleteRecords(kSales, ids);
            break;
        }
        case Op::Replace:
            localDb().replaceEntity(kSales, jsonList(step.arg));
            break;
        case Op::Reopen:
            // Drops the store and whatever it held in memory. The next call opens the file again
            // and must find the first and last places from the rows themselves.
            resetServices();
            break;
        }
    }

    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QString::fromUtf8(GetParam().loaded));
    // What a restart reads must be what this process wrote.
    resetServices();
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QString::fromUtf8(GetParam().loaded));
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kOther)), QStringLiteral("a:9"));
}

// Successive prepends stack up, newest first: d, then e, gives e, d, a, b, c. Within one prepend
// the given order holds. An id repeated in one call makes a single row with the last content,
// whether it is appended or prepended.
INSTANTIATE_TEST_SUITE_P(
    LocalDb, RowWrites,
    ::testing::Values(
        UpsertCase{"changed_record_keeps_its_place", {{Op::Upsert, R"([{"id":"b","v":1}])"}}, "a:0,b:1,c:0"},
        UpsertCase{"new_record_goes_last", {{Op::Upsert, R"([{"id":"d","v":1}])"}}, "a:0,b:0,c:0,d:1"},
        UpsertCase{"changed_and_new_together",
                   {{Op::Upsert, R"([{"id":"d","v":1},{"id":"a","v":1},{"id":"e","v":1}])"}},
                   "a:1,b:0,c:0,d:1,e:1"},
        UpsertCase{"prepended_records_go_first_in_the_order_given",
                   {{Op::Prepend, R"([{"id":"d","v":1},{"id":"b","v":2},{"id":"e","v":1}])"}},
                   "d:1,e:1,a:0,b:2,c:0"},
        UpsertCase{"prepend_twice",
                   {{Op::Prepend, R"([{"id":"d","v":1}])"}, {Op::Prepend, R"([{"id":"e","v":1}])"}},
                   "e:1,d:1,a:0,b:0,c:0"},
        UpsertCase{"delete_from_the_middle", {{Op::Delete, R"(["b"])"}}, "a:0,c:0"},
        UpsertCase{"unknown_id_is_ignored", {{Op::Delete, R"(["zz","a"])"}}, "b:0,c:0"},
        UpsertCase{"delete_last_then_add",
                   {{Op::Delete, R"(["c"])"}, {Op::Upsert, R"([{"id":"d","v":1}])"}},
                   "a:0,b:0,d:1"},
        UpsertCase{"add_after_a_restart",
                   {{Op::Reopen, ""}, {Op::Upsert, R"([{"id":"d","v":1}])"}},
                   "a:0,b:0,c:0,d:1"},
        UpsertCase{"prepend_after_a_restart",
                   {{Op::Reopen, ""}, {Op::Prepend, R"([{"id":"d","v":1}])"}},
                   "d:1,a:0,b:0,c:0"},
        UpsertCase{"add_after_a_whole_replace",
                   {{Op::Upsert, R"([{"id":"d","v":1}])"},
                    {Op::Replace, R"([{"id":"x","v":2},{"id":"y","v":2}])"},
                    {Op::Upsert, R"([{"id":"z","v":3}])"}},
                   "x:2,y:2,z:3"},
        UpsertCase{"into_an_emptied_entity",
                   {{Op::Replace, "[]"},
                    {Op::Upsert, R"([{"id":"d","v":1},{"id":"e","v":1}])"},
                    {Op::Prepend, R"([{"id":"f","v":1}])"},
                    {Op::Upsert, R"([{"id":"g","v":1}])"}},
                   "f:1,d:1,e:1,g:1"},
        UpsertCase{
            "record_without_id_is_skipped", {{Op::Upsert, R"([{"v":9},{"id":null,"v":9}])"}}, "a:0,b:0,c:0"},
        UpsertCase{"same_id_twice_in_one_call_last_wins",
                   {{Op::Upsert, R"([{"id":"d","v":1},{"id":"d","v":2}])"}},
                   "a:0,b:0,c:0,d:2"},
        UpsertCase{"same_id_twice_in_one_prepend_last_wins",
                   {{Op::Prepend, R"([{"id":"d","v":1},{"id":"d","v":2}])"}},
                   "d:2,a:0,b:0,c:0"}),
    vamlor::test::CaseName());

using Records = LocalDbTest;

// The pharmacy is matched as text, so the number 7 in one entity and the text "7" in the other
// both go. Record c names no pharmacy and must stay.
TEST_F(Records, PharmacyDeletionTakesThatPharmacysRowsOfEveryEntity)
{
    localDb().replaceEntity(kSales,
                            jsonList(R"([{"id":"a","v":1,"pharmacyId":7},{"id":"b","v":2,"pharmacyId":"8"},
                                                  {"id":"c","v":3}])"));
    localDb().replaceEntity(kOther, jsonList(R"([{"id":"d","v":4,"pharmacyId":"7"}])"));

    localDb().deletePharmacyRecords(QStringLiteral("7"));

    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("b:2,c:3"));
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kOther)), QString());
}

// The deletion goes by the pharmacy filed with the row, so an upsert that changed only the
// record's content would leave it under the old one.
TEST_F(Records, UpsertKeepsThePharmacyColumnInStep)
{
    localDb().replaceEntity(kSales, jsonList(R"([{"id":"a","v":1,"pharmacyId":7}])"));
    localDb().upsertRecords(kSales, jsonList(R"([{"id":"a","v":2,"pharmacyId":8}])"));

    // Must miss the row, which has moved to pharmacy 8. The deletion for 8 further down must then
    // hit it, which shows the column was rewritten and not just cleared.
    localDb().deletePharmacyRecords(QStringLiteral("7"));
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("a:2"));
    localDb().deletePharmacyRecords(QStringLiteral("8"));
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QString());
}

// More kinds of damage: local_db_damage_test.cpp.
TEST_F(Records, ARowThatIsNotAnObjectIsLeftOutAndSetAside)
{
    // Written by SQL to get past the store's own checks. '[1]' is valid JSON but not an object.
    // The values go by column order, so a column added to local_records has to be added here too.
    execSql(localDb().db(),
            QStringLiteral("INSERT INTO local_records VALUES ('sales', 'x', NULL, '[1]', 0),"
                           " ('sales', 'y', NULL, '{\"id\":\"y\"}', 1)"));
    // The load is what sets the bad row aside, so it has to come before the query on damaged_rows.
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("y:undefined"));
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT record_id FROM damaged_rows")),
              QStringList{QStringLiteral("x")});
}

// SQLite refuses one particular row, so a write fails halfway through.
void refuseRecord(sqlite3 *db, const char *id)
{
    // RAISE(ABORT) undoes only the statement that failed. Rows written earlier in the same
    // transaction go away only if the store rolls it back, which is what the tests using this
    // trigger check. It has to be created after the rows the test starts from if one of them has
    // the refused id.
    execSql(db,
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON local_records WHEN NEW.record_id = '%1'"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QString::fromUtf8(id)));
}

// By the time y is refused, x has been accepted and the old rows are due to be replaced. Neither
// change may remain.
TEST_F(Records, AFailedReplaceLeavesTheRowsBeforeIt)
{
    localDb().replaceEntity(kSales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0}])"));
    refuseRecord(localDb().db(), "y");

    EXPECT_THROW(localDb().replaceEntity(kSales, jsonList(R"([{"id":"x","v":1},{"id":"y","v":1}])")),
                 db::DbError);

    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("a:0,b:0"));
}

// The refused call also changes a and adds x before it reaches y, so the check covers an update
// and an insert that both have to be undone.
TEST_F(Records, AFailedUpsertLeavesTheRowsBeforeItAndLaterWritesInOrder)
{
    localDb().replaceEntity(kSales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0}])"));
    refuseRecord(localDb().db(), "y");

    EXPECT_THROW(
        localDb().upsertRecords(kSales, jsonList(R"([{"id":"a","v":1},{"id":"x","v":1},{"id":"y","v":1}])")),
        db::DbError);
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("a:0,b:0"));

    // The trigger refuses only y, so x goes in now. It must count as a new record and land after
    // b, with no trace of the place it had in the failed call.
    localDb().upsertRecords(kSales, jsonList(R"([{"id":"x","v":2}])"));
    localDb().upsertRecords(kSales, jsonList(R"([{"id":"w","v":3}])"), db::LocalDb::NewRecords::Prepend);
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("w:3,a:0,b:0,x:2"));
}

} // namespace

// Large entities are parsed on several threads: the order must not change,
// and one damaged row anywhere is set aside while every other row loads.
TEST_F(LocalDbTest, ALargeEntityLoadsInStoredOrderAndSetsADamagedRowAside)
{
    js::List records;
    for (int i = 0; i < 20'000; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QStringLiteral("r%1").arg(i));
        r.insert(QStringLiteral("v"), i);
        records.append(r);
    }
    localDb().replaceEntity(kSales, records);
    const js::List loaded = localDb().loadEntityOrdered(kSales);
    ASSERT_EQ(loaded.size(), records.size());
    // Compares a sample of 21 rows. The step of 997 is prime, so the samples do not keep falling
    // on the same spot of evenly sized blocks. It ends at row 19,940, which is why the last row is
    // checked separately.
    for (qsizetype i = 0; i < loaded.size(); i += 997)
        EXPECT_EQ(loaded.at(i).toMap(), records.at(i).toMap()) << "row " << i;
    EXPECT_EQ(loaded.last().toMap(), records.last().toMap());

    // Cuts the JSON short behind the store's back. Ids and places run alike here, so r15000 is the
    // row at place 15,000.
    execSql(localDb().db(), QStringLiteral("UPDATE local_records SET data = '{\"id\":' WHERE record_id = 'r15000'"));
    const js::List rest = localDb().loadEntityOrdered(kSales);
    ASSERT_EQ(rest.size(), records.size() - 1);
    EXPECT_EQ(rest.at(14'999).toMap(), records.at(14'999).toMap());
    // Rows after the damaged one move up by one in the loaded list: index 15,000 now holds r15001,
    // while index 14,999 is unchanged.
    EXPECT_EQ(rest.at(15'000).toMap(), records.at(15'001).toMap());
    // The row is set aside with its id, its place and its unreadable text exactly as it was.
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT record_id || ' ' || position || ' ' || data"
                                                         " FROM damaged_rows")),
              QStringList{QStringLiteral("r15000 15000 {\"id\":")});
}

// The large collections are loaded packed: the same records in the same
// order, in the bytes the store packs them to, each with the id and pharmacy
// it is filed under, and a damaged row set aside as the ordered load sets it
// aside.
TEST_F(LocalDbTest, APackedLoadGivesTheRecordsOfTheOrderedLoad)
{
    js::List records;
    for (int i = 0; i < 40'000; ++i) {
        js::Record r;
        // Leaves out the id at 7, 5007 and so on up to 35,007, eight records in all. Elsewhere a
        // multiple of 3 gets a number as id and the rest get text. 35,000 is not a multiple of 3,
        // so the row damaged below is filed as "je35000".
        if (i % 5000 != 7) // a few records without an id
            r.insert(QStringLiteral("id"), i % 3 ? js::Value(QStringLiteral("je%1").arg(i)) : js::Value(i));
        // The same pharmacy as a number in odd rows and as text in even ones, to be returned with
        // the row in the form the record has.
        r.insert(QStringLiteral("pharmacyId"), i % 2 ? js::Value(7) : js::Value(QStringLiteral("7")));
        r.insert(QStringLiteral("description"), QStringLiteral("قيد رقم %1").arg(i));
        js::List lines;
        for (int k = 0; k < 2; ++k) {
            js::Record line;
            line.insert(QStringLiteral("account"), k ? QStringLiteral("4010") : QStringLiteral("1010"));
            line.insert(QStringLiteral("debit"), k ? js::Value(0) : js::Value(i + 0.5));
            lines.append(line);
        }
        r.insert(QStringLiteral("lines"), lines);
        records.append(r);
    }
    // KeepEvery stores the records without an id as well, which a plain replaceEntity leaves out.
    // The count expected below, one less than was written, depends on it.
    localDb().replaceEntity(kSales, records, db::LocalDb::Repeats::KeepEvery);
    execSql(localDb().db(), QStringLiteral("UPDATE local_records SET data = '[1]' WHERE record_id = 'je35000'"));

    const QList<js::PackedRecord> packed = localDb().loadEntityPacked(kSales);
    const js::List ordered = localDb().loadEntityOrdered(kSales);
    // These counts stop the test if they differ, because the loop indexes both lists by the same
    // number.
    ASSERT_EQ(packed.size(), records.size() - 1);
    ASSERT_EQ(ordered.size(), packed.size());
    for (qsizetype i = 0; i < packed.size(); ++i) {
        const js::Record m = js::unpackRecord(packed.at(i).bytes);
        ASSERT_EQ(m, ordered.at(i).toMap()) << "row " << i;
        // The bytes the store packs: a record compared by its bytes is unchanged.
        ASSERT_EQ(packed.at(i).bytes, js::packRecord(m)) << "row " << i;
        const js::Value id = m.value(QLatin1StringView("id"));
        // A numeric id is filed as its text, so record 3 has "3". A missing id must be nullopt:
        // jsStr would turn it into the word "undefined", which looks like a real id.
        EXPECT_EQ(packed.at(i).idText, id.isUndefined() ? std::nullopt : std::optional(js::jsStr(id))) << "row " << i;
        EXPECT_EQ(packed.at(i).pharmacyId, m.value(QLatin1StringView("pharmacyId"))) << "row " << i;
    }
    EXPECT_EQ(ordered.at(34'999).toMap(), records.at(34'999).toMap());
    EXPECT_EQ(ordered.at(35'000).toMap(), records.at(35'001).toMap());
    // Two loads have run over the damaged row by now, and it must still be listed once.
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT record_id FROM damaged_rows")),
              QStringList{QStringLiteral("je35000")});
}

namespace {

// Readying the file for the first write after start-up is a commit of its
// own: it must change nothing, keep a newer schema's version, and never end
// an open operation's transaction.
TEST_F(LocalDbTest, ReadyingTheFirstWriteChangesNothingAndLeavesAnOperationWhole)
{
    localDb().replaceEntity(kSales, jsonList(R"([{"id":"a","v":1},{"id":"b","v":2}])"));
    // Set on the connection already open, so the version check made on opening does not see it. It
    // has to be put back before resetServices, or the file would be refused.
    execSql(localDb().db(), QStringLiteral("PRAGMA user_version = 9"));

    // Includes an entity that has no rows, which must not gain any.
    localDb().primeWrites({kSales, QStringLiteral("never_written")});
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("a:1,b:2"));
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("PRAGMA user_version")), QStringList{QStringLiteral("9")});
    // A newer schema is refused when the file is opened again.
    execSql(localDb().db(), QStringLiteral("PRAGMA user_version = %1").arg(db::LocalDb::kSchemaVersion));

    localDb().beginOperation();
    localDb().upsertRecords(kSales, jsonList(R"([{"id":"c","v":3}])"));
    // Called with the operation still open. Had it committed, record c would be in the file for
    // good and the rollback after it would have nothing to undo.
    localDb().primeWrites({kSales});
    localDb().rollbackOperation();
    // Opens the file again, so the check reads what was really committed and not what the store
    // remembers.
    resetServices();
    EXPECT_EQ(summary(localDb().loadEntityOrdered(kSales)), QStringLiteral("a:1,b:2"));
}

} // namespace
