#pragma once

// The scanning of JSON text shared by the readers: plain runs of a string,
// UTF-8 checked as a strict decoder does, escapes. Only the readers in
// core/js include it.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace vamlor::js::json_text {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t zeroBytes(std::uint64_t v) { return (v - kOnes) & ~v & kHighs; }

// Marks the bytes of a word that end the plain run of a string: '"', '\\',
// control characters and the start of a multi-byte sequence. Only the lowest
// mark is exact, which is the only one used.
inline std::uint64_t specialBytes(std::uint64_t w)
{
    const std::uint64_t quote = zeroBytes(w ^ (kOnes * '"'));
    const std::uint64_t backslash = zeroBytes(w ^ (kOnes * '\\'));
    const std::uint64_t control = (w - kOnes * 0x20) & ~w & kHighs;
    return quote | backslash | control | (w & kHighs);
}

inline bool isSpecial(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

// First byte at or after p that is not plain printable ASCII.
inline const char *scanPlain(const char *p, const char *end)
{
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t mask = specialBytes(w);
        if (mask) {
            if constexpr (std::endian::native == std::endian::little)
                return p + (std::countr_zero(mask) >> 3);
            else
                return p + (std::countl_zero(mask) >> 3);
        }
        p += 8;
    }
    while (p < end && !isSpecial(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

inline bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
// Overlong forms, encoded surrogates and code points above U+10FFFF are
// rejected, as a strict decoder must.
inline std::size_t utf8SequenceLength(const char *p, const char *end)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    const std::ptrdiff_t left = end - p;
    const unsigned char c = u[0];
    if (c < 0xc2)
        return 0;
    if (c < 0xe0)
        return left >= 2 && isContinuation(u[1]) ? 2 : 0;
    if (c < 0xf0) {
        if (left < 3 || !isContinuation(u[1]) || !isContinuation(u[2]))
            return 0;
        if (c == 0xe0 && u[1] < 0xa0)
            return 0;
        if (c == 0xed && u[1] > 0x9f)
            return 0;
        return 3;
    }
    if (c < 0xf5) {
        if (left < 4 || !isContinuation(u[1]) || !isContinuation(u[2]) || !isContinuation(u[3]))
            return 0;
        if (c == 0xf0 && u[1] < 0x90)
            return 0;
        if (c == 0xf4 && u[1] > 0x8f)
            return 0;
        return 4;
    }
    return 0;
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline constexpr long kHexCutShort = -2;

// The four hex digits at p: their value, -1 for a character that is not a hex
// digit, or kHexCutShort when the text ends first.
inline long hex4(const char *p, const char *end)
{
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p + i >= end)
            return kHexCutShort;
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        v = (v << 4) | h;
    }
    return v;
}

inline void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// A number's text checked against JSON's grammar, with what its CBOR form
// needs: whether it is an integer that fits in 64 bits, and which.
struct NumberScan
{
    const char *end = nullptr;  // past the number; the fault's place when `fault` is set
    const char *fault = nullptr; // why the text is no number, or none
    // An integer of at most 19 digits within int64 ("-0" the integer 0):
    // unsigned `value`, or negative -1 - `value`. Otherwise read as a double.
    bool isInteger = false;
    bool negative = false;
    std::uint64_t value = 0;
};

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline NumberScan scanNumber(const char *p, const char *end)
{
    NumberScan out;
    const auto fault = [&out](const char *why, const char *at) {
        out.fault = why;
        out.end = at;
        return out;
    };
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p == end || !isDigit(*p))
        return fault("invalid number", p);
    std::uint64_t mantissa = 0;
    int digits = 0;
    if (*p == '0') {
        ++p;
        if (p < end && isDigit(*p))
            return fault("invalid number: leading zero", p);
    } else {
        for (; p < end && isDigit(*p); ++p, ++digits)
            if (digits < 19)
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    bool integral = true;
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !isDigit(*p))
            return fault("invalid number: no digits after '.'", p);
        while (p < end && isDigit(*p))
            ++p;
        integral = false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return fault("invalid number: no digits in the exponent", p);
        while (p < end && isDigit(*p))
            ++p;
        integral = false;
    }
    out.end = p;
    // Nineteen digits always fit in 64 bits unsigned; int64 decides the rest.
    constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (integral && digits <= 19) {
        if (!negative && mantissa <= kMaxPositive) {
            out.isInteger = true;
            out.value = mantissa;
        } else if (negative && mantissa <= kMaxPositive + 1) {
            out.isInteger = true;
            // "-0" has no integer form of its own; it reads as the integer 0.
            out.negative = mantissa != 0;
            out.value = mantissa == 0 ? 0 : mantissa - 1;
        }
    }
    return out;
}

} // namespace vamlor::js::json_text
