// The gate between server replies and the books: records of another pharmacy,
// without an id, with an id the reply repeats, or with something other than a
// finite amount where the books count money or quantities, are refused one by
// one; the rest of the reply goes through in its order.

#include "acc/server_record_check.h"

#include "core/js/json.h"

#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QStringList>

#include <cmath>
#include <limits>
#include <ostream>

using namespace vamlor;
using namespace vamlor::acc;

namespace {

// Reports malformed JSON together with its text, so a typing mistake in a case shows up here and
// not just as a puzzling refusal. The check is not fatal: the test goes on with whatever toMap()
// gives.
js::Record recordOf(const char *json)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(json, qstrlen(json)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << json;
    return parsed.value.toMap();
}

// Goes through QVariant so that numeric ids come out as text as well. The order is kept, which the
// test of repeated ids relies on.
QStringList idsOf(const QList<js::Record> &records)
{
    QStringList out;
    for (const js::Record &r : records)
        out << r.value(QLatin1StringView("id")).toVariant().toString();
    return out;
}

// One record with the outcome expected for it. `key` selects the collection and with it the fields
// that are checked as amounts; it may be the storage key, such as zr_acc_sales, or the bare entity
// name, such as sales.
struct RecordCase
{
    const char *name;
    const char *key;
    const char *record;
    const char *reason; // nullptr: accepted
};

class OneRecord : public ::testing::TestWithParam<RecordCase>
{
};

// The bound pharmacy is 7 (as the store keeps a numeric id).
TEST_P(OneRecord, IsAcceptedOrRefusedWithItsReason)
{
    const RecordCase &c = GetParam();
    const js::Record record = recordOf(c.record);
    // The pharmacy is passed as a number, so the case with "7" as text shows that the comparison
    // does not depend on the type.
    const auto reason = ServerRecordCheck::refusalOf(QString::fromUtf8(c.key), js::Value(7), record);
    if (!c.reason) {
        // The message is built only when the assertion fails, that is when a reason is present, so
        // the dereference has something to read.
        EXPECT_FALSE(reason) << reason->toStdString();
    } else {
        // Fatal on purpose: the next line dereferences the reason.
        ASSERT_TRUE(reason);
        EXPECT_EQ(*reason, QString::fromUtf8(c.reason));
    }

    // A reply of that one record says the same.
    const CheckedRecords checked = ServerRecordCheck::check(QString::fromUtf8(c.key), js::Value(7), {record});
    // The one record must end up in exactly one of the two lists, neither lost nor counted twice.
    EXPECT_EQ(checked.accepted.size() + checked.refused.size(), 1);
    if (c.reason) {
        ASSERT_EQ(checked.refused.size(), 1);
        EXPECT_EQ(checked.refused.at(0).reason, QString::fromUtf8(c.reason));
    }
}

// Covers more than a differing pharmacy: a record whose pharmacyId is absent or null gets this
// same reason.
const char kOther[] = "السجل يخص صيدلية أخرى";
// Given for an id that is absent, null, empty, blank or a map. A number such as 42 is a valid id.
const char kNoId[] = "السجل بلا معرّف";

// Blank, null and missing amounts pass, and so does numeric text with spaces around it; "12abc",
// "1,5", booleans, lists and "Infinity" do not. 1e999 is refused because it exceeds the range of a
// double. Positions in a reason count from 1, so a bad qty in the second sale line reads
// items[2].qty. Which fields are checked depends on the collection: a note may say "Infinity", and
// a supplier's qty is not looked at.
INSTANTIATE_TEST_SUITE_P(
    ServerRecordCheck, OneRecord,
    ::testing::Values(
        // Identity and ownership.
        RecordCase{"plain_sale", "zr_acc_sales",
                   R"({"id":"sl1","pharmacyId":7,"totalAmount":1500,"paidAmount":1500,
                       "items":[{"stockId":"st1","qty":2,"unitPrice":750,"unitCost":500,"discount":0}]})",
                   nullptr},
        RecordCase{"pharmacy_as_text", "zr_acc_sales", R"({"id":"sl1","pharmacyId":"7"})", nullptr},
        RecordCase{"other_pharmacy", "zr_acc_sales", R"({"id":"sl1","pharmacyId":8})", kOther},
        RecordCase{"no_pharmacy", "zr_acc_sales", R"({"id":"sl1"})", kOther},
        RecordCase{"null_pharmacy", "zr_acc_stock", R"({"id":"st1","pharmacyId":null})", kOther},
        RecordCase{"no_id", "zr_acc_sales", R"({"pharmacyId":7,"totalAmount":1})", kNoId},
        RecordCase{"null_id", "zr_acc_sales", R"({"id":null,"pharmacyId":7})", kNoId},
        RecordCase{"empty_id", "zr_acc_sales", R"({"id":"","pharmacyId":7})", kNoId},
        RecordCase{"blank_id", "zr_acc_sales", R"({"id":"  ","pharmacyId":7})", kNoId},
        RecordCase{"map_id", "zr_acc_sales", R"({"id":{"a":1},"pharmacyId":7})", kNoId},
        RecordCase{"numeric_id", "zr_acc_customers", R"({"id":42,"pharmacyId":7,"loyaltyPoints":3})", nullptr},
        RecordCase{"entity_name_as_key", "sales", R"({"id":"sl1","pharmacyId":7,"totalAmount":"x"})",
                   "قيمة الحقل «totalAmount» ليست رقمًا صالحًا"},
        // Amounts the books read as numbers.
        RecordCase{"numeric_text", "zr_acc_sales", R"({"id":"sl1","pharmacyId":7,"totalAmount":"12.5"})", nullptr},
        RecordCase{"padded_numeric_text", "zr_acc_expenses", R"({"id":"ex1","pharmacyId":7,"amount":" 40 "})",
                   nullptr},
        RecordCase{"blank_text", "zr_acc_expenses", R"({"id":"ex1","pharmacyId":7,"amount":""})", nullptr},
        RecordCase{"null_amount", "zr_acc_expenses", R"({"id":"ex1","pharmacyId":7,"amount":null})", nullptr},
        RecordCase{"missing_optional", "zr_acc_stock", R"({"id":"st1","pharmacyId":7,"name":"سيتامول"})", nullptr},
        RecordCase{"word_text", "zr_acc_sales", R"({"id":"sl1","pharmacyId":7,"paidAmount":"مدفوع"})",
                   "قيمة الحقل «paidAmount» ليست رقمًا صالحًا"},
        RecordCase{"number_then_text", "zr_acc_stock", R"({"id":"st1","pharmacyId":7,"qty":"12abc"})",
                   "قيمة الحقل «qty» ليست رقمًا صالحًا"},
        RecordCase{"infinity_text", "zr_acc_stock", R"({"id":"st1","pharmacyId":7,"unitCostPrice":"Infinity"})",
                   "قيمة الحقل «unitCostPrice» ليست رقمًا صالحًا"},
        RecordCase{"overflowing_number", "zr_acc_receipt_vouchers",
                   R"({"id":"rv1","pharmacyId":7,"amount":1e999})",
                   "قيمة الحقل «amount» ليست رقمًا صالحًا"},
        RecordCase{"boolean", "zr_acc_payment_vouchers", R"({"id":"pv1","pharmacyId":7,"amount":true})",
                   "قيمة الحقل «amount» ليست رقمًا صالحًا"},
        RecordCase{"list", "zr_acc_customer_payments", R"({"id":"pay1","pharmacyId":7,"amount":[5]})",
                   "قيمة الحقل «amount» ليست رقمًا صالحًا"},
        RecordCase{"sale_line_qty", "zr_acc_sales",
                   R"({"id":"sl1","pharmacyId":7,"items":[{"qty":1},{"qty":"two"}]})",
                   "قيمة الحقل «items[2].qty» ليست رقمًا صالحًا"},
        RecordCase{"sale_line_price", "zr_acc_sales",
                   R"({"id":"sl1","pharmacyId":7,"items":[{"qty":1,"unitPrice":{"v":1}}]})",
                   "قيمة الحقل «items[1].unitPrice» ليست رقمًا صالحًا"},
        RecordCase{"journal_line", "zr_acc_journal",
                   R"({"id":"je1","pharmacyId":7,"lines":[{"account":"1010","debit":10,"credit":0},
                                                         {"account":"4010","debit":0,"credit":"Infinity"}]})",
                   "قيمة الحقل «lines[2].credit» ليست رقمًا صالحًا"},
        RecordCase{"journal_balanced", "journal",
                   R"({"id":"je1","pharmacyId":7,"lines":[{"account":"1010","debit":10},
                                                         {"account":"4010","credit":"10"}]})",
                   nullptr},
        RecordCase{"till_movement", "zr_acc_till_sessions",
                   R"({"id":"till1","pharmacyId":7,"movements":[{"type":"in","amount":"x"}]})",
                   "قيمة الحقل «movements[1].amount» ليست رقمًا صالحًا"},
        RecordCase{"purchase_gift", "zr_acc_purchases",
                   R"({"id":"pu1","pharmacyId":7,"items":[{"qty":1,"giftQty":"1,5"}]})",
                   "قيمة الحقل «items[1].giftQty» ليست رقمًا صالحًا"},
        RecordCase{"text_field_not_checked", "zr_acc_sales",
                   R"({"id":"sl1","pharmacyId":7,"note":"Infinity","invoiceNo":"INV-1"})", nullptr},
        RecordCase{"collection_without_amounts", "zr_acc_suppliers",
                   R"({"id":"sup1","pharmacyId":7,"qty":"x"})", nullptr}),
    vamlor::test::CaseName());

