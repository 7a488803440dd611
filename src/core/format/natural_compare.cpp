#include "core/format/natural_compare.h"

namespace vamlor::format {
namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && isAsciiDigit(text[from]))
        ++from;
    return from;
}

qsizetype skipZeros(QStringView text, qsizetype from, qsizetype end)
{
    while (from < end && text[from] == u'0')
        ++from;
    return from;
}

int sign(qsizetype v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    int zerosTieBreak = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const qsizetype aEnd = digitRunEnd(a, i);
            const qsizetype bEnd = digitRunEnd(b, j);
            const qsizetype aSig = skipZeros(a, i, aEnd);
            const qsizetype bSig = skipZeros(b, j, bEnd);
            // More significant digits is the bigger number; equal lengths
            // compare digit by digit.
            if (const qsizetype lengths = (aEnd - aSig) - (bEnd - bSig); lengths != 0)
                return sign(lengths);
            for (qsizetype k = 0; k < aEnd - aSig; ++k) {
                if (a[aSig + k] != b[bSig + k])
                    return a[aSig + k].unicode() < b[bSig + k].unicode() ? -1 : 1;
            }
            if (zerosTieBreak == 0)
                zerosTieBreak = sign((aSig - i) - (bSig - j));
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j])
            return a[i].unicode() < b[j].unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    if (const qsizetype rest = (a.size() - i) - (b.size() - j); rest != 0)
        return sign(rest);
    return zerosTieBreak;
}

namespace {

// Units of the key in order-keeping bytes: below 0xF0 one byte, above that
// a lead byte 0xF0 + bits 16 and up, then two bytes. No code is the start of
// another, and bytes compare as their units do.
void appendUnit(std::string &out, char32_t unit)
{
    if (unit < 0xF0) {
        out.push_back(char(unit));
        return;
    }
    out.push_back(char(0xF0 + (unit >> 16)));
    out.push_back(char((unit >> 8) & 0xFF));
    out.push_back(char(unit & 0xFF));
}

} // namespace

// The key, in units: every character but a digit becomes its code plus 2,
// so each stands above the end mark 0 in the same order as before. A run of
// digits becomes one mark that sorts where a digit would against any other
// character ('0' + 2: all digits sit between the codes below and above it,
// so which digit makes no difference there), then its count of significant
// digits, then those digits: two runs at the same place compare by value.
// After the end mark come the runs' counts of leading zeros, which decide
// only between texts that are otherwise equal, the first difference first
// and fewer zeros first, as naturalCompare does.
void appendNaturalKey(QStringView text, std::string &out)
{
    constexpr char32_t kEnd = 0;
    constexpr char32_t kShift = 2;
    constexpr char32_t kRun = u'0' + kShift;
    std::u32string zeros;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isAsciiDigit(text[i])) {
            appendUnit(out, char32_t(text[i].unicode()) + kShift);
            ++i;
            continue;
        }
        const qsizetype end = digitRunEnd(text, i);
        const qsizetype sig = skipZeros(text, i, end);
        appendUnit(out, kRun);
        appendUnit(out, char32_t(end - sig));
        for (qsizetype k = sig; k < end; ++k)
            appendUnit(out, char32_t(text[k].unicode()));
        zeros.push_back(char32_t(sig - i));
        i = end;
    }
    appendUnit(out, kEnd);
    for (char32_t z : zeros)
        appendUnit(out, z);
}

std::string naturalKey(QStringView text)
{
    std::string out;
    appendNaturalKey(text, out);
    return out;
}

} // namespace vamlor::format
