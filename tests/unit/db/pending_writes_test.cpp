// An operation's writes are kept as one row at its commit and applied to the
// tables later. Whatever moment the program stops at, and whether or not the
// applying could run, every read sees the tables as the confirmed operations
// left them, in their order.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/db/db_error.h"
#include "core/db/pending_writes.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sqlite3.h>

using namespace vamlor;
using namespace vamlor::test;

namespace {

using db::PendingWrite;

PendingWrite keptUpsert(const char *entity, const char *id, const QByteArray &data, qint64 position)
{
    PendingWrite w;
    w.kind = PendingWrite::Kind::Upsert;
    w.entity = QString::fromUtf8(entity);
    w.recordId = QString::fromUtf8(id);
    w.pharmacyId = QStringLiteral("٧");
    w.data = data;
    w.number = position;
    return w;
}

QStringList keptRows(sqlite3 *handle)
{
    return queryColumn(handle, QStringLiteral("SELECT count(*) FROM pending_writes"));
}

class PendingWrites : public LocalDbTest
{
protected:
    // One store operation as the store makes it.
    template <typename Body>
    void operation(Body body)
    {
        localDb().beginOperation();
        try {
            body();
        } catch (...) {
            localDb().rollbackOperation();
            throw;
        }
        localDb().commitOperation();
    }
    // The tables as a new process finds them, before anything applies the
    // kept writes: the program stopped right after the commits.
    QString tableRows()
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(dbPath().toUtf8().constData(), &raw);
        const QStringList rows = queryColumn(
            raw, QStringLiteral("SELECT entity || ':' || record_id || ':' || data FROM local_records ORDER BY 1"));
        sqlite3_close(raw);
        return rows.join(u'|');
    }
};

TEST(PendingWritesCodec, ReadsBackWhatItWroteAndRefusesDamage)
{
    PendingWrite mark;
    mark.kind = PendingWrite::Kind::PutMark;
    mark.entity = QStringLiteral("zr_acc_sales");
    mark.recordId = QStringLiteral("sl1");
    mark.data = QByteArrayLiteral("{\"id\":\"sl1\"}");
    mark.number = 12;
    mark.replacedMade = 9;
    mark.deleted = true;
    PendingWrite cache;
    cache.kind = PendingWrite::Kind::CachePut;
    cache.entity = QStringLiteral("zr_acc_counters");
    cache.data = QByteArray("{\"7_sale\":4}\0tail", 17); // any bytes, a NUL included
    const std::vector<PendingWrite> writes{keptUpsert("sales", "sl1", "{\"name\":\"باراسيتامول\"}", -3), mark,
                                           cache};
    const QByteArray bytes = db::encodePendingWrites(writes);

    const auto back = db::decodePendingWrites(bytes);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ(back->at(0).pharmacyId, std::optional<QString>(QStringLiteral("٧")));
    EXPECT_EQ(back->at(0).data, writes[0].data);
    EXPECT_EQ(back->at(0).number, -3);
    EXPECT_EQ(back->at(1).replacedMade, 9);
    EXPECT_TRUE(back->at(1).deleted);
    EXPECT_FALSE(back->at(1).held);
    EXPECT_EQ(back->at(1).pharmacyId, std::nullopt);
    EXPECT_EQ(back->at(2).data, cache.data);

    struct Damage
    {
        const char *name;
        QByteArray bytes;
    };
    QByteArray unknownKind = bytes;
    unknownKind[11] = char(9);
    QByteArray hugeCount = bytes;
    hugeCount[3] = char(0x7f);
    for (const Damage &d : {Damage{"empty", QByteArray()}, Damage{"cut short", bytes.left(bytes.size() - 1)},
                            Damage{"trailing bytes", bytes + "x"}, Damage{"unknown kind", unknownKind},
                            Damage{"huge count", hugeCount}, Damage{"other format", "PW\x03" + bytes.mid(3)}}) {
        SCOPED_TRACE(d.name);
        EXPECT_FALSE(db::decodePendingWrites(d.bytes).has_value());
    }
}

