#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace vamlor::acc {

// The base of the typed record views in this folder: it shares the record
// (no copy) and gives each view the few lenient readers a stored field is
// read with, so a view chooses a field's reader once and pages never spell a
// key or guess how an absent, null or text-typed value reads.
//
// Records come from the server and from older versions of the program, so
// every reader accepts any stored type: an absent key and null read as
// "nothing" (empty text, 0, false, empty list), never as JavaScript's truthy
// marker.
class RecordView
{
public:
    explicit RecordView(js::Record record) : record_(std::move(record)) {}

    const js::Record &record() const { return record_; }
    // The stored value as it is (the absent-key marker when missing), for
    // the rare caller that must hand a field on untouched (ids to the store).
    js::Value raw(QLatin1StringView key) const { return record_.value(key); }
    // Whether the key holds a value other than null.
    bool has(QLatin1StringView key) const;

    // The readers below, for a value read without its record (a field of
    // packed bytes).
    static QString textOf(const js::Value &v);
    static double numberOf(const js::Value &v);
    static double leadingNumberOf(const js::Value &v);
    static QString givenOf(const js::Value &v);

protected:
    // jsStr of the value; "" when absent or null. Ids read through this: the
    // number 5 and the text "5" both read "5".
    QString text(QLatin1StringView key) const;
    // JavaScript Number() with NaN, absent and null as 0 (infinities stay).
    double number(QLatin1StringView key) const;
    // parseFloat with NaN, absent and null as 0: what the program's own
    // forms stored as text ("12.5 ") reads as the number typed.
    double leadingNumber(QLatin1StringView key) const;
    // number() rounded to the cent by the books' one rule; a value that is
    // not finite reads 0, so no infinity reaches a total.
    double money(QLatin1StringView key) const;
    // JavaScript truthiness with an absent key as false (js::present).
    bool flag(QLatin1StringView key) const;
    // The value when it is a list, else empty.
    js::List list(QLatin1StringView key) const;
    // Each element of a list as text (jsStr); empty when no list.
    QStringList texts(QLatin1StringView key) const;
    // The value when it is a map, else an empty record.
    js::Record map(QLatin1StringView key) const;
    // jsStr of the value; the fallback when absent or null.
    QString textOr(QLatin1StringView key, const QString &fallback) const;
    // jsStr of a value js::present counts as given; "" for absent, null,
    // false, 0, NaN and the empty text (how pages show an optional field).
    QString given(QLatin1StringView key) const;

private:
    js::Record record_;
};

} // namespace vamlor::acc
