#include "core/js/json_writer.h"

#include "core/js/cbor_walk.h"
#include "core/js/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vamlor::js {
namespace {

// How each ASCII character is written inside a string: 0 as it is, a letter
// for the short escapes, 'u' for \u00XX. The same set JSON.stringify escapes.
constexpr auto kEscapes = [] {
    struct Table {
        char v[128] = {};
    } t;
    for (int c = 0; c < 0x20; ++c)
        t.v[c] = 'u';
    t.v['\b'] = 'b';
    t.v['\f'] = 'f';
    t.v['\n'] = 'n';
    t.v['\r'] = 'r';
    t.v['\t'] = 't';
    t.v['"'] = '"';
    t.v['\\'] = '\\';
    return t;
}();

constexpr char kHex[] = "0123456789abcdef";

// An ASCII character at o as JSON.stringify writes it inside a string;
// answers where the next one goes (room for six bytes is the caller's).
inline char *putAscii(char *o, unsigned c)
{
    const char e = kEscapes.v[c];
    if (!e) {
        *o++ = static_cast<char>(c);
    } else if (e != 'u') {
        *o++ = '\\';
        *o++ = e;
    } else {
        std::memcpy(o, "\\u00", 4);
        o[4] = kHex[c >> 4];
        o[5] = kHex[c & 0xf];
        o += 6;
    }
    return o;
}

struct SinkRefused
{
};

} // namespace

JsonWriter::JsonWriter(JsonFormat format) : indented_(format == JsonFormat::Indented) {}

QByteArray JsonWriter::write(const Value &value)
{
    return writeAt(value, 0);
}

QByteArray JsonWriter::writeAt(const Value &value, int depth)
{
    // Undefined has no JSON text (JSON.stringify returns undefined for it), so
    // the result is empty rather than "null".
    const QCborValue::Type type = value.type();
    if (type == QCborValue::Undefined)
        return {};
    reserve(256);
    writeValue(value, type, depth);
    out_.truncate(static_cast<qsizetype>(size_));
    data_ = nullptr;
    return std::move(out_);
}

bool JsonWriter::write(const Value &value, const Sink &sink, std::size_t pieceSize)
{
    const QCborValue::Type type = value.type();
    if (type == QCborValue::Undefined)
        return true;
    sink_ = &sink;
    pieceSize_ = std::max<std::size_t>(pieceSize, 1);
    try {
        reserve(256);
        writeValue(value, type, 0);
        handOver();
    } catch (const SinkRefused &) {
        return false;
    }
    return true;
}

std::optional<QByteArray> JsonWriter::writePacked(QByteArrayView bytes, int depth)
{
    // A record's bytes are one map and nothing after it.
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    if (bytes.isEmpty() || static_cast<unsigned char>(*at) >> 5 != 5)
        return std::nullopt;
    reserve(static_cast<std::size_t>(bytes.size()) * 2 + 64);
    if (!writePackedItem(at, end, depth, 0) || at != end)
        return std::nullopt;
    out_.truncate(static_cast<qsizetype>(size_));
    data_ = nullptr;
    return std::move(out_);
}

// One item at `at`, which then stands after it; false for what the decoder
// is left with (the caller writes the decoded record instead).
bool JsonWriter::writePackedItem(const char *&at, const char *end, int depth, int nesting)
{
    cbor::CborCursor c(at, end);
    int major = 0;
    quint64 arg = 0;
    bool indefinite = false;
    if (nesting > 512 || !c.head(major, arg, indefinite) || indefinite)
        return false;
    constexpr auto kLargest = quint64(std::numeric_limits<qint64>::max());
    switch (major) {
    case 0:
    case 1:
        // Beyond 64 bits the decoder keeps a number apart.
        if (arg > kLargest)
            return false;
        writeInteger(major == 0 ? qint64(arg) : -1 - qint64(arg));
        break;
    case 3: {
        const char *text = c.at();
        if (!c.skipBytes(arg) || !writeUtf8(text, static_cast<std::size_t>(arg)))
            return false;
        break;
    }
    case 4: {
        at = c.at();
        // Every item takes a byte at least: a count beyond the bytes is damage.
        if (arg > quint64(end - at))
            return false;
        put('[');
        bool first = true;
        for (quint64 i = 0; i < arg; ++i) {
            openEntry(first, depth);
            if (!writePackedItem(at, end, depth + 1, nesting + 1))
                return false;
        }
        if (!first && indented_)
            newLine(depth);
        put(']');
        return true;
    }
    case 5: {
        at = c.at();
        if (arg > quint64(end - at))
            return false;
        put('{');
        bool first = true;
        for (quint64 i = 0; i < arg; ++i) {
            cbor::CborCursor k(at, end);
            int keyMajor = 0;
            quint64 length = 0;
            bool keyIndefinite = false;
            if (!k.head(keyMajor, length, keyIndefinite) || keyMajor != 3 || keyIndefinite)
                return false;
            const char *key = k.at();
            if (!k.skipBytes(length))
                return false;
            at = k.at();
            if (at == end)
                return false;
            // An undefined value is left out with its key, as JSON.stringify does.
            if (static_cast<unsigned char>(*at) == 0xf7) {
                ++at;
                continue;
            }
            openEntry(first, depth);
            if (!writeUtf8(key, static_cast<std::size_t>(length)))
                return false;
            if (indented_)
                put(": ", 2);
            else
                put(':');
            if (!writePackedItem(at, end, depth + 1, nesting + 1))
                return false;
        }
        if (!first && indented_)
            newLine(depth);
        put('}');
        return true;
    }
    case 7:
        switch (static_cast<unsigned char>(*at)) {
        case 0xf4:
            put("false", 5);
            break;
        case 0xf5:
            put("true", 4);
            break;
        case 0xf6:
        case 0xf7: // undefined in a list
            put("null", 4);
            break;
        case 0xfb: {
            double d;
            std::memcpy(&d, &arg, sizeof d);
            writeDouble(d);
            break;
        }
        default: // half and single precision, other simple values
            return false;
        }
        break;
    default: // byte strings, tags
        return false;
    }
    at = c.at();
    return true;
}

