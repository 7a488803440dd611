/*
 * Sorts a streamed download into accepted and refused records. take() and tooLong() run as records
 * arrive, while dropRepeated() has to wait for the end, since an id is known to be repeated only
 * at its second copy, when the first is already accepted.
 */
#include "acc/downloaded_records.h"

#include "acc/accounting_db.h"
#include "acc/sync_keys.h"
#include "core/api/pharmacy_data_api.h"

#include <algorithm>
#include <utility>

namespace vamlor::acc {

using namespace synckeys;

DownloadedRecords::DownloadedRecords(QString key, js::Value pharmacyId, bool hideSecrets, bool packed)
    : key_(std::move(key)), pharmacyId_(std::move(pharmacyId)), hideSecrets_(hideSecrets), packed_(packed)
{
}

void DownloadedRecords::take(js::Record record)
{
    // A record without an id keeps an empty text here and takes no part in the search for repeats.
    const QString id = hasId(record) ? idTextOf(record) : QString();
    if (!id.isEmpty()) {
        // Noted before the check, so a refused copy counts too: if one of two records with the
        // same id is refused here, dropRepeated() refuses the other.
        if (seen_.contains(id))
            repeated_.insert(id);
        seen_.insert(id);
    }
    if (const std::optional<QString> reason = ServerRecordCheck::refusalOf(key_, pharmacyId_, record)) {
        refused.append({id, *reason});
        return;
    }
    if (hideSecrets_)
        record = AccountingDB::withoutSecrets(key_, record);
    if (packed_)
        packedRecords.append(js::packedOf(record));
    else
        records.append(std::move(record));
}

void DownloadedRecords::tooLong(qsizetype index)
{
    refused.append({QString(), ServerRecordCheck::tooLongReason(index, api::PharmacyDataApi::kMaxRecordBytes)});
}

void DownloadedRecords::dropRepeated()
{
    if (repeated_.isEmpty())
        return;
    // Adds a refusal for each record it drops, so it must run exactly once per record, as removeIf
    // does.
    const auto isRepeated = [this](const QString &id) {
        if (!repeated_.contains(id))
            return false;
        refused.append({id, ServerRecordCheck::repeatedIdReason()});
        return true;
    };
    records.removeIf([&](const js::Record &r) { return isRepeated(idTextOf(r)); });
    packedRecords.removeIf([&](const js::PackedRecord &r) { return isRepeated(r.idText.value_or(QString())); });
}

} // namespace vamlor::acc
