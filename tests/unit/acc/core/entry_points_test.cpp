/*
 * Checks the store's single-record writes, its batched deltas and its secondary index against what
 * whole-collection reads and the recording persistence show. The first tests replace or remove
 * records and then compare the stored list with the last recorded change. The batch test nests
 * operations and looks at the deltas sent when the outer one closes. The index tests file stock
 * records under one or two codes and compare lookups with a plain walk, first over a fixed
 * sequence of writes and then over seeded random ones.
 */
#include "core_fixture.h"

#include "core/js/js_values.h"

#include <random>

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// The id is a Value, not a string, so that a test can store a numeric id beside a text one.
Record coded(const Value &id, const QString &code, double amount = 1)
{
    Record r;
    r.insert(u"id"_s, id);
    r.insert(u"pharmacyId"_s, 7);
    r.insert(u"code"_s, code);
    r.insert(u"amount"_s, amount);
    return r;
}

const QString kCodeIndex = u"code"_s;

void defineCodeIndex()
{
    // A record is filed under its code and, when it has a text extra, under that too: code p with
    // extra q is found by either. If both hold the same code, the key is returned twice, yet a
    // lookup must list the record once.
    AccountingDB::instance().accDefineIndex(AccountingDB::kStock(), kCodeIndex, [](const Record &r) {
        QStringList keys{r.value("code"_L1).toString()};
        const Value extra = r.value("extra"_L1);
        if (extra.isString())
            keys.append(extra.toString());
        return keys;
    });
}

// ---- replace and remove give what the whole-list way gives -------------------

TEST_F(CoreStoreTest, ReplacePutsTheRecordInPlaceAndReportsOnlyIt)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7), rec(u"s2"_s, 7), rec(u"s3"_s, 8)}));
    ASSERT_TRUE(db().accReplace(AccountingDB::kSales(), rec(u"s2"_s, 7, 50)));
    const List stored = db().accReadAll(AccountingDB::kSales());
    // The replaced record keeps its middle place; it is not moved to the front or back.
    EXPECT_EQ(idsOf(stored), (QStringList{u"s1"_s, u"s2"_s, u"s3"_s}));
    EXPECT_EQ(js::nb(stored.at(1).toMap().value("amount"_L1)), 50);
    const acc::CollectionChange &got = persistence.lists.last();
    EXPECT_EQ(got.changedIds, QStringList{u"s2"_s});
    ASSERT_EQ(got.changedRecords.size(), 1);
    EXPECT_EQ(got.changedRecords.at(0).toMap(), stored.at(1).toMap());
    EXPECT_TRUE(got.removedIds.isEmpty());
    EXPECT_FALSE(got.wholeList);

    // The same values again are no change at all.
    ASSERT_TRUE(db().accReplace(AccountingDB::kSales(), rec(u"s2"_s, 7, 50)));
    // The write still reaches the persistence, as a change that names no ids. Had it been skipped,
    // last() would be the earlier change, which names s2.
    EXPECT_TRUE(persistence.lists.last().changedIds.isEmpty());
}

TEST_F(CoreStoreTest, ReplaceAndRemoveMatchTheIdAsStored)
{
    // One id is the number 5 and the other the text "6". Each is then asked for in the other type,
    // and must not match.
    db().accWriteAll(AccountingDB::kSales(), listOf({coded(5, u"a"_s), coded(u"6"_s, u"b"_s)}));
    const qsizetype writes = persistence.lists.size();
    EXPECT_FALSE(db().accReplace(AccountingDB::kSales(), coded(u"5"_s, u"x"_s)));
    EXPECT_FALSE(db().accReplace(AccountingDB::kSales(), coded(u"nope"_s, u"x"_s)));
    EXPECT_FALSE(db().accRemove(AccountingDB::kSales(), 6));
    EXPECT_EQ(persistence.lists.size(), writes); // nothing was written
    EXPECT_TRUE(db().accRemove(AccountingDB::kSales(), u"6"_s));
    ASSERT_EQ(db().accReadAll(AccountingDB::kSales()).size(), 1);
    EXPECT_EQ(persistence.lists.last().removedIds, QStringList{u"6"_s});
}

TEST_F(CoreStoreTest, RemoveTakesEveryRecordOfTheId)
{
    // A repeated id leaves the collection partly unindexed: the long way
    // must still remove both copies.
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"d"_s, 7), rec(u"k"_s, 7), rec(u"d"_s, 8)}));
    EXPECT_TRUE(db().accRemove(AccountingDB::kSales(), u"d"_s));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), QStringList{u"k"_s});
    // Two records went, but their shared id is reported once.
    EXPECT_EQ(persistence.lists.last().removedIds, QStringList{u"d"_s});
}

// ---- deltas of one operation ------------------------------------------------------

