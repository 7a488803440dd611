/*
 * Checks JSON writing and reading against exact texts, hand-built values and random trees. Table
 * cases go through toJson, JsonWriter, parseJson or JsonReader, and sameValue compares the
 * resulting trees strictly, down to number kinds and key order. The reader is also run with tiny
 * batch sizes, on truncated and randomly edited texts, and on malformed input whose error offset
 * is checked. For round trips, RandomTrees makes the input and expectedAfterJson computes, without
 * the writer or reader, what JSON must turn it into. The last tests hold writePacked to the text
 * that the decoded record would give.
 */
#include "core/js/json.h"
#include "core/js/json_writer.h"
#include "core/js/json_reader.h"
#include "core/js/packed_record.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace vamlor::js;

namespace {

// The bound for integral doubles: below it they are written as plain integers and come back as
// integers, while from it on the text keeps a point or an exponent and comes back as a double.
constexpr double kTwoPow53 = 9007199254740992.0;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The length is taken up to the first NUL, so a text with a NUL inside has to be built with
// bytes() further down.
QByteArray utf8(const char *text) { return QByteArray(text); }
QString str(const char *text) { return QString::fromUtf8(text); }

// Diagnostic notation is used for messages because it can print what JSON text cannot tell apart
// or hold: bytes, tags, undefined, and 2 against 2.0.
std::string show(const Value &v) { return v.toDiagnosticNotation().toStdString(); }

// Deep equality that also demands the same kinds (integer is not double) and
// the same key order, which QCborValue's own comparison leaves unstated.
::testing::AssertionResult sameValue(const Value &a, const Value &b, const std::string &path = "$")
{
    // Kinds are compared before values, so the integer 2 and the double 2.0 differ here, and the
    // switch below can read both sides with the accessor of one kind.
    if (a.type() != b.type()) {
        return ::testing::AssertionFailure()
               << path << ": kinds differ: " << show(a) << " vs " << show(b);
    }
    switch (a.type()) {
    case QCborValue::Integer:
        if (a.toInteger() != b.toInteger())
            return ::testing::AssertionFailure() << path << ": " << a.toInteger() << " vs " << b.toInteger();
        break;
    // Doubles are compared by their bytes: -0.0 then differs from 0.0, which == would call equal,
    // and a NaN equals a NaN of the same bits, which == would deny.
    case QCborValue::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        if (std::memcmp(&x, &y, sizeof x) != 0)
            return ::testing::AssertionFailure() << path << ": " << show(a) << " vs " << show(b);
        break;
    }
    case QCborValue::String:
        if (a.toString() != b.toString())
            return ::testing::AssertionFailure() << path << ": " << show(a) << " vs " << show(b);
        break;
    case QCborValue::Array: {
        const List x = a.toArray();
        const List y = b.toArray();
        // Equal lengths are settled first, so the loop can index both lists by the same i. The
        // path grows with each level, as in $.items[0].qty, and names the first difference found.
        if (x.size() != y.size())
            return ::testing::AssertionFailure() << path << ": lengths " << x.size() << " vs " << y.size();
        for (qsizetype i = 0; i < x.size(); ++i) {
            auto r = sameValue(x.at(i), y.at(i), path + "[" + std::to_string(i) + "]");
            if (!r)
                return r;
        }
        break;
    }
    case QCborValue::Map: {
        const Record x = a.toMap();
        const Record y = b.toMap();
        // With equal sizes, iy is valid as long as ix is, so the loop needs to test only one of
        // the two iterators.
        if (x.size() != y.size())
            return ::testing::AssertionFailure() << path << ": sizes " << x.size() << " vs " << y.size();
        auto ix = x.constBegin();
        auto iy = y.constBegin();
        for (; ix != x.constEnd(); ++ix, ++iy) {
            const std::string key = ix.key().toString().toStdString();
            // Both maps are walked in step and the keys at the same place must match, which makes
            // order count: {"a":1,"b":2} against {"b":2,"a":1} fails at the first entry.
            if (ix.key() != iy.key()) {
                return ::testing::AssertionFailure()
                       << path << ": key order differs: " << show(ix.key()) << " vs " << show(iy.key());
            }
            auto r = sameValue(ix.value(), iy.value(), path + "." + key);
            if (!r)
                return r;
        }
        break;
    }
    // For true, false, null and undefined the kind is the whole value, so equal types have already
    // settled them. Bytes and tagged values get here too and rely on QCborValue's own comparison.
    default:
        if (a != b)
            return ::testing::AssertionFailure() << path << ": " << show(a) << " vs " << show(b);
        break;
    }
    return ::testing::AssertionSuccess();
}

// Reads a text that is expected to be valid. A failure is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the caller still gets r.value, which is
// undefined after an error.
Value parsed(const QByteArray &text)
{
    JsonParseResult r = parseJson(text);
    EXPECT_TRUE(r.ok()) << text.toStdString() << ": " << r.error.toStdString() << " at " << r.offset;
    return r.value;
}

// ---------------------------------------------------------------------------
// Writing: exact text, compact and indented.

struct WriteCase {
    const char *name;
    Value value;
    const char *compact;
    const char *indented;
};

// Two TEST_P bodies share this fixture, so each row of kWriteCases is checked both as one text and
// as joined pieces.
class JsonWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(JsonWrite, WritesTheTextJsonStringifyWrites)
{
    const WriteCase &c = GetParam();
    EXPECT_EQ(toJson(c.value, JsonFormat::Compact), utf8(c.compact));
    EXPECT_EQ(toJson(c.value, JsonFormat::Indented), utf8(c.indented));
}

// Builds a record whose key order is the order of the entries given, which the key order cases
// rely on. Keys are QCborValue and not QString so that a case can use an integer key; a repeated
// key would replace the earlier value.
Record recordOf(std::initializer_list<std::pair<QCborValue, QCborValue>> entries)
{
    Record r;
    for (const auto &[k, v] : entries)
        r.insert(k, v);
    return r;
}

