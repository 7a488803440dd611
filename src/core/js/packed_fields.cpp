#include "core/js/packed_fields.h"

#include "core/js/cbor_walk.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/packed_record.h"

#include <QCborParserError>

#include <algorithm>

namespace vamlor::js {

using cbor::CborCursor;

namespace {

// The values of `keys` in the map [begin, end) in one walk; all absent and
// false when the bytes are not a well-formed map.
bool walkValues(const char *begin, const char *end, const QList<QLatin1StringView> &keys,
                std::vector<PackedValue> &values)
{
    std::fill(values.begin(), values.end(), PackedValue());
    qsizetype found = 0;
    const bool ok = cbor::walkEntries(begin, end, keys, [&](qsizetype k, const char *from, const char *to) {
        // The first of repeated keys holds, as a map lookup finds it.
        if (!values[size_t(k)].isAbsent())
            return false;
        values[size_t(k)] = PackedValue(from, to);
        return ++found == keys.size();
    });
    if (!ok)
        std::fill(values.begin(), values.end(), PackedValue());
    return ok;
}

} // namespace

std::optional<QByteArrayView> PackedValue::utf8() const
{
    if (isAbsent())
        return std::nullopt;
    CborCursor c(begin_, end_);
    int major = 0;
    quint64 length = 0;
    bool indefinite = false;
    if (!c.head(major, length, indefinite) || major != 3 || indefinite || length != quint64(end_ - c.at()))
        return std::nullopt;
    return QByteArrayView(c.at(), qsizetype(length));
}

Value PackedValue::value() const
{
    return isAbsent() ? jsUndefined() : cbor::valueOf(begin_, end_);
}

bool PackedValue::equals(const Value &other, QByteArrayView otherUtf8) const
{
    if (other.isString())
        if (const std::optional<QByteArrayView> text = utf8())
            return *text == otherUtf8;
    return value() == other;
}

bool PackedValue::readsAs(const QString &text, QByteArrayView utf8) const
{
    if (const std::optional<QByteArrayView> own = this->utf8())
        return *own == utf8;
    return jsStr(value()) == text;
}

double PackedValue::time() const
{
    if (const std::optional<QByteArrayView> text = utf8()) {
        // A stored date is ASCII, where UTF-8 and Latin-1 agree; any other
        // text is read as the Value it is.
        if (std::all_of(text->begin(), text->end(), [](char ch) { return uchar(ch) < 0x80; }))
            return jsTextTime(QLatin1StringView(text->data(), text->size()));
    }
    return jsTime(value());
}

PackedFields::PackedFields(QList<QLatin1StringView> keys) : keys_(std::move(keys)), values_(size_t(keys_.size())) {}

void PackedFields::read(const QByteArray &bytes)
{
    record_ = bytes;
    if (walkValues(bytes.constData(), bytes.constData() + bytes.size(), keys_, values_))
        return;
    // Not the bytes packRecord gives: decoded by Qt and packed again, which
    // the walk reads; damaged bytes hold no fields.
    QCborParserError error;
    const Value decoded = Value::fromCbor(bytes, &error);
    held_ = packRecord(error.error == QCborError::NoError ? decoded.toMap() : Record());
    record_ = held_;
    walkValues(held_.constData(), held_.constData() + held_.size(), keys_, values_);
}

void PackedFields::hold(QByteArray bytes)
{
    held_ = std::move(bytes);
    const QByteArray kept = held_; // read() may set held_ again
    read(kept);
}

PackedItems::PackedItems(QList<QLatin1StringView> itemKeys)
    : keys_(std::move(itemKeys)), values_(size_t(keys_.size()))
{
}

void PackedItems::over(const PackedValue &list)
{
    // The list's bytes were stepped over whole when its record was read, so
    // its items are well formed.
    p_ = nullptr;
    left_ = 0;
    if (list.isAbsent())
        return;
    const auto [begin, end] = list.bytes();
    CborCursor c(begin, end);
    int major = 0;
    if (!c.head(major, left_, indefinite_) || major != 4)
        return;
    p_ = c.at();
    end_ = end;
}

bool PackedItems::next()
{
    if (!p_)
        return false;
    CborCursor c(p_, end_);
    if (indefinite_ ? c.atBreak() : left_ == 0) {
        p_ = nullptr;
        return false;
    }
    --left_;
    // A map item is walked once, to its end; any other item is stepped over.
    std::fill(values_.begin(), values_.end(), PackedValue());
    const char *after = nullptr;
    const bool map = cbor::walkEntries(
        p_, end_, keys_,
        [this](qsizetype k, const char *from, const char *to) {
            // The first of repeated keys holds, as a map lookup finds it.
            if (values_[size_t(k)].isAbsent())
                values_[size_t(k)] = PackedValue(from, to);
            return false;
        },
        &after);
    if (!map) {
        std::fill(values_.begin(), values_.end(), PackedValue());
        if (!c.skipItem()) {
            p_ = nullptr;
            return false;
        }
        after = c.at();
    }
    p_ = after;
    return true;
}

} // namespace vamlor::js