QStringList upsertTexts(const RecordingPersistence::Delta &d)
{
    // Joins id and amount, as in "a:3", so one comparison covers which records were sent, their
    // order and their final values.
    QStringList out;
    for (const auto &u : d.upserts)
        out.append(js::jsStr(u.record.value("id"_L1)) + u":"_s + js::jsStr(u.record.value("amount"_L1)));
    return out;
}

TEST_F(CoreStoreTest, ABatchSendsOneDeltaPerCollectionWithTheFinalRecords)
{
    db().accWriteAll(AccountingDB::kStock(), listOf({rec(u"a"_s, 7, 1), rec(u"b"_s, 7, 1), rec(u"gone"_s, 7, 1)}));
    db().pharmacyId = 7;
    db().remoteEnabled = true;
    // The starting records are written before remote sending is turned on, and the clear drops
    // whatever was recorded by then, so the counts below start from zero.
    persistence.deltas.clear();
    {
        // The braces matter: the deltas are sent when outer goes out of scope, so the checks on
        // them have to stand after the block.
        AccountingDB::Operation outer(db());
        db().accReplace(AccountingDB::kStock(), rec(u"a"_s, 7, 2));
        db().accPrepend(AccountingDB::kSales(), rec(u"s1"_s, 7, 10));
        {
            AccountingDB::Operation inner(db());
            db().accReplace(AccountingDB::kStock(), rec(u"b"_s, 7, 5));
        }
        EXPECT_TRUE(persistence.deltas.isEmpty()); // an inner batch does not send
        // Record a goes from 1 to 2 to 3 within the batch, and just a:3 may be sent.
        db().accReplace(AccountingDB::kStock(), rec(u"a"_s, 7, 3));
        // Added and removed inside the same batch, brief must show up neither as an upsert nor as
        // a delete. The record gone was there before the batch, so its removal is sent.
        db().accPrepend(AccountingDB::kStock(), rec(u"brief"_s, 7, 9));
        db().accRemove(AccountingDB::kStock(), u"brief"_s);
        db().accRemove(AccountingDB::kStock(), u"gone"_s);
    }
    ASSERT_EQ(persistence.deltas.size(), 2);
    EXPECT_EQ(persistence.deltas.at(0).entity, acc::accEntityOf(AccountingDB::kStock()));
    EXPECT_EQ(upsertTexts(persistence.deltas.at(0)), (QStringList{u"a:3"_s, u"b:5"_s}));
    EXPECT_EQ(persistence.deltas.at(0).deletes, QStringList{u"gone"_s});
    EXPECT_EQ(persistence.deltas.at(1).entity, acc::accEntityOf(AccountingDB::kSales()));
    EXPECT_EQ(upsertTexts(persistence.deltas.at(1)), QStringList{u"s1:10"_s});

    // Outside a batch every write sends its own.
    db().accReplace(AccountingDB::kStock(), rec(u"a"_s, 7, 4));
    db().accReplace(AccountingDB::kStock(), rec(u"b"_s, 7, 4));
    // Two deltas from the batch plus one for each of the two replaces.
    EXPECT_EQ(persistence.deltas.size(), 4);
}

// ---- secondary lookups --------------------------------------------------------

QStringList lookupIds(const QString &code)
{
    return idsOf(AccountingDB::instance().accLookup(AccountingDB::kStock(), kCodeIndex, code));
}

// What a walk of the collection finds, in stored order.
QStringList walkIds(const QString &code)
{
    QStringList out;
    for (const Value &v : AccountingDB::instance().accReadAll(AccountingDB::kStock())) {
        const Record r = v.toMap();
        // The single condition adds a record once even when its code and extra are equal, which
        // sets what the lookup has to match.
        if (r.value("code"_L1).toString() == code || r.value("extra"_L1).toString() == code)
            out.append(js::jsStr(r.value("id"_L1)));
    }
    return out;
}

TEST_F(CoreStoreTest, LookupFindsRecordsInStoredOrderAcrossWrites)
{
    defineCodeIndex();
    db().accWriteAll(AccountingDB::kStock(), listOf({coded(u"a"_s, u"X"_s), coded(u"b"_s, u"Y"_s)}));
    EXPECT_EQ(lookupIds(u"X"_s), QStringList{u"a"_s});
    db().accPrepend(AccountingDB::kStock(), coded(u"c"_s, u"X"_s));
    EXPECT_EQ(lookupIds(u"X"_s), (QStringList{u"c"_s, u"a"_s}));
    db().accReplace(AccountingDB::kStock(), coded(u"a"_s, u"Y"_s));
    EXPECT_EQ(lookupIds(u"X"_s), QStringList{u"c"_s});
    // The stored order is now c, a, b. Record a joined Y after b did, but comes first because
    // results follow the collection, not the order of filing.
    EXPECT_EQ(lookupIds(u"Y"_s), (QStringList{u"a"_s, u"b"_s}));
    db().accRemove(AccountingDB::kStock(), u"b"_s);
    EXPECT_EQ(lookupIds(u"Y"_s), QStringList{u"a"_s});
    EXPECT_TRUE(lookupIds(u"nothing"_s).isEmpty());
    // An index name that was not defined gives an empty result, just as an unknown key does.
    EXPECT_TRUE(db().accLookup(AccountingDB::kStock(), u"undefined index"_s, u"X"_s).isEmpty());
}