// A text as its UTF-8 bytes, with JSON.stringify's escapes; false when they
// are not UTF-8 the decoder takes (an overlong form, a surrogate, a cut
// sequence), which is left to it.
bool JsonWriter::writeUtf8(const char *text, std::size_t length)
{
    reserve(length * 6 + 2);
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = s + length;
    char *o = data_ + size_;
    *o++ = '"';
    while (s < end) {
        const unsigned char b = *s;
        if (b < 0x80) {
            o = putAscii(o, b);
            ++s;
            continue;
        }
        std::ptrdiff_t n = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if ((b & 0xe0) == 0xc0) {
            n = 2, cp = b & 0x1f, least = 0x80;
        } else if ((b & 0xf0) == 0xe0) {
            n = 3, cp = b & 0x0f, least = 0x800;
        } else if ((b & 0xf8) == 0xf0) {
            n = 4, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - s < n)
            return false;
        for (std::ptrdiff_t i = 1; i < n; ++i) {
            if ((s[i] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i] & 0x3f);
        }
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        std::memcpy(o, s, static_cast<std::size_t>(n));
        o += n;
        s += n;
    }
    *o++ = '"';
    size_ = static_cast<std::size_t>(o - data_);
    return true;
}

void JsonWriter::handOver()
{
    if (size_ == 0)
        return;
    if (!(*sink_)(data_, size_))
        throw SinkRefused();
    size_ = 0;
}

template<typename V> void JsonWriter::writeValue(const V &value, QCborValue::Type type, int depth)
{
    switch (type) {
    case QCborValue::Integer:
        writeInteger(value.toInteger());
        break;
    case QCborValue::Double:
        writeDouble(value.toDouble());
        break;
    case QCborValue::String:
        writeString(value.toString());
        break;
    case QCborValue::Map:
        writeMap(value.toMap(), depth);
        break;
    case QCborValue::Array:
        writeList(value.toArray(), depth);
        break;
    case QCborValue::True:
        put("true", 4);
        break;
    case QCborValue::False:
        put("false", 5);
        break;
    default:
        // null, undefined list elements, and what JSON cannot hold: byte
        // arrays, tags (dates, URLs, UUIDs), other simple values.
        put("null", 4);
        break;
    }
}

void JsonWriter::writeMap(const Record &map, int depth)
{
    put('{');
    bool first = true;
    for (auto it = map.constBegin(), end = map.constEnd(); it != end; ++it) {
        const QCborValueConstRef value = it.value();
        const QCborValue::Type type = value.type();
        if (type == QCborValue::Undefined)
            continue;
        openEntry(first, depth);
        writeKey(it.key());
        if (indented_)
            put(": ", 2);
        else
            put(':');
        writeValue(value, type, depth + 1);
    }
    if (!first && indented_)
        newLine(depth);
    put('}');
}

void JsonWriter::writeList(const List &list, int depth)
{
    put('[');
    bool first = true;
    for (auto it = list.constBegin(), end = list.constEnd(); it != end; ++it) {
        openEntry(first, depth);
        const QCborValueConstRef value = *it;
        writeValue(value, value.type(), depth + 1);
    }
    if (!first && indented_)
        newLine(depth);
    put(']');
}

