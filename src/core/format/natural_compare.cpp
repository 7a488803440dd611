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

} // namespace vamlor::format
