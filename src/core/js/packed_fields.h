#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QList>

#include <optional>
#include <utility>
#include <vector>

namespace vamlor::js {

// One value inside a packed record, as its bytes: a walk over the whole
// journal compares a text by its UTF-8 and reads a number or a date where it
// lies, and makes a Value (a QString for a text) only where it must.
class PackedValue
{
public:
    PackedValue() = default;
    PackedValue(const char *begin, const char *end) : begin_(begin), end_(end) {}

    bool isAbsent() const { return begin_ == nullptr; }
    std::pair<const char *, const char *> bytes() const { return {begin_, end_}; }
    // The UTF-8 of a text value; none for any other value.
    std::optional<QByteArrayView> utf8() const;
    // The value decoded; undefined when absent.
    Value value() const;
    // Whether it equals `other` as Values compare, a text against a text by
    // their bytes.
    bool equals(const Value &other, QByteArrayView otherUtf8) const;
    // Whether jsStr of the value is the text whose UTF-8 is `utf8`.
    bool readsAs(const QString &text, QByteArrayView utf8) const;
    // jsTime of the value.
    double time() const;

private:
    const char *begin_ = nullptr;
    const char *end_ = nullptr;
};

// The chosen top-level fields of packed records, each read in one walk over
// its bytes (the first of repeated keys holds). The values point into the
// bytes read, which must outlive them. Bytes that are not what packRecord
// gives are read the long way, as packedFields reads them.
class PackedFields
{
public:
    explicit PackedFields(QList<QLatin1StringView> keys);

    // Reads the record of these bytes, which must outlive the values.
    void read(const QByteArray &bytes);
    // The same over bytes kept here until the next read.
    void hold(QByteArray bytes);
    // The value of keys[k] in the record read last.
    const PackedValue &at(qsizetype k) const { return values_[size_t(k)]; }
    // The bytes of the record read last, as packRecord gives them (damaged
    // bytes read as an empty map); they live as long as the values do.
    QByteArrayView record() const { return record_; }

private:
    QList<QLatin1StringView> keys_;
    std::vector<PackedValue> values_;
    QByteArray held_; // bytes the values point into when they are not the caller's
    QByteArrayView record_;
};

// The items of list values read by PackedFields, one at a time: for each,
// the values of `itemKeys` (all absent for an item that is not a map). A
// value that is not a list has no items. One reader serves every list of a
// walk.
class PackedItems
{
public:
    explicit PackedItems(QList<QLatin1StringView> itemKeys);

    // Starts over the items of this list.
    void over(const PackedValue &list);
    // Steps to the next item; false after the last.
    bool next();
    const PackedValue &at(qsizetype k) const { return values_[size_t(k)]; }

private:
    const char *p_ = nullptr;
    const char *end_ = nullptr;
    quint64 left_ = 0;
    bool indefinite_ = false;
    QList<QLatin1StringView> keys_;
    std::vector<PackedValue> values_;
};

} // namespace vamlor::js
