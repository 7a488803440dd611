// The store never writes a money or quantity field that is not a finite
// number within the books' limit, whichever page or path asks: the write is
// refused before anything changes, in memory, on disk or in the upload.

#include "sync_fixture.h"

#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <limits>

namespace vamlor::test::accsync {
namespace {

// One money or quantity field to spoil, in one stored collection. The same row builds the record
// and the field name expected in the refusal.
struct FieldCase
{
    const char *name;
    const char *key;   // storage key
    const char *field; // "name", or "list[].name" for a field of each line
};

// A value the store must refuse; its name shows in the trace of a failed check.
struct BadValue
{
    const char *name;
    js::Value value;
};

// A record of the case's collection with the value in its field.
js::Record recordWith(const FieldCase &c, const QString &id, const js::Value &value)
{
    js::Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), 7);
    const QString field = QString::fromLatin1(c.field);
    // For "items[].qty" the mark is found at 5, so the list is "items" and the line's field, three
    // characters further on, is "qty". Without the mark the value goes straight on the record.
    const qsizetype split = field.indexOf(QStringLiteral("[]."));
    if (split < 0) {
        r.insert(field, value);
        return r;
    }
    js::Record line;
    line.insert(field.mid(split + 3), value);
    r.insert(field.left(split), js::List{line});
    return r;
}

// The field as the refusal names it: the first line's for a line field.
QString shownField(const FieldCase &c)
{
    // Lines are counted from one in the message, so "items[].qty" is shown as "items[1].qty".
    return QString::fromLatin1(c.field).replace(QStringLiteral("[]."), QStringLiteral("[1]."));
}

// Gives the tests two views of a collection, one through the store and one from the local
// database, both as JSON bytes so that any change in content or order shows.
class BooksNumbers : public SyncTest, public ::testing::WithParamInterface<FieldCase>
{
protected:
    static QString entityOf(const QString &key) { return acc::accEntityOf(key); }
    static QByteArray onDisk(const QString &key)
    {
        // Read past the store, so a refused write that reached the disk but not the memory would
        // still be noticed.
        return js::toJson(db::LocalDb::instance().loadEntityOrdered(entityOf(key)));
    }
    static QByteArray inMemory(const QString &key) { return js::toJson(store().accReadAll(key)); }
};

const double kInf = std::numeric_limits<double>::infinity();

TEST_P(BooksNumbers, EveryWritePathRefusesItAndLeavesNothingBehind)
{
    const FieldCase &c = GetParam();
    const QString key = QString::fromLatin1(c.key);
    // A sound record comes first, so that accReplace has something to replace and the state to be
    // preserved is not empty.
    store().accPrepend(key, recordWith(c, QStringLiteral("good"), js::Value(12.5)));
    const QByteArray memoryBefore = inMemory(key);
    const QByteArray diskBefore = onDisk(key);
    const QString expected = acc::AccountingDB::badNumberMessage(shownField(c));

    // 1e308 and 1e13 are finite, so a check for infinity alone would let them through. The text
    // "Infinity" shows that a number given as text is judged too.
    const BadValue bads[] = {{"infinite", js::Value(kInf)},
                             {"negative_infinite", js::Value(-kInf)},
                             {"huge", js::Value(1e308)},
                             {"beyond_the_limit", js::Value(1e13)},
                             {"infinity_text", js::Value(QStringLiteral("Infinity"))}};
    for (const BadValue &bad : bads) {
        SCOPED_TRACE(bad.name);
        const js::Record badRecord = recordWith(c, QStringLiteral("bad"), bad.value);
        // Carries the id of the stored record, so a replacement that slipped through would change
        // "good" itself.
        const js::Record badReplacement = recordWith(c, QStringLiteral("good"), bad.value);
        // The sound record stays in the list, so one bad entry must stop the whole write and not
        // merely be left out of it.
        js::List wholeList = store().accReadAll(key);
        wholeList.append(badRecord);
        const std::function<void()> writes[] = {
            [&] { store().accPrepend(key, badRecord); },
            [&] { store().accReplace(key, badReplacement); },
            [&] { store().accWriteAll(key, wholeList); },
            [&] { store().accWriteAllLocal(key, wholeList); },
        };
        // The state is compared after each write, so a failure points at the path that caused it.
        for (size_t i = 0; i < std::size(writes); ++i) {
            try {
                writes[i]();
                // Records the failure without leaving the loop, so the remaining paths are still
                // tried.
                ADD_FAILURE() << "write " << i << " was stored";
            } catch (const acc::AccError &e) {
                EXPECT_EQ(e.message, expected) << "write " << i;
            }
            EXPECT_EQ(inMemory(key), memoryBefore) << "write " << i;
            EXPECT_EQ(onDisk(key), diskBefore) << "write " << i;
            // A mark here would mean the refused record had been queued for upload.
            EXPECT_FALSE(store().uploadMarkOf(key, QStringLiteral("bad")).has_value()) << "write " << i;
        }
    }
    // The books go on: the refusals left no half-open operation behind.
    store().accPrepend(key, recordWith(c, QStringLiteral("next"), js::Value(3)));
    // Only "good" and "next": none of the refused records was added.
    EXPECT_EQ(store().accCount(key), 2);
}

