/*
 * Checks that packing a record straight from its JSON text gives the same bytes as parsing the
 * text to a map and packing that. Each row of the table goes through parseJson and packedOf for
 * the expected result, then through packJsonDirect and packedOfJson for comparison. packJsonDirect
 * may decline a text, and the row states whether it must; packedOfJson has to give a record either
 * way. A second test feeds both functions texts that are not one JSON object and expects nothing
 * from either.
 */
#include "core/js/json.h"
#include "core/js/packed_json.h"
#include "core/js/packed_record.h"

#include <gtest/gtest.h>

// Start-up packs the large collections straight from their stored JSON.
// Bytes that differ from what the store packs for the same record would
// read back as another record (5 as 5.0, a key moved, a repeated key's first
// value kept), or make an unchanged record look changed to every comparison
// of stored bytes.

namespace {

using namespace vamlor::js;
using namespace Qt::StringLiterals;

struct StoredRowText
{
    const char *name;
    const char *json;
    // False means packJsonDirect must give nothing for the text, while packedOfJson must still
    // give the bytes of the parsed record.
    bool direct; // written without the map
};

// GoogleTest finds this by argument lookup and prints the case name in a failure; without it the
// struct would be shown as raw bytes.
void PrintTo(const StoredRowText &c, std::ostream *os) { *os << c.name; }

class PackedOfJson : public ::testing::TestWithParam<StoredRowText>
{
};

TEST_P(PackedOfJson, GivesTheBytesOfTheParsedRecord)
{
    const QByteArray text(GetParam().json);
    const JsonParseResult parsed = parseJson(text);
    // A row that does not parse to a map stops the test here, since there would be no record to
    // take the expected bytes from.
    ASSERT_TRUE(parsed.ok() && parsed.value.isMap()) << text.constData();
    const Record record = parsed.value.toMap();
    const PackedRecord expected = packedOf(record);

    const std::optional<QByteArray> direct = packJsonDirect(text);
    // Both directions count: a row marked true must not quietly fall back to the map, and a row
    // marked false must not be written directly.
    EXPECT_EQ(direct.has_value(), GetParam().direct);
    if (direct) {
        // Hex with spaces lets a failure show which byte differs.
        EXPECT_EQ(direct->toHex(' '), expected.bytes.toHex(' '));
    }

    // Unlike packJsonDirect, this must answer for the false rows too, such as RepeatedKey with its
    // qty of 1 and then 2.5.
    const std::optional<PackedRecord> packed = packedOfJson(text);
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed->bytes.toHex(' '), expected.bytes.toHex(' '));
    EXPECT_EQ(unpackRecord(packed->bytes), record);
    EXPECT_EQ(packed->idText, expected.idText);
    // The type is checked on its own because the rows hold 7 (Sale), the text "7" (NumberId) and
    // 7.0 (FractionalId), so a mix-up is reported as one of type.
    EXPECT_EQ(packed->pharmacyId.type(), expected.pharmacyId.type());
    EXPECT_EQ(packed->pharmacyId, expected.pharmacyId);
}

