#include "core/db/pending_writes.h"

#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace vamlor::db {
namespace {

// "PW" and a format number: a row of another shape is refused, not misread.
// Format 1 holds the writes as they are; format 2 holds the length of
// format 1's bytes after the magic and those bytes deflated (zlib, with its
// check sum). A sale's writes are about 7 KB, mostly JSON text, and deflate
// to a quarter of that: the kept row then shares its page with the rows of
// the next sales, where at full size every other commit took a page of its
// own and rewrote the table's root.
constexpr char kMagic[] = {'P', 'W', 1};
constexpr char kDeflatedMagic[] = {'P', 'W', 2};
// Fast over small: the sale waits for it.
constexpr int kDeflateLevel = 1;

enum Flag : unsigned char { HasPharmacy = 1, HasData = 2, Deleted = 4, Held = 8 };

void putNumber(QByteArray &out, qint64 n)
{
    char bytes[8];
    qToLittleEndian<qint64>(n, bytes);
    out.append(bytes, 8);
}

void putBytes(QByteArray &out, const QByteArray &bytes)
{
    putNumber(out, bytes.size());
    out.append(bytes);
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : p_(bytes.constData()), end_(p_ + bytes.size()) {}

    bool atEnd() const { return p_ == end_; }
    bool take(const char *expected, qsizetype n)
    {
        if (end_ - p_ < n || std::memcmp(p_, expected, size_t(n)) != 0)
            return false;
        p_ += n;
        return true;
    }
    std::optional<unsigned char> byte()
    {
        if (p_ == end_)
            return std::nullopt;
        return static_cast<unsigned char>(*p_++);
    }
    std::optional<qint64> number()
    {
        if (end_ - p_ < 8)
            return std::nullopt;
        const qint64 n = qFromLittleEndian<qint64>(p_);
        p_ += 8;
        return n;
    }
    std::optional<QByteArray> bytes()
    {
        const std::optional<qint64> n = number();
        if (!n || *n < 0 || *n > end_ - p_)
            return std::nullopt;
        QByteArray out(p_, qsizetype(*n));
        p_ += *n;
        return out;
    }

private:
    const char *p_;
    const char *end_;
};

} // namespace

namespace {

QByteArray plainWrites(const std::vector<PendingWrite> &writes)
{
    QByteArray out;
    qsizetype size = qsizetype(sizeof kMagic) + 8;
    for (const PendingWrite &w : writes)
        size += 2 + 5 * 8 + 2 * (w.entity.size() + w.recordId.size()) + (w.data ? w.data->size() : 0) +
                (w.pharmacyId ? 8 + 2 * w.pharmacyId->size() : 0);
    out.reserve(size);
    out.append(kMagic, sizeof kMagic);
    putNumber(out, qint64(writes.size()));
    for (const PendingWrite &w : writes) {
        out.append(char(w.kind));
        out.append(char((w.pharmacyId ? HasPharmacy : 0) | (w.data ? HasData : 0) | (w.deleted ? Deleted : 0) |
                        (w.held ? Held : 0)));
        putBytes(out, w.entity.toUtf8());
        putBytes(out, w.recordId.toUtf8());
        if (w.pharmacyId)
            putBytes(out, w.pharmacyId->toUtf8());
        if (w.data)
            putBytes(out, *w.data);
        putNumber(out, w.number);
        putNumber(out, w.replacedMade);
    }
    return out;
}

} // namespace

QByteArray encodePendingWrites(const std::vector<PendingWrite> &writes)
{
    QByteArray plain = plainWrites(writes);
    // A stage's part stays plain: it is found by its first write without
    // reading the rest (stageOfPart), and it is a download's, not a sale's.
    if (!writes.empty() && writes.front().kind == PendingWrite::Kind::StagePart)
        return plain;
    const auto *body = reinterpret_cast<const Bytef *>(plain.constData() + sizeof kMagic);
    const uLong bodySize = uLong(plain.size()) - uLong(sizeof kMagic);
    uLongf deflatedSize = compressBound(bodySize);
    QByteArray out(qsizetype(sizeof kDeflatedMagic + 8 + deflatedSize), Qt::Uninitialized);
    std::memcpy(out.data(), kDeflatedMagic, sizeof kDeflatedMagic);
    qToLittleEndian<qint64>(qint64(bodySize), out.data() + sizeof kDeflatedMagic);
    auto *deflated = reinterpret_cast<Bytef *>(out.data() + sizeof kDeflatedMagic + 8);
    if (compress2(deflated, &deflatedSize, body, bodySize, kDeflateLevel) != Z_OK)
        return plain; // no memory to deflate: the plain form is as good
    out.truncate(qsizetype(sizeof kDeflatedMagic + 8 + deflatedSize));
    return out;
}

