/*
 * Narrows typed text to a fetchable URL through successive checks, each failure giving none.
 */
#include "core/catalogue/picture_address.h"

namespace vamlor::catalogue {

std::optional<QUrl> PictureAddress::parse(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    // Without a scheme, "example.org/a.png" parses as a relative URL and is refused, not
    // completed.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace vamlor::catalogue
