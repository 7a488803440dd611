#pragma once

#include "acc/admin_book.h"

#include <QString>

namespace vamlor::models {

// A data export file as the import reads it: a piece at a time, each record
// decoded on its own as it completes, so that a year of books is never held
// whole, neither as text nor decoded. Refused as unreadable when the disk
// fails, as invalid when it is not one JSON object.
class ImportFile final : public acc::AdminBook::ImportSource
{
public:
    static constexpr qsizetype kPieceBytes = 1 << 20;

    explicit ImportFile(QString path, qsizetype pieceBytes = kPieceBytes);
    std::optional<QString> read(const Visitor &visit) const override;

private:
    QString path_;
    qsizetype pieceBytes_;
};

} // namespace vamlor::models
