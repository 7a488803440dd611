/*
 * Turns doubles into text and rounds or splits money, working from the shortest decimal digits
 * std::to_chars gives rather than from binary fractions. Both text forms end in appendPlain, which
 * settles NaN, infinities and the ".0" of integral values and leaves other layouts to
 * layoutFinite; the JavaScript form first takes out integral values below 2^53. spreadMoney rounds
 * through roundMoney, so the parts and their total follow one rule. No state is kept between
 * calls, and the append functions add to the caller's string without clearing it.
 */
#include "core/js/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vamlor::js {
namespace {

constexpr double kMaxExactDouble = 9007199254740992.0;
constexpr double kOneE21 = 1e21;

// Shortest round-trip digits and decimal exponent of a finite, non-zero
// magnitude: value = 0.d1d2...dk * 10^n (the exponent n as ECMAScript names it).
struct Shortest {
    char digits[32];
    int count = 0;
    int n = 0;
};

Shortest shortestDigits(double magnitude)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const char *end = res.ptr;
    *res.ptr = '\0';
    Shortest s;
    const char *p = buf;
    const char *e = p;
    while (e < end && *e != 'e')
        ++e;
    for (const char *c = p; c < e; ++c) {
        if (*c != '.')
            s.digits[s.count++] = *c;
    }
    while (s.count > 1 && s.digits[s.count - 1] == '0')
        --s.count;
    // 123.4 arrives as "1.234e+02": digits 1234, exponent 2, so n is 3 and the value 0.1234 *
    // 10^3. atoi needs the terminator set above, which to_chars does not write.
    const int exp10 = std::atoi(e + 1);
    s.n = exp10 + 1;
    return s;
}

// ECMAScript Number::toString layout for a finite value.
void layoutFinite(double value, std::string &out)
{
    if (value == 0) {
        out += '0';
        return;
    }
    if (value < 0)
        out += '-';
    const Shortest s = shortestDigits(std::fabs(value));
    const int k = s.count;
    const int n = s.n;
    // With k digits and n places before the point: 1200 pads 12 with two zeros, 123.4 splits after
    // three digits, 0.00012 (n = -3) puts three zeros before 12, and 1e-7 (n = -6) takes the
    // exponent form.
    if (k <= n && n <= 21) {
        out.append(s.digits, k);
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(s.digits, n);
        out += '.';
        out.append(s.digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out.append(s.digits, k);
    } else {
        out += s.digits[0];
        if (k > 1) {
            out += '.';
            out.append(s.digits + 1, k - 1);
        }
        out += 'e';
        const int e = n - 1;
        out += e < 0 ? '-' : '+';
        out += std::to_string(std::abs(e));
    }
}

void appendIntegral(double value, std::string &out)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    out.append(buf, res.ptr);
}

// True for infinities too, as trunc leaves them unchanged; both callers rule them out first.
bool isIntegral(double value) { return std::trunc(value) == value; }

void appendPlain(double value, std::string &out)
{
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
    } else if (isIntegral(value) && std::fabs(value) < kOneE21) {
        // The integer conversion below loses the sign of zero, so it is written here and -0.0
        // reads "-0.0".
        if (std::signbit(value) && value == 0)
            out += '-';
        // Values up to 1e21 would overflow long long, so larger ones go through their digits.
        if (std::fabs(value) < kMaxExactDouble)
            appendIntegral(value, out);
        else
            layoutFinite(value, out);
        out += ".0";
    } else {
        layoutFinite(value, out);
    }
}

} // namespace

void appendJsNumberUtf8(double value, std::string &out)
{
    if (std::isfinite(value) && isIntegral(value) && std::fabs(value) < kMaxExactDouble) {
        appendIntegral(value, out); // -0.0 converts to 0
        return;
    }
    appendPlain(value, out);
}

QString jsNumberText(double value)
{
    std::string out;
    appendJsNumberUtf8(value, out);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString plainNumberText(double value)
{
    std::string out;
    appendPlain(value, out);
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

double roundMoney(double value)
{
    if (!std::isfinite(value))
        return value;
    const double magnitude = std::fabs(value);
    // From 2^53 / 100 on a double no longer holds every cent.
    if (magnitude >= 9.0e13)
        return value;
    char digits[64];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed);
    const std::string_view text(digits, static_cast<size_t>(res.ptr - digits));
    const size_t dot = text.find('.');
    // Returning here also guarantees the third decimal read below.
    if (dot == std::string_view::npos || text.size() - dot - 1 <= 2)
        return value;
    long long cents = 0;
    for (char c : text.substr(0, dot))
        cents = cents * 10 + (c - '0');
    cents = cents * 100 + (text[dot + 1] - '0') * 10 + (text[dot + 2] - '0');
    // The third decimal alone decides: 0.996 gives 99 cents, then 100, so 1.
    if (text[dot + 3] >= '5')
        ++cents;
    const double rounded = static_cast<double>(cents) / 100;
    // -0.001 comes back as 0, not -0.
    return value < 0 && rounded != 0 ? -rounded : rounded;
}

QList<double> spreadMoney(double amount, const QList<double> &weights)
{
    QList<double> parts(weights.size(), 0.0);
    double sum = 0;
    qsizetype largest = -1;
    for (qsizetype i = 0; i < weights.size(); ++i) {
        const double w = weights.at(i);
        // Written as a negation so that a NaN weight is skipped too.
        if (!(w > 0))
            continue;
        sum += w;
        if (largest < 0 || w >= weights.at(largest))
            largest = i;
    }
    if (largest < 0 || !std::isfinite(sum) || !std::isfinite(amount))
        return parts;
    // Counted in whole cents, so that the remainder carries no binary noise.
    auto centsOf = [](double money) { return std::llround(roundMoney(money) * 100); };
    long long given = 0;
    for (qsizetype i = 0; i < weights.size(); ++i) {
        if (i == largest || !(weights.at(i) > 0))
            continue;
        const long long c = centsOf(amount * (weights.at(i) / sum));
        parts[i] = double(c) / 100;
        given += c;
    }
    // 10 over weights 1, 1, 1 gives 333 cents twice, and the last part takes 1000 - 666 = 334.
    parts[largest] = double(centsOf(amount) - given) / 100;
    return parts;
}

} // namespace vamlor::js
