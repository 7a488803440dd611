#include "core/js/js_values.h"

#include "core/js/number_text.h"

#include <QStringView>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace vamlor::js {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kTwoPow63 = 9223372036854775808.0;

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

qsizetype skipLeadingSpace(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && isJsSpace(s[i].unicode()))
        ++i;
    return i;
}

qsizetype trimmedEnd(QStringView s, qsizetype begin)
{
    qsizetype end = s.size();
    while (end > begin && isJsSpace(s[end - 1].unicode()))
        --end;
    return end;
}

bool hasWordAt(QStringView s, qsizetype i, QLatin1StringView word)
{
    return s.size() - i >= word.size() && s.sliced(i, word.size()) == word;
}

// The longest unsigned decimal number that starts at i: digits with an
// optional point and optional further digits, or a point and digits, then an
// exponent only when it is complete ("1e" ends before the "e"). Returns i when
// there is none. Only ASCII digits count.
qsizetype scanDecimal(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    qsizetype p = i;
    qsizetype digits = 0;
    while (p < n && isAsciiDigit(s[p].unicode())) {
        ++p;
        ++digits;
    }
    if (p < n && s[p] == u'.') {
        qsizetype q = p + 1;
        while (q < n && isAsciiDigit(s[q].unicode())) {
            ++q;
            ++digits;
        }
        if (digits == 0)
            return i; // a lone point
        p = q;
    } else if (digits == 0) {
        return i;
    }
    if (p < n && (s[p] == u'e' || s[p] == u'E')) {
        qsizetype q = p + 1;
        if (q < n && (s[q] == u'+' || s[q] == u'-'))
            ++q;
        const qsizetype expStart = q;
        while (q < n && isAsciiDigit(s[q].unicode()))
            ++q;
        if (q > expStart)
            p = q;
    }
    return p;
}

// from_chars leaves the value alone when it does not fit a double; decide
// from the decimal order of the text whether it overflowed (infinity) or
// underflowed (zero). Only called for texts that scanDecimal accepted.
double outOfRangeValue(const char *begin, const char *end)
{
    const char *p = begin;
    std::int64_t order = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (!seenNonZero) {
            if (*p == '0') {
                if (afterPoint)
                    --order;
                continue;
            }
            seenNonZero = true;
            order = afterPoint ? order - 1 : 0;
        } else if (!afterPoint) {
            ++order;
        }
    }
    if (!seenNonZero)
        return 0.0;
    std::int64_t exponent = 0;
    if (p < end) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < end; ++p) {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return order + exponent >= 0 ? kInf : 0.0;
}

// Reads s[begin, end), which scanDecimal accepted, as the nearest double.
double readDecimal(QStringView s, qsizetype begin, qsizetype end)
{
    const qsizetype length = end - begin;
    char small[128];
    std::string large;
    char *buf = small;
    if (length > qsizetype(sizeof small)) {
        large.resize(static_cast<size_t>(length));
        buf = large.data();
    }
    for (qsizetype i = 0; i < length; ++i)
        buf[i] = static_cast<char>(s[begin + i].unicode()); // ASCII only, checked by the scanner
    double result = 0;
    const auto res = std::from_chars(buf, buf + length, result, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range)
        return outOfRangeValue(buf, buf + length);
    return result;
}

// Number() of a text: the whole trimmed text must be a number.
double numberFromText(QStringView s)
{
    const qsizetype begin = skipLeadingSpace(s);
    const qsizetype end = trimmedEnd(s, begin);
    if (begin == end)
        return 0.0;
    const QStringView t = s.sliced(begin, end - begin);
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        i = 1;
    }
    if (t.size() - i == 8 && hasWordAt(t, i, QLatin1StringView("Infinity")))
        return negative ? -kInf : kInf;
    const qsizetype numberEnd = scanDecimal(t, i);
    if (numberEnd == i || numberEnd != t.size())
        return kNaN; // also the word NaN
    const double magnitude = readDecimal(t, i, numberEnd);
    return negative ? -magnitude : magnitude;
}

// parseFloat of a text: the longest leading number after leading white space.
double leadingFloatFromText(QStringView s)
{
    qsizetype i = skipLeadingSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (hasWordAt(s, i, QLatin1StringView("Infinity")))
        return negative ? -kInf : kInf;
    const qsizetype end = scanDecimal(s, i);
    if (end == i)
        return kNaN;
    const double magnitude = readDecimal(s, i, end);
    return negative ? -magnitude : magnitude;
}

// The leading optional sign and digits of a text as an integer.
qint64 leadingIntegerFromText(QStringView s)
{
    qsizetype i = skipLeadingSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t magnitude = 0;
    const qsizetype digitsStart = i;
    for (; i < s.size() && isAsciiDigit(s[i].unicode()); ++i) {
        const unsigned digit = s[i].unicode() - u'0';
        if (magnitude > (limit - digit) / 10)
            throw std::out_of_range("integer text does not fit in 64 bits: " + s.toString().toStdString());
        magnitude = magnitude * 10 + digit;
    }
    if (i == digitsStart)
        return 0;
    if (negative)
        return magnitude == (std::uint64_t(1) << 63) ? std::numeric_limits<qint64>::min()
                                                   : -static_cast<qint64>(magnitude);
    return static_cast<qint64>(magnitude);
}

