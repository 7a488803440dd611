/*
 * Replaces digits one code unit for one, so the text keeps its length and positions.
 */
#include "core/js/arabic_digits.h"

namespace vamlor::js {

QString latinDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // U+0663 lies 3 past its block's zero, so it becomes '0' + 3.
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(char16_t(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(char16_t(u'0' + (u - 0x06F0)));
        else if (u == 0x066B)
            c = QLatin1Char('.');
    }
    return out;
}

} // namespace vamlor::js
