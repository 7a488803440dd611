#include "core/files/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace vamlor::files {
namespace {
// zlib counts in uInt; larger inputs are fed in pieces of this size.
constexpr qint64 kPiece = qint64(1) << 30;

// Gives the stream its next piece of input once it has used up the last.
void feed(z_stream &s, const Bytef *&next, qint64 &left)
{
    if (s.avail_in == 0 && left > 0) {
        const qint64 take = std::min(left, kPiece);
        s.next_in = const_cast<Bytef *>(next);
        s.avail_in = uInt(take);
        next += take;
        left -= take;
    }
}
} // namespace

std::optional<QByteArray> gunzip(QByteArrayView compressed, qint64 maxBytes)
{
    if (compressed.isEmpty() || maxBytes < 0)
        return std::nullopt;
    z_stream s{};
    // 16 + MAX_WBITS: gzip framing only (a raw zlib stream is refused).
    if (inflateInit2(&s, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    const auto *next = reinterpret_cast<const Bytef *>(compressed.data());
    qint64 left = compressed.size();
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        feed(s, next, left);
        s.next_out = reinterpret_cast<Bytef *>(buffer);
        s.avail_out = sizeof buffer;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR with no input left: the stream was cut short.
            inflateEnd(&s);
            return std::nullopt;
        }
        const qint64 produced = qint64(sizeof buffer) - s.avail_out;
        if (out.size() + produced > maxBytes) {
            inflateEnd(&s);
            return std::nullopt;
        }
        out.append(buffer, produced);
        if (rc == Z_OK && produced == 0 && s.avail_in == 0 && left == 0) {
            inflateEnd(&s);
            return std::nullopt;
        }
    }
    // Bytes after the end of the stream are not part of a pack.
    const bool trailing = s.avail_in > 0 || left > 0;
    inflateEnd(&s);
    if (trailing)
        return std::nullopt;
    return out;
}

QByteArray gzip(QByteArrayView bytes)
{
    z_stream s{};
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    const auto *next = reinterpret_cast<const Bytef *>(bytes.data());
    qint64 left = bytes.size();
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        feed(s, next, left);
        s.next_out = reinterpret_cast<Bytef *>(buffer);
        s.avail_out = sizeof buffer;
        rc = deflate(&s, left > 0 ? Z_NO_FLUSH : Z_FINISH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&s);
            return {};
        }
        out.append(buffer, qint64(sizeof buffer) - s.avail_out);
    }
    deflateEnd(&s);
    return out;
}

} // namespace vamlor::files
