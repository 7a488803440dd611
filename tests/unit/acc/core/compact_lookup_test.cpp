#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "acc/store_postings.h"
#include "core/async/work_pool.h"
#include "core/js/js_values.h"

#include <gtest/gtest.h>

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

const QString kIndex = u"test.tags"_s;

// The texts a record is filed under: its "tag" as text, or each text of a
// list of them (repeats allowed), none when absent.
QStringList tagsOf(const Record &r)
{
    const Value tag = r.value("tag"_L1);
    if (tag.isUndefined() || tag.isNull())
        return {};
    if (!tag.isArray())
        return {js::jsStr(tag)};
    QStringList out;
    for (const Value &v : tag.toArray())
        out.append(js::jsStr(v));
    return out;
}

Value tagFor(int i)
{
    if (i % 50 == 0)
        return Value(); // filed under nothing
    if (i % 7 == 0)
        return List{u"a%1"_s.arg(i % 13), u"a%1"_s.arg(i % 13), u"both"_s};
    if (i % 11 == 0)
        return Value(double(i % 3)); // a number, filed under its text
    return Value(u"t%1"_s.arg(i % 97));
}

Record recordOf(const QString &id, const Value &tag, int n)
{
    Record r;
    r.insert("id"_L1, id);
    r.insert("pharmacyId"_L1, u"p1"_s);
    if (!tag.isUndefined())
        r.insert("tag"_L1, tag);
    r.insert("n"_L1, double(n));
    return r;
}

// Enough records for the bulk form to be made in several slices.
List manyRecords()
{
    List out;
    for (int i = 0; i < 2 * int(acc::store::TextPostings::kSliceItems) + 37; ++i)
        out.append(recordOf(u"r%1"_s.arg(i), tagFor(i), i));
    return out;
}

QStringList idsFound(const List &records)
{
    QStringList out;
    for (const Value &v : records)
        out.append(js::jsStr(v.toMap().value("id"_L1)));
    return out;
}

// The plain walk: the records (in stored order) filed under any of the
// texts, those with an even "n" when asked.
QStringList walked(AccountingDB &db, const QString &key, const QStringList &texts, bool evenOnly)
{
    QStringList out;
    db.accForEach(key, [&](const Record &r) {
        const QStringList tags = tagsOf(r);
        const bool named = std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return tags.contains(t); });
        if (named && (!evenOnly || qint64(r.value("n"_L1).toDouble()) % 2 == 0))
            out.append(js::jsStr(r.value("id"_L1)));
    });
    return out;
}

void expectAsTheWalk(AccountingDB &db, const QString &key, const char *stage)
{
    SCOPED_TRACE(stage);
    const QStringList probes{u"t5"_s, u"t96"_s, u"a3"_s, u"both"_s, u"0"_s, u"2"_s, u"new"_s, u"t0"_s, u"none"_s, u""_s};
    for (const QString &text : probes) {
        const QStringList want = walked(db, key, {text}, false);
        EXPECT_EQ(idsFound(db.accLookup(key, kIndex, text)), want) << text.toStdString();
        EXPECT_EQ(db.accLookupCount(key, kIndex, text), want.size()) << text.toStdString();
    }
    // Several texts at once: each record once, in stored order.
    const auto even = [](const QList<Value> &f) { return qint64(f.at(0).toDouble()) % 2 == 0; };
    for (const QStringList &texts : {QStringList{u"a3"_s, u"both"_s, u"t5"_s}, QStringList{u"t5"_s, u"new"_s}})
        EXPECT_EQ(idsFound(db.accLookupWhere(key, kIndex, texts, {"n"_L1}, even)), walked(db, key, texts, true))
            << texts.join(u',').toStdString();
    // Found under every one of several texts, in stored order.
    for (const QStringList &texts : {QStringList{u"t5"_s, u"new"_s}, QStringList{u"a3"_s, u"both"_s},
                                     QStringList{u"both"_s, u"t5"_s}, QStringList{u"new"_s}}) {
        QStringList want;
        db.accForEach(key, [&](const Record &r) {
            const QStringList tags = tagsOf(r);
            if (std::all_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return tags.contains(t); }))
                want.append(js::jsStr(r.value("id"_L1)));
        });
        EXPECT_EQ(idsFound(db.accLookupEvery(key, kIndex, texts)), want) << texts.join(u',').toStdString();
        EXPECT_EQ(db.accLookupEveryCount(key, kIndex, texts), want.size()) << texts.join(u',').toStdString();
    }
}

// Adds in front, replaces (a changed tag, an unchanged one, one written
// twice), removes: every kind of write a lookup follows.
void writeSome(AccountingDB &db, const QString &key)
{
    db.accPrepend(key, recordOf(u"new1"_s, u"new"_s, 1'000'000));
    db.accPrepend(key, recordOf(u"new2"_s, List{u"t5"_s, u"new"_s}, 1'000'002));
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r5"_s, u"new"_s, 5)));
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r102"_s, u"t5"_s, 102))); // the tag it had
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r3"_s, u"t96"_s, 3)));
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r3"_s, u"both"_s, 4)));
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r14"_s, Value(), 14)));
    ASSERT_TRUE(db.accRemove(key, Value(u"r198"_s)));
    ASSERT_TRUE(db.accRemove(key, Value(u"new1"_s)));
    ASSERT_TRUE(db.accRemove(key, Value(u"r21"_s)));
}

