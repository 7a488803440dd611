#pragma once

// Names and small helpers the store's server binding shares between its
// download and upload halves (internal to vamlor_acc).

#include "core/js/js_values.h"
#include "core/js/json.h"

#include <QString>
#include <QStringList>

namespace vamlor::acc::synckeys {

inline const QLatin1StringView kId("id");
inline const QLatin1StringView kPharmacyId("pharmacyId");
inline const QString kSettingsEntity = QStringLiteral("settings");
inline const QString kCountersEntity = QStringLiteral("counters");
inline const QString kCustomersEntity = QStringLiteral("customers");
// A collection written here this recently keeps its form against the
// server's (its upload may not have gone out yet).
inline constexpr qint64 kRecentWriteMs = 10000;
// The id the settings and counters travel under.
inline const QString kDefaultId = QStringLiteral("default");

inline QString idTextOf(const js::Record &record)
{
    return js::jsStr(record.value(kId));
}

// The ids of records, as text, in their order.
inline QStringList idsOf(const js::List &records)
{
    QStringList ids;
    ids.reserve(records.size());
    for (const js::Value &v : records)
        ids.append(idTextOf(v.toMap()));
    return ids;
}

inline bool isNumber(const js::Value &v)
{
    return v.isInteger() || v.isDouble();
}

inline bool hasId(const js::Record &record)
{
    const js::Value id = record.value(kId);
    return !id.isUndefined() && !id.isNull();
}

inline js::Record withDefaultId(js::Record map)
{
    map.insert(kId, kDefaultId);
    return map;
}

inline js::Value decodeJson(const QByteArray &text)
{
    const js::JsonParseResult parsed = js::parseJson(text);
    return parsed.ok() ? parsed.value : js::Value(nullptr);
}

} // namespace vamlor::acc::synckeys
