#include "core/js/json.h"
#include "core/js/packed_record.h"

#include <gtest/gtest.h>

#include <QCborStreamWriter>

#include <limits>

// The journal is held packed and walked by its top-level fields: a field
// read wrongly from the bytes puts an entry under the wrong pharmacy or
// account, or leaves it out of a ledger.

namespace {

using namespace vamlor::js;
using namespace Qt::StringLiterals;

Record recordOf(const char *json)
{
    const JsonParseResult r = parseJson(QByteArrayView(json, qstrlen(json)));
    EXPECT_TRUE(r.ok()) << json;
    return r.value.toMap();
}

struct FieldsCase
{
    const char *name;
    const char *record;
};

void PrintTo(const FieldsCase &c, std::ostream *os) { *os << c.name; }

class PackedFieldsOf : public ::testing::TestWithParam<FieldsCase>
{
};

// Every field read from the bytes equals the field of the decoded record:
// same type (5 is not 5.0 nor "5"), same value, undefined when absent.
TEST_P(PackedFieldsOf, AreTheFieldsOfTheDecodedRecord)
{
    const Record record = recordOf(GetParam().record);
    const QByteArray bytes = packRecord(record);
    ASSERT_EQ(unpackRecord(bytes), record);
    const QList<QLatin1StringView> keys{"id"_L1,    "pharmacyId"_L1, "ref"_L1,   "type"_L1, "amount"_L1,
                                        "lines"_L1, "flag"_L1,       "none"_L1,  "note"_L1, "big"_L1};
    const QList<Value> fields = packedFields(bytes, keys);
    ASSERT_EQ(fields.size(), keys.size());
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const Value expected = record.value(keys.at(k));
        EXPECT_EQ(fields.at(k).type(), expected.type()) << keys.at(k).data();
        EXPECT_EQ(fields.at(k), expected) << keys.at(k).data();
    }
    // The items of the lines, read off the bytes, are those of the decoded lines.
    const QList<QLatin1StringView> itemKeys{"account"_L1, "debit"_L1, "a"_L1};
    QList<QList<Value>> items;
    packedItemFields(bytes, "lines"_L1, itemKeys, [&items](const QList<Value> &f) { items.append(f); });
    const Value lines = record.value("lines"_L1);
    ASSERT_EQ(items.size(), lines.isArray() ? lines.toArray().size() : 0);
    for (qsizetype i = 0; i < items.size(); ++i)
        for (qsizetype k = 0; k < itemKeys.size(); ++k)
            EXPECT_EQ(items.at(i).at(k), lines.toArray().at(i).toMap().value(itemKeys.at(k))) << i << " " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Packed, PackedFieldsOf,
    ::testing::Values(
        FieldsCase{"journal_entry", R"({"id":"je1","pharmacyId":7,"date":"2026-01-01T10:00:00.000Z","ref":"sl1",)"
                                    R"("type":"sale","description":"فاتورة بيع #1",)"
                                    R"("lines":[{"account":"1010","debit":7607,"credit":0}]})"},
        FieldsCase{"numbers_of_every_size",
                   R"({"id":5,"pharmacyId":-7,"ref":4294967296,"type":-4294967297,"amount":0.1,)"
                   R"("big":9223372036854775807,"note":-9223372036854775808,"flag":255})"},
        FieldsCase{"text_of_every_length",
                   R"({"id":"","pharmacyId":"7","ref":"a rather long reference text that needs a longer head )"
                   R"(to say how long it is, longer than two hundred and fifty-five bytes of text: )"
                   R"(عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي )"
                   R"(عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي عربي","type":"مرتجع"})"},
        FieldsCase{"literals_and_containers",
                   R"({"flag":true,"none":null,"note":false,"lines":[],"amount":-0.0,"id":{"nested":[1,{"a":2}]}})"},
        FieldsCase{"fields_after_nested_ones",
                   R"({"lines":[{"a":[1,2,{"b":"c"}]},[[[]]]],"x":{"y":{"z":1}},"id":"after","amount":1e300})"},
        FieldsCase{"no_fields_asked_for_are_there", R"({"other":1,"more":[1,2]})"}),
    [](const auto &i) { return std::string(i.param.name); });

// Bytes that are not what packRecord gives (another encoder's, or damaged)
// are read the long way or give no fields; they never read past the end.
TEST(PackedFields, OtherOrDamagedBytesAreReadSafely)
{
    // An encoder that writes lengths it does not know in advance.
    QByteArray indefinite;
    {
        QCborStreamWriter w(&indefinite);
        w.startMap();
        w.append(u"lines"_s);
        w.startArray();
        w.append(1);
        w.endArray();
        w.append(u"id"_s);
        w.append(u"je9"_s);
        w.endMap();
    }
    EXPECT_EQ(packedFields(indefinite, {"id"_L1, "lines"_L1}).at(0), Value(u"je9"_s));

    const QByteArray whole = packRecord(recordOf(R"({"lines":[{"account":"1010"}],"id":"je1"})"));
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        const QList<Value> fields = packedFields(whole.left(cut), {"id"_L1});
        ASSERT_EQ(fields.size(), 1);
        EXPECT_TRUE(fields.at(0).isUndefined() || fields.at(0) == Value(u"je1"_s)) << cut;
    }
    // Cut bytes give every line or none, never a part of the entry's lines.
    const QByteArray twoLines = packRecord(
        recordOf(R"({"lines":[{"account":"1010","debit":5},{"account":"4010","credit":5}],"id":"je1"})"));
    for (qsizetype cut = 0; cut < twoLines.size(); ++cut) {
        qsizetype n = 0;
        packedItemFields(twoLines.left(cut), "lines"_L1, {"account"_L1}, [&n](const QList<Value> &) { ++n; });
        EXPECT_TRUE(n == 0 || n == 2) << cut;
    }
    // A count far beyond the bytes.
    const QByteArray huge("\xbb\x7f\xff\xff\xff\xff\xff\xff\xff\x62id\x01", 13);
    EXPECT_TRUE(packedFields(huge, {"id"_L1}).at(0).isUndefined() || packedFields(huge, {"id"_L1}).at(0) == Value(1));
}

} // namespace
