#include "core/db/pending_writes.h"

#include <QtEndian>

#include <cstring>

namespace vamlor::db {
namespace {

// "PW" and a format number: a row of another shape is refused, not misread.
constexpr char kMagic[] = {'P', 'W', 1};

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

QByteArray encodePendingWrites(const std::vector<PendingWrite> &writes)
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

std::optional<std::vector<PendingWrite>> decodePendingWrites(const QByteArray &bytes)
{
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
