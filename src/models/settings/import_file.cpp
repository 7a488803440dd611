/*
 * Feeds a JSON file piece by piece to a stream parser and hands list starts, list elements and
 * other values to the visitor as they complete. The callbacks share one flag: the first text that
 * fails to parse sets it, which silences the visitor and ends the loop. The visitor may have
 * received records before a refusal, so they count only once read returns nullopt.
 */
#include "models/settings/import_file.h"

#include "core/js/json.h"
#include "core/js/json_list_stream.h"
#include "models/settings/pharmacy_data.h"

#include <QFile>

#include <utility>

namespace vamlor::models {

ImportFile::ImportFile(QString path, qsizetype pieceBytes) : path_(std::move(path)), pieceBytes_(pieceBytes) {}

std::optional<QString> ImportFile::read(const Visitor &visit) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return PharmacyData::unreadableMessage();
    // Once a piece of the text is found invalid the rest is not read: the
    // file is refused whole.
    bool invalid = false;
    const auto parsed = [&invalid](const QByteArray &text) {
        js::JsonParseResult r = js::parseJson(text);
        invalid = invalid || !r.ok();
        return std::move(r.value);
    };
    js::JsonListStream::EveryKey everyKey;
    everyKey.listBegins = [&](const QString &key) {
        if (!invalid)
            visit.listBegins(key);
    };
    everyKey.element = [&](const QString &key, js::JsonListStream::Element element) {
        const js::Value value = parsed(element.text);
        if (!invalid)
            visit.element(key, element.index, value);
    };
    everyKey.value = [&](const QString &key, QByteArray text) {
        const js::Value value = parsed(text);
        if (!invalid)
            visit.value(key, value);
    };
    js::JsonListStream stream(std::move(everyKey));
    QByteArray piece(pieceBytes_, Qt::Uninitialized);
    // The buffer starts uninitialized and a read may fill part of it, so only the first n bytes
    // are fed: 2.5 MiB in pieces of 1 MiB can end with a half-filled one.
    while (!invalid) {
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return PharmacyData::unreadableMessage();
        if (n == 0 || !stream.feed(QByteArrayView(piece.constData(), n)))
            break;
    }
    // Checked before the outcome, so that a disk failure is reported as unreadable and not as an
    // invalid file.
    if (file.error() != QFileDevice::NoError)
        return PharmacyData::unreadableMessage();
    using Outcome = js::JsonListStream::Outcome;
    const Outcome outcome = stream.finish();
    if (invalid || (outcome != Outcome::List && outcome != Outcome::NoList))
        return PharmacyData::invalidFileMessage();
    return std::nullopt;
}

} // namespace vamlor::models
