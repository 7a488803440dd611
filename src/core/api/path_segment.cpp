/*
 * Checks a caller's value, then encodes it as one path segment: "a/b" becomes "a%2Fb".
 */
#include "core/api/path_segment.h"

#include <QByteArray>
#include <QUrl>

#include <stdexcept>

namespace vamlor::api {

QString pathSegment(const QString &value)
{
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        throw std::invalid_argument("a path segment must not be empty, \".\" or \"..\"");
    // Percent-encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

} // namespace vamlor::api
