#include "core/db/last_operation_record.h"

#include "core/platform/atomic_file.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vamlor::db {
namespace {

Q_LOGGING_CATEGORY(lcRecord, "vamlor.db")

// A slot: a tag, the database's identity (hashed), the number, and a
// checksum of the three, 8 bytes each.
constexpr qint64 kSlotSize = 32;
constexpr char kTag[8] = {'V', 'M', 'L', 'L', 'A', 'S', 'T', '1'};

using Slot = std::array<char, kSlotSize>;

quint64 fnv1a(const char *data, size_t size)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        hash ^= quint8(data[i]);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

quint64 idHash(const QString &dbId)
{
    const QByteArray utf8 = dbId.toUtf8();
    return fnv1a(utf8.constData(), size_t(utf8.size()));
}

Slot encode(const QString &dbId, qint64 number)
{
    Slot slot{};
    std::memcpy(slot.data(), kTag, 8);
    qToLittleEndian(idHash(dbId), slot.data() + 8);
    qToLittleEndian(number, slot.data() + 16);
    qToLittleEndian(fnv1a(slot.data(), 24), slot.data() + 24);
    return slot;
}

// The number a whole slot of this database names; 0 otherwise.
qint64 decode(const char *slot, quint64 id)
{
    if (std::memcmp(slot, kTag, 8) != 0)
        return 0;
    if (qFromLittleEndian<quint64>(slot + 24) != fnv1a(slot, 24))
        return 0;
    if (qFromLittleEndian<quint64>(slot + 8) != id)
        return 0;
    return std::max<qint64>(0, qFromLittleEndian<qint64>(slot + 16));
}

} // namespace

void LastOperationRecord::open(const QString &path)
{
    close();
    file_.setFileName(path);
    // Unbuffered: each write goes to the system at once, not when Qt
    // decides.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        qCWarning(lcRecord).noquote() << "local database: cannot open" << path << "to name the last operation";
    warned_ = false;
}

void LastOperationRecord::close()
{
    if (file_.isOpen())
        file_.close();
}

void LastOperationRecord::put(const QString &dbId, qint64 number)
{
    if (!file_.isOpen())
        return;
    const Slot slot = encode(dbId, number);
    if (file_.seek((number & 1) * kSlotSize) && file_.write(slot.data(), kSlotSize) == kSlotSize)
        return;
    // The loss of this operation would go unnoticed; nothing else depends
    // on it.
    if (!std::exchange(warned_, true))
        qCWarning(lcRecord).noquote() << "local database: cannot name the last operation in" << file_.fileName();
}

qint64 LastOperationRecord::read(const QString &path, const QString &dbId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.read(2 * kSlotSize);
    const quint64 id = idHash(dbId);
    qint64 last = 0;
    for (qint64 at = 0; at + kSlotSize <= bytes.size(); at += kSlotSize)
        last = std::max(last, decode(bytes.constData() + at, id));
    return last;
}

void LastOperationRecord::sync(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        platform::AtomicFile::syncFile(file.handle());
}

} // namespace vamlor::db