// Random sequences of every kind of write: the index must always answer what
// a walk of the collection answers.
TEST_F(CoreStoreTest, LookupAgreesWithAWalkOverRandomWrites)
{
    const QStringList codes{u"p"_s, u"q"_s, u"r"_s, u"s"_s};
    for (const unsigned seed : {1u, 2u, 3u}) {
        // Each seed starts on new books with the index defined before the first write, so a
        // failure depends on that seed's steps alone.
        freshBooks();
        defineCodeIndex();
        std::mt19937 rng(seed);
        // The standard fixes the output of mt19937, and a plain remainder keeps the draws the same
        // on every platform, so a reported seed and step can be replayed. n must not be zero,
        // hence the empty checks before picking from the list.
        auto pick = [&](qsizetype n) { return qsizetype(rng() % quint32(n)); };
        int next = 0;
        auto fresh = [&] {
            // The counter just grows within a seed, so no two records share an id and the random
            // writes stay clear of the repeated-id case.
            Record r = coded(u"i%1"_s.arg(++next), codes.at(pick(codes.size())));
            // About a third of new records get an extra, which may happen to equal their code.
            if (pick(3) == 0)
                r.insert(u"extra"_s, codes.at(pick(codes.size())));
            return r;
        };
        db().accWriteAll(AccountingDB::kStock(), listOf({fresh(), fresh()}));
        for (int step = 0; step < 300; ++step) {
            // This is a local copy: edits to it reach the store when a case writes it back.
            List list = db().accReadAll(AccountingDB::kStock());
            // Draws run from 0 to 6, and 6 falls to the default case.
            switch (pick(7)) {
            case 0:
                db().accPrepend(AccountingDB::kStock(), fresh());
                break;
            case 1:
                if (!list.isEmpty()) {
                    Record r = list.at(pick(list.size())).toMap();
                    // Half of them change what the record is filed under,
                    // the rest only what it holds, as a sale changes a quantity.
                    if (pick(2) == 0)
                        r.insert(u"code"_s, codes.at(pick(codes.size())));
                    else
                        r.insert(u"amount"_s, double(step));
                    db().accReplace(AccountingDB::kStock(), r);
                }
                break;
            case 2:
                if (!list.isEmpty())
                    db().accRemove(AccountingDB::kStock(), list.at(pick(list.size())).toMap().value("id"_L1));
                break;
            case 3: // new records at the back, one changed in the middle
                list.append(fresh());
                // The size is taken after the append, so with three records index 1 is neither the
                // first nor the new last one.
                if (list.size() > 2) {
                    Record r = list.at(1).toMap();
                    r.insert(u"code"_s, codes.at(pick(codes.size())));
                    list[1] = r;
                }
                db().accWriteAll(AccountingDB::kStock(), list);
                break;
            case 4: // a move: the whole list is indexed again
                if (list.size() > 1) {
                    const Value first = list.at(0);
                    list.removeFirst();
                    list.append(first);
                    db().accWriteAll(AccountingDB::kStock(), list);
                }
                break;
            case 5: // equal copies, as a restore or a download brings them, one changed
                for (qsizetype k = 0; k < list.size(); ++k) {
                    const Record stored = list.at(k).toMap();
                    // Filled field by field instead of assigned, so the records written back are
                    // equal in value but built anew.
                    Record copy;
                    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                        copy.insert(it.key(), it.value());
                    list[k] = copy;
                }
                if (!list.isEmpty()) {
                    const qsizetype at = pick(list.size());
                    Record r = list.at(at).toMap();
                    r.insert(u"code"_s, codes.at(pick(codes.size())));
                    list[at] = r;
                }
                db().accWriteAll(AccountingDB::kStock(), list);
                break;
            default: // new records at the front, one removed at the back
                list.prepend(fresh());
                // A list of two grows to three; from three on, the added record is offset by the
                // removed one and the size holds.
                if (list.size() > 3)
                    list.removeLast();
                db().accWriteAll(AccountingDB::kStock(), list);
                break;
            }
            // All four codes are compared after each step, not just those the step touched, so an
            // entry left behind under an old code is caught at the write that caused it.
            for (const QString &code : codes)
                ASSERT_EQ(lookupIds(code), walkIds(code)) << "seed " << seed << " step " << step << " code "
                                                          << code.toStdString();
        }
    }
}

} // namespace
} // namespace vamlor::test::core
