#include "core/js/json.h"
#include "core/js/packed_fields.h"
#include "core/js/packed_record.h"
#include "core/js/js_values.h"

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

    // One walk gives the same fields as bytes: decoded, as UTF-8 for a text,
    // and the same items of the lines through one reader reused.
    PackedFields walked(keys);
    walked.read(bytes);
    PackedItems reader(itemKeys);
    for (int twice = 0; twice < 2; ++twice) {
        for (qsizetype k = 0; k < keys.size(); ++k) {
            const Value expected = record.value(keys.at(k));
            const PackedValue &v = walked.at(k);
            EXPECT_EQ(v.isAbsent(), expected.isUndefined()) << keys.at(k).data();
            EXPECT_EQ(v.value().type(), expected.type()) << keys.at(k).data();
            EXPECT_EQ(v.value(), expected) << keys.at(k).data();
            EXPECT_EQ(v.utf8().has_value(), expected.isString()) << keys.at(k).data();
            if (expected.isString())
                EXPECT_EQ(QString::fromUtf8(*v.utf8()), expected.toString());
            const QString text = jsStr(expected);
            EXPECT_TRUE(v.readsAs(text, text.toUtf8())) << keys.at(k).data();
            EXPECT_TRUE(v.equals(expected, text.toUtf8())) << keys.at(k).data();
        }
        qsizetype n = 0;
        for (reader.over(walked.at(5)); reader.next(); ++n)
            for (qsizetype k = 0; k < itemKeys.size(); ++k)
                EXPECT_EQ(reader.at(k).value(), lines.toArray().at(n).toMap().value(itemKeys.at(k))) << n;
        EXPECT_EQ(n, items.size());
        // A record read again through the same fields reads alike.
        walked.read(packRecord(recordOf(R"({"id":"other","lines":[{"debit":1}]})")));
        walked.read(bytes);
    }
}

// A number and a text that read alike are not the same value: a pharmacy
// filed as 7 is not the pharmacy "7".
TEST(PackedFields, CompareAsValuesDoAndReadAsTheirTexts)
{
    const QByteArray bytes = packRecord(recordOf(R"({"a":7,"b":"7","c":7.5,"d":null})"));
    PackedFields f({"a"_L1, "b"_L1, "c"_L1, "d"_L1, "e"_L1});
    f.read(bytes);
    EXPECT_TRUE(f.at(0).equals(Value(7), "7"));
    EXPECT_FALSE(f.at(0).equals(Value(u"7"_s), "7"));
    EXPECT_TRUE(f.at(1).equals(Value(u"7"_s), "7"));
    EXPECT_FALSE(f.at(1).equals(Value(7), "7"));
    EXPECT_FALSE(f.at(1).equals(Value(u"77"_s), "77"));
    for (qsizetype k : {0, 1})
        EXPECT_TRUE(f.at(k).readsAs(u"7"_s, "7")) << k;
    EXPECT_TRUE(f.at(2).readsAs(u"7.5"_s, "7.5"));
    EXPECT_TRUE(f.at(3).readsAs(u"null"_s, "null"));
    EXPECT_TRUE(f.at(4).isAbsent());
    EXPECT_TRUE(f.at(4).readsAs(u"undefined"_s, "undefined"));
    EXPECT_FALSE(f.at(0).utf8().has_value());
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
    // Through one walk, too: a cut entry gives its fields and every line, or
    // nothing at all.
    PackedFields walked({"id"_L1, "lines"_L1});
    PackedItems account({"account"_L1});
    for (qsizetype cut = 0; cut < twoLines.size(); ++cut) {
        walked.read(twoLines.left(cut));
        qsizetype n = 0;
        for (account.over(walked.at(1)); account.next();)
            ++n;
        EXPECT_TRUE(n == 0 || n == 2) << cut;
        EXPECT_TRUE(walked.at(0).isAbsent() || walked.at(0).value() == Value(u"je1"_s)) << cut;
    }
    // Another encoder's lengths not known in advance read alike.
    walked.read(indefinite);
    EXPECT_EQ(walked.at(0).value(), Value(u"je9"_s));
    qsizetype n = 0;
    for (account.over(walked.at(1)); account.next();) {
        EXPECT_TRUE(account.at(0).isAbsent()); // an item that is not a map
        ++n;
    }
    EXPECT_EQ(n, 1);

    // A count far beyond the bytes.
    const QByteArray huge("\xbb\x7f\xff\xff\xff\xff\xff\xff\xff\x62id\x01", 13);
    EXPECT_TRUE(packedFields(huge, {"id"_L1}).at(0).isUndefined() || packedFields(huge, {"id"_L1}).at(0) == Value(1));
}

} // namespace