QString loneSurrogates()
{
    QString s;
    s += QChar(0xd800);          // high without low
    s += u'x';
    s += QChar(0xdfff);          // low without high
    s += QChar(0xdc00);          // low before high: both alone
    s += QChar(0xd83d);
    return s;
}

// Undefined has three outcomes by place: a map entry is left out, a list element becomes null, and
// at the top the text is empty. Among numbers, 5.0 is written 5 but 2^53 is written
// 9007199254740992.0, because the reader takes a number without point or exponent as an integer
// when it fits 64 bits. Kinds JSON has no form for, such as bytes and tags, become null.
const WriteCase kWriteCases[] = {
    {"empty_map", Record(), "{}", "{}"},
    {"empty_list", List(), "[]", "[]"},
    {"flat_map", recordOf({{str("a"), 1}, {str("b"), str("x")}}), R"({"a":1,"b":"x"})",
     "{\n  \"a\": 1,\n  \"b\": \"x\"\n}"},
    {"nested", recordOf({{str("a"), List{1, recordOf({{str("b"), nullptr}})}}, {str("c"), Record()}, {str("d"), List()}}),
     R"({"a":[1,{"b":null}],"c":{},"d":[]})",
     "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": {},\n  \"d\": []\n}"},
    {"list_of_scalars", List{true, false, nullptr, str("")}, R"([true,false,null,""])",
     "[\n  true,\n  false,\n  null,\n  \"\"\n]"},
    {"key_order_kept", recordOf({{str("z"), 1}, {str("a"), 2}, {str("m"), 3}}), R"({"z":1,"a":2,"m":3})",
     "{\n  \"z\": 1,\n  \"a\": 2,\n  \"m\": 3\n}"},
    {"undefined_entry_left_out", recordOf({{str("a"), jsUndefined()}, {str("b"), 1}, {str("c"), jsUndefined()}}),
     R"({"b":1})", "{\n  \"b\": 1\n}"},
    {"only_undefined_entries", recordOf({{str("a"), jsUndefined()}}), "{}", "{}"},
    {"undefined_element_is_null", List{jsUndefined(), 1}, "[null,1]", "[\n  null,\n  1\n]"},
    {"top_level_undefined_is_empty", jsUndefined(), "", ""},
    {"top_level_scalar", Value(str("hi")), R"("hi")", R"("hi")"},
    {"escapes", Value(str("q\" b\\ s/ \b\f\n\r\t \x01\x1f \x7f")),
     R"("q\" b\\ s/ \b\f\n\r\t \u0001\u001f )" "\x7f\"",
     R"("q\" b\\ s/ \b\f\n\r\t \u0001\u001f )" "\x7f\""},
    {"non_ascii_raw", Value(str("سلام é 😀")), "\"سلام é 😀\"", "\"سلام é 😀\""},
    {"lone_surrogates_escaped", Value(loneSurrogates()), R"("\ud800x\udfff\udc00\ud83d")",
     R"("\ud800x\udfff\udc00\ud83d")"},
    {"escaped_key", recordOf({{str("a\"b\n"), 1}}), R"({"a\"b\n":1})", "{\n  \"a\\\"b\\n\": 1\n}"},
    {"empty_key", recordOf({{str(""), 1}}), R"({"":1})", "{\n  \"\": 1\n}"},
    {"integral_double_as_integer", Value(5.0), "5", "5"},
    {"negative_zero", Value(-0.0), "0", "0"},
    {"fraction", Value(0.1), "0.1", "0.1"},
    {"two_pow_53_keeps_point", Value(kTwoPow53), "9007199254740992.0", "9007199254740992.0"},
    {"large_exponent", Value(1e21), "1e+21", "1e+21"},
    {"small_exponent", Value(1.5e-7), "1.5e-7", "1.5e-7"},
    {"nan_is_null", Value(kNaN), "null", "null"},
    {"infinities_are_null", List{kInf, -kInf}, "[null,null]", "[\n  null,\n  null\n]"},
    {"int64_limits", List{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()},
     "[9223372036854775807,-9223372036854775808]", "[\n  9223372036854775807,\n  -9223372036854775808\n]"},
    {"bytes_are_null", List{QByteArray("ab")}, "[null]", "[\n  null\n]"},
    {"top_level_bytes_are_null", Value(QByteArray("ab")), "null", "null"},
    {"tags_are_null",
     List{Value(QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC)), Value(QUrl(QStringLiteral("https://x.example"))),
          Value(QUuid()), Value(QCborTag(1234), 5)},
     "[null,null,null,null]", "[\n  null,\n  null,\n  null,\n  null\n]"},
    {"other_simple_types_are_null", List{Value(QCborSimpleType(42))}, "[null]", "[\n  null\n]"},
    {"integer_key_as_text", recordOf({{1, str("a")}}), R"({"1":"a"})", "{\n  \"1\": \"a\"\n}"},
};