std::optional<std::vector<PendingWrite>> decodePendingWrites(const QByteArray &stored)
{
    QByteArray inflated;
    if (stored.startsWith(QByteArrayView(kDeflatedMagic, sizeof kDeflatedMagic))) {
        constexpr qsizetype kHead = qsizetype(sizeof kDeflatedMagic) + 8;
        if (stored.size() < kHead)
            return std::nullopt;
        const qint64 size = qFromLittleEndian<qint64>(stored.constData() + sizeof kDeflatedMagic);
        const qsizetype deflatedSize = stored.size() - kHead;
        // Deflate shrinks by at most about a thousand to one: a size past
        // that is damage, never a reason to allocate.
        if (size <= 0 || size > qint64(deflatedSize) * 1032 + 64)
            return std::nullopt;
        inflated.resize(qsizetype(sizeof kMagic + size));
        std::memcpy(inflated.data(), kMagic, sizeof kMagic);
        uLongf inflatedSize = uLongf(size);
        uLong used = uLong(deflatedSize);
        // zlib's check sum refuses a stream changed or cut short; bytes
        // after its end are damage too.
        if (uncompress2(reinterpret_cast<Bytef *>(inflated.data() + sizeof kMagic), &inflatedSize,
                        reinterpret_cast<const Bytef *>(stored.constData() + kHead), &used) != Z_OK ||
            qint64(inflatedSize) != size || used != uLong(deflatedSize))
            return std::nullopt;
    }
    const QByteArray &bytes = inflated.isEmpty() ? stored : inflated;
    Reader in(bytes);
    if (!in.take(kMagic, sizeof kMagic))
        return std::nullopt;
    const std::optional<qint64> count = in.number();
    // Each write takes at least 34 bytes: a count beyond that is damage.
    if (!count || *count < 0 || *count > bytes.size() / 34)
        return std::nullopt;
    std::vector<PendingWrite> writes;
    writes.reserve(size_t(*count));
    for (qint64 i = 0; i < *count; ++i) {
        const std::optional<unsigned char> kind = in.byte();
        const std::optional<unsigned char> flags = in.byte();
        if (!kind || !flags || *kind < 1 || *kind > 8 || (*flags & ~0x0f) != 0)
            return std::nullopt;
        PendingWrite w;
        w.kind = PendingWrite::Kind(*kind);
        const std::optional<QByteArray> entity = in.bytes();
        const std::optional<QByteArray> recordId = in.bytes();
        if (!entity || !recordId)
            return std::nullopt;
        w.entity = QString::fromUtf8(*entity);
        w.recordId = QString::fromUtf8(*recordId);
        if (*flags & HasPharmacy) {
            const std::optional<QByteArray> pid = in.bytes();
            if (!pid)
                return std::nullopt;
            w.pharmacyId = QString::fromUtf8(*pid);
        }
        if (*flags & HasData) {
            w.data = in.bytes();
            if (!w.data)
                return std::nullopt;
        }
        const std::optional<qint64> number = in.number();
        const std::optional<qint64> replaced = in.number();
        if (!number || !replaced)
            return std::nullopt;
        w.number = *number;
        w.replacedMade = *replaced;
        w.deleted = (*flags & Deleted) != 0;
        w.held = (*flags & Held) != 0;
        writes.push_back(std::move(w));
    }
    if (!in.atEnd())
        return std::nullopt;
    return writes;
}

std::optional<qint64> stageOfPart(const QByteArray &bytes)
{
    // The marker is written first and alone in its encoding: no pharmacy, no
    // data, empty entity and id.
    Reader in(bytes);
    if (!in.take(kMagic, sizeof kMagic) || !in.number())
        return std::nullopt;
    const std::optional<unsigned char> kind = in.byte();
    const std::optional<unsigned char> flags = in.byte();
    if (!kind || *kind != static_cast<unsigned char>(PendingWrite::Kind::StagePart) || !flags || *flags != 0)
        return std::nullopt;
    const std::optional<QByteArray> entity = in.bytes();
    const std::optional<QByteArray> recordId = in.bytes();
    const std::optional<qint64> number = in.number();
    if (!entity || !recordId || !number)
        return std::nullopt;
    return number;
}

} // namespace vamlor::db
