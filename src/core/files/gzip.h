#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// gzip streams (RFC 1952), as the server sends its packs. Qt's qUncompress
// reads only its own zlib framing, not gzip.
namespace vamlor::files {

// The inflated bytes of one gzip stream, or none when the input is not a
// whole, intact gzip stream (a bad header, a wrong check sum, cut short) or
// when it would inflate to more than maxBytes: a small download must not
// be able to fill the memory.
std::optional<QByteArray> gunzip(QByteArrayView compressed, qint64 maxBytes);

// A gzip stream of the bytes (the stand-in server and tests write packs).
QByteArray gzip(QByteArrayView bytes);

} // namespace vamlor::files