// clang-format off: one text per row.
INSTANTIATE_TEST_SUITE_P(
    StoredRows, PackedOfJson,
    ::testing::Values(
        StoredRowText{"Sale", R"({"id":"sl1741341600000","pharmacyId":7,"date":"2025-03-07T10:00:00.000Z",)"
                         R"("items":[{"stockId":"st1","name":"باراسيتامول 500 ملغ","qty":2,"unitPrice":1250.5,)"
                         R"("total":2501},{"stockId":"st2","name":"سيتريزين","qty":1,"unitPrice":900,"total":900}],)"
                         R"("totalAmount":3401,"paidAmount":3401,"customerId":null,"customerName":"زبون نقدي",)"
                         R"("note":"","returned":false,"synced":true})", true},
        StoredRowText{"Empty", "{}", true},
        StoredRowText{"EmptyContainers", R"({"a":[],"b":{},"c":[[],{}]})", true},
        StoredRowText{"Whitespace", " \n\t{ \"id\" : 5 ,\r\n \"x\" : [ 1 , 2 ] } \n", true},
        StoredRowText{"NumberId", R"({"id":5,"pharmacyId":"7"})", true},
        StoredRowText{"FractionalId", R"({"id":1.5,"pharmacyId":7.0})", true},
        StoredRowText{"NullId", R"({"id":null,"pharmacyId":null})", true},
        StoredRowText{"ContainerPid", R"({"id":"a","pharmacyId":{"n":[1,"x"]}})", true},
        StoredRowText{"Integers", R"({"a":0,"b":-0,"c":23,"d":24,"e":255,"f":256,"g":65535,"h":65536,)"
                             R"("i":4294967295,"j":4294967296,"k":9223372036854775807,"l":-9223372036854775808,)"
                             R"("m":-1,"n":-24,"o":-25,"p":-256,"q":-257})", true},
        StoredRowText{"Doubles", R"({"a":1.0,"b":-0.0,"c":1e3,"d":2.5E-3,"e":0.1,"f":123456789.125,)"
                            R"("g":9223372036854775808,"h":-9223372036854775809,"i":12345678901234567890123,)"
                            R"("j":9999999999999999999,"k":-9999999999999999999,"l":10000000000000000000})", true},
        StoredRowText{"LongTexts", R"({"a":"01234567890123456789012","b":"012345678901234567890123",)"
                              R"("c":"أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية أدوية"})", true},
        StoredRowText{"Escapes", R"({"a":"q\"b\\s\/f\bf\fn\nr\rt\t","b":"\u0041\u00e9\u0627\u20ac","c":"\ud83d\ude00",)"
                            R"("d":"\u0000"})", true},
        StoredRowText{"EscapedKeys", R"({"\u0061":1,"b\n":2})", true},
        StoredRowText{"ManyEntries", R"({"list":[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]})", true},
        StoredRowText{"Literals", R"({"t":true,"f":false,"n":null,"l":[true,false,null]})", true},
        // The map reads these with more care than the direct writing.
        StoredRowText{"RepeatedKey", R"({"id":"a","qty":1,"note":"x","qty":2.5})", false},
        StoredRowText{"RepeatedEscapedKey", R"({"a":1,"\u0061":2})", false},
        StoredRowText{"RepeatedNestedKey", R"({"items":[{"qty":1,"qty":2}],"id":"b"})", false},
        StoredRowText{"LoneSurrogate", R"({"a":"x\ud800y"})", false},
        StoredRowText{"LoneLowSurrogate", R"({"a":"\udc00"})", false},
        StoredRowText{"HugeNumber", R"({"a":1e999,"b":-1e999,"c":1e-999})", false},
        StoredRowText{"Deep", "{\"a\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}", false}));
// clang-format on

// A row that is not one JSON object is set aside, whichever way it is read.
TEST(PackedOfJsonDamaged, IsNone)
{
    // Besides broken syntax, these hold whole JSON values that are no object, a raw control byte
    // inside a text, and 0xC3, which opens a two-byte UTF-8 sequence that the closing quote then
    // breaks.
    const char *const texts[] = {"",         "[1,2]",        "5",           "\"text\"",    "{",
                                 "{\"a\":}", "{\"a\":1,}",   "{\"a\":1} x", "{\"a\":01}",  "{\"a\":\"\x01\"}",
                                 "{'a':1}",  "{\"a\":tru}",  "{\"a\":\"\xc3\"}", "{\"a\":\"\\x\"}", "null"};
    for (const char *t : texts) {
        // Nothing from packJsonDirect alone would prove little, as it also declines readable texts
        // such as one with a repeated key; packedOfJson must refuse as well.
        EXPECT_FALSE(packJsonDirect(QByteArray(t)).has_value()) << t;
        EXPECT_FALSE(packedOfJson(QByteArray(t)).has_value()) << t;
    }
}

} // namespace
