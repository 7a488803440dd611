// The backup file's bytes: the key order, the collections as JSON texts of
// one pharmacy's records, the two preference texts, compact or indented by
// two spaces, from the books as they were when the snapshot was taken.

#include "core_fixture.h"

#include "acc/acc_collections.h"
#include "acc/backup_file.h"
#include "acc/backup_file_writer.h"

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using acc::BackupFile;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// Checks the exact bytes a backup is encoded to. SetUp fills the books with rows of pharmacy 7
// beside rows of others, snapshot() copies out what the file needs, and the tests encode that copy
// and compare it with literal text, with the same object serialised as a whole, or with the joined
// pieces of the streaming writer. Expected texts carry a fixed export time, so they hold only
// while the clock stands at that moment.
class BackupFileBytes : public CoreStoreTest
{
protected:
    void SetUp() override
    {
        CoreStoreTest::SetUp();
        // BackupFile::take gets no pharmacy argument: it goes by this field, so it must be set
        // before any snapshot.
        db().pharmacyId = 7;
        // st9 belongs to pharmacy 8 and must not appear in the file.
        db().accWriteAllLocal(AccountingDB::kStock(),
                              listOf({jsonRecord(R"({"id":"st1","pharmacyId":7,"name":"بنادول","qty":3})"),
                                      jsonRecord(R"({"id":"st9","pharmacyId":8,"name":"other","qty":1})")}));
        // The note is escaped twice in the file, once in the collection's text and once when that
        // text becomes a string in "data": a quote ends up as \\\" and the line feed as \\n.
        db().accWriteAllLocal(AccountingDB::kSales(),
                              listOf({jsonRecord(R"({"id":"s1","pharmacyId":7,"note":"a\"b\\c\n","totalAmount":12.5})")}));
        db().accWriteAllLocal(AccountingDB::kJournal(),
                              listOf({jsonRecord(R"({"id":"je1","pharmacyId":7,"lines":[{"account":"1010","debit":10},)"
                                                 R"({"account":"4010","credit":10}]})")}));
        // Settings are keyed by pharmacy id, and only the entry "7" goes into the file.
        db().writeMap(AccountingDB::kSettings(), jsonRecord(R"({"7":{"taxRate":5},"8":{"taxRate":1}})"));
        // Counter keys begin with the pharmacy id and an underscore. "70_INV_2025" also starts
        // with 7, so a match on the bare id would let another pharmacy's counter in.
        db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":12,"70_INV_2025":3})"));
    }
    // Each call takes a new snapshot of the books as they are then. The tickets text is given,
    // while the absent cart must leave no entry at all.
    static BackupFile::Snapshot snapshot()
    {
        return BackupFile::take(db(), u"{\"open\":[{\"n\":1}],\"active\":0}"_s, std::nullopt);
    }
};