// The row of one upsert as the program wrote its kept rows before they were
// deflated: the writes as they are, after "PW" and 1.
QByteArray plainKeptUpsert(const QByteArray &entity, const QByteArray &id, const QByteArray &data, qint64 position)
{
    const auto number = [](qint64 n) {
        QByteArray b(8, '\0');
        qToLittleEndian<qint64>(n, b.data());
        return b;
    };
    const auto bytes = [&](const QByteArray &b) -> QByteArray { return number(b.size()) + b; };
    QByteArray row("PW\x01", 3);
    row += number(1);
    row += char(PendingWrite::Kind::Upsert);
    row += char(2); // data, no pharmacy
    for (const QByteArray &part : {bytes(entity), bytes(id), bytes(data), number(position), number(0)})
        row += part;
    return row;
}

TEST(PendingWritesCodec, ReadsTheRowsOfEarlierBooksAsTheyWereWritten)
{
    const QByteArray data = "{\"id\":\"sl1\",\"name\":\"باراسيتامول\"}";
    const auto back = db::decodePendingWrites(plainKeptUpsert("sales", "sl1", data, 4));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->at(0).kind, PendingWrite::Kind::Upsert);
    EXPECT_EQ(back->at(0).recordId, QStringLiteral("sl1"));
    EXPECT_EQ(back->at(0).data, std::optional<QByteArray>(data));
    EXPECT_EQ(back->at(0).number, 4);
    // The rows written now are smaller than those: a sale's commit writes
    // them into a page shared with the next sales' rows.
    QByteArray line = R"({"stockId":"st1","name":"باراسيتامول ٥٠٠ ملغ","qty":1,"price":2500})";
    QByteArray sale = "{\"id\":\"sl1\",\"items\":[" + line + "," + line + "," + line + "]}";
    const std::vector<PendingWrite> writes{keptUpsert("sales", "sl1", sale, 1), keptUpsert("sales", "sl2", sale, 2)};
    const QByteArray now = db::encodePendingWrites(writes);
    EXPECT_LT(now.size(), plainKeptUpsert("sales", "sl1", sale, 1).size());
    const auto again = db::decodePendingWrites(now);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->size(), 2u);
    EXPECT_EQ(again->at(1).data, std::optional<QByteArray>(sale));
}

// Books an earlier program left with an operation kept and not yet applied
// open with that operation, which then applies.
TEST_F(PendingWrites, AKeptRowOfEarlierBooksIsReadAndApplied)
{
    operation([&] {
        localDb().upsertRecords(QStringLiteral("sales"), jsonList(R"([{"id":"sl0","total":1}])"));
    });
    ASSERT_TRUE(localDb().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever)));
    resetServices();
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &raw), SQLITE_OK);
        const QByteArray row = plainKeptUpsert("sales", "sl1", R"({"id":"sl1","total":5})", 2);
        sqlite3_stmt *put = nullptr;
        sqlite3_prepare_v2(raw, "INSERT INTO pending_writes (seq, writes) VALUES (2, ?1)", -1, &put, nullptr);
        sqlite3_bind_blob(put, 1, row.constData(), int(row.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(put), SQLITE_DONE);
        sqlite3_finalize(put);
        sqlite3_exec(raw, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }

    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))),
              QStringLiteral(R"([{"id":"sl0","total":1},{"id":"sl1","total":5}])"));
    EXPECT_TRUE(spinUntil([this] { return keptRows(localDb().db()) == QStringList{"0"}; }));
    EXPECT_EQ(tableRows(), QStringLiteral(R"(sales:sl0:{"id":"sl0","total":1}|sales:sl1:{"id":"sl1","total":5})"));
    EXPECT_TRUE(localDb().takeSetAsideReport().isEmpty());
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("PRAGMA user_version")),
              QStringList{QString::number(db::LocalDb::kSchemaVersion)});
}