// The text handed over in pieces (a file written as it is encoded) joins
// into the same text, whatever the size of a piece.
TEST_P(JsonWrite, InPiecesJoinsIntoTheSameText)
{
    const WriteCase &c = GetParam();
    for (const JsonFormat format : {JsonFormat::Compact, JsonFormat::Indented}) {
        // Size 1 cuts as often as the writer can, 5 puts cuts at odd places inside tokens, and 1
        // MiB is larger than these texts, so nothing forces an early piece.
        for (const std::size_t piece : {std::size_t(1), std::size_t(5), std::size_t(1) << 20}) {
            QByteArray joined;
            // The sink's return value steers the writer: true asks for more, false stops it. For a
            // top-level undefined there is no text, so the sink is not called, as it would fail on
            // an empty piece, and write must still return true.
            const bool written = JsonWriter(format).write(c.value, [&](const char *data, std::size_t size) {
                EXPECT_GT(size, 0u);
                joined.append(data, qsizetype(size));
                return true;
            }, piece);
            EXPECT_TRUE(written);
            EXPECT_EQ(joined, toJson(c.value, format)) << "pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonWrite, ::testing::ValuesIn(kWriteCases),
                         vamlor::test::CaseName());

// A piece the sink refuses ends the writing: nothing more is handed over.
TEST(JsonWritePieces, ARefusedPieceEndsTheWriting)
{
    List list;
    // A thousand strings make a text far longer than three pieces of 64 bytes, so the refusal
    // below comes in the middle of the writing and not at its end.
    for (int i = 0; i < 1000; ++i)
        list.append(Value(QStringLiteral("سطر %1").arg(i)));
    int pieces = 0;
    const bool written = JsonWriter(JsonFormat::Indented).write(Value(list), [&](const char *, std::size_t) {
        ++pieces;
        // The first two pieces are accepted and the third is refused. A count still at 3
        // afterwards shows that the writer did not call the sink again, and the false result tells
        // the caller that the text is incomplete.
        return pieces < 3;
    }, 64);
    EXPECT_FALSE(written);
    EXPECT_EQ(pieces, 3);
}

TEST(JsonWriteLongText, PairsAndEscapesAcrossTheWritersSlices)
{
    // The writer makes room per few thousand UTF-16 units; a pair that
    // straddles that point and escapes after it must come out whole.
    QString text(4095, u'a');
    // The emoji takes two UTF-16 units, at positions 4095 and 4096, so a slice of 4096 units would
    // end between its halves. Taken apart, they would look like two lone surrogates and be
    // escaped.
    text += str("😀");
    // Each newline is one unit in the string but two bytes in the text, so room reckoned at one
    // byte per unit would run out here.
    for (int i = 0; i < 5000; ++i)
        text += u'\n';
    // A high surrogate as the very last unit has no next unit to look at, so it must be escaped
    // without reading past the end.
    text += QChar(0xd800);
    QByteArray expected = "\"" + QByteArray(4095, 'a') + "😀";
    for (int i = 0; i < 5000; ++i)
        expected += "\\n";
    expected += "\\ud800\"";
    EXPECT_EQ(toJson(Value(text)), expected);
    // A string longer than a piece is handed over whole in its own.
    QByteArray joined;
    // The string has 9098 units, far more than the piece size of 1000, so this covers a single
    // token that exceeds the limit by itself.
    JsonWriter(JsonFormat::Compact).write(Value(text), [&](const char *data, std::size_t size) {
        joined.append(data, qsizetype(size));
        return true;
    }, 1000);
    EXPECT_EQ(joined, expected);
}

// ---------------------------------------------------------------------------
// Reading: what each valid text becomes.

struct ReadCase {
    const char *name;
    const char *text;
    Value expected;
};

class JsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, ReadsKindsAndValues)
{
    const ReadCase &c = GetParam();
    // sameValue and not a text comparison, because the kind is part of the expectation: 1e3 must
    // give the double 1000.0, not the integer 1000.
    EXPECT_TRUE(sameValue(parsed(utf8(c.text)), c.expected)) << c.text;
}

// The text expected where a lone surrogate escape stood: U+FFFD takes its place and the characters
// around it stay.
QString withFffd(const char *before, const char *after) { return str(before) + QChar(0xfffd) + str(after); }

const ReadCase kReadCases[] = {
    {"integer", "2", Value(2)},
    {"negative_integer", "-17", Value(-17)},
    {"fraction_stays_double", "2.0", Value(2.0)},
    {"exponent_stays_double", "1e3", Value(1000.0)},
    {"upper_exponent_sign", "1E+2", Value(100.0)},
    {"negative_exponent", "25e-1", Value(2.5)},
    {"negative_zero_integer", "-0", Value(0)},
    {"negative_zero_double", "-0.0", Value(-0.0)},
    {"int64_max", "9223372036854775807", Value(std::numeric_limits<qint64>::max())},
    {"int64_min", "-9223372036854775808", Value(std::numeric_limits<qint64>::min())},
    {"beyond_int64_is_double", "9223372036854775808", Value(9223372036854775808.0)},
    {"below_int64_is_double", "-9223372036854775809", Value(-9223372036854775809.0)},
    {"nineteen_digits_past_int64_is_double", "9999999999999999999", Value(1e19)},
    {"negative_nineteen_digits_past_int64_is_double", "-9999999999999999999", Value(-1e19)},
    {"twenty_digits_is_double", "10000000000000000000", Value(1e19)},
    {"zero_then_fraction_is_double", "-0.5", Value(-0.5)},
    {"long_integer_is_double", "123456789012345678901234567890", Value(1.2345678901234568e29)},
    {"leading_zero_digits_count", "0.000001", Value(0.000001)},
    {"overflow_is_infinity", "1e400", Value(kInf)},
    {"negative_overflow", "-123.5e999", Value(-kInf)},
    {"underflow_is_zero", "1e-400", Value(0.0)},
    {"huge_exponent_digits", "1e99999999999999999999", Value(kInf)},
    {"price", "1234.56", Value(1234.56)},
    {"true", "true", Value(true)},
    {"false", "false", Value(false)},
    {"null", "null", Value(nullptr)},
    {"whitespace_around", " \t\r\n[ 1 ,\n2 ]\n ", List{1, 2}},
    {"plain_string", R"("abc")", Value(str("abc"))},
    {"empty_string", R"("")", Value(str(""))},
    {"arabic_raw", "\"مرحبا بكم\"", Value(str("مرحبا بكم"))},
    {"emoji_raw", "\"😀\"", Value(str("😀"))},
    {"simple_escapes", R"("\"\\\/\b\f\n\r\t")", Value(str("\"\\/\b\f\n\r\t"))},
    {"unicode_escape", R"("\u0041\u00e9\u0645\u20AC")", Value(str("Aéم€"))},
    {"surrogate_pair", R"("\ud83d\ude00")", Value(str("😀"))},
    {"upper_case_pair", R"("\uD83D\uDE00")", Value(str("😀"))},
    {"lone_high_surrogate", R"("a\ud800b")", Value(withFffd("a", "b"))},
    {"lone_low_surrogate", R"("a\udc00b")", Value(withFffd("a", "b"))},
    {"high_then_other_escape", R"("\ud800\u0041")", Value(withFffd("", "A"))},
    {"high_at_end", R"("x\ud800")", Value(withFffd("x", ""))},
    {"escape_then_raw_utf8", R"("\nسلام\t")", Value(str("\nسلام\t"))},
    {"nul_escape", R"("a\u0000b")", Value(QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")))},
    {"key_order_of_text", R"({"b":1,"a":2,"c":3})", recordOf({{str("b"), 1}, {str("a"), 2}, {str("c"), 3}})},
    {"duplicate_last_wins_first_place", R"({"a":1,"b":2,"a":3})", recordOf({{str("a"), 3}, {str("b"), 2}})},
    {"duplicate_container_by_scalar", R"({"a":{"x":[1,2]},"b":0,"a":7})", recordOf({{str("a"), 7}, {str("b"), 0}})},
    {"duplicate_scalar_by_container", R"({"a":1,"b":0,"a":{"x":[1,2]}})",
     recordOf({{str("a"), recordOf({{str("x"), List{1, 2}}})}, {str("b"), 0}})},
    {"duplicate_escaped_spelling", R"({"ab":1,"a\u0062":2})", recordOf({{str("ab"), 2}})},
    {"duplicates_inside_list", R"([{"k":1,"k":2},{"k":3}])", List{recordOf({{str("k"), 2}}), recordOf({{str("k"), 3}})}},
    {"empty_key", R"({"":1})", recordOf({{str(""), 1}})},
    {"same_prefix_keys", R"({"abcdefgh1":1,"abcdefgh2":2,"abcdefgh1":3})",
     recordOf({{str("abcdefgh1"), 3}, {str("abcdefgh2"), 2}})},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonRead, ::testing::ValuesIn(kReadCases),
                         vamlor::test::CaseName());

TEST(JsonReadObjects, DuplicatesInObjectsWithManyKeys)
{
    // Past a few dozen keys duplicates are found through a hash index.
    QByteArray text = "{";
    Record expected;
    // Each entry ends with a comma, also the last, because the three repeated keys are appended
    // after the loop.
    for (int i = 0; i < 200; ++i) {
        text += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        expected.insert(QStringLiteral("key%1").arg(i), i);
    }
    text += R"("key7":"again","key150":[1],"key0":null})";
    // Assigning through [] to a key that exists changes its value in place, so expected keeps the
    // order key0 to key199. That is the order sameValue demands: a repeated key must not move to
    // the end.
    expected[QStringLiteral("key7")] = str("again");
    expected[QStringLiteral("key150")] = List{1};
    expected[QStringLiteral("key0")] = nullptr;
    EXPECT_TRUE(sameValue(parsed(text), expected));
}

TEST(JsonReadObjects, NestingUpToTheLimitIsRead)
{
    // The depth comes from the reader's own constant, so the test follows when the limit changes.
    // The case one_past_the_limit in kBadCases covers the other side with one bracket more.
    const auto depth = static_cast<qsizetype>(JsonReader::kMaxDepth);
    const QByteArray text = QByteArray(depth, '[') + QByteArray(depth, ']');
    JsonParseResult r = parseJson(text);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    Value v = r.value;
    // The parsed value is already the outermost list, so depth - 1 steps lead to the innermost
    // one, which must be empty.
    for (qsizetype i = 1; i < depth; ++i)
        v = v.toArray().at(0);
    EXPECT_TRUE(sameValue(v, List()));
}

// ---------------------------------------------------------------------------
// Batches: a big document is decoded piecewise while it is read. Any batch
// size must give the same tree, duplicates across batches included.

struct BatchCase {
    const char *name;
    const char *text;
    // Written by hand and not taken from the reader, so a mistake that showed at every batch size
    // would still be caught.
    const char *expected; // compact text of the result
};

class JsonBatches : public ::testing::TestWithParam<std::tuple<BatchCase, std::size_t>> {};

TEST_P(JsonBatches, GiveTheSameTreeForEveryBatchSize)
{
    const auto &[c, batch] = GetParam();
    JsonParseResult r = JsonReader(utf8(c.text), batch).read();
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The text is compared with the hand-written one and the tree with a read at the default batch
    // size. Both are needed: the text cannot show kinds, since 3 and 3.0 are both written 3.
    EXPECT_EQ(toJson(r.value), utf8(c.expected));
    EXPECT_TRUE(sameValue(r.value, parsed(utf8(c.text))));
}

// The repeated keys matter most here, since the value to be replaced may have been decoded in an
// earlier batch. In deep_spine the first k, with its nested list and map, must vanish entirely and
// leave [[[{"k":[7]}]],[]].
const BatchCase kBatchCases[] = {
    {"flat_list", "[1,2,3,4,5,6,7,8,9,10]", "[1,2,3,4,5,6,7,8,9,10]"},
    {"list_of_records", R"([{"a":1,"b":"x"},{"a":2,"b":"y"},{"a":3,"b":"z"}])",
     R"([{"a":1,"b":"x"},{"a":2,"b":"y"},{"a":3,"b":"z"}])"},
    {"wrapped_results", R"({"count":3,"results":[{"id":"a"},{"id":"b"},{"id":"c"}],"next":null})",
     R"({"count":3,"results":[{"id":"a"},{"id":"b"},{"id":"c"}],"next":null})"},
    {"duplicate_across_batches", R"({"a":1,"b":[1,2,3,4,5,6],"c":"long text here","a":[7,8,9]})",
     R"({"a":[7,8,9],"b":[1,2,3,4,5,6],"c":"long text here"})"},
    {"duplicate_of_a_big_value", R"({"a":[1,2,3,4,5,6,7,8],"a":{"x":[9,10,11,12]},"b":true})",
     R"({"a":{"x":[9,10,11,12]},"b":true})"},
    {"deep_spine", R"([[[{"k":[1,2,3,{"z":[4,5,6]}],"k":[7]}]],[]])", R"([[[{"k":[7]}]],[]])"},
    {"map_of_maps", R"({"x":{"a":1,"b":2},"y":{"c":3,"c":4},"x":{"d":5}})", R"({"x":{"d":5},"y":{"c":4}})"},
    {"empty_containers", R"([{},[],{"a":{}},[[]]])", R"([{},[],{"a":{}},[[]]])"},
    {"escaped_strings", R"(["\u0041\ud83d\ude00","\n",{"k\u0031":"v"}])", R"(["A😀","\n",{"k1":"v"}])"},
    {"scalar_root", "\"text\"", "\"text\""},
};

// Combine runs each text with each batch size. Size 1 splits as finely as the reader allows, and
// kBatchBytes is the reader's own constant.
INSTANTIATE_TEST_SUITE_P(Cases, JsonBatches,
                         ::testing::Combine(::testing::ValuesIn(kBatchCases),
                                            ::testing::Values(std::size_t(1), std::size_t(5), std::size_t(16),
                                                              std::size_t(64), JsonReader::kBatchBytes)),
                         [](const auto &i) {
                             // The batch size is part of the name because each text runs several
                             // times and GoogleTest wants unique names, for example
                             // flat_list_batch_5. The sizes listed above must therefore differ
                             // from each other.
                             return std::string(std::get<0>(i.param).name) + "_batch_" +
                                    std::to_string(std::get<1>(i.param));
                         });

// ---------------------------------------------------------------------------
// Malformed input: an error with its offset, never a crash or an exception.

struct BadCase {
    const char *name;
    QByteArray text;
    // Counted in bytes from 0, not in characters.
    qsizetype offset; // -1: not checked
};

class JsonMalformed : public ::testing::TestWithParam<BadCase> {};

TEST_P(JsonMalformed, IsAnErrorWithAnOffset)
{
    const BadCase &c = GetParam();
    JsonParseResult r = parseJson(c.text);
    EXPECT_FALSE(r.ok()) << "read as " << show(r.value);
    EXPECT_FALSE(r.error.isEmpty());
    // A failed read must not hand out the part of the tree it had built, so a caller that
    // overlooks the error gets undefined and not half a document.
    EXPECT_TRUE(r.value.isUndefined());
    EXPECT_GE(r.offset, 0);
    // The offset may equal the size: in a text that ends too early, such as [1,2, the error lies
    // just past the last byte, here at 4.
    EXPECT_LE(r.offset, c.text.size());
    if (c.offset >= 0) {
        EXPECT_EQ(r.offset, c.offset) << r.error.toStdString();
    }
}

// The length is given by hand because a NUL would otherwise end the text: "[1,\0]" is 5 bytes,
// with the NUL at offset 3.
QByteArray bytes(const char *text, qsizetype n) { return QByteArray(text, n); }

// The offset depends on the kind of error. An unterminated string is reported at its opening
// quote, a bad escape at its backslash, invalid UTF-8 at the first byte of the sequence, and an
// unclosed list or map at the end of the text. For nesting it is the first bracket beyond the
// limit; each level of deep_maps takes the 5 bytes {"a": and so the offset is five times the
// depth.
const BadCase kBadCases[] = {
    {"empty", "", 0},
    {"only_space", "  \n", 3},
    {"leading_zero", "01", 1},
    {"negative_leading_zero", "-01", 2},
    {"point_without_digits", "1.", 2},
    {"point_first", ".5", 0},
    {"minus_alone", "-", 1},
    {"minus_then_letter", "-a", 1},
    {"exponent_without_digits", "1e", 2},
    {"exponent_sign_without_digits", "1e+", 3},
    {"plus_sign", "+1", 0},
    {"nan", "NaN", 0},
    {"infinity", "Infinity", 0},
    {"negative_infinity", "-Infinity", 1},
    {"hex_number", "0x10", 1},
    {"trailing_comma_list", "[1,]", 3},
    {"trailing_comma_map", R"({"a":1,})", 7},
    {"missing_comma", "[1 2]", 3},
    {"missing_colon", R"({"a" 1})", 5},
    {"unquoted_key", "{a:1}", 1},
    {"single_quotes", "{'a':1}", 1},
    {"line_comment", "// c\n1", 0},
    {"block_comment", "[1/* c */]", 2},
    {"trailing_garbage", "[1]x", 3},
    {"second_value", "1 2", 2},
    {"extra_close", "[1]]", 3},
    {"unclosed_list", "[1,2", 4},
    {"unclosed_map", R"({"a":1)", 6},
    {"mismatched_close", "[1}", 2},
    {"bad_literal", "tru", 0},
    {"literal_prefix", "nulll", 4},
    {"capital_literal", "True", 0},
    {"unterminated_string", R"("abc)", 0},
    {"bad_escape", R"("a\x")", 2},
    {"short_unicode_escape", R"("\u12")", 1},
    {"bad_hex_digit", R"("\u12G4")", 1},
    {"control_char_in_string", "\"a\x01b\"", 2},
    {"raw_tab_in_string", "\"a\tb\"", 2},
    {"raw_newline_in_string", "\"a\nb\"", 2},
    {"continuation_byte_alone", "\"\x80\"", 1},
    {"overlong_slash", "\"\xC0\xAF\"", 1},
    {"overlong_c1", "\"\xC1\xBF\"", 1},
    {"overlong_three_bytes", "\"\xE0\x80\xAF\"", 1},
    {"overlong_four_bytes", "\"\xF0\x8F\xBF\xBF\"", 1},
    {"encoded_surrogate", "\"\xED\xA0\x80\"", 1},
    {"beyond_unicode", "\"\xF4\x90\x80\x80\"", 1},
    {"five_byte_form", "\"\xF8\x88\x80\x80\x80\"", 1},
    {"byte_ff", "\"\xFF\"", 1},
    {"truncated_sequence", "\"\xD8\"", 1},
    {"truncated_at_end", "\"\xE2\x82", 1},
    {"bad_continuation", "\"\xD8x\"", 1},
    {"invalid_utf8_in_escaped_string", "\"\\n\x80\"", 3},
    {"invalid_utf8_in_key", "{\"\xC0\x80\":1}", 2},
    {"byte_order_mark", "\xEF\xBB\xBF" "1", 0},
    {"non_ascii_outside_string", "[\xD8\xA7]", 1},
    {"nul_byte_inside", bytes("[1,\0]", 5), 3},
    {"key_not_string", "{1:2}", 1},
    {"colon_in_list", "[1:2]", 2},
    {"deep_lists", QByteArray(100000, '['), static_cast<qsizetype>(JsonReader::kMaxDepth)},
    {"deep_maps", QByteArray(100000 * 5, ' ').replace("     ", "{\"a\":"),
     static_cast<qsizetype>(JsonReader::kMaxDepth) * 5},
    {"one_past_the_limit",
     QByteArray(static_cast<qsizetype>(JsonReader::kMaxDepth) + 1, '[') +
         QByteArray(static_cast<qsizetype>(JsonReader::kMaxDepth) + 1, ']'),
     static_cast<qsizetype>(JsonReader::kMaxDepth)},
};

INSTANTIATE_TEST_SUITE_P(Cases, JsonMalformed, ::testing::ValuesIn(kBadCases),
                         vamlor::test::CaseName());

// Declared ahead because the mutation test below needs it, while its definition stands with the
// round trip tests.
Value expectedAfterJson(const Value &v);

// A document with every kind of token, escapes and multi-byte text.
const QByteArray kSample = QByteArray(R"({"id":"sl1734","n":-12,"d":1.5e-3,"t":true,"f":false,"z":null,)"
                                      R"("name":"صيدلية \"الشفاء\" 😀","esc":"\u0041\ud83d\ude00\n",)"
                                      R"("items":[{"qty":2,"price":1500.25},[],{}],"big":12345678901234567890})");

