#include "models/kit/number_input_filter.h"

#include "core/js/arabic_digits.h"

namespace vamlor::models {

bool NumberInputFilter::allows(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'.' || u == u'e' || u == u'E' || u == u'+' || u == u'-';
}

QString NumberInputFilter::filter(const QString &text)
{
    return filter(text, nullptr);
}

QString NumberInputFilter::filter(const QString &raw, int *cursor)
{
    // Arabic-Indic digits are the same figures on an Arabic keyboard; one
    // character each, so the cursor keeps its place.
    const QString text = js::latinDigits(raw);
    QString out;
    out.reserve(text.size());
    int dropped = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (allows(text.at(i))) {
            out.append(text.at(i));
        } else if (cursor && i < *cursor) {
            ++dropped;
        }
    }
    if (cursor)
        *cursor = qBound(0, *cursor - dropped, int(out.size()));
    return out;
}

} // namespace vamlor::models