TEST_F(PendingWrites, AConfirmedOperationIsOneKeptRowAndReadsAsApplied)
{
    operation([&] {
        localDb().upsertRecords(QStringLiteral("sales"), jsonList(R"([{"id":"sl1","total":5}])"),
                                db::LocalDb::NewRecords::Prepend);
        localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"st1","qty":9}])"));
        localDb().cacheGet(QStringLiteral("zr_acc_counters"), json(R"({"7_sale":1})"));
    });
    EXPECT_EQ(keptRows(localDb().db()), QStringList{"1"});
    EXPECT_EQ(tableRows(), QString());

    // A new process: nothing was applied, yet every read sees the operation.
    // Start-up reads through the kept row rather than wait for applying it.
    resetServices();
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))), QStringLiteral(R"([{"id":"sl1","total":5}])"));
    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_acc_counters")), json(R"({"7_sale":1})").toMap());
    EXPECT_EQ(keptRows(localDb().db()), QStringList{"1"});
    // The event loop applies it after.
    EXPECT_TRUE(spinUntil([this] { return keptRows(localDb().db()) == QStringList{"0"}; }));
    EXPECT_EQ(tableRows(), QStringLiteral(R"(sales:sl1:{"id":"sl1","total":5}|stock:st1:{"id":"st1","qty":9})"));
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))), QStringLiteral(R"([{"id":"sl1","total":5}])"));
}

// The applying of kept writes commits without waiting for the disk: a power
// cut may take it back, whole or torn part-way, but never the operation
// committed before it. The disk as the cut left it (the log ending anywhere
// after the operation's own frames) shows the operation once, and its kept
// row applies it again; nothing is lost or written twice.
TEST_F(PendingWrites, ACutWhileApplyingLosesOnlyTheApplyingWhichTheKeptRowRedoes)
{
    const auto bytesIn = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    operation([&] {
        localDb().upsertRecords(QStringLiteral("sales"), jsonList(R"([{"id":"sl1","total":5}])"));
        localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"st1","qty":9}])"));
    });
    ASSERT_TRUE(localDb().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever)));
    operation([&] {
        localDb().upsertRecords(QStringLiteral("sales"), jsonList(R"([{"id":"sl2","total":7}])"));
        localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"st1","qty":8}])"));
    });
    // Read from the files while the connection is open: closing it would
    // copy the log into the database.
    const QString wal = dbPath() + QStringLiteral("-wal");
    const qint64 committed = QFileInfo(wal).size();
    ASSERT_TRUE(localDb().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever)));
    const QByteArray log = bytesIn(wal);
    const QByteArray file = bytesIn(dbPath());
    ASSERT_GT(log.size(), committed) << "the applying wrote after the operation";
    resetServices();

    const QString rows = QStringLiteral(R"(sales:sl1:{"id":"sl1","total":5}|sales:sl2:{"id":"sl2","total":7}|)"
                                        R"(stock:st1:{"id":"st1","qty":8})");
    struct Cut
    {
        const char *name;
        qint64 logSize;
        bool applied;
    };
    for (const Cut &cut : {Cut{"before the applying", committed, false},
                           Cut{"inside the applying", committed + (log.size() - committed) / 2, false},
                           Cut{"after the applying", log.size(), true}}) {
        SCOPED_TRACE(cut.name);
        for (const auto &[path, bytes] : {std::pair{dbPath(), file}, std::pair{wal, log.left(cut.logSize)}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        QFile::remove(dbPath() + QStringLiteral("-shm"));
        EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("sales"))),
                  QStringLiteral(R"([{"id":"sl1","total":5},{"id":"sl2","total":7}])"));
        EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("stock"))), QStringLiteral(R"([{"id":"st1","qty":8}])"));
        EXPECT_EQ(keptRows(localDb().db()), QStringList{cut.applied ? "0" : "1"});
        EXPECT_TRUE(spinUntil([this] { return keptRows(localDb().db()) == QStringList{"0"}; }));
        EXPECT_EQ(tableRows(), rows);
        resetServices();
    }
}

