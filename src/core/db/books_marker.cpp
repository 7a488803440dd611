/*
 * Stores a BooksMarker as a small JSON object. Writing encodes the three fields and replaces the
 * file; reading takes them back only when their types fit, so the caller gets a whole marker or
 * none. A failed write is logged, and the caller is not told.
 */
#include "core/db/books_marker.h"

#include "core/js/json.h"
#include "core/js/value.h"
#include "core/platform/atomic_file.h"

#include <QFile>
#include <QLoggingCategory>

namespace vamlor::db {
namespace {

Q_LOGGING_CATEGORY(lcMarker, "vamlor.db")

QByteArray encode(const BooksMarker &marker)
{
    js::Record map;
    map.insert(QLatin1StringView("dbId"), marker.dbId);
    map.insert(QLatin1StringView("hasBooks"), marker.hasBooks);
    map.insert(QLatin1StringView("lastOperation"), marker.lastOperation);
    return js::toJson(map);
}

void writeNow(const QString &path, const QByteArray &bytes)
{
    if (!platform::AtomicFile::write(path, bytes))
        qCWarning(lcMarker).noquote() << "local database: cannot write the books marker" << path;
}

} // namespace

std::optional<BooksMarker> BooksMarkerFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const js::JsonParseResult parsed = js::parseJson(file.readAll());
    // Text that does not parse, or is not a map, becomes an empty record, so the type check below
    // refuses it as well.
    const js::Record map = parsed.ok() && parsed.value.isMap() ? parsed.value.toMap() : js::Record();
    const js::Value id = map.value(QLatin1StringView("dbId"));
    const js::Value books = map.value(QLatin1StringView("hasBooks"));
    const js::Value last = map.value(QLatin1StringView("lastOperation"));
    // A marker without lastOperation is still accepted and yields 0 below; one holding a
    // non-integer there is refused whole, even with dbId and hasBooks intact.
    if (!id.isString() || !books.isBool() || (!last.isUndefined() && !last.isInteger())) {
        // Nothing to compare with: the database found is taken as it is and
        // the marker written afresh from it.
        qCWarning(lcMarker).noquote() << "local database: the books marker" << path << "cannot be read; written anew";
        return std::nullopt;
    }
    return BooksMarker{id.toString(), books.toBool(), last.isInteger() ? last.toInteger() : 0};
}

void BooksMarkerFile::write(const QString &path, const BooksMarker &marker)
{
    writeNow(path, encode(marker));
}

} // namespace vamlor::db
