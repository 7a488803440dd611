#pragma once

#include "core/js/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <functional>
#include <string>

namespace vamlor::js {

// Writes a value tree as JSON text the way JSON.stringify lays it out, into
// one growing byte buffer. Qt 6.4 has no view into the text a container
// holds, so each string is taken as a QString (shared, or one conversion) and
// encoded from UTF-16 straight into the buffer; that is also where a surrogate
// without its partner can still be seen and escaped. One writer writes one
// value.
class JsonWriter
{
public:
    explicit JsonWriter(JsonFormat format);

    QByteArray write(const Value &value);
    // The text of a value that sits `depth` levels down in a larger text its
    // caller lays out piece by piece: its inner lines are indented for that
    // place, its first line not at all.
    QByteArray writeAt(const Value &value, int depth);
    // The text of a packed record (packRecord's bytes) read straight off its
    // bytes, at `depth` as writeAt places it: the text of the record they
    // decode to, without decoding them into a map and its containers. None
    // for what it leaves to the decoder: anything but text keys, numbers of
    // up to 64 bits, valid UTF-8 texts, true, false, null, undefined, lists
    // and maps of a known length.
    std::optional<QByteArray> writePacked(QByteArrayView bytes, int depth = 0);
    // The same text handed to sink in pieces of about pieceSize bytes, so a
    // year of books is never one buffer grown by copying (each growth of a
    // buffer of hundreds of MB remaps memory the whole process waits on).
    // False when the sink refused a piece; the rest is then not written.
    using Sink = std::function<bool(const char *data, std::size_t size)>;
    bool write(const Value &value, const Sink &sink, std::size_t pieceSize = std::size_t(1) << 20);

private:
    template<typename V> void writeValue(const V &value, QCborValue::Type type, int depth);
    void writeMap(const Record &map, int depth);
    void writeList(const List &list, int depth);
    void writeKey(const Value &key);
    bool writePackedItem(const char *&at, const char *end, int depth, int nesting);
    bool writeUtf8(const char *text, std::size_t length);
    void writeString(QStringView text);
    void writeDouble(double value);
    void writeInteger(qint64 value);
    void openEntry(bool &first, int depth);
    void newLine(int depth);

    void reserve(std::size_t extra);
    // Hands what is written so far to the sink; throws SinkRefused when it refuses.
    void handOver();
    void put(char c);
    void put(const char *text, std::size_t length);

    bool indented_;
    QByteArray out_;
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::string number_;
    const Sink *sink_ = nullptr;
    std::size_t pieceSize_ = 0;
};

} // namespace vamlor::js