TEST_F(BackupFileBytes, CompactFileHoldsEveryKeyInOrderAsJsonTexts)
{
    // Collections without records are written as "[]", not left out, and the tickets entry follows
    // the last collection.
    const QByteArray expected =
        R"({"app":"vamlor","version":2,"pharmacyId":7,"exportedAt":"2025-03-07T10:00:00.000Z","data":{)"
        R"("zr_acc_stock":"[{\"id\":\"st1\",\"pharmacyId\":7,\"name\":\"بنادول\",\"qty\":3}]",)"
        R"("zr_acc_sales":"[{\"id\":\"s1\",\"pharmacyId\":7,\"note\":\"a\\\"b\\\\c\\n\",\"totalAmount\":12.5}]",)"
        R"("zr_acc_purchases":"[]","zr_acc_expenses":"[]","zr_acc_suppliers":"[]","zr_acc_customers":"[]",)"
        R"("zr_acc_customer_payments":"[]","zr_acc_sales_returns":"[]","zr_acc_purchase_returns":"[]",)"
        R"("zr_acc_stock_movements":"[]","zr_acc_stock_counts":"[]","zr_acc_till_sessions":"[]","zr_acc_users":"[]",)"
        R"("zr_acc_settings":"{\"7\":{\"taxRate\":5}}",)"
        R"("zr_acc_activity_log":"[]","zr_acc_categories":"[]","zr_acc_branches":"[]",)"
        R"("zr_acc_counters":"{\"7_INV_2025\":12}",)"
        R"("zr_acc_supplier_payments":"[]",)"
        R"("zr_acc_journal":"[{\"id\":\"je1\",\"pharmacyId\":7,\"lines\":[{\"account\":\"1010\",\"debit\":10},)"
        R"({\"account\":\"4010\",\"credit\":10}]}]",)"
        R"("zr_acc_exchange_rates":"[]","zr_acc_receipt_vouchers":"[]","zr_acc_payment_vouchers":"[]",)"
        R"("zr_acc_neighbors":"[]","zr_acc_neighbor_transactions":"[]","zr_acc_prep_formulas":"[]",)"
        R"("zr_acc_prep_batches":"[]","zr_acc_refill_reminders":"[]",)"
        R"("zr_pos_tickets_7":"{\"open\":[{\"n\":1}],\"active\":0}"}})";
    EXPECT_EQ(BackupFile::encode(snapshot(), js::JsonFormat::Compact), expected);
}

TEST_F(BackupFileBytes, WithoutPharmacyTheFileHasNoData)
{
    // With a null id even the two preference texts passed below are dropped, and "data" stays {}
    // on one line in the indented layout too.
    db().pharmacyId = Value(nullptr);
    const BackupFile::Snapshot s = BackupFile::take(db(), u"{}"_s, u"{}"_s);
    EXPECT_EQ(BackupFile::encode(s, js::JsonFormat::Compact),
              QByteArray(R"({"app":"vamlor","version":2,"pharmacyId":null,"exportedAt":"2025-03-07T10:00:00.000Z","data":{}})"));
    EXPECT_EQ(BackupFile::encode(s, js::JsonFormat::Indented),
              QByteArray("{\n  \"app\": \"vamlor\",\n  \"version\": 2,\n  \"pharmacyId\": null,\n"
                         "  \"exportedAt\": \"2025-03-07T10:00:00.000Z\",\n  \"data\": {}\n}"));
}

TEST_F(BackupFileBytes, EmptyBooksGiveEveryKeyEmptyAndNoPreferenceEntries)
{
    books_.reset();
    freshBooks();
    // A text id must stay text in the file, where the other tests have a number.
    db().pharmacyId = u"ph-1"_s;
    const Record file = BackupFile::payload(BackupFile::take(db(), std::nullopt, std::nullopt));
    EXPECT_EQ(file.value("pharmacyId"_L1), Value(u"ph-1"_s));
    const Record data = file.value("data"_L1).toMap();
    // 28 is the number of collection keys, both maps included, so a preference entry would make it
    // 29. It is an ASSERT because the loop below reads the keys by position.
    ASSERT_EQ(data.size(), 28);
    qsizetype i = 0;
    for (const auto &[name, key] : acc::collectionKeys()) {
        EXPECT_EQ(data.keys().at(i++).toString(), key);
        const bool isMap = key == AccountingDB::kSettings() || key == AccountingDB::kCounters();
        EXPECT_EQ(data.value(key).toString(), isMap ? u"{}"_s : u"[]"_s) << key.toStdString();
    }
}

// The same object as writing each collection's JSON text as a string, in
// both layouts, whatever the texts hold (quotes, backslashes, control
// characters, a lone surrogate, line separators, emoji).
TEST_F(BackupFileBytes, EqualsTheObjectWrittenAsAWholeInBothLayouts)
{
    Record odd;
    odd.insert(u"id"_s, u"s2"_s);
    odd.insert(u"pharmacyId"_s, 7);
    // 0xD800 is half of a surrogate pair and has no valid UTF-8 form of its own, so both ways of
    // writing must treat it alike.
    odd.insert(u"note"_s, QString(u"\x01\t\\\"/"_s + QChar(0xD800) + u"\u2028💊 ملاحظة"_s));
    // The sum is 0.30000000000000004 as a double; rounding in one of the two ways would show.
    odd.insert(u"totalAmount"_s, 0.1 + 0.2);
    db().accPrepend(AccountingDB::kSales(), odd);
    const QString tickets = u"{\"t\":\"\\u0000\"}\n"_s;
    const BackupFile::Snapshot s = BackupFile::take(db(), tickets, u"[1,2]"_s);

    Record data;
    for (const auto &[name, key] : acc::collectionKeys()) {
        Value v;
        if (key == AccountingDB::kSettings())
            v = jsonValue(R"({"7":{"taxRate":5}})");
        else if (key == AccountingDB::kCounters())
            v = jsonValue(R"({"7_INV_2025":12})");
        else
            v = db().recordsOf(key, 7);
        // These inner texts serve both layouts: indentation applies to the outer object only.
        data.insert(key, QString::fromUtf8(js::toJson(v)));
    }
    data.insert(u"zr_pos_tickets_7"_s, tickets);
    data.insert(u"zr_market_cart_7"_s, u"[1,2]"_s);
    Record whole;
    whole.insert(u"app"_s, u"vamlor"_s);
    whole.insert(u"version"_s, 2);
    whole.insert(u"pharmacyId"_s, 7);
    whole.insert(u"exportedAt"_s, u"2025-03-07T10:00:00.000Z"_s);
    whole.insert(u"data"_s, data);
    for (const js::JsonFormat format : {js::JsonFormat::Compact, js::JsonFormat::Indented})
        EXPECT_EQ(BackupFile::encode(s, format), js::toJson(whole, format)) << int(format);
}

// A long collection is encoded in batches of chunks and handed on a chunk at
// a time; the pieces join into the list of one pass, in order, whatever
// chunks hold none of the pharmacy's records (the first one here).
TEST_F(BackupFileBytes, ALongCollectionWrittenInPiecesIsTheListOfOnePass)
{
    List stock;
    // The first record of pharmacy 7 is st5000, then st5002, as 5001 divides by 3. A separator
    // written for the empty chunks before it would spoil the list.
    for (int i = 0; i < 40'000; ++i)
        stock.append(jsonRecord(QStringLiteral(R"({"id":"st%1","pharmacyId":%2})")
                                    .arg(i)
                                    .arg(i < 5'000 || i % 3 == 0 ? 8 : 7)
                                    .toUtf8()
                                    .constData()));
    db().accWriteAllLocal(AccountingDB::kStock(), stock);
    QList<QByteArray> pieces;
    const bool whole = acc::writeBackupFile(snapshot(), js::JsonFormat::Compact, [&](const char *data, std::size_t size) {
        // Copies the bytes, so the pieces do not depend on the writer's buffer after the call
        // returns.
        pieces.append(QByteArray(data, qsizetype(size)));
        return true;
    });
    EXPECT_TRUE(whole);
    // Without this, a writer handing over the whole file at once would pass as well.
    EXPECT_GT(pieces.size(), 10);
    const Record data = js::parseJson(pieces.join()).value.toMap().value("data"_L1).toMap();
    EXPECT_EQ(data.value(AccountingDB::kStock()).toString().toUtf8(), js::toJson(db().recordsOf(AccountingDB::kStock(), 7)));
    EXPECT_EQ(pieces.join(), BackupFile::encode(snapshot(), js::JsonFormat::Compact));
}

// What changes after the snapshot is not in the file: the encoding runs
// later, off the interface thread, while the books move on.
TEST_F(BackupFileBytes, HoldsTheBooksAsTheSnapshotFoundThem)
{
    const BackupFile::Snapshot s = snapshot();
    // Encoded before the writes below, as the reference for encoding the same snapshot again after
    // them.
    const QByteArray before = BackupFile::encode(s, js::JsonFormat::Compact);
    db().accPrepend(AccountingDB::kSales(), rec(u"s9"_s, 7));
    db().accPrepend(AccountingDB::kJournal(),
                    jsonRecord(R"({"id":"je9","pharmacyId":7,"lines":[{"debit":1},{"credit":1}]})"));
    db().accRemove(AccountingDB::kStock(), u"st1"_s);
    EXPECT_EQ(BackupFile::encode(s, js::JsonFormat::Compact), before);
    // Shows that the three writes do change a new backup, so the equality above is not an empty
    // one.
    EXPECT_NE(BackupFile::encode(snapshot(), js::JsonFormat::Compact), before);
}

} // namespace
} // namespace vamlor::test::core
