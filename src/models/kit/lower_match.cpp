#include "models/kit/lower_match.h"

#include <algorithm>

namespace vamlor::models {

LowerMatch::LowerMatch(QString lowerQuery) : query_(std::move(lowerQuery)), queryUtf8_(query_.toUtf8())
{
    bytesTell_ = QString::fromUtf8(queryUtf8_) == query_;
    asciiLetters_ = std::any_of(query_.cbegin(), query_.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
}

bool LowerMatch::in(QByteArrayView utf8) const
{
    if (bytesTell_) {
        // Lower-casing keeps a lower-case character as it is, so the query's
        // bytes in the text are the query in the lower-cased text.
        if (utf8.contains(queryUtf8_))
            return true;
        if (unchangedByLowering(utf8))
            return false;
    }
    return in(QString::fromUtf8(utf8));
}

bool LowerMatch::unchangedByLowering(QByteArrayView utf8) const
{
    // ASCII and the Arabic block (two-byte sequences led by D8..DB): the
    // books' texts. Lower-casing maps each of these characters to one
    // character; only A..Z change, and they can meet a query without a..z
    // only where they do not match.
    const auto *p = reinterpret_cast<const uchar *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            if (asciiLetters_ && b >= 'A' && b <= 'Z')
                return false;
            ++p;
        } else if (b >= 0xd8 && b <= 0xdb && end - p >= 2 && (p[1] & 0xc0) == 0x80) {
            p += 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace vamlor::models
