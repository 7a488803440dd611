#pragma once

#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QString>

// Small readers of request bodies shared by the stand-in's handlers. A real
// server validates loosely typed JSON; so do these.
namespace vamlor::cloudsim::fields {

// Text of a UTF-8 literal: the seeds' Arabic names and messages.
inline QString u8(const char *text) { return QString::fromUtf8(text); }

// A body field as text: a string as sent, a number by its JavaScript text,
// anything else (missing, null, lists, maps, booleans) empty.
inline QString text(const js::Record &body, const QString &key)
{
    const js::Value v = body.value(key);
    if (v.isString())
        return v.toString();
    if (v.isInteger() || v.isDouble())
        return js::jsStr(v);
    return {};
}

inline bool blank(const js::Record &body, const QString &key) { return text(body, key).trimmed().isEmpty(); }

// An identifier value as text ("7" for 7 and "7"); empty for anything else.
inline QString idText(const js::Value &v)
{
    if (v.isString())
        return v.toString();
    if (v.isInteger() || v.isDouble())
        return js::jsStr(v);
    return {};
}

// Comparison form of a value: records equal when their JSON texts are.
inline QByteArray canon(const js::Value &v) { return js::toJson(v); }

// A pharmacy id as the records carry it: an integer when it is one.
inline js::Value pidValue(const QString &pharmacyId)
{
    bool ok = false;
    const qint64 n = pharmacyId.toLongLong(&ok);
    return ok ? js::Value(n) : js::Value(pharmacyId);
}

} // namespace vamlor::cloudsim::fields