// This holds because the sample is an object: until its last brace it is incomplete. A bare number
// would not do, as the prefix 1 of 12 is itself valid.
TEST(JsonTruncated, EveryStrictPrefixIsAnError)
{
    // Without this check, a mistake in the sample itself would make the prefixes fail for the
    // wrong reason and the test would pass.
    ASSERT_TRUE(parseJson(kSample).ok());
    // Starts at the empty text and steps by bytes, so the cuts also fall inside escapes, literals
    // and multi-byte characters.
    for (qsizetype n = 0; n < kSample.size(); ++n) {
        const QByteArray prefix = kSample.left(n);
        JsonParseResult r = parseJson(prefix);
        EXPECT_FALSE(r.ok()) << "prefix of " << n << " bytes read";
        EXPECT_GE(r.offset, 0);
        EXPECT_LE(r.offset, n);
    }
}

TEST(JsonTruncated, EveryPrefixWithTinyBatchesIsAnError)
{
    // With the smallest batch size, values may already be decoded when the text turns out to be
    // cut; the result must still be an error.
    for (qsizetype n = 0; n < kSample.size(); ++n)
        EXPECT_FALSE(JsonReader(kSample.left(n), 1).read().ok()) << "prefix of " << n << " bytes read";
}

TEST(JsonMutated, NeverCrashesAndWritesWhatItReads)
{
    // A fixed seed repeats the same edits on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '-', 'e', '.', 'u', 'x', '\0',
                                 '\x80', '\xC3', '\xED', '\xF4', ' '};
    for (int i = 0; i < 3000; ++i) {
        QByteArray text = kSample;
        const int edits = 1 + static_cast<int>(rng() % 3);
        // Two edits may hit the same byte, and a byte may be replaced by itself, so some texts
        // stay valid. That is why both outcomes are accepted below.
        for (int e = 0; e < edits; ++e)
            text[static_cast<qsizetype>(rng() % text.size())] = replacements[rng() % sizeof replacements];
        // The batch size varies from 1 to 32, which lets damage fall at different places relative
        // to the ends of batches.
        JsonParseResult r = JsonReader(text, 1 + rng() % 32).read();
        // Even a tree just read can change when written: an edited exponent may overflow to
        // infinity, which is written as null, and 2.0 comes back as 2. The comparison is therefore
        // with expectedAfterJson and not with r.value itself.
        if (r.ok()) {
            // Whatever was read writes and reads back as JSON.stringify and
            // JSON.parse would have it.
            EXPECT_TRUE(sameValue(parsed(toJson(r.value)), expectedAfterJson(r.value))) << text.toStdString();
        } else {
            EXPECT_GE(r.offset, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Round trip: random trees, written and read back, equal under JavaScript's
// JSON rules (the expectation is computed by expectedAfterJson).

class RandomTrees
{
public:
    explicit RandomTrees(std::uint64_t seed) : rng_(seed) {}

    // The root is a map or a list, never a scalar. A root of undefined would be written as an
    // empty text, which cannot be read back.
    Value tree() { return rng_() % 2 ? Value(map(0)) : Value(list(0)); }

private:
    Value value(int depth)
    {
        // From depth 4 on, the two container kinds are no longer drawn, which ends the recursion.
        // The root's entries have depth 0, so containers nest at most five deep.
        const int kinds = depth >= 4 ? 6 : 8;
        switch (rng_() % kinds) {
        case 0: return integer();
        case 1: return real();
        case 2: return Value(text());
        case 3: return Value(rng_() % 2 == 0);
        case 4: return Value(nullptr);
        // One time in four this gives undefined, so that maps get entries to drop and lists get
        // elements that turn into null.
        case 5: return rng_() % 4 == 0 ? jsUndefined() : Value(text());
        case 6: return Value(list(depth + 1));
        default: return Value(map(depth + 1));
        }
    }

    Record map(int depth)
    {
        Record r;
        const int n = static_cast<int>(rng_() % 7);
        // Up to six entries, fewer when a key repeats, since insert then replaces the earlier
        // value. Key and value both draw from rng_ as arguments of one call, whose order C++
        // leaves open, so a seed may give other trees with another compiler.
        for (int i = 0; i < n; ++i)
            r.insert(rng_() % 8 == 0 ? QString() : text(), value(depth));
        return r;
    }

    List list(int depth)
    {
        List l;
        const int n = static_cast<int>(rng_() % 7);
        for (int i = 0; i < n; ++i)
            l.append(value(depth));
        return l;
    }

    Value integer()
    {
        switch (rng_() % 5) {
        // From -1000 to 999.
        case 0: return Value(static_cast<qint64>(rng_() % 2000) - 1000);
        case 1: return Value(static_cast<qint64>(rng_()));
        case 2: return Value(std::numeric_limits<qint64>::max());
        case 3: return Value(std::numeric_limits<qint64>::min());
        default: return Value(0);
        }
    }

    Value real()
    {
        // Values at the edges of the writer's rules: the sign of zero, the numbers that become
        // null, 2^53 and the next double above it, the smallest and largest magnitudes, and whole
        // numbers that turn into integers.
        static const double specials[] = {-0.0, kNaN, kInf, -kInf, kTwoPow53, kTwoPow53 + 2, 1e21, 1.5e300,
                                          5e-324, std::numeric_limits<double>::max(), 0.1, 1e-7, 3.0, -42.0};
        switch (rng_() % 4) {
        case 0: return Value(specials[rng_() % std::size(specials)]);
        // Amounts from -1000.00 to 999.99 in steps of a hundredth; most of these have no exact
        // binary form, so the text must carry enough digits to give the same double back.
        case 1: return Value(static_cast<double>(static_cast<qint64>(rng_() % 200000) - 100000) / 100.0); // money
        case 2: {
            // Any finite double, by its bits: fractions, huge and tiny values.
            double d;
            // Random bits can also spell a NaN or an infinity; those are drawn again here, since
            // the specials above already cover them.
            do {
                const std::uint64_t bits = rng_();
                std::memcpy(&d, &bits, sizeof d);
            } while (!std::isfinite(d));
            return Value(d);
        }
        // A whole number below a million scaled by a power of two from -40 to 39, which gives both
        // fractions and large integral values on either side of 2^53.
        default: return Value(std::ldexp(static_cast<double>(rng_() % 1000000), static_cast<int>(rng_() % 80) - 40));
        }
    }

    QString text()
    {
        static const char *const pieces[] = {"a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                             "\x7f", "é", "سلام", "ال", "😀", "👍🏽", "€", "key", "\u200f"};
        QString s;
        const int n = static_cast<int>(rng_() % 6);
        for (int i = 0; i < n; ++i) {
            // One piece in 25 is a single surrogate unit, high or low. Two in a row may happen to
            // form a proper pair, which wellFormed must then keep.
            if (rng_() % 25 == 0)
                s += QChar(static_cast<char16_t>(0xd800 + rng_() % 0x800)); // a lone surrogate, sometimes
            else
                s += str(pieces[rng_() % std::size(pieces)]);
        }
        return s;
    }

    std::mt19937_64 rng_;
};

// What a value becomes after JSON text and back, as in JavaScript: undefined
// entries drop out (list elements become null), NaN and the infinities become
// null, integral doubles below 2^53 come back as integers, and surrogates
// without a partner come back as U+FFFD.
QString wellFormed(const QString &s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A high surrogate counts as paired only if the next unit exists and is low. Both units
        // are then copied and i moves past the second, which would otherwise be taken for a lone
        // one on the next turn.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out += c;
            out += s.at(++i);
        } else if (c.isSurrogate()) {
            // One U+FFFD for each lone unit: U+DC00 followed by U+D83D gives two of them.
            out += QChar(0xfffd);
        } else {
            out += c;
        }
    }
    return out;
}

Value expectedAfterJson(const Value &v)
{
    switch (v.type()) {
    case QCborValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return Value(nullptr);
        // -0.0 passes this test too and becomes the integer 0, matching its text "0". The bound
        // keeps the cast within qint64 and leaves 2^53 a double, as its text keeps the point.
        if (std::trunc(d) == d && std::fabs(d) < kTwoPow53)
            return Value(static_cast<qint64>(d));
        return v;
    }
    case QCborValue::String:
        return Value(wellFormed(v.toString()));
    // Reached for list elements only in these trees, because the map branch below skips undefined
    // entries before it recurses.
    case QCborValue::Undefined:
        return Value(nullptr);
    case QCborValue::Array: {
        List out;
        for (const Value &e : v.toArray())
            out.append(expectedAfterJson(e));
        return out;
    }
    case QCborValue::Map: {
        Record out;
        const Record m = v.toMap();
        // Two different keys can become equal here, for instance a lone U+D800 and a lone U+DC00,
        // both turned into U+FFFD. Insert then replaces the value and keeps the first place, just
        // as the reader treats a repeated key.
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            if (!it.value().isUndefined())
                out.insert(wellFormed(it.key().toString()), expectedAfterJson(it.value()));
        }
        return out;
    }
    default:
        return v;
    }
}

