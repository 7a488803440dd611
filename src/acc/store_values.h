#pragma once

// The value, time, order and id rules every part of the books shares. The
// number and id rules themselves live in core/js; the store's files reach
// them here under the names they have always used.

#include "core/js/number_text.h"
#include "core/js/record_numbers.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vamlor::acc {

using js::jn;
using js::normPid;
using js::pidText;
inline QString jsNumStr(double x) { return js::jsNumberText(x); }

// Doubles that hold whole numbers become integers, all the way down.
js::Value jsNums(const js::Value &value);
// The comparison text of a record: UTF-8 JSON of jsNums.
QByteArray syncJson(const js::Record &record);
// Copies as the store keeps them: text keys, absent values left out.
js::Value clone(const js::Value &value);
js::Record cloneRecord(const js::Record &record);
js::List recordsOfPharmacy(const js::List &records, const js::Value &pharmacyId);
// The server's entity name of a storage key.
QString accEntityOf(const QString &key);

// Milliseconds since the epoch from the process Clock, and the same as an
// ISO text in UTC.
qint64 nowMs();
QString iso();
// Whether a record's date lies in {from, to} (local plain dates). The day
// `to` counts up to just before the next local midnight.
bool inRange(const js::Value &date, const js::Value &range);

// A copy sorted by a stable merge sort; compare < 0 puts a first, > 0 b,
// 0 keeps stored order. The list given is not changed.
using Compare = std::function<int(const js::Value &, const js::Value &)>;
js::List sorted(const js::List &list, const Compare &compare);
// Newest first by jsTime of the field; unreadable dates compare equal.
int compareDateDesc(const js::Value &a, const js::Value &b, const QString &field);

// Identifiers: prefix + milliseconds, unique on this device: the
// millisecond part never repeats within the process (max(now, last + 1)).
qint64 nextIdMs();
QString newId(const QString &prefix);
// prefix + milliseconds + a random number 0..999 (journal, stock, moves).
QString newIdRand3(const QString &prefix);
// prefix + milliseconds + four random base-36 characters (refills).
QString newIdBase36(const QString &prefix);

} // namespace vamlor::acc