// A double's integral part as a 64-bit integer, saturated at the limits.
qint64 saturatedInteger(double integral)
{
    if (integral >= kTwoPow63)
        return std::numeric_limits<qint64>::max();
    if (integral < -kTwoPow63)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(integral);
}

void appendJsStr(QString &out, const Value &value);

void appendListText(QString &out, const Value &value)
{
    const List list = value.toArray();
    bool first = true;
    for (const auto &element : list) {
        if (!first)
            out += u',';
        first = false;
        const Value item = element;
        if (!item.isNull() && !item.isUndefined())
            appendJsStr(out, item);
    }
}

void appendJsStr(QString &out, const Value &value)
{
    switch (value.type()) {
    case Value::Undefined:
        out += QLatin1StringView("undefined");
        break;
    case Value::Null:
        out += QLatin1StringView("null");
        break;
    case Value::False:
        out += QLatin1StringView("false");
        break;
    case Value::True:
        out += QLatin1StringView("true");
        break;
    case Value::Integer:
        out += QString::number(value.toInteger());
        break;
    case Value::Double:
        out += jsNumberText(value.toDouble());
        break;
    case Value::String:
        out += value.toString();
        break;
    case Value::Array:
        appendListText(out, value);
        break;
    default: // maps and CBOR-only types
        out += QLatin1StringView("[object Object]");
        break;
    }
}

// The text compared by sameId: jsStr, except that doubles keep their fraction.
QString plainText(const Value &value)
{
    if (value.isDouble())
        return plainNumberText(value.toDouble());
    return jsStr(value);
}

const std::uint64_t kPow10[] = {1, 10, 100, 1000};

// The decimal digits of n = round(x * 10^digits), ties up, for a finite x >= 0
// below 1e21, exact on the binary value of x. Returns the digit count written
// to out (at least one digit, no leading zeros). out holds at least 48 chars.
int scaledRoundedDigits(double x, int digits, char *out)
{
    if (x == 0) {
        out[0] = '0';
        return 1;
    }
    int exp2 = 0;
    const double mantissa = std::frexp(x, &exp2);
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    int e = exp2 - 53; // x = m * 2^e exactly
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;

    if (digits <= 3 && x < kTwoPow53) {
        // m < 2^53 and 10^digits <= 1000 < 2^10, so the scaled value fits
        // 64 bits and the rounding is exact integer arithmetic.
        std::uint64_t n = 0;
        if (e >= 0) {
            n = (m << e) * kPow10[digits];
        } else {
            const int k = -e;
            const std::uint64_t product = m * kPow10[digits];
            if (k < 64) {
                n = product >> k;
                const std::uint64_t remainder = product & ((std::uint64_t(1) << k) - 1);
                if (remainder >= (std::uint64_t(1) << (k - 1)))
                    ++n;
            } // else product < 2^63 <= 2^(k-1): below one half, n stays 0
        }
        return static_cast<int>(std::to_chars(out, out + 48, n).ptr - out);
    }

    // m * 2^e has exactly max(0, -e) fraction digits, so asking for that many
    // gives the exact decimal expansion and no rounding by to_chars; the tie
    // rule is then applied by hand. At most 1074 fraction digits (subnormals).
    const int exactFraction = e < 0 ? -e : 0;
    const int precision = exactFraction > digits ? exactFraction : digits;
    char buf[1152];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, precision);
    const char *end = res.ptr;
    const char *point = buf;
    while (point < end && *point != '.')
        ++point;

    int count = 0;
    for (const char *p = buf; p < point; ++p) {
        if (count == 0 && *p == '0')
            continue;
        out[count++] = *p;
    }
    for (int i = 0; i < digits; ++i) {
        const char d = point[1 + i];
        if (count == 0 && d == '0')
            continue;
        out[count++] = d;
    }
    const bool roundUp = precision > digits && point[1 + digits] >= '5';
    if (roundUp) {
        int i = count - 1;
        while (i >= 0 && out[i] == '9')
            out[i--] = '0';
        if (i >= 0) {
            ++out[i];
        } else {
            for (int j = count; j > 0; --j)
                out[j] = out[j - 1];
            out[0] = '1';
            ++count;
        }
    }
    if (count == 0)
        out[count++] = '0';
    return count;
}

} // namespace

bool isJsSpace(char16_t c)
{
    if (c > 0x20 && c < 0xA0)
        return false; // the common case: printable ASCII
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}


QString jsTrim(QStringView text)
{
    const qsizetype begin = skipLeadingSpace(text);
    return text.sliced(begin, trimmedEnd(text, begin) - begin).toString();
}

