/*
 * Splits a location text once into path, raw query and fragment, and decodes a query parameter
 * only when it is asked for. Because the query stays raw until its pairs are split, an escaped "&"
 * or "=" inside a value does not break the pair apart.
 */
#include "models/router/route_location.h"

#include <QByteArray>
#include <QStringList>

namespace vamlor::models {
namespace {

QString decodeComponent(QString component)
{
    // Plus signs become blanks before the percent escapes are decoded, so an escaped "%2B" still
    // ends up as a real "+".
    component.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component.toUtf8()));
}

} // namespace

RouteLocation RouteLocation::parse(const QString &text)
{
    RouteLocation location;
    QString rest = text;
    QString fragment;
    // The fragment is cut off first, so a "?" behind "#" belongs to it: "/a#b?c=1" has the path
    // "/a" and no query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = rest.mid(hash);
        rest.truncate(hash);
    }
    bool hasQuery = false;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        location.query_ = rest.mid(question + 1);
        rest.truncate(question);
        hasQuery = true;
    }
    location.path_ = rest.isEmpty() ? QStringLiteral("/") : rest;
    location.text_ = location.path_;
    // The flag keeps a bare "?" in the text: "/a?" has an empty query but still reads back as
    // "/a?".
    if (hasQuery)
        location.text_ += QLatin1Char('?') + location.query_;
    location.text_ += fragment;
    return location;
}

std::optional<QString> RouteLocation::queryParameter(const QString &name) const
{
    std::optional<QString> found;
    if (query_.isEmpty())
        return found;
    const QStringList pairs = query_.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(eq < 0 ? pair : pair.left(eq));
        if (key != name)
            continue;
        found = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1));
    }
    return found;
}

} // namespace vamlor::models