TEST_F(PendingWrites, KeptOperationsApplyInTheirOrderAroundDirectWrites)
{
    const QString sales = QStringLiteral("sales");
    localDb().replaceEntity(sales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0}])"));
    operation([&] {
        localDb().upsertRecords(sales, jsonList(R"([{"id":"a","v":1}])"));
        localDb().deleteRecords(sales, {QStringLiteral("b")});
    });
    operation([&] {
        localDb().upsertRecords(sales, jsonList(R"([{"id":"c","v":2}])"), db::LocalDb::NewRecords::Prepend);
        localDb().upsertRecords(sales, jsonList(R"([{"id":"a","v":3}])"));
    });
    // An operation that also replaces a whole entity writes the kept rows
    // first, then its own writes in the order it made them.
    operation([&] {
        localDb().upsertRecords(sales, jsonList(R"([{"id":"d","v":4}])"));
        localDb().replaceEntity(QStringLiteral("stock"), jsonList(R"([{"id":"s"}])"));
        localDb().upsertRecords(sales, jsonList(R"([{"id":"c","v":5}])"));
    });
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)),
              QStringLiteral(R"([{"id":"c","v":5},{"id":"a","v":3},{"id":"d","v":4}])"));
    resetServices();
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)),
              QStringLiteral(R"([{"id":"c","v":5},{"id":"a","v":3},{"id":"d","v":4}])"));
}

TEST_F(PendingWrites, ARolledBackOperationKeepsNothingAndLeavesEarlierRowsKept)
{
    const QString sales = QStringLiteral("sales");
    operation([&] { localDb().upsertRecords(sales, jsonList(R"([{"id":"a"}])")); });
    localDb().beginOperation();
    localDb().upsertRecords(sales, jsonList(R"([{"id":"b"}])"));
    // Applying inside the operation is undone with it.
    localDb().replaceEntity(QStringLiteral("stock"), jsonList(R"([{"id":"s"}])"));
    localDb().rollbackOperation();
    EXPECT_EQ(keptRows(localDb().db()), QStringList{"1"});
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)), QStringLiteral(R"([{"id":"a"}])"));
    EXPECT_TRUE(localDb().loadEntityOrdered(QStringLiteral("stock")).isEmpty());
}

TEST_F(PendingWrites, UploadMarksThatTookANewNumberLeaveNoOldRowWhenApplied)
{
    db::LocalDb::UploadMark mark{QStringLiteral("zr_acc_sales"), QStringLiteral("sl1"), QStringLiteral("7"),
                                 QByteArray("{\"v\":1}"), false, false, 4};
    operation([&] { localDb().putUploadMark(mark, 0); });
    db::LocalDb::UploadMark deleted = mark;
    deleted.deleted = true;
    deleted.made = 9;
    operation([&] { localDb().putUploadMark(deleted, 4); });
    db::LocalDb::UploadMark other{QStringLiteral("zr_acc_stock"), QStringLiteral("st1"), std::nullopt, std::nullopt,
                                  false, false, 10};
    operation([&] {
        localDb().putUploadMark(other, 0);
        localDb().removeUploadMark(10);
    });
    resetServices();
    // Start-up reads them on a connection of its own, the kept rows laid
    // over or applied first just the same.
    const QList<db::LocalDb::UploadMark> aside = localDb().loadUploadMarksAside().result();
    const QList<db::LocalDb::UploadMark> marks = localDb().loadUploadMarks();
    for (const QList<db::LocalDb::UploadMark> &read : {aside, marks}) {
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.first().made, 9);
        EXPECT_TRUE(read.first().deleted);
        EXPECT_EQ(read.first().base, mark.base);
        EXPECT_EQ(read.first().pharmacyId, mark.pharmacyId);
    }
}

TEST_F(PendingWrites, RecordsReadAsideSeeEveryConfirmedOperationInOrder)
{
    const QString sales = QStringLiteral("sales");
    localDb().replaceEntity(sales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0},{"id":"c","v":0}])"));
    operation([&] {
        localDb().upsertRecords(sales, jsonList(R"([{"id":"n","v":1}])"), db::LocalDb::NewRecords::Prepend);
        localDb().deleteRecords(sales, {QStringLiteral("b")});
        localDb().upsertRecords(sales, jsonList(R"([{"id":"a","v":2}])"));
    });
    resetServices();
    // The large collections are read on a connection of their own while
    // this one goes on: the kept rows are laid over the tables just the same.
    const auto read = [](const QList<js::PackedRecord> &records) {
        QStringList out;
        for (const js::PackedRecord &r : records)
            out << r.idText.value_or(QString()) + u'=' +
                       QString::number(js::unpackRecord(r.bytes).value(QStringLiteral("v")).toInteger());
        return out;
    };
    db::LocalDb::PackedRead aside = localDb().loadEntityPackedAside(sales).result();
    const QStringList asideRows = read(localDb().keepPackedRead(sales, std::move(aside)));
    const QStringList expected{QStringLiteral("n=1"), QStringLiteral("a=2"), QStringLiteral("c=0")};
    EXPECT_EQ(asideRows, expected);
    EXPECT_EQ(read(localDb().loadEntityPacked(sales)), expected);
}

