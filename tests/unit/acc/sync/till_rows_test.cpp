// A till session through a day of cash sales: each sale's movement is kept
// without writing the session's whole list again, the server still receives
// the session whole, and a restart reads back every movement in order,
// whether the session was stored by this program or by an older one.

#include "sync_fixture.h"

#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <stdexcept>
#include <utility>

namespace vamlor::test::accsync {
namespace {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

const QString kTillEntity = u"till_sessions"_s;

class TillRows : public SyncTest
{
protected:
    void restart()
    {
        books_.emplace();
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
    }

    js::Value openSession()
    {
        const auto opened = store().openTillSession(jr(R"({"pharmacyId":7,"cashierName":"كاشير","openingBalance":1000})"));
        EXPECT_TRUE(opened.isOk());
        return opened.isOk() ? opened->value("id"_L1) : js::Value();
    }

    js::Value addMovement(const js::Value &session, const char *type, double amount)
    {
        js::Record m;
        m.insert("type"_L1, QString::fromLatin1(type));
        m.insert("amount"_L1, amount);
        m.insert("reason"_L1, u"صرف"_s);
        const auto added = store().addTillMovement(session, m);
        EXPECT_TRUE(added.isOk());
        return added.isOk() ? added->value("id"_L1) : js::Value();
    }

    js::Record session(const js::Value &id) { return store().findById(AccountingDB::kTill(), id).value_or(js::Record()); }

    static QStringList movementIds(const js::Record &session)
    {
        QStringList ids;
        for (const js::Value &m : session.value("movements"_L1).toArray())
            ids.append(js::jsStr(m.toMap().value("id"_L1)));
        return ids;
    }

    // The session row's text in the database, as the next load reads it.
    static qsizetype storedRowSize(const js::Value &id)
    {
        for (const js::Value &v : db::LocalDb::instance().loadEntityOrdered(kTillEntity))
            if (js::sameId(v.toMap().value("id"_L1), id))
                return js::toJson(v).size();
        return -1;
    }
};

TEST_F(TillRows, EveryMovementSurvivesARestartInOrderAndTheServerReceivesTheSessionWhole)
{
    const js::Value id = openSession();
    const js::Value first = addMovement(id, "in", 100);
    const js::Value second = addMovement(id, "out", 30);
    const js::Value third = addMovement(id, "in", 5.5);
    ASSERT_TRUE(store().updateTillMovement(id, second, jr(R"({"amount":40})")).isOk());
    ASSERT_TRUE(store().removeTillMovement(id, first).isOk());
    const js::Value fourth = addMovement(id, "in", 20);
    waitIdle();
    const js::Record before = session(id);
    EXPECT_EQ(movementIds(before), (QStringList{js::jsStr(fourth), js::jsStr(third), js::jsStr(second)}));
    EXPECT_EQ(AccountingDB::tillExpectedBalance(before), 1000 + 5.5 - 40 + 20);

    // The last delta of the session carries it as the books hold it.
    const QList<js::Record> bodies = deltasTo(kTillEntity);
    ASSERT_FALSE(bodies.isEmpty());
    const js::List upserts = bodies.last().value("upserts"_L1).toArray();
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(acc::syncJson(upserts.at(0).toMap().value("record"_L1).toMap()), acc::syncJson(before));

    restart();
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(before));

    // The session goes on after the restart as before it.
    const js::Value fifth = addMovement(id, "out", 1);
    waitIdle();
    const js::Record after = session(id);
    EXPECT_EQ(movementIds(after).first(), js::jsStr(fifth));
    EXPECT_EQ(movementIds(after).size(), 4);
    EXPECT_EQ(acc::syncJson(deltasTo(kTillEntity).last().value("upserts"_L1).toArray().at(0).toMap().value(
                  "record"_L1).toMap()),
              acc::syncJson(after));
    restart();
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(after));
}

// A day of cash sales through the till's own way of adding a movement, beside
// a twin session given the same movements through a plain replace of the
// whole session: both are held alike and read back alike after a restart,
// and the server receives the session as the books hold it. Uploads
// acknowledged now and then make the store keep the version before a change
// for the next one.
TEST_F(TillRows, ADayOfMovementsIsKeptAsAPlainReplaceOfTheWholeSessionKeepsIt)
{
    const js::Value id = openSession();
    js::Record twin = session(id);
    twin.insert("id"_L1, u"twin"_s);
    twin.insert("status"_L1, u"closed"_s);
    store().accPrepend(AccountingDB::kTill(), twin);
    const auto asTwin = [](js::Record s) {
        s.insert("id"_L1, u"twin"_s);
        s.insert("status"_L1, u"closed"_s);
        return acc::syncJson(s);
    };
    for (int i = 0; i < 60; ++i) {
        const js::Value added = addMovement(id, i % 3 == 2 ? "out" : "in", 10.25 + i);
        js::Record plain = session(u"twin"_s);
        js::List movements = plain.value("movements"_L1).toArray();
        movements.prepend(session(id).value("movements"_L1).toArray().at(0));
        plain.insert("movements"_L1, movements);
        plain.insert("currentBalance"_L1, session(id).value("currentBalance"_L1));
        ASSERT_TRUE(store().accReplace(AccountingDB::kTill(), plain));
        ASSERT_EQ(movementIds(session(id)).first(), js::jsStr(added));
        if (i % 20 == 10)
            waitIdle();
    }
    const js::Record held = session(id);
    ASSERT_EQ(movementIds(held).size(), 60);
    EXPECT_EQ(asTwin(held), acc::syncJson(session(u"twin"_s)));

    restart();
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(held));
    EXPECT_EQ(asTwin(session(id)), acc::syncJson(session(u"twin"_s)));
    waitIdle();
    const js::List upserts = deltasTo(kTillEntity).last().value("upserts"_L1).toArray();
    ASSERT_FALSE(upserts.isEmpty());
    bool sent = false;
    for (const js::Value &u : upserts) {
        const js::Record record = u.toMap().value("record"_L1).toMap();
        if (js::sameId(record.value("id"_L1), id)) {
            EXPECT_EQ(acc::syncJson(record), acc::syncJson(held));
            sent = true;
        }
    }
    EXPECT_TRUE(sent);
}