TEST(ServerRecordCheck, ANotANumberDoubleIsRefused)
{
    // JSON cannot carry NaN, but a reply decoded from another form could.
    js::Record record = recordOf(R"({"id":"sl1","pharmacyId":7})");
    // Put into the record directly, bypassing the JSON parser used by the other cases. The rest of
    // the record is valid, so the NaN is the sole ground for refusal.
    record.insert(QLatin1StringView("totalAmount"), std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(ServerRecordCheck::refusalOf(QStringLiteral("zr_acc_sales"), js::Value(7), record));
}

TEST(ServerRecordCheck, ARepeatedIdRefusesEveryCopyAndKeepsTheRestInOrder)
{
    // Mixes the grounds for refusal in one reply: b comes twice with different contents, c belongs
    // to pharmacy 9, one record has no id, d has an unreadable qty, and 5 appears once as a number
    // and once as text. Just a and e have nothing against them.
    const QList<js::Record> reply = {
        recordOf(R"({"id":"a","pharmacyId":7})"),  recordOf(R"({"id":"b","pharmacyId":7})"),
        recordOf(R"({"id":"c","pharmacyId":9})"),  recordOf(R"({"id":"b","pharmacyId":7,"qty":1})"),
        recordOf(R"({"pharmacyId":7})"),           recordOf(R"({"id":"d","pharmacyId":"7","qty":"x"})"),
        recordOf(R"({"id":"e","pharmacyId":"7"})"), recordOf(R"({"id":5,"pharmacyId":7})"),
        recordOf(R"({"id":"5","pharmacyId":7})"),
    };
    const CheckedRecords checked = ServerRecordCheck::check(QStringLiteral("zr_acc_stock"), js::Value(7), reply);

    // The first b is valid on its own and still does not get through, so duplicates have to be
    // found across the whole reply before any record is accepted. Keeping the first or the last
    // copy would break this.
    EXPECT_EQ(idsOf(checked.accepted), QStringList({"a", "e"}));
    // Flattens id and reason into one text per refusal, so a single comparison checks ids, reasons
    // and order. The record without an id shows up with nothing before the colon.
    QStringList refused;
    for (const RecordRefusal &r : checked.refused)
        refused << r.id + QLatin1Char(':') + r.reason;
    // Refusals follow the order of the reply, so the two entries for b stand on either side of c.
    // Seven refusals and two accepted records account for all nine. Record d, with its pharmacy
    // given as text, passes the ownership check and is refused for its qty.
    EXPECT_EQ(refused, QStringList({
                           QStringLiteral("b:معرّف السجل مكرّر في رد الخادم"),
                           QStringLiteral("c:السجل يخص صيدلية أخرى"),
                           QStringLiteral("b:معرّف السجل مكرّر في رد الخادم"),
                           QStringLiteral(":السجل بلا معرّف"),
                           QStringLiteral("d:قيمة الحقل «qty» ليست رقمًا صالحًا"),
                           // 5 and "5" are one id to the store.
                           QStringLiteral("5:معرّف السجل مكرّر في رد الخادم"),
                           QStringLiteral("5:معرّف السجل مكرّر في رد الخادم"),
                       }));
}

// `sent` is the record as it was uploaded and `merged` is the version that came out of the
// server's answer. The check needs both, because a change of id or pharmacy shows only in the
// comparison.
struct MergeCase
{
    const char *name;
    const char *sent;
    const char *merged;
    const char *reason; // nullptr: accepted
};

// Separate from OneRecord because these cases go through mergedRefusalOf, which compares two
// records where refusalOf judges a single one.
class MergedRecord : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MergedRecord, KeepsTheSentIdAndPharmacy)
{
    const MergeCase &c = GetParam();
    // The collection is fixed to sales, so the amount case relies on a field checked there,
    // paidAmount.
    const auto reason = ServerRecordCheck::mergedRefusalOf(QStringLiteral("zr_acc_sales"), js::Value(7),
                                                           recordOf(c.sent), recordOf(c.merged));
    if (!c.reason) {
        EXPECT_FALSE(reason) << reason->toStdString();
    } else {
        // Stops here when no reason came back, since the comparison below reads through it.
        ASSERT_TRUE(reason);
        EXPECT_EQ(*reason, QString::fromUtf8(c.reason));
    }
}

