#pragma once

#include "core/js/json.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vamlor::js {

// Reads JSON text into Qt's CBOR containers.
//
// The text is translated in one pass into CBOR bytes, which
// QCborValue::fromCbor turns into containers: Qt's decoder appends straight
// into the container storage, while filling a QCborMap through insert() looks
// every key up again and makes a temporary container per string (about 1.6
// times slower on a collection of sales, see bench/json_bench.cpp).
//
// The bytes are decoded in batches. Once the buffer holds more than a batch,
// the containers that are still open are taken over one by one, from the
// outermost in, as Qt containers of their own, and what they already hold is
// decoded; later items reach them batch by batch. So a large document never
// has a second copy of itself in memory: measured on 75 MB, the pages of one
// big buffer, and what it did to the allocator's reuse of the tree's memory,
// cost three times the decoding itself.
//
// The reader checks what JSON requires and Qt would not: UTF-8, escapes, the
// number grammar and the nesting depth. A repeated key behaves as in
// JSON.parse: the last value wins at the position of the first occurrence.
// One reader reads one text.
class JsonReader
{
public:
    // Deeper nesting is an error; it also keeps Qt's recursive decoder (which
    // stops at 1024) and the recursive destruction of the tree safe.
    static constexpr std::size_t kMaxDepth = 512;

    // Buffered CBOR is decoded once it grows past this many bytes: small
    // enough to stay in the processor's cache, large enough that the cost of
    // a decode call does not count. Tests pass tiny sizes to exercise batching.
    static constexpr std::size_t kBatchBytes = std::size_t(1) << 20;

    explicit JsonReader(QByteArrayView utf8, std::size_t batchBytes = kBatchBytes);
    ~JsonReader();
    JsonReader(const JsonReader &) = delete;
    JsonReader &operator=(const JsonReader &) = delete;

    JsonParseResult read();

private:
    // A key of an object whose bytes are still in the buffer.
    struct KeyEntry {
        std::uint64_t prefix = 0;   // its first eight bytes, a cheap first test
        std::size_t length = 0;
        std::size_t body = 0;       // first byte of the key text
        std::size_t entryStart = 0; // the key's CBOR head
        std::size_t valueStart = 0; // first byte of its value
    };
    // Maps a key hash to the key's position among its object's buffered keys.
    using KeyIndex = std::unordered_multimap<std::uint32_t, std::size_t>;
    struct Taken; // an open container already held as a Qt container

    struct Frame {
        bool map = false;
        const char *open = nullptr; // its bracket in the text, for errors
        std::size_t head = 0;       // its CBOR head; for a taken frame, the head of its batch
        std::size_t entryStart = 0; // where its entry in the parent starts (the key, in a map)
        std::size_t count = 0;      // items in the buffer (the batch, once taken)
        std::size_t firstKey = 0;   // its keys in keys_
        KeyEntry pending;           // the key whose value is being read
        long pendingDuplicate = -1; // earlier buffered key equal to it
        std::unique_ptr<KeyIndex> index;
        std::unique_ptr<Taken> taken;
    };

    bool parseDocument();
    bool openContainer(bool map);
    bool parseKey();
    bool parseScalar();
    bool parseString();
    bool parseEscapedString(const char *start, const char *at);
    bool parseNumber();
    bool parseLiteral(const char *word, std::size_t length, unsigned char cbor);
    void skipWhitespace();
    bool fail(const char *message, const char *at);

    void completeItem();
    void closeContainer();
    long findKey(const Frame &frame, const KeyEntry &key) const;
    void rememberKey(Frame &frame, const KeyEntry &key);
    void replaceValue(Frame &frame, std::size_t keyIndex);
    void eraseKeys(std::size_t frameIndex, std::size_t from, std::size_t to);

    void flushIfLarge();
    void takeOver(std::size_t frameIndex);
    void flushBatch(std::size_t frameIndex, std::size_t end);
    void addTaken(Frame &frame, std::string key, const Value &value);
    Value decode(std::size_t from, std::size_t to);

    void reserve(std::size_t extra);
    void putByte(unsigned char byte);
    void putHead(unsigned char major, std::uint64_t value);
    void putBytes(const char *data, std::size_t length);
    std::size_t beginContainer(bool map);
    void patchCount(std::size_t head, std::size_t count);

    const char *begin_;
    const char *pos_;
    const char *end_;
    std::size_t batchBytes_;

    struct FreeBuffer {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeBuffer> out_;
    std::size_t outSize_ = 0;
    std::size_t outCapacity_ = 0;

    // The last string read: offset of its text in the buffer, its length, and
    // where the same text can be read without touching the buffer.
    std::size_t lastBody_ = 0;
    std::size_t lastLength_ = 0;
    const char *lastText_ = nullptr;
    const char *lastTextEnd_ = nullptr;

    std::vector<Frame> frames_;
    std::size_t depth_ = 0;      // open frames (frames_ keeps closed ones for reuse)
    std::size_t takenCount_ = 0; // the outermost frames that are taken over
    std::vector<KeyEntry> keys_;
    std::string scratch_;

    // A taken-over container that just closed, on its way to its parent.
    bool delivered_ = false;
    std::string deliveredKey_;
    Value deliveredValue_;
    bool rootTaken_ = false;
    Value rootValue_;

    QString error_;
    qsizetype errorOffset_ = -1;
    bool decodeFailed_ = false;
};

} // namespace vamlor::js