// A lookup held in bulk answers as the walk of its collection does, in a
// packed collection (the journal) and a plain one, built on its first use or
// away from the interface, before and after writes.
TEST(CompactLookup, AnswersAsTheWalkBeforeAndAfterWrites)
{
    for (const QString &key : {AccountingDB::kJournal(), AccountingDB::kSales()}) {
        for (const bool away : {false, true}) {
            SCOPED_TRACE(key.toStdString() + (away ? " built away" : " built on first use"));
            acc::FreshBooks books;
            AccountingDB &db = books.store();
            db.accDefineIndex(key, kIndex, &tagsOf, {"tag"_L1});
            db.accWriteAllLocal(key, manyRecords());
            if (away) {
                const auto build = db.accIndexBuild(key, kIndex);
                ASSERT_TRUE(build);
                build->build();
                ASSERT_TRUE(db.accAdoptIndex(*build));
            }
            expectAsTheWalk(db, key, "as made");
            writeSome(db, key);
            expectAsTheWalk(db, key, "after writes");
        }
    }
}

// Past a bound of records written since it was made, a lookup is made again
// (a quiet moment does it on the thread pool): taken only when nothing was
// written meanwhile, with the same answers.
TEST(CompactLookup, MadeAgainPastItsBoundWithTheSameAnswers)
{
    const QString key = AccountingDB::kSales();
    acc::FreshBooks books;
    AccountingDB &db = books.store();
    db.accDefineIndex(key, kIndex, &tagsOf, {"tag"_L1});
    db.accWriteAllLocal(key, manyRecords());
    expectAsTheWalk(db, key, "as made");
    EXPECT_TRUE(db.accRebuildsDue().isEmpty());
    {
        AccountingDB::Operation op(db);
        for (int i = 0; i < 4'100; ++i) // a day at the counter: the same records written again and again
            ASSERT_TRUE(db.accReplace(key, recordOf(u"r%1"_s.arg(i % 300), tagFor(i + 1), i)));
    }
    writeSome(db, key);
    auto due = db.accRebuildsDue();
    ASSERT_EQ(due.size(), 1);
    due.first()->build();
    db.accPrepend(key, recordOf(u"late"_s, u"t5"_s, 8)); // written meanwhile
    EXPECT_FALSE(db.accAdoptIndex(*due.first()));
    expectAsTheWalk(db, key, "made again, overtaken");

    due = db.accRebuildsDue();
    ASSERT_EQ(due.size(), 1);
    due.first()->build();
    EXPECT_TRUE(db.accAdoptIndex(*due.first()));
    EXPECT_TRUE(db.accRebuildsDue().isEmpty());
    expectAsTheWalk(db, key, "made again");
    ASSERT_TRUE(db.accReplace(key, recordOf(u"r7"_s, u"new"_s, 7)));
    ASSERT_TRUE(db.accRemove(key, Value(u"r5"_s)));
    expectAsTheWalk(db, key, "written after");
}

// The numbers of ids and the texts of the bulk form find each entry, and
// nothing else, whatever the text (empty, a long one, one sharing a start).
TEST(CompactLookup, TablesFindWhatTheyHoldAndNothingElse)
{
    acc::store::TextTable table;
    const QStringList texts{u""_s, u"a"_s, u"ab"_s, u"abc"_s, u"ب"_s, QString(300, u'x'), u"a\u0000"_s};
    for (int round = 0; round < 2; ++round)
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_EQ(table.add(texts.at(i)), quint32(i)) << round; // the same number the second time
    for (int i = 0; i < 5'000; ++i)
        table.add(u"k%1"_s.arg(i));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(table.find(texts.at(i)), quint32(i));
        EXPECT_EQ(table.textAt(quint32(i)), texts.at(i));
    }
    EXPECT_EQ(table.find(u"k4999"_s), quint32(texts.size() + 4'999));
    EXPECT_FALSE(table.find(u"k5000"_s));
    EXPECT_FALSE(table.find(u"abcd"_s));

    const acc::store::IdNumbers ids({u"x"_s, u"y"_s, u"x"_s, u""_s});
    EXPECT_EQ(ids.numberOf(u"x"), 0u) << "a repeated id keeps its first number";
    EXPECT_EQ(ids.numberOf(u"y"), 1u);
    EXPECT_EQ(ids.numberOf(u""), 3u);
    EXPECT_FALSE(ids.numberOf(u"z"));
}

// A lookup is built on the work pool after start-up: with its helpers it
// takes no more threads than the pool has, leaving the interface its
// processor, however many processors the machine has beyond those the
// program may use.
TEST(CompactLookup, BuiltInNoMoreSlicesThanTheWorkPoolHasThreads)
{
    EXPECT_EQ(acc::store::sliceCount(10'000'000, 1), async::workPool().maxThreadCount());
    EXPECT_EQ(acc::store::sliceCount(10, 100), 1);
}

} // namespace
} // namespace vamlor::test::core