// The parameter is the format, so each test of this fixture runs for compact and for indented
// text, with the same seed.
class JsonRoundTrip : public ::testing::TestWithParam<JsonFormat> {};

TEST_P(JsonRoundTrip, RandomTreesComeBackEqualUnderJavaScriptRules)
{
    RandomTrees trees(20240601);
    for (int i = 0; i < 400; ++i) {
        const Value original = trees.tree();
        const QByteArray text = toJson(original, GetParam());
        const Value expected = expectedAfterJson(original);
        const Value back = parsed(text);
        ASSERT_TRUE(sameValue(back, expected)) << "text: " << text.toStdString();
        // From the second writing on, the text stays the same.
        const QByteArray again = toJson(back, GetParam());
        // The first writing may still differ from the later ones: a lone surrogate is written as
        // an escape, read as U+FFFD, and from then on written as that character. After one reading
        // nothing of the kind is left, so the text must repeat exactly.
        ASSERT_EQ(toJson(parsed(again), GetParam()), again);
        // Decoding in tiny batches changes nothing.
        ASSERT_TRUE(sameValue(JsonReader(text, 1 + i % 40).read().value, expected)) << "text: " << text.toStdString();
    }
}

// Covers the packed record test below as well, since GoogleTest applies an instantiation to the
// whole suite wherever its tests stand.
INSTANTIATE_TEST_SUITE_P(Formats, JsonRoundTrip, ::testing::Values(JsonFormat::Compact, JsonFormat::Indented),
                         [](const auto &i) { return i.param == JsonFormat::Compact ? "compact" : "indented"; });

