/*
 * Pins down how values are read, written and compared by JavaScript-like rules: truthiness, text
 * to number, number to text, rounding, field lookup and id equality. Most tests walk a table of
 * inputs and expected results, and a trace of the value in diagnostic notation tells which row
 * failed. The small builders at the top make the values, including texts stored as UTF-8, and
 * doubles are compared so that NaN and the sign of zero count. Two tests go beyond tables and use
 * random doubles, one against an independent rounding of the exact decimal expansion, the other by
 * reading back what was written.
 */
#include "core/js/js_values.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vamlor::js;

namespace {

const double inf = std::numeric_limits<double>::infinity();
// NaN is unequal even to itself, so rows that expect it need expectSameDouble and not a plain
// comparison.
const double nan = std::numeric_limits<double>::quiet_NaN();
const qint64 int64Max = std::numeric_limits<qint64>::max();
const qint64 int64Min = std::numeric_limits<qint64>::min();

// Goes through UTF-8 so that Arabic letters and unusual white space can be written straight into
// the tables.
Value text(const char *utf8) { return Value(QString::fromUtf8(utf8)); }
Value integer(qint64 i) { return Value(i); }
Value dbl(double d) { return Value(d); }
// A real null, which several functions treat differently from jsUndefined(), the mark of an absent
// field.
Value null() { return Value(nullptr); }

Value emptyMap() { return Value(Record()); }
Value emptyList() { return Value(List()); }

// A map with content, used beside the empty one to show that the result does not depend on what a
// map holds.
Value sampleMap()
{
    Record r;
    r.insert(QStringLiteral("a"), 1);
    return Value(r);
}

// A text as it arrives from CBOR bytes: stored as UTF-8 rather than UTF-16.
Value cborText(const char *utf8)
{
    QByteArray bytes;
    // The header counts bytes, not characters, so the length is taken from the UTF-8 form.
    const auto n = static_cast<unsigned char>(std::strlen(utf8));
    // For "xyz" the header is 0x63, followed by the three bytes of the text.
    bytes.append(static_cast<char>(0x60 + n)); // short text string header (n < 24)
    bytes.append(utf8);
    return Value::fromCbor(bytes);
}

// Compares doubles bit for bit where it matters: NaN equals NaN, and the sign
// of zero counts.
void expectSameDouble(double expected, double actual)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "got " << actual;
        // Returning here matters, since the comparison below would fail for two NaNs.
        return;
    }
    EXPECT_EQ(expected, actual);
    // 0.0 == -0.0 holds for doubles, so the sign has to be compared on its own.
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << "sign of zero differs";
}

// This notation keeps 5, 5.0 and "5" apart, which a plain text form of the value would not.
std::string describe(const Value &v) { return v.toDiagnosticNotation().toStdString(); }

struct BoolCase {
    Value value;
    bool expected;
};