// Applying needs room the commit did not: on a full disk the kept writes are
// read as they are, and applied once room returns.
TEST_F(PendingWrites, WithNoRoomToApplyReadsStillSeeEveryConfirmedOperation)
{
    const QString sales = QStringLiteral("sales");
    localDb().replaceEntity(sales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0}])"));
    const QString note(3000, QChar(0x0628));
    js::List big;
    for (const char *id : {"c", "d", "e"}) {
        js::Record r;
        r.insert(QStringLiteral("id"), QString::fromLatin1(id));
        r.insert(QStringLiteral("note"), note);
        big.append(r);
    }
    db::LocalDb::UploadMark mark{QStringLiteral("zr_acc_sales"), QStringLiteral("c"), QStringLiteral("7"),
                                 std::nullopt, false, false, 3};
    operation([&] {
        localDb().upsertRecords(sales, big, db::LocalDb::NewRecords::Prepend);
        localDb().deleteRecords(sales, {QStringLiteral("b")});
        localDb().upsertRecords(sales, jsonList(R"([{"id":"a","v":1}])"));
        localDb().cacheGet(QStringLiteral("zr_acc_counters"), json(R"({"7_sale":3})"));
        localDb().putUploadMark(mark, 0);
    });
    sqlite3 *handle = localDb().db();
    const QString pages = queryColumn(handle, QStringLiteral("PRAGMA page_count")).value(0);
    execSql(handle, QStringLiteral("PRAGMA max_page_count = ") + pages);

    const auto ids = [](const js::List &list) {
        QStringList out;
        for (const js::Value &v : list)
            out << v.toMap().value(QStringLiteral("id")).toString() + u'=' +
                       QString::number(v.toMap().value(QStringLiteral("v")).toInteger());
        return out.join(u',');
    };
    EXPECT_EQ(ids(localDb().loadEntityOrdered(sales)), QStringLiteral("c=0,d=0,e=0,a=1"));
    EXPECT_EQ(localDb().readCachedMap(QStringLiteral("zr_acc_counters")), json(R"({"7_sale":3})").toMap());
    ASSERT_EQ(localDb().loadUploadMarks().size(), 1);
    const QList<db::LocalDb::UploadMark> aside = localDb().loadUploadMarksAside().result();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside.first().recordId, QStringLiteral("c"));
    EXPECT_EQ(keptRows(handle), QStringList{"1"}) << "the disk was not full: nothing was left to lay over";

    execSql(handle, QStringLiteral("PRAGMA max_page_count = 1000000"));
    EXPECT_EQ(ids(localDb().loadEntityOrdered(sales)), QStringLiteral("c=0,d=0,e=0,a=1"));
    EXPECT_EQ(keptRows(handle), QStringList{"0"});
}

TEST_F(PendingWrites, ADamagedKeptRowIsSetAsideAndTheRestApplied)
{
    const QString sales = QStringLiteral("sales");
    operation([&] { localDb().upsertRecords(sales, jsonList(R"([{"id":"a"}])")); });
    execSql(localDb().db(), QStringLiteral("INSERT INTO pending_writes (writes) VALUES (x'505701ff')"));
    operation([&] { localDb().upsertRecords(sales, jsonList(R"([{"id":"b"}])")); });
    resetServices();
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)), QStringLiteral(R"([{"id":"a"},{"id":"b"}])"));
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT source || ':' || hex(data) FROM damaged_rows")),
              QStringList{QStringLiteral("pending_writes:505701FF")});
    EXPECT_EQ(localDb().takeSetAsideReport().size(), 1);
}

} // namespace

