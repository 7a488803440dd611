#pragma once

#include "acc/server_record_check.h"
#include "core/api/list_reply.h"
#include "core/js/packed_record.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vamlor::acc {

// The records of one collection's download, taken in the store's form as the
// answer streams in, on the reader's worker thread: each is checked as every
// server record is (ServerRecordCheck), a staff session's secrets are left
// out, and a packed collection's records are packed at once, so the download
// holds what the books will hold and no more.
//
// Read by the store once the answer is complete (ListReply::end has returned).
class DownloadedRecords final : public api::RecordReader
{
public:
    // key: the storage key; pharmacyId: the pharmacy the store is bound to.
    DownloadedRecords(QString key, js::Value pharmacyId, bool hideSecrets, bool packed);

    void take(js::Record record) override;
    void tooLong(qsizetype index) override;

    // Once the answer is read: refuses every copy of an id the answer gave
    // more than once.
    void dropRepeated();

    const QString &key() const { return key_; }
    bool isPacked() const { return packed_; }
    // The accepted records in the server's order: maps, or packed ones for
    // a packed collection.
    QList<js::Record> records;
    QList<js::PackedRecord> packedRecords;
    QList<RecordRefusal> refused;

private:
    QString key_;
    js::Value pharmacyId_;
    bool hideSecrets_;
    bool packed_;
    QSet<QString> seen_;
    QSet<QString> repeated_;
};

} // namespace vamlor::acc