// The reasons show which rule speaks first. Losing the pharmacy counts as being moved, the same as
// 7 turning into 8. Losing the id is reported as a missing id and not as a changed one, while sl1
// turning into sl2 is a change. When both versions belong to pharmacy 8, nothing has moved, and
// the ordinary ownership reason is given. New fields such as serverNo are no ground for refusal,
// but amounts in the merged version are checked as in any reply.
INSTANTIATE_TEST_SUITE_P(
    ServerRecordCheck, MergedRecord,
    ::testing::Values(
        MergeCase{"server_adds_fields", R"({"id":"sl1","pharmacyId":7,"totalAmount":10})",
                  R"({"id":"sl1","pharmacyId":7,"totalAmount":10,"serverNo":3})", nullptr},
        MergeCase{"moved_to_other_pharmacy", R"({"id":"sl1","pharmacyId":7})", R"({"id":"sl1","pharmacyId":8})",
                  "رد الخادم نقل السجل إلى صيدلية أخرى"},
        MergeCase{"pharmacy_dropped", R"({"id":"sl1","pharmacyId":7})", R"({"id":"sl1"})",
                  "رد الخادم نقل السجل إلى صيدلية أخرى"},
        MergeCase{"id_changed", R"({"id":"sl1","pharmacyId":7})", R"({"id":"sl2","pharmacyId":7})",
                  "رد الخادم غيّر معرّف السجل المرسل"},
        MergeCase{"id_dropped", R"({"id":"sl1","pharmacyId":7})", R"({"pharmacyId":7})", "السجل بلا معرّف"},
        MergeCase{"bad_amount", R"({"id":"sl1","pharmacyId":7})",
                  R"({"id":"sl1","pharmacyId":7,"paidAmount":"Infinity"})",
                  "قيمة الحقل «paidAmount» ليست رقمًا صالحًا"},
        // A sent record of another pharmacy is not this store's to take back.
        MergeCase{"both_of_other_pharmacy", R"({"id":"sl1","pharmacyId":8})", R"({"id":"sl1","pharmacyId":8})",
                  "السجل يخص صيدلية أخرى"}),
    vamlor::test::CaseName());

} // namespace