namespace {

// ---- staged writes ------------------------------------------------------------------

// A downloaded collection's rows are written ahead in parts, take effect
// with the operation that commits them, and reach the tables in slices.
// Wherever the program stops, the next start finds the books either before
// that operation or after it, never in between.
enum class StopAt { Begun, FirstPart, AllParts, RolledBack, Dropped, Committed, PartApplied, Applied };

struct StageStopCase
{
    const char *name;
    StopAt stop;
    bool replaced; // the next start finds the staged rows in place
};

class StagedWrites : public PendingWrites, public ::testing::WithParamInterface<StageStopCase>
{
protected:
    static js::List records(int from, int to)
    {
        js::List list;
        for (int i = from; i < to; ++i)
            list.append(json(QStringLiteral(R"({"id":"r%1","pharmacyId":7,"n":%1})").arg(i).toUtf8().constData()));
        return list;
    }
};

TEST_P(StagedWrites, AreAllOrNothingWhereverTheProgramStops)
{
    const StageStopCase &c = GetParam();
    const QString sales = QStringLiteral("sales");
    localDb().replaceEntity(sales, jsonList(R"([{"id":"a"},{"id":"b"}])"));
    const auto stopHere = [&](StopAt at) { return c.stop == at; };

    [&] {
        const qint64 stage = localDb().beginStage(sales, true, db::LocalDb::NewRecords::Prepend, 200);
        if (stopHere(StopAt::Begun))
            return;
        localDb().stagePart(stage, db::LocalDb::recordWrites(sales, records(0, 100)));
        if (stopHere(StopAt::FirstPart))
            return;
        // Other work goes on between the parts.
        operation([&] { localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"s0"}])")); });
        localDb().stagePart(stage, db::LocalDb::recordWrites(sales, records(100, 200)));
        if (stopHere(StopAt::AllParts))
            return;
        if (stopHere(StopAt::Dropped)) {
            localDb().dropStage(stage);
            return;
        }
        localDb().beginOperation();
        localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"s1"}])"));
        localDb().commitStage(stage);
        if (stopHere(StopAt::RolledBack)) {
            localDb().rollbackOperation();
            return;
        }
        localDb().commitOperation();
        if (stopHere(StopAt::Committed))
            return;
        // A slice too short for all of it leaves the tables part-way.
        EXPECT_FALSE(localDb().settleWithin(QDeadlineTimer(0)));
        if (stopHere(StopAt::PartApplied))
            return;
        EXPECT_TRUE(localDb().settleWithin(QDeadlineTimer(QDeadlineTimer::Forever)));
    }();

    resetServices();
    const js::List after = localDb().loadEntityOrdered(sales);
    EXPECT_EQ(after, c.replaced ? records(0, 200) : jsonList(R"([{"id":"a"},{"id":"b"}])"));
    const bool operationKept = c.replaced;
    EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("stock"))),
              operationKept ? QStringLiteral(R"([{"id":"s0"},{"id":"s1"}])")
              : c.stop == StopAt::Begun || c.stop == StopAt::FirstPart ? QStringLiteral("[]")
                                                                       : QStringLiteral(R"([{"id":"s0"}])"));
    // Nothing of the stage is left behind once the event loop applied what
    // start-up read through, and the books still reach the last operation
    // their marker names (parts count as operations).
    EXPECT_TRUE(spinUntil([this] { return keptRows(localDb().db()) == QStringList{"0"}; }));
    resetServices();
    EXPECT_NO_THROW(localDb().db());
}