// Keys are text in JSON; other key types are written as JavaScript would turn
// them into property names.
void JsonWriter::writeKey(const Value &key)
{
    switch (key.type()) {
    case QCborValue::String:
        writeString(key.toString());
        break;
    case QCborValue::Integer:
        writeString(QString::number(key.toInteger()));
        break;
    case QCborValue::Double:
        writeString(jsNumberText(key.toDouble()));
        break;
    case QCborValue::True:
        writeString(u"true");
        break;
    case QCborValue::False:
        writeString(u"false");
        break;
    case QCborValue::Null:
        writeString(u"null");
        break;
    case QCborValue::Undefined:
        writeString(u"undefined");
        break;
    default:
        writeString(key.toDiagnosticNotation());
        break;
    }
}

// UTF-16 in, UTF-8 out with JSON.stringify's escapes. A surrogate without its
// partner cannot be written as UTF-8, so it is escaped, as JSON.stringify does.
void JsonWriter::writeString(QStringView text)
{
    const char16_t *s = text.utf16();
    const char16_t *const end = s + text.size();
    put('"');
    while (s < end) {
        // Six bytes per UTF-16 unit is the longest form ("\u001f", "\ud800");
        // room is made per slice so a huge text does not need six times its
        // size up front. A pair may reach one unit past the slice.
        const char16_t *const sliceEnd = end - s > 4096 ? s + 4096 : end;
        reserve(static_cast<std::size_t>(sliceEnd - s + 1) * 6);
        char *o = data_ + size_;
        while (s < sliceEnd) {
            const char16_t u = *s++;
            if (u < 0x80) {
                o = putAscii(o, u);
            } else if (u < 0x800) {
                *o++ = static_cast<char>(0xc0 | (u >> 6));
                *o++ = static_cast<char>(0x80 | (u & 0x3f));
            } else if (u < 0xd800 || u > 0xdfff) {
                *o++ = static_cast<char>(0xe0 | (u >> 12));
                *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
                *o++ = static_cast<char>(0x80 | (u & 0x3f));
            } else if (u <= 0xdbff && s < end && *s >= 0xdc00 && *s <= 0xdfff) {
                const char32_t cp = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*s++) - 0xdc00);
                *o++ = static_cast<char>(0xf0 | (cp >> 18));
                *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
                *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
                *o++ = static_cast<char>(0x80 | (cp & 0x3f));
            } else {
                std::memcpy(o, "\\u", 2);
                o[2] = kHex[u >> 12];
                o[3] = kHex[(u >> 8) & 0xf];
                o[4] = kHex[(u >> 4) & 0xf];
                o[5] = kHex[u & 0xf];
                o += 6;
            }
        }
        size_ = static_cast<std::size_t>(o - data_);
    }
    put('"');
}

void JsonWriter::writeDouble(double value)
{
    if (!std::isfinite(value)) {
        put("null", 4);
        return;
    }
    number_.clear();
    appendJsNumberUtf8(value, number_);
    put(number_.data(), number_.size());
}

void JsonWriter::writeInteger(qint64 value)
{
    reserve(24);
    const auto res = std::to_chars(data_ + size_, data_ + capacity_, value);
    size_ = static_cast<std::size_t>(res.ptr - data_);
}

// Before an entry of a map or list at depth: the comma after the one before
// it, and its own line when indented.
void JsonWriter::openEntry(bool &first, int depth)
{
    if (!first)
        put(',');
    first = false;
    if (indented_)
        newLine(depth + 1);
}

void JsonWriter::newLine(int depth)
{
    const auto spaces = static_cast<std::size_t>(depth) * 2;
    reserve(spaces + 1);
    data_[size_++] = '\n';
    std::memset(data_ + size_, ' ', spaces);
    size_ += spaces;
}

void JsonWriter::reserve(std::size_t extra)
{
    if (capacity_ - size_ >= extra)
        return;
    // With a sink the buffer is emptied into it before it would grow past a
    // piece; it grows only for a single string longer than that.
    if (sink_ && size_ + extra > pieceSize_) {
        handOver();
        if (capacity_ >= extra)
            return;
    }
    std::size_t capacity = capacity_ ? capacity_ * 2 : 256;
    while (capacity - size_ < extra)
        capacity *= 2;
    if (capacity > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        throw std::bad_alloc();
    out_.resize(static_cast<qsizetype>(capacity));
    data_ = out_.data();
    capacity_ = capacity;
}

void JsonWriter::put(char c)
{
    reserve(1);
    data_[size_++] = c;
}

void JsonWriter::put(const char *text, std::size_t length)
{
    reserve(length);
    std::memcpy(data_ + size_, text, length);
    size_ += length;
}

} // namespace vamlor::js