// A replace of the whole session that adds a movement in front and changes
// an older one in the same write keeps both.
TEST_F(TillRows, AReplaceThatAddsAMovementAndChangesAnOlderOneKeepsBoth)
{
    const js::Value id = openSession();
    addMovement(id, "in", 1);
    addMovement(id, "out", 2);
    addMovement(id, "in", 3);
    js::Record next = session(id);
    js::List movements = next.value("movements"_L1).toArray();
    js::Record older = movements.at(1).toMap();
    older.insert("amount"_L1, 7);
    movements[1] = older;
    movements.prepend(jr(R"({"id":"mvnew","type":"in","amount":4,"reason":"صرف"})"));
    next.insert("movements"_L1, movements);
    ASSERT_TRUE(store().accReplace(AccountingDB::kTill(), next));
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(next));
    restart();
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(next));
}

TEST_F(TillRows, ACashSaleDoesNotWriteTheSessionsWholeListAgain)
{
    const js::Value id = openSession();
    addMovement(id, "in", 1);
    const qsizetype early = storedRowSize(id);
    for (int i = 0; i < 40; ++i)
        addMovement(id, "in", 10 + i);
    ASSERT_GT(early, 0);
    // The session's row holds the same fields with other values; its list
    // of 41 movements lives elsewhere.
    EXPECT_LE(storedRowSize(id), early + 8);
    EXPECT_EQ(movementIds(session(id)).size(), 41);
}

TEST_F(TillRows, ASessionAnOlderProgramStoredWholeIsReadAsItIsAndKeptWhole)
{
    // An older program kept the list in the session's row.
    const js::Record old = jr(R"({"id":"till1","pharmacyId":7,"status":"open","openingBalance":0,
        "movements":[{"id":"mv2","type":"in","amount":20,"reason":"ب"},{"id":"mv1","type":"in","amount":10,"reason":"أ"}],
        "currentBalance":30})");
    db::LocalDb::instance().upsertRecords(kTillEntity, js::List{old});
    restart();
    EXPECT_EQ(acc::syncJson(session(u"till1"_s)), acc::syncJson(old));

    const js::Value added = addMovement(u"till1"_s, "out", 5);
    const js::Record now = session(u"till1"_s);
    EXPECT_EQ(movementIds(now), (QStringList{js::jsStr(added), u"mv2"_s, u"mv1"_s}));
    restart();
    EXPECT_EQ(acc::syncJson(session(u"till1"_s)), acc::syncJson(now));
}

TEST_F(TillRows, AnAmountTheBooksCannotHoldIsRefusedWhereverItStandsInTheList)
{
    const js::Value id = openSession();
    addMovement(id, "in", 1);
    addMovement(id, "out", 2);
    addMovement(id, "in", 3);
    const js::Record stored = session(id);
    const QByteArray before = acc::syncJson(stored);
    const js::List kept = stored.value("movements"_L1).toArray();
    const js::Record bad = jr(R"({"id":"mvbad","type":"in","amount":1e13})");

    // A list grown at its front, and one changed in its middle: the rest of
    // each is the stored session's own.
    js::List grown = kept;
    grown.prepend(bad);
    js::List changed = kept;
    changed[1] = bad;
    const std::pair<js::List, QString> writes[] = {{grown, u"movements[1].amount"_s},
                                                   {changed, u"movements[2].amount"_s}};
    for (const auto &[movements, field] : writes) {
        js::Record next = stored;
        next.insert("movements"_L1, movements);
        try {
            store().accReplace(AccountingDB::kTill(), next);
            ADD_FAILURE() << "stored: " << field.toStdString();
        } catch (const acc::AccError &e) {
            EXPECT_EQ(e.message, AccountingDB::badNumberMessage(field));
        }
        EXPECT_EQ(acc::syncJson(session(id)), before);
    }
    restart();
    EXPECT_EQ(acc::syncJson(session(id)), before);
}

TEST_F(TillRows, AMovementOfAnOperationUndoneIsNotReadBackAndLaterOnesAre)
{
    const js::Value id = openSession();
    addMovement(id, "in", 1);
    try {
        AccountingDB::Operation op(store());
        addMovement(id, "in", 2);
        throw std::runtime_error("the sale failed after the takings");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(movementIds(session(id)).size(), 1);
    addMovement(id, "in", 3);
    const js::Record kept = session(id);
    ASSERT_EQ(movementIds(kept).size(), 2);
    restart();
    EXPECT_EQ(acc::syncJson(session(id)), acc::syncJson(kept));
}

} // namespace
} // namespace vamlor::test::accsync