// A committed stage reaches the tables a write (or a batch of the clearing)
// per slice, and each part's row goes once it is applied. Wherever the
// program stops among those slices, the next start applies what is left and
// finds the whole stage in place, with no part left behind.
TEST_F(PendingWrites, AStageStoppedAfterAnySliceEndsWholeAtTheNextStart)
{
    const QString sales = QStringLiteral("sales");
    const auto records = [](int from, int to) {
        js::List list;
        for (int i = from; i < to; ++i)
            list.append(json(QStringLiteral(R"({"id":"r%1","pharmacyId":7,"n":%1})").arg(i).toUtf8().constData()));
        return list;
    };
    for (const int slices : {1, 2, 3, 4, 60, 101, 102, 103, 104, 105, 150, 203, 204, 205, 206}) {
        SCOPED_TRACE(slices);
        // More rows than one batch of the clearing.
        localDb().replaceEntity(sales, records(1000, 1450));
        const qint64 stage = localDb().beginStage(sales, true, db::LocalDb::NewRecords::Prepend, 200);
        localDb().stagePart(stage, db::LocalDb::recordWrites(sales, records(0, 100)));
        localDb().stagePart(stage, db::LocalDb::recordWrites(sales, records(100, 200)));
        localDb().beginOperation();
        localDb().upsertRecords(QStringLiteral("stock"), jsonList(R"([{"id":"s1"}])"));
        localDb().commitStage(stage);
        localDb().commitOperation();
        bool through = false;
        for (int n = 0; n < slices && !through; ++n)
            through = localDb().settleWithin(QDeadlineTimer(0));
        resetServices();
        EXPECT_EQ(localDb().loadEntityOrdered(sales), records(0, 200));
        EXPECT_EQ(text(localDb().loadEntityOrdered(QStringLiteral("stock"))), QStringLiteral(R"([{"id":"s1"}])"));
        EXPECT_TRUE(spinUntil([this] { return keptRows(localDb().db()) == QStringList{"0"}; }));
        resetServices();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Db, StagedWrites,
    ::testing::Values(StageStopCase{"begun", StopAt::Begun, false},
                      StageStopCase{"first_part_written", StopAt::FirstPart, false},
                      StageStopCase{"all_parts_written", StopAt::AllParts, false},
                      StageStopCase{"operation_rolled_back", StopAt::RolledBack, false},
                      StageStopCase{"dropped", StopAt::Dropped, false},
                      StageStopCase{"committed", StopAt::Committed, true},
                      StageStopCase{"partly_applied", StopAt::PartApplied, true},
                      StageStopCase{"applied", StopAt::Applied, true}),
    vamlor::test::CaseName());

TEST_F(PendingWrites, AStageOfChangesPlacesNewRecordsAndKeepsTheOthersWhereTheyWere)
{
    const QString sales = QStringLiteral("sales");
    localDb().replaceEntity(sales, jsonList(R"([{"id":"a","v":0},{"id":"b","v":0},{"id":"c","v":0}])"));
    const qint64 stage = localDb().beginStage(sales, false, db::LocalDb::NewRecords::Prepend, 3);
    localDb().stagePart(stage, db::LocalDb::recordWrites(sales, jsonList(R"([{"id":"n1"},{"id":"n2"},{"id":"b","v":1}])")));
    PendingWrite gone;
    gone.kind = PendingWrite::Kind::Delete;
    gone.entity = sales;
    gone.recordId = QStringLiteral("c");
    localDb().stagePart(stage, {gone});
    operation([&] { localDb().commitStage(stage); });
    // Later operations place their records past the stage's.
    operation([&] { localDb().upsertRecords(sales, jsonList(R"([{"id":"n0"}])"), db::LocalDb::NewRecords::Prepend); });
    const QString expected = QStringLiteral(R"([{"id":"n0"},{"id":"n1"},{"id":"n2"},{"id":"a","v":0},{"id":"b","v":1}])");
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)), expected);
    resetServices();
    EXPECT_EQ(text(localDb().loadEntityOrdered(sales)), expected);
}

TEST_F(PendingWrites, AWholeStageKeepsRecordsWithoutIdsAndRepeatedIdsAsGiven)
{
    const QString sales = QStringLiteral("sales");
    const js::List given = jsonList(R"([{"id":"a","v":1},{"v":2},{"id":"a","v":3},{"id":"b"}])");
    const qint64 stage = localDb().beginStage(sales, true, db::LocalDb::NewRecords::Prepend, given.size());
    localDb().stagePart(stage, db::LocalDb::recordWrites(sales, given));
    operation([&] { localDb().commitStage(stage); });
    EXPECT_EQ(localDb().loadEntityOrdered(sales), given);
}

} // namespace