bool truthy(const Value &value)
{
    switch (value.type()) {
    case Value::Null:
    case Value::False:
        return false;
    case Value::Integer:
        return value.toInteger() != 0;
    case Value::Double: {
        const double d = value.toDouble();
        return !(d == 0 || std::isnan(d));
    }
    case Value::String: {
        // Compared with a shared empty text so that no copy of the text is made.
        static const Value emptyText{QString()};
        return value != emptyText;
    }
    default: // true, lists, maps, the marker, CBOR-only types
        return true;
    }
}

bool present(const Value &value)
{
    return !value.isUndefined() && truthy(value);
}

double numberJs(const Value &value)
{
    switch (value.type()) {
    case Value::Null:
    case Value::False:
        return 0.0;
    case Value::True:
        return 1.0;
    case Value::Integer:
        return static_cast<double>(value.toInteger());
    case Value::Double:
        return value.toDouble();
    case Value::String:
        return numberFromText(value.toString());
    default:
        return kNaN;
    }
}

double nb(const Value &value)
{
    const double d = numberJs(value);
    return std::isnan(d) ? 0.0 : d;
}

double parseFloatJs(const Value &value)
{
    switch (value.type()) {
    case Value::Integer:
        return static_cast<double>(value.toInteger());
    case Value::Double:
        return value.toDouble();
    case Value::String:
        return leadingFloatFromText(value.toString());
    default:
        return kNaN;
    }
}

double pf(const Value &value)
{
    const double d = parseFloatJs(value);
    return std::isnan(d) ? 0.0 : d;
}

qint64 pi(const Value &value)
{
    switch (value.type()) {
    case Value::Integer:
        return value.toInteger();
    case Value::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return 0;
        return saturatedInteger(std::trunc(d));
    }
    case Value::String:
        return leadingIntegerFromText(value.toString());
    default:
        return 0;
    }
}

QString jsStr(const Value &value)
{
    switch (value.type()) {
    case Value::String:
        return value.toString();
    case Value::Double:
        return jsNumberText(value.toDouble());
    case Value::Integer:
        return QString::number(value.toInteger());
    default: {
        QString out;
        appendJsStr(out, value);
        return out;
    }
    }
}

QString escStr(const Value &value)
{
    if (value.isNull() || value.isUndefined())
        return QString();
    return jsStr(value);
}

QString orDash(const Value &value)
{
    QString text = escStr(value);
    if (text.isEmpty())
        return QStringLiteral("\u2014");
    return text;
}

Value jget(const Record &map, const QString &key) { return map.value(key); }

Value jget(const Record &map, QLatin1StringView key) { return map.value(key); }

Value jget(const Value &map, const QString &key)
{
    if (!map.isMap())
        throw std::invalid_argument("jget: not a map (reading key \"" + key.toStdString() + "\")");
    return map[key]; // undefined when the key is missing
}

Value jget(const Value &map, QLatin1StringView key)
{
    if (!map.isMap())
        throw std::invalid_argument("jget: not a map (reading key \"" + std::string(key.data(), key.size()) + "\")");
    return map[key];
}

bool sameId(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return false;
    if (a.isInteger() && b.isInteger())
        return a.toInteger() == b.toInteger();
    if (a.isString() && b.isString())
        return a == b; // text equality without copying either text
    return plainText(a) == plainText(b);
}

QString toFixed(int digits, double value)
{
    if (digits < 0 || digits > 20)
        throw std::out_of_range("toFixed: fraction digits must be between 0 and 20, got " + std::to_string(digits));
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::fabs(value) >= 1e21)
        return jsNumberText(value);
    // -0.0 < 0 is false, so negative zero prints unsigned, while a negative
    // value that rounds to zero keeps its sign ("-0.00").
    const bool negative = value < 0;

    char n[48];
    int count = scaledRoundedDigits(std::fabs(value), digits, n);

    // sign, at most 22 integral digits, point, 20 fraction digits
    char text[64];
    int length = 0;
    if (negative)
        text[length++] = '-';
    if (digits == 0) {
        for (int i = 0; i < count; ++i)
            text[length++] = n[i];
    } else {
        const int integral = count > digits ? count - digits : 0;
        if (integral == 0)
            text[length++] = '0';
        for (int i = 0; i < integral; ++i)
            text[length++] = n[i];
        text[length++] = '.';
        for (int i = count - integral; i < digits; ++i)
            text[length++] = '0';
        for (int i = integral; i < count; ++i)
            text[length++] = n[i];
    }
    return QString::fromLatin1(text, length);
}

QString toFixedJs(double value, int digits) { return toFixed(digits, value); }

QString fmt(const Value &value) { return toFixed(2, pf(value)); }

qint64 jsRound(double value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("jsRound: not a finite number");
    return saturatedInteger(std::floor(value + 0.5));
}

std::optional<QString> textOrNone(const Record &map, QLatin1StringView key)
{
    const Value v = jget(map, key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return jsStr(v);
}

} // namespace vamlor::js