TEST(JsValues, Truthy)
{
    // What counts as false is zero of either sign, NaN, empty text in any storage, null and false.
    // Empty maps, lists and byte arrays are true, as are the texts "0" and "false" and the
    // smallest double above zero.
    const BoolCase cases[] = {
        {integer(0), false},
        {dbl(0.0), false},
        {dbl(-0.0), false},
        {dbl(nan), false},
        {text(""), false},
        {Value(QLatin1StringView("")), false},
        {cborText(""), false},
        {null(), false},
        {Value(false), false},
        {text("0"), true},
        {text("false"), true},
        {text(" "), true},
        {cborText("a"), true},
        {emptyMap(), true},
        {emptyList(), true},
        {dbl(inf), true},
        {dbl(-inf), true},
        {jsUndefined(), true},
        {Value(true), true},
        {integer(1), true},
        {integer(-1), true},
        {dbl(0.5), true},
        {dbl(5e-324), true},
        {Value(QByteArray()), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(truthy(c.value), c.expected);
    }
}

// A field read from a record: the absent-key marker is no value, although
// JavaScript calls it truthy.
TEST(JsValues, PresentFields)
{
    // Of the values that both tables hold, only the absent-key mark gets a different answer here
    // than from truthy(). A zero is still not present, so a caller that must tell 0 from a missing
    // field cannot use this.
    const BoolCase cases[] = {
        {jsUndefined(), false}, {null(), false},     {text(""), false},  {integer(0), false},
        {Value(false), false},  {text("0"), true},   {emptyMap(), true}, {emptyList(), true},
        {integer(7), true},     {Value(true), true}, {text("أ"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(present(c.value), c.expected);
    }
}

struct NumberCase {
    Value value;
    double expected;
};

// The blanks at both ends make sure that such a long text is trimmed as well.
std::string longNumberText()
{
    // 1.5e199 written out in 200 digits, scaled back by e-100
    std::string s = "  15";
    // 15 followed by 198 zeros is 1.5e199, and the exponent brings it down to the 1.5e99 expected
    // below. A reader that cut the digits short would get the magnitude wrong.
    s.append(198, '0');
    s += ".0e-100 ";
    return s;
}

TEST(JsValues, JsTrim)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"  a b  ", u"a b"},
        {u"\uFEFFname\uFEFF", u"name"},       // byte order mark: trimmed, unlike QString::trimmed
        {u"\u00A0\u2003x\u3000\u2029", u"x"}, // no-break, em and ideographic spaces, paragraph separator
        {u"\u0085x\u0085", u"\u0085x\u0085"}, // NEL is no JS white space
        {u"\u200Bx", u"\u200Bx"},              // nor is the zero-width space
        {u" \t\n ", u""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(jsTrim(QString::fromUtf16(in)), QString::fromUtf16(out)) << QString::fromUtf16(in).toStdString();
}

TEST(JsValues, NumberJs)
{
    const std::string longText = longNumberText();
    // The whole text has to be a number once trimmed, so "12abc" is NaN while blank text is 0.
    // Maps, lists, byte arrays and hexadecimal text give NaN. Values out of range become infinity
    // or a zero that keeps its sign, and an exponent too long for an integer must end the same way
    // instead of wrapping around.
    const NumberCase cases[] = {
        {text(""), 0.0},
        {text("   "), 0.0},
        {null(), 0.0},
        {Value(false), 0.0},
        {Value(true), 1.0},
        {text("abc"), nan},
        {text("12abc"), nan},
        {text("0x10"), nan},
        {text("0x1A"), nan},
        {sampleMap(), nan},
        {emptyMap(), nan},
        {emptyList(), nan},
        {jsUndefined(), nan},
        {Value(QByteArray("12")), nan},
        {text(" 1e3 "), 1000.0},
        {text("Infinity"), inf},
        {text("+Infinity"), inf},
        {text("-Infinity"), -inf},
        {text(" -Infinity\t"), -inf},
        {text("infinity"), nan},
        {text("Infinityx"), nan},
        {text("NaN"), nan},
        {text("-NaN"), nan},
        {text(" 12.5 "), 12.5},
        {text("1."), 1.0},
        {text(".5"), 0.5},
        {text("+.5"), 0.5},
        {text("-1.e3"), -1000.0},
        {text("1E3"), 1000.0},
        {text("2e-2"), 0.02},
        {text("000123"), 123.0},
        {text("0.1"), 0.1},
        {text("-0"), -0.0},
        {text("."), nan},
        {text("+"), nan},
        {text("-"), nan},
        {text("--1"), nan},
        {text("1e"), nan},
        {text("1e+"), nan},
        {text("1,000"), nan},
        {text("1_000"), nan},
        {text("12 3"), nan},
        {text("١٢"), nan},  // Arabic-Indic digits
        {text("١2"), nan},
        {text("\t\n\v\f\r 7 \u00a0\ufeff\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000"), 7.0},
        {text("\u0085 7"), nan}, // NEL is not white space here
        {text("\u180e7"), nan},  // nor is the Mongolian vowel separator
        {text("\u200b7"), nan},  // nor the zero-width space
        {text("1e400"), inf},
        {text("-1e400"), -inf},
        {text("1e-400"), 0.0},
        {text("-1e-400"), -0.0},
        {text("3e-324"), 5e-324},
        {text("1e99999999999999999999999"), inf},
        {text("0.0000000000001e-99999999999999999999"), 0.0},
        {text("0e99999"), 0.0},
        {Value(QString::fromStdString(longText)), 1.5e99},
        {integer(42), 42.0},
        {integer(int64Max), 9223372036854775807.0},
        {dbl(-0.0), -0.0},
        {dbl(2.5), 2.5},
        {dbl(nan), nan},
        {dbl(-inf), -inf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        // The sign matters here because "-0" and "-1e-400" must give minus zero.
        expectSameDouble(c.expected, numberJs(c.value));
    }
}

TEST(JsValues, Nb)
{
    // The results are those of numberJs with NaN turned into 0, so "12abc" gives 0 and true gives
    // 1. Infinity is not replaced, and a caller can still receive it.
    const NumberCase cases[] = {
        {text("12abc"), 0.0},    {Value(true), 1.0},      {Value(false), 0.0},         {null(), 0.0},
        {text(""), 0.0},         {text("abc"), 0.0},      {jsUndefined(), 0.0},        {sampleMap(), 0.0},
        {text("Infinity"), inf}, {text("-Infinity"), -inf}, {text(" 5 "), 5.0},          {dbl(2.5), 2.5},
        {dbl(nan), 0.0},         {dbl(inf), inf},         {integer(-3), -3.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        expectSameDouble(c.expected, nb(c.value));
    }
}

TEST(JsValues, ParseFloatJs)
{
    // Reads the longest start of the text that is a number and ignores the rest: "1.5.3" gives
    // 1.5, and in "1e+" the unfinished exponent is dropped, leaving 1. Unlike numberJs, it gives
    // NaN for null, booleans and blank text.
    const NumberCase cases[] = {
        {null(), nan},
        {Value(true), nan},
        {Value(false), nan},
        {sampleMap(), nan},
        {emptyList(), nan},
        {jsUndefined(), nan},
        {Value(QByteArray("12")), nan},
        {text("12abc"), 12.0},
        {text("1.5.3"), 1.5},
        {text("1e"), 1.0},
        {text("1e+"), 1.0},
        {text("1e5x"), 1e5},
        {text("1.e3"), 1000.0},
        {text("-.5"), -0.5},
        {text("  +3kg"), 3.0},
        {text("abc"), nan},
        {text(""), nan},
        {text("   "), nan},
        {text("."), nan},
        {text(".e5"), nan},
        {text("+-3"), nan},
        {text("-Infinityx"), -inf},
        {text("Infinity"), inf},
        {text("+Infinity"), inf},
        {text("-Infinity"), -inf},
        {text("Infinit"), nan},
        {text("NaN"), nan},
        {text("0x10"), 0.0},
        {text("\u00a0\u2028 4.25"), 4.25},
        {text("١٢"), nan},
        {text("12١"), 12.0},
        {text(" 1. "), 1.0},
        {text("-0"), -0.0},
        {text("1e400"), inf},
        {text("7 8"), 7.0},
        {integer(7), 7.0},
        {dbl(2.5), 2.5},
        {dbl(-inf), -inf},
        {dbl(nan), nan},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        expectSameDouble(c.expected, parseFloatJs(c.value));
    }
}

TEST(JsValues, Pf)
{
    // The results are those of parseFloatJs with NaN turned into 0. It differs from nb for true,
    // which is 0 here, and for "12abc", which is 12.
    const NumberCase cases[] = {
        {null(), 0.0},           {text("-Infinity"), -inf}, {Value(true), 0.0}, {text("12abc"), 12.0},
        {text("abc"), 0.0},      {text(""), 0.0},           {jsUndefined(), 0.0}, {dbl(nan), 0.0},
        {dbl(inf), inf},         {integer(9), 9.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        expectSameDouble(c.expected, pf(c.value));
    }
}

struct IntegerCase {
    Value value;
    qint64 expected;
};

TEST(JsValues, Pi)
{
    // A double is cut towards zero, so -3.99 gives -3; NaN and infinity give 0, and a finite value
    // out of range stops at the nearest limit. A text is read only as far as its digits go, so
    // "1e3" is 1 and "12.9" is 12. Leading zeros do not count towards an overflow.
    const IntegerCase cases[] = {
        {dbl(3.99), 3},
        {dbl(-3.99), -3},
        {dbl(-0.0), 0},
        {dbl(nan), 0},
        {dbl(inf), 0},
        {dbl(-inf), 0},
        {dbl(1e300), int64Max},
        {dbl(-1e300), int64Min},
        {text("  42px"), 42},
        {Value(true), 0},
        {Value(false), 0},
        {null(), 0},
        {jsUndefined(), 0},
        {sampleMap(), 0},
        {emptyList(), 0},
        {text("12.9"), 12},
        {text(" -7kg"), -7},
        {text("0x1A"), 0},
        {text("1e3"), 1},
        {text("+5"), 5},
        {text("abc"), 0},
        {text(""), 0},
        {text("-"), 0},
        {text("+-5"), 0},
        {text("١٢"), 0},
        {text("\u3000\ufeff 12"), 12},
        {text("00000000000000000000000000042"), 42},
        {text("9223372036854775807"), int64Max},
        {text("-9223372036854775808"), int64Min},
        {integer(123), 123},
        {integer(int64Min), int64Min},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(pi(c.value), c.expected);
    }
}

// A text out of range throws, whereas a double out of range is limited, so callers that pass typed
// text must be ready for the exception.
TEST(JsValues, PiFailsWhenDigitsOverflow)
{
    // The first two are one step beyond the largest and the smallest 64-bit integer. The third
    // shows that trailing letters do not save an overflowing number.
    for (const char *t : {"9223372036854775808", "-9223372036854775809", " 99999999999999999999999kg"}) {
        SCOPED_TRACE(t);
        EXPECT_THROW(pi(text(t)), std::out_of_range);
    }
}

struct TextCase {
    Value value;
    const char *expected; // UTF-8
};

// Holds one item of each kind that is written in its own way, with a list inside the list and a
// map at the end.
Value mixedList()
{
    List inner;
    inner.append(2);
    inner.append(3.5);
    List list;
    list.append(1);
    list.append(nullptr);
    list.append(jsUndefined());
    list.append(QStringLiteral("a"));
    list.append(inner);
    list.append(Record());
    return Value(list);
}

TEST(JsValues, JsStr)
{
    // A whole double loses its fraction, so 5.0 is "5", but from 9007199254740992.0 on the table
    // the ".0" is kept. In a list, null and undefined leave an empty place and an inner list is
    // joined into the outer one, so mixedList() gives "1,,,a,2,3.5,[object Object]". On their own
    // they are written as words.
    const TextCase cases[] = {
        {dbl(5.0), "5"},
        {dbl(-3.0), "-3"},
        {dbl(-0.0), "0"},
        {dbl(0.1), "0.1"},
        {dbl(1234.5), "1234.5"},
        {dbl(nan), "NaN"},
        {dbl(inf), "Infinity"},
        {dbl(-inf), "-Infinity"},
        {dbl(9007199254740992.0), "9007199254740992.0"},
        {dbl(1e21), "1e+21"},
        {dbl(1e-7), "1e-7"},
        {null(), "null"},
        {jsUndefined(), "undefined"},
        {Value(true), "true"},
        {Value(false), "false"},
        {integer(5), "5"},
        {integer(-12), "-12"},
        {integer(int64Min), "-9223372036854775808"},
        {text("abc"), "abc"},
        {text(""), ""},
        {text("دواء"), "دواء"},
        {cborText("xyz"), "xyz"},
        {mixedList(), "1,,,a,2,3.5,[object Object]"},
        {emptyList(), ""},
        {sampleMap(), "[object Object]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(jsStr(c.value), QString::fromUtf8(c.expected));
    }
}

TEST(JsValues, EscStr)
{
    // Differs from jsStr in that null and undefined become empty text. Zero, false and NaN are
    // still written out, so a zero does not vanish from a page.
    const TextCase cases[] = {
        {null(), ""},        {jsUndefined(), ""}, {integer(0), "0"}, {dbl(0.0), "0"},     {text(""), ""},
        {Value(false), "false"}, {text("x"), "x"},   {dbl(2.5), "2.5"}, {dbl(nan), "NaN"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(escStr(c.value), QString::fromUtf8(c.expected));
    }
}

TEST(JsValues, OrDash)
{
    // The dash replaces a value whose text is empty, which includes an empty list because it joins
    // to nothing. A single blank, 0 and false count as content and stay.
    const TextCase cases[] = {
        {text(""), "—"},     {null(), "—"}, {jsUndefined(), "—"}, {emptyList(), "—"},
        {integer(0), "0"},   {text("a"), "a"}, {text(" "), " "}, {Value(false), "false"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(orDash(c.value), QString::fromUtf8(c.expected));
    }
    // States the dash by its code, so that a look-alike character in the table could not pass
    // unnoticed.
    EXPECT_EQ(orDash(null()), QString(QChar(0x2014)));
}

TEST(JsValues, Jget)
{
    // The record holds both a stored null and a stored undefined, to show that the first stays
    // distinct from a missing key and the second does not.
    Record r;
    r.insert(QStringLiteral("nothing"), nullptr);
    r.insert(QStringLiteral("count"), 3);
    r.insert(QStringLiteral("name"), QStringLiteral("x"));
    r.insert(QStringLiteral("gone"), jsUndefined());
    const Value asValue(r);

    struct Case {
        const char *key;
        Value expected;
    };
    const Case cases[] = {
        {"nothing", null()}, {"count", integer(3)}, {"name", text("x")}, {"missing", jsUndefined()},
        {"gone", jsUndefined()}, {"", jsUndefined()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const QLatin1StringView key1(c.key);
        // Runs the four overloads, a record or a value with a UTF-16 or a Latin-1 key, which must
        // agree on each row.
        for (const Value &got : {jget(r, key), jget(r, key1), jget(asValue, key), jget(asValue, key1)}) {
            // The type is compared as well as the value, so a null can never pass for undefined.
            EXPECT_EQ(got.type(), c.expected.type());
            EXPECT_EQ(got, c.expected);
        }
    }
    EXPECT_TRUE(jget(r, QStringLiteral("nothing")).isNull());
    EXPECT_FALSE(jget(r, QStringLiteral("nothing")).isUndefined());
    EXPECT_TRUE(jget(r, QStringLiteral("missing")).isUndefined());
}

TEST(JsValues, JgetFailsOnNonMaps)
{
    // A value that is no map is an error and not a missing field. The text "{}" is in the list
    // because it is not parsed.
    const Value notMaps[] = {integer(5),         dbl(1.0),      null(),          jsUndefined(), text("{}"),
                             emptyList(),        Value(true),   Value(QByteArray("a"))};
    for (const auto &v : notMaps) {
        SCOPED_TRACE(describe(v));
        EXPECT_THROW(jget(v, QStringLiteral("a")), std::invalid_argument);
        EXPECT_THROW(jget(v, QLatin1StringView("a")), std::invalid_argument);
    }
}

TEST(JsValues, SameId)
{
    struct Case {
        Value a;
        Value b;
        bool expected;
    };
    // An id matches across types by its text, so 5 equals "5", but "05" does not. A double keeps
    // its fraction here, so 5.0 equals "5.0" and neither "5" nor the integer 5; this is not the
    // form that jsStr writes. Null matches nothing, not even another null, while undefined matches
    // the text "undefined".
    const Case cases[] = {
        {integer(5), text("5"), true},
        {text("5"), integer(5), true},
        {null(), null(), false},
        {null(), text("x"), false},
        {text("x"), null(), false},
        {text("null"), null(), false},
        {dbl(5.0), text("5"), false},
        {text("5"), dbl(5.0), false},
        {dbl(5.0), text("5.0"), true},
        {integer(5), dbl(5.0), false},
        {dbl(5.0), dbl(5.0), true},
        {dbl(2.5), text("2.5"), true},
        {integer(5), integer(5), true},
        {integer(5), integer(6), false},
        {text("abc"), text("abc"), true},
        {text("abc"), text("abd"), false},
        {text("abc"), text("ab"), false},
        {text(""), text(""), true},
        {text("صيدلية"), text("صيدلية"), true},
        {Value(QLatin1StringView("ab")), text("ab"), true},
        {cborText("ab"), text("ab"), true},
        {cborText("ab"), text("aB"), false},
        {text("05"), integer(5), false},
        {Value(true), text("true"), true},
        {jsUndefined(), text("undefined"), true},
        {jsUndefined(), null(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(sameId(c.a, c.b), c.expected);
    }
}

// The digits come first, as in the arguments of toFixed.
struct FixedCase {
    int digits;
    double value;
    const char *expected;
};

// Expected texts checked against a JavaScript engine's Number.prototype.toFixed.
const FixedCase fixedCases[] = {
    {2, -0.0, "0.00"},
    {2, 0.0, "0.00"},
    {0, 0.0, "0"},
    {2, -0.001, "-0.00"},
    {1, -0.04, "-0.0"},
    {2, 1.005, "1.00"},
    {2, -1.005, "-1.00"},
    {2, 0.125, "0.13"},
    {3, 0.0625, "0.063"},
    {3, -0.0625, "-0.063"},
    {4, 0.00625, "0.0063"},
    {0, 2.5, "3"},
    {0, -2.5, "-3"},
    {0, 0.5, "1"},
    {0, 1.5, "2"},
    {0, 0.49999999999999994, "0"},
    {0, 9.5, "10"},
    {0, 99.5, "100"},
    {1, 0.05, "0.1"},
    {1, 0.25, "0.3"},
    {1, 0.35, "0.3"},
    {1, 99.95, "100.0"},
    {2, 10.235, "10.23"},
    {2, 1.255, "1.25"},
    {2, 8.345, "8.35"},
    {2, 0.995, "0.99"},
    {2, 0.9951, "1.00"},
    {2, -0.005, "-0.01"},
    {2, 1234.5, "1234.50"},
    {3, 0.0005, "0.001"},
    {4, 0.00005, "0.0001"},
    {4, 1.00005, "1.0001"},
    {5, 9.999995, "10.00000"},
    {5, 1e-7, "0.00000"},
    {6, 1.0000005, "1.000001"},
    {10, 123.456, "123.4560000000"},
    {20, 0.1, "0.10000000000000000555"},
    {20, 1e-10, "0.00000000010000000000"},
    {20, 1.5, "1.50000000000000000000"},
    {20, 123456789.12345679, "123456789.12345679104328155518"},
    {3, 5e-324, "0.000"},
    {20, 5e-324, "0.00000000000000000000"},
    {0, 1e20, "100000000000000000000"},
    {2, 9007199254740992.0, "9007199254740992.00"},
    {0, 9007199254740991.0, "9007199254740991"},
    {2, 4503599627370495.5, "4503599627370495.50"},
    {0, 4503599627370495.5, "4503599627370496"},
    {2, 999999999999999900000.0, "999999999999999868928.00"},
    {2, 1e21, "1e+21"},
    {2, -1e21, "-1e+21"},
    {2, 1.5e300, "1.5e+300"},
    {2, nan, "NaN"},
    {2, inf, "Infinity"},
    {2, -inf, "-Infinity"},
};

TEST(JsValues, ToFixed)
{
    for (const auto &c : fixedCases) {
        SCOPED_TRACE(std::to_string(c.digits) + " digits of " + std::to_string(c.value));
        EXPECT_EQ(toFixed(c.digits, c.value), QString::fromLatin1(c.expected));
    }
}

TEST(JsValues, ToFixedJs)
{
    for (const auto &c : fixedCases) {
        SCOPED_TRACE(std::to_string(c.digits) + " digits of " + std::to_string(c.value));
        // The same table with the arguments the other way round: value first, then digits. Both
        // are numbers, so a swapped call would still compile.
        EXPECT_EQ(toFixedJs(c.value, c.digits), QString::fromLatin1(c.expected));
    }
    EXPECT_THROW(toFixedJs(1.0, 21), std::out_of_range);
}

TEST(JsValues, ToFixedFailsOutsideZeroToTwenty)
{
    for (int digits : {-1, 21, 100, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(digits);
        EXPECT_THROW(toFixed(digits, 1.0), std::out_of_range);
        // The digits are checked before the value, so NaN throws here too instead of returning its
        // text.
        EXPECT_THROW(toFixed(digits, nan), std::out_of_range);
    }
    // Both ends of the range are allowed.
    EXPECT_NO_THROW(toFixed(0, 1.0));
    EXPECT_NO_THROW(toFixed(20, 1.0));
}

// Independent reference: the full exact decimal expansion (a double below 1e21
// has at most 1074 fraction digits), then the tie rule applied on the text.
std::string referenceToFixed(int digits, double value)
{
    if (value == 0)
        value = 0.0;
    // Taken from the value before rounding, which is why -0.001 with two digits comes out as
    // "-0.00".
    const bool negative = value < 0;
    // Room enough for values below 1e21: at most 21 digits, the point and 1100 fraction digits.
    // The caller has to leave out larger values.
    char buf[1200];
    // 1100 digits are more than any double needs, so nothing is rounded here and the tie can be
    // decided on the text. It also means that a point is always found below.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 1100);
    std::string s(buf, res.ptr);
    const size_t point = s.find('.');
    // The digits to keep, without the point. For 0.125 and two digits this is "012".
    std::string digitsText = s.substr(0, point) + s.substr(point + 1, static_cast<size_t>(digits));
    // The first dropped digit decides alone, since a 5 or more means at least half. For 0.125 it
    // is 5, so "012" becomes "013" and the result 0.13.
    if (s[point + 1 + static_cast<size_t>(digits)] >= '5') {
        int i = static_cast<int>(digitsText.size()) - 1;
        // Carries over nines from the right: 99.5 with no digits starts as "99" and becomes "00".
        while (i >= 0 && digitsText[static_cast<size_t>(i)] == '9')
            digitsText[static_cast<size_t>(i--)] = '0';
        // The carry ran past the first digit, so a new one is put in front: "00" becomes "100".
        if (i < 0)
            digitsText.insert(digitsText.begin(), '1');
        else
            ++digitsText[static_cast<size_t>(i)];
    }
    // Split by counting from the right, so a digit added by the carry falls to the integral part.
    std::string integral = digitsText.substr(0, digitsText.size() - static_cast<size_t>(digits));
    const std::string fraction = digitsText.substr(integral.size());
    const size_t firstNonZero = integral.find_first_not_of('0');
    // An integral part of zeros only is written as a single "0".
    integral = firstNonZero == std::string::npos ? "0" : integral.substr(firstNonZero);
    return (negative ? "-" : "") + integral + (digits > 0 ? "." + fraction : "");
}

TEST(JsValues, ToFixedMatchesExactExpansionOnRandomDoubles)
{
    // A fixed seed gives the same generator output in each run, so a failure can be repeated.
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<int> digitsDist(0, 20);
    std::uniform_real_distribution<double> exponentDist(-30.0, 21.0);
    std::uniform_int_distribution<int> smallDist(-100000, 100000);
    for (int i = 0; i < 20000; ++i) {
        double value = 0;
        switch (i % 3) {
        case 0: // any magnitude from 1e-30 to below 1e21
            value = std::pow(10.0, exponentDist(rng)) * (rng() & 1 ? -1 : 1);
            break;
        // smallDist / 1000 gives values such as 1.005, which look like ties in decimal but mostly
        // are not in binary.
        case 1: // prices: a whole number of thousandths, where ties live
            value = smallDist(rng) / 1000.0;
            break;
        default: // exact binary ties: halves, quarters, eighths ...
            // In this branch i % 12 is 2, 5, 8 or 11, so the whole number is divided by 4, 32, 256
            // or 2048. Such a division is exact, which makes real ties possible.
            value = std::ldexp(static_cast<double>(smallDist(rng)), -(i % 12));
            break;
        }
        // The reference cannot write the exponent form that starts at 1e21, so such a value is
        // skipped.
        if (!(std::fabs(value) < 1e21))
            continue;
        // Even rounds use two digits, as money does, and odd rounds take any allowed number of
        // digits.
        const int digits = i % 2 ? digitsDist(rng) : 2;
        const std::string expected = referenceToFixed(digits, value);
        ASSERT_EQ(toFixed(digits, value).toStdString(), expected) << digits << " digits of " << value;
    }
}

TEST(JsValues, Fmt)
{
    // Reads the value as pf does and writes it with two digits, so "12abc" gives 12.00 while true
    // and unreadable text give 0.00. No thousands separator is added. The text "1.005" gives 1.00
    // because the double is below the tie, and infinity or 1e21 come out without two decimals.
    const TextCase cases[] = {
        {text("7"), "7.00"},
        {text("abc"), "0.00"},
        {dbl(1234.5), "1234.50"},
        {dbl(1234567.891), "1234567.89"},
        {text("12abc"), "12.00"},
        {Value(true), "0.00"},
        {null(), "0.00"},
        {jsUndefined(), "0.00"},
        {sampleMap(), "0.00"},
        {integer(3), "3.00"},
        {integer(-3), "-3.00"},
        {dbl(-0.0), "0.00"},
        {text(" -0.001"), "-0.00"},
        {text("1.005"), "1.00"},
        {text("2.675"), "2.67"},
        {text("0.125"), "0.13"},
        {text("Infinity"), "Infinity"},
        {text("1e21"), "1e+21"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(fmt(c.value), QString::fromLatin1(c.expected));
    }
}

TEST(JsValues, JsRound)
{
    struct Case {
        double value;
        qint64 expected;
    };
    // Halves go up towards positive infinity and not away from zero: -2.5 gives -2, since
    // floor(-2.5 + 0.5) = -2, while 2.5 gives 3. Finite values out of range stop at the 64-bit
    // limits.
    const Case cases[] = {
        {-2.5, -2},
        {2.5, 3},
        {-0.4, 0},
        {-0.5, 0},
        {-0.6, -1},
        {0.4, 0},
        {1.5, 2},
        {-1.5, -1},
        {0.0, 0},
        {-0.0, 0},
        {7.0, 7},
        // floor(x + 0.5) in double arithmetic: the sum rounds up to 1.0.
        {0.49999999999999994, 1},
        {1e300, int64Max},
        {-1e300, int64Min},
        {-9223372036854775808.0, int64Min},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(jsRound(c.value), c.expected);
    }
}

// Here NaN and infinity are an error, while pi turns the same values into 0.
TEST(JsValues, JsRoundFailsOnNonFinite)
{
    for (double v : {nan, inf, -inf}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(jsRound(v), std::invalid_argument);
    }
}

// Number() and parseFloat() read back every double that String() writes.
TEST(JsValues, ReadersReadBackJsStr)
{
    std::mt19937_64 rng(7);
    int checked = 0;
    while (checked < 20000) {
        // Random bits instead of a random range, so that tiny, huge and subnormal values turn up
        // too.
        const std::uint64_t bits = rng();
        double value;
        // Copying the bytes is the defined way to read the bits as a double.
        std::memcpy(&value, &bits, sizeof value);
        // NaN would fail the comparison with itself. It is skipped without being counted, so the
        // loop still makes 20000 real checks.
        if (std::isnan(value))
            continue;
        const Value asText(jsStr(dbl(value)));
        // Plain equality is right here because minus zero is written as "0" and loses its sign on
        // the way.
        ASSERT_EQ(numberJs(asText), value) << asText.toString().toStdString();
        ASSERT_EQ(parseFloatJs(asText), value) << asText.toString().toStdString();
        ++checked;
    }
}

} // namespace
