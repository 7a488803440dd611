#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace vamlor::acc {

// A backup file read the quick way: the collections' JSON texts under "data"
// are taken as UTF-8 bytes straight from the file (kept beside the value,
// where "data" holds an empty byte array in their place),
// instead of being decoded into text and encoded again before they are
// parsed (the texts are most of the file). The other values are parsed as
// they are.
//
// Only a file laid out as the backup writer lays it out is read this way: one
// object, its "data" an object, no key given twice, and the texts under
// `textKeys` holding no escape but \" \\ and \/. Anything else gives none,
// and the caller reads the file the ordinary way, which also gives the exact
// reason a damaged file is refused. What this gives is always valid JSON
// where it was read: every value but the texts is checked by the JSON
// reader, and the texts by the reader that parses them next.
struct ScannedBackupFile
{
    js::Value file;
    QHash<QString, QByteArray> texts; // "data" key -> its text in UTF-8
};
std::optional<ScannedBackupFile> scanBackupFile(QByteArrayView bytes, const QSet<QString> &textKeys);

} // namespace vamlor::acc