// The rows mix fields of the record itself with fields inside its lines, since the two are reached
// differently.
INSTANTIATE_TEST_SUITE_P(
    Store, BooksNumbers,
    ::testing::Values(FieldCase{"sale_total", "zr_acc_sales", "totalAmount"},
                      FieldCase{"sale_line_qty", "zr_acc_sales", "items[].qty"},
                      FieldCase{"sales_return_total", "zr_acc_sales_returns", "totalAmount"},
                      FieldCase{"purchase_line_cost", "zr_acc_purchases", "items[].unitCost"},
                      FieldCase{"stock_qty", "zr_acc_stock", "qty"},
                      FieldCase{"stock_price", "zr_acc_stock", "unitSalePrice"},
                      FieldCase{"movement_qty", "zr_acc_stock_movements", "qty"},
                      FieldCase{"count_line_qty", "zr_acc_stock_counts", "scanned[].qty"},
                      FieldCase{"till_balance", "zr_acc_till_sessions", "currentBalance"},
                      FieldCase{"till_movement", "zr_acc_till_sessions", "movements[].amount"},
                      FieldCase{"journal_debit", "zr_acc_journal", "lines[].debit"},
                      FieldCase{"expense", "zr_acc_expenses", "amount"},
                      FieldCase{"customer_payment", "zr_acc_customer_payments", "amount"},
                      FieldCase{"receipt_voucher", "zr_acc_receipt_vouchers", "amount"}),
    vamlor::test::CaseName());

// A fixture without parameters, because GoogleTest does not allow TEST_F on one that takes them.
class BooksLimit : public SyncTest
{
};

// The limit itself is allowed: 1e12 is stored, while the tests above have 1e13 refused. It holds
// below zero as well, and for an amount given as text, which js::nb reads back as the same number.
TEST_F(BooksLimit, AmountsUpToTheLimitAreStoredAsTheyAre)
{
    const QString key = acc::AccountingDB::kSales();
    js::Record r = sale(QStringLiteral("big"), 7, 0);
    r.insert(QStringLiteral("totalAmount"), 1e12);
    r.insert(QStringLiteral("paidAmount"), QStringLiteral("-1e12"));
    store().accPrepend(key, r);
    const js::Record stored = *store().findById(key, js::Value(QStringLiteral("big")));
    EXPECT_EQ(js::nb(stored.value(QStringLiteral("totalAmount"))), 1e12);
    EXPECT_EQ(js::nb(stored.value(QStringLiteral("paidAmount"))), -1e12);
}

} // namespace
} // namespace vamlor::test::accsync