// A packed record written straight off its bytes is the text of the record
// they decode to, compact and indented, at the top or inside a larger text.
TEST_P(JsonRoundTrip, APackedRecordIsWrittenAsTheRecordItDecodesTo)
{
    RandomTrees trees(20261217);
    for (int i = 0; i < 400; ++i) {
        Record record;
        record.insert(QStringLiteral("id"), i);
        // The random tree goes in as a field because packRecord takes a record, while a tree may
        // also be a list.
        record.insert(QStringLiteral("v"), trees.tree());
        const QByteArray bytes = packRecord(record);
        for (const int depth : {0, 2}) {
            const std::optional<QByteArray> text = JsonWriter(GetParam()).writePacked(bytes, depth);
            // An empty result would mean that the bytes were left to the decoder, so for the kinds
            // RandomTrees makes the direct way must succeed.
            ASSERT_TRUE(text.has_value()) << show(record);
            // Compared with the record unpacked from the same bytes and not with the one that was
            // packed, so that a change made by packing itself does not count against the writer.
            ASSERT_EQ(*text, JsonWriter(GetParam()).writeAt(unpackRecord(bytes), depth)) << show(record);
        }
    }
}

// What the decoder keeps in its own way is left to it, as are damaged bytes.
TEST(JsonWritePacked, LeavesOtherKindsAndDamageToTheDecoder)
{
    // Wraps the value in a record with one key, so that these cases reach the writer through a
    // value inside an otherwise ordinary record.
    const auto packed = [](const Value &v) {
        Record r;
        r.insert(QStringLiteral("v"), v);
        return packRecord(r);
    };
    // Intact bytes, used below with the last byte removed and with one byte added: the writer must
    // refuse a record that ends early as well as one with something left over.
    const QByteArray whole = packed(Value(str("نص")));
    const QByteArray cases[] = {
        packed(Value(QByteArray("bytes"))), packed(Value(QCborTag(1234), 5)), packed(Value(QCborSimpleType(42))),
        QByteArray::fromHex("a161761bffffffffffffffff"), // an unsigned number beyond qint64
        QByteArray::fromHex("a1617662c0af"),  // an overlong form of "/"
        QByteArray::fromHex("a1617663eda080"), // a surrogate
        QByteArray::fromHex("a16176f93c00"),  // a half-precision 1.0
        QByteArray::fromHex("a1617681"),       // a list cut short
        QByteArray::fromHex("bf6176f6ff"),     // a map of no stated length
        whole.left(whole.size() - 1), whole + QByteArray("\x00", 1), QByteArray::fromHex("8100"),
    };
    for (const QByteArray &bytes : cases)
        EXPECT_FALSE(JsonWriter(JsonFormat::Compact).writePacked(bytes).has_value()) << bytes.toHex().toStdString();
    // The counterpart to the refusals: a number that fits must be written. With value_or, a
    // refusal shows as a mismatch against the expected text instead of reading an empty optional.
    EXPECT_EQ(JsonWriter(JsonFormat::Compact).writePacked(QByteArray::fromHex("a1617619ffff")).value_or(QByteArray()),
              QByteArray(R"({"v":65535})")); // the same head, a number the books hold
}

TEST(JsonRoundTripKinds, FractionsStayDoublesAndIntegralDoublesBecomeIntegers)
{
    const Value back = parsed(toJson(List{0.5, -1234.25, 3.0, -0.0, kTwoPow53, 1e300, qint64(3)}));
    const List l = back.toArray();
    // Kinds are asked for directly, since they are what the text decides: a number with a point or
    // an exponent comes back as a double, one without as an integer. So 3.0 and qint64(3) both end
    // as the integer 3.
    EXPECT_TRUE(l.at(0).isDouble());
    EXPECT_TRUE(l.at(1).isDouble());
    EXPECT_TRUE(l.at(2).isInteger()); // written "3"
    EXPECT_TRUE(l.at(3).isInteger()); // written "0"
    EXPECT_TRUE(l.at(4).isDouble());  // written "9007199254740992.0"
    EXPECT_TRUE(l.at(5).isDouble());  // written "1e+300"
    EXPECT_TRUE(l.at(6).isInteger());
}

} // namespace
