#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vamlor::db {

// One row write of a store operation, kept with the others of its operation
// in a single row of the database until it is applied to its table. The
// operation is then durable after writing one row instead of one per record,
// mark and map; applying comes later, off the cashier's wait, and again at
// the next open when the program stopped first.
struct PendingWrite
{
    enum class Kind : unsigned char {
        Upsert = 1,
        Delete = 2,
        PutMark = 3,
        RemoveMark = 4,
        CachePut = 5,
        // Every row of the entity goes (a stage that replaces them all).
        ClearEntity = 6,
        // The first write of a stage's part: the row is one part of stage
        // `number`, applied only where an ApplyStage names it.
        StagePart = 7,
        // The parts of stage `number`, applied here in their order.
        ApplyStage = 8,
    };

    Kind kind = Kind::Upsert;
    // Upsert, Delete and ClearEntity: the entity; marks: the storage key;
    // CachePut: the key.
    QString entity;
    QString recordId;
    std::optional<QString> pharmacyId;
    // Upsert: the record's JSON; PutMark: the mark's base; CachePut: the JSON.
    std::optional<QByteArray> data;
    // Upsert: the position a record new to the entity takes; marks: `made`;
    // CachePut: the time it was cached (epoch ms); StagePart and ApplyStage:
    // the stage.
    qint64 number = 0;
    qint64 replacedMade = 0; // PutMark: `made` of the record's mark before, 0 for none
    bool deleted = false;    // PutMark
    bool held = false;       // PutMark
};

QByteArray encodePendingWrites(const std::vector<PendingWrite> &writes);
// None when the bytes are not a list of writes as encoded above (cut short,
// an unknown kind, a length past the end).
std::optional<std::vector<PendingWrite>> decodePendingWrites(const QByteArray &bytes);
// The stage whose part the encoded writes are (their first write is its
// StagePart), none for any other row.
std::optional<qint64> stageOfPart(const QByteArray &bytes);

} // namespace vamlor::db
