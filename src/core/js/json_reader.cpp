/*
 * Turns JSON text into a Qt CBOR value by rewriting it as CBOR bytes in one growing buffer that Qt
 * then decodes. parseDocument() walks the text with a stack of frames instead of recursion;
 * scalars append bytes, while the keys of open maps share one list. When the buffer reaches the
 * batch size, open containers are taken over from the outermost inwards: their finished items are
 * decoded into Qt containers and the buffer starts again. Places in the buffer are kept as
 * offsets, so code that moves bytes must shift the offsets in frames and keys too.
 */
#include "core/js/json_reader.h"

#include "core/js/json_text.h"

#include <QCborParserError>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

namespace vamlor::js {
namespace {

using namespace json_text;

constexpr unsigned char kMajorUnsigned = 0x00;
constexpr unsigned char kMajorNegative = 0x20;
constexpr unsigned char kMajorText = 0x60;
// Containers are written with a 32-bit count that is filled in when they
// close; Qt's decoder accepts such non-minimal heads.
constexpr unsigned char kArrayHead32 = 0x9a;
constexpr unsigned char kMapHead32 = 0xba;
constexpr std::size_t kHeadBytes = 5;
constexpr unsigned char kFalse = 0xf4;
constexpr unsigned char kTrue = 0xf5;
constexpr unsigned char kNull = 0xf6;
constexpr unsigned char kDouble = 0xfb;

// Objects with more keys than this find duplicates through a hash index;
// below it a linear scan over the keys' first bytes is cheaper.
constexpr std::size_t kLinearKeyLimit = 24;

// The first eight bytes of a key, zero-padded. It is read from the text the
// key came from, not from the buffer just written, which would stall the load.
std::uint64_t keyPrefix(const char *p, std::size_t n, const char *limit)
{
    // The quick path loads eight bytes and masks off those past the key: with n = 2 the mask is
    // 0xffff. limit is the end of the readable text; closer to it than eight bytes, just the key's
    // own bytes are copied, with the same result.
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (limit - p >= 8) {
            std::memcpy(&w, p, 8);
            return n >= 8 ? w : w & ((std::uint64_t(1) << (8 * n)) - 1);
        }
    }
    std::memcpy(&w, p, n < 8 ? n : 8);
    return w;
}

std::uint32_t hashKey(const char *p, std::size_t n)
{
    // The length is mixed in at the start because the tail is padded with zeros: a key and the
    // same key plus a zero byte would otherwise hash alike. Equal hashes are just candidates;
    // findKey() compares the keys.
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    if (n) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ w) * 0xff51afd7ed558ccdULL;
    }
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}


// The value of a decimal literal that std::from_chars found out of range:
// infinity when its magnitude is too large, zero when it is too small.
double outOfRangeNumber(const char *p, const char *end)
{
    // For 1e400 position is 1 and the sum 401, so infinity; for 0.001e-400 position is -2 and the
    // sum -402, so zero. The sign is put back at the end.
    const bool negative = *p == '-';
    if (negative)
        ++p;
    long long exponent = 0; // the written exponent
    bool seenSignificant = false;
    // The magnitude is about 10^(position + exponent): position counts the
    // significant digits before the point, or minus the zeros right after it.
    long long position = 0;
    bool inFraction = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            inFraction = true;
            continue;
        }
        if (!seenSignificant) {
            if (*p == '0') {
                if (inFraction)
                    --position;
                continue;
            }
            seenSignificant = true;
        }
        if (!inFraction)
            ++position;
    }
    if (p < end) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        long long e = 0;
        for (; p < end; ++p) {
            // Stops growing at nine digits, so a very long exponent cannot overflow.
            if (e < 100000000)
                e = e * 10 + (*p - '0');
        }
        exponent = negativeExponent ? -e : e;
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double magnitude = seenSignificant && position + exponent > 0 ? inf : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

// What a container holds once it has been taken over: items already decoded by Qt, no longer bytes
// in the buffer. For a map, keys and values run in parallel, and positions gives a key's place in
// both, which finds repeats across batches.
struct JsonReader::Taken {
    List list;                     // an array's items
    std::vector<std::string> keys; // a map's keys, in order
    std::vector<Value> values;
    std::unordered_map<std::string, std::size_t> positions;
    std::string keyInParent;       // its own key, when its parent is a map
};

// The text is not copied: pos_ runs through the caller's bytes, which must stay in place until
// read() returns.
JsonReader::JsonReader(QByteArrayView utf8, std::size_t batchBytes)
    : begin_(utf8.data()), pos_(utf8.data()), end_(utf8.data() + utf8.size()), batchBytes_(batchBytes)
{
}

// Defined here because the frames own Taken objects, and destroying those needs the complete type
// from above.
JsonReader::~JsonReader() = default;

JsonParseResult JsonReader::read()
{
    JsonParseResult result;
    // CBOR is seldom longer than its JSON, and the buffer is decoded once it
    // holds a batch, so this is usually the only allocation of the buffer.
    reserve(std::min(static_cast<std::size_t>(end_ - begin_), 2 * batchBytes_) + 64);
    frames_.reserve(8);
    keys_.reserve(64);
    bool ok = parseDocument();
    if (ok) {
        skipWhitespace();
        if (pos_ != end_)
            ok = fail("unexpected text after the value", pos_);
    }
    // If the root was taken over, closing it left a finished value; otherwise the buffer holds the
    // whole document as one CBOR item. decode() can fail as well, which is why the failure test
    // comes after it.
    if (ok)
        result.value = rootTaken_ ? std::move(rootValue_) : decode(0, outSize_);
    if (!ok || decodeFailed_) {
        result.value = jsUndefined();
        result.error = error_;
        result.offset = errorOffset_;
    }
    return result;
}

bool JsonReader::parseDocument()
{
    // Two loops replace recursion: this one starts a value, the inner one follows its end upwards.
    // In [[1],2] the 1 completes, the bracket closes the inner list, which then counts as an item
    // of the outer one, and the comma brings control back here for 2.
    for (;;) {
        // A value starts here.
        skipWhitespace();
        if (pos_ == end_)
            return fail("unexpected end of text", pos_);
        const char c = *pos_;
        if (c == '{' || c == '[') {
            if (!openContainer(c == '{'))
                return false;
            skipWhitespace();
            if (pos_ < end_ && *pos_ == (c == '{' ? '}' : ']')) {
                ++pos_;
                closeContainer();
            } else {
                // A key is read before its value, here and after a comma, so this loop meets
                // values alone.
                if (c == '{' && !parseKey())
                    return false;
                continue;
            }
        } else if (!parseScalar()) {
            return false;
        }
        // A value is complete: go up through the containers it completes.
        for (;;) {
            if (decodeFailed_)
                return false;
            if (depth_ == 0)
                return true;
            // The item is counted before a flush may run, because a flush decodes exactly the
            // items counted.
            completeItem();
            flushIfLarge();
            if (decodeFailed_)
                return false;
            const bool map = frames_[depth_ - 1].map;
            skipWhitespace();
            if (pos_ == end_)
                return fail("unexpected end of text", pos_);
            if (*pos_ == ',') {
                ++pos_;
                if (map && !parseKey())
                    return false;
                break;
            }
            if (*pos_ == (map ? '}' : ']')) {
                ++pos_;
                closeContainer();
                continue;
            }
            return fail(map ? "expected ',' or '}'" : "expected ',' or ']'", pos_);
        }
    }
}

bool JsonReader::parseScalar()
{
    switch (*pos_) {
    case '"':
        return parseString();
    case 't':
        return parseLiteral("true", 4, kTrue);
    case 'f':
        return parseLiteral("false", 5, kFalse);
    case 'n':
        return parseLiteral("null", 4, kNull);
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return parseNumber();
    default:
        return fail("unexpected character", pos_);
    }
}

bool JsonReader::openContainer(bool map)
{
    if (depth_ >= kMaxDepth)
        return fail("nesting is too deep", pos_);
    // In a map the entry starts at its key, not at the value: when the parent's batch is cut
    // before this container, the key has to stay out of it.
    std::size_t entryStart = outSize_;
    if (depth_ > 0 && frames_[depth_ - 1].map)
        entryStart = frames_[depth_ - 1].pending.entryStart;
    if (depth_ == frames_.size())
        frames_.emplace_back();
    // The reference is taken after emplace_back(), which may move the frames. Frames are reused,
    // so the fields are set anew; index is left alone, as eraseKeys() has emptied it.
    Frame &f = frames_[depth_++];
    f.map = map;
    f.open = pos_;
    f.entryStart = entryStart;
    f.count = 0;
    f.firstKey = keys_.size();
    f.pendingDuplicate = -1;
    f.taken.reset();
    f.head = beginContainer(map);
    ++pos_;
    return true;
}

bool JsonReader::parseKey()
{
    skipWhitespace();
    if (pos_ == end_)
        return fail("unexpected end of text", pos_);
    if (*pos_ != '"')
        return fail("expected a key in quotes", pos_);
    const std::size_t entryStart = outSize_;
    if (!parseString())
        return false;
    KeyEntry key;
    // Read before the value is parsed, since lastText_ may point into scratch_, which the next
    // escaped string overwrites.
    key.prefix = keyPrefix(lastText_, lastLength_, lastTextEnd_);
    key.length = lastLength_;
    key.body = lastBody_;
    key.entryStart = entryStart;
    Frame &f = frames_[depth_ - 1];
    // The key is looked up now but enters keys_, if it is new, when its value is complete; until
    // then it waits in pending.
    f.pendingDuplicate = findKey(f, key);
    skipWhitespace();
    if (pos_ == end_)
        return fail("unexpected end of text", pos_);
    if (*pos_ != ':')
        return fail("expected ':'", pos_);
    ++pos_;
    key.valueStart = outSize_;
    f.pending = key;
    return true;
}

void JsonReader::completeItem()
{
    Frame &f = frames_[depth_ - 1];
    // A taken container that just closed comes as a Qt value, with no bytes in the buffer, so
    // count stays as it is.
    if (delivered_) {
        delivered_ = false;
        addTaken(f, std::move(deliveredKey_), deliveredValue_);
        deliveredValue_ = Value();
        return;
    }
    if (!f.map) {
        ++f.count;
    } else if (f.pendingDuplicate >= 0) {
        replaceValue(f, f.firstKey + static_cast<std::size_t>(f.pendingDuplicate));
    } else {
        rememberKey(f, f.pending);
        ++f.count;
    }
}

void JsonReader::closeContainer()
{
    const std::size_t fi = depth_ - 1;
    Frame &f = frames_[fi];
    if (!f.taken) {
        // Still bytes: with its count filled in, the container simply stays in the buffer as part
        // of its parent.
        patchCount(f.head, f.count);
        eraseKeys(fi, f.firstKey, keys_.size());
        --depth_;
        return;
    }
    // Decodes what came since the last batch. Afterwards the buffer is free for reuse, because the
    // containers around a taken one are taken too and have nothing left in it.
    flushBatch(fi, outSize_);
    Taken &t = *f.taken;
    Value value;
    if (!f.map) {
        value = Value(std::move(t.list));
    } else {
        // Qt has no way to append to a map without looking the key up
        // first, which would make building a big map quadratic. A map of the
        // keys with null values is decoded instead and the values are set
        // through an iterator, by position.
        outSize_ = 0;
        putHead(0xa0, t.keys.size());
        for (const std::string &key : t.keys) {
            putHead(kMajorText, key.size());
            putBytes(key.data(), key.size());
            putByte(kNull);
        }
        Record map = decode(0, outSize_).toMap();
        auto it = map.begin();
        for (Value &v : t.values) {
            it.value() = v;
            ++it;
        }
        value = Value(std::move(map));
    }
    // Moved out first: t refers into f.taken, which the next line destroys.
    std::string key = std::move(t.keyInParent);
    f.taken.reset();
    --depth_;
    --takenCount_;
    outSize_ = 0;
    if (depth_ == 0) {
        rootValue_ = std::move(value);
        rootTaken_ = true;
        return;
    }
    // The parent is taken as well; its next batch starts here.
    Frame &parent = frames_[depth_ - 1];
    parent.head = beginContainer(parent.map);
    parent.count = 0;
    delivered_ = true;
    deliveredKey_ = std::move(key);
    deliveredValue_ = std::move(value);
}

long JsonReader::findKey(const Frame &frame, const KeyEntry &key) const
{
    const char *data = out_.get();
    auto same = [&](const KeyEntry &e) {
        // A key of up to eight bytes is wholly in prefix, so with equal lengths no further
        // comparison is needed.
        return e.prefix == key.prefix && e.length == key.length &&
               (key.length <= 8 || std::memcmp(data + e.body, data + key.body, key.length) == 0);
    };
    const std::size_t count = keys_.size() - frame.firstKey;
    if (count <= kLinearKeyLimit) {
        for (std::size_t i = frame.firstKey; i < keys_.size(); ++i) {
            if (same(keys_[i]))
                return static_cast<long>(i - frame.firstKey);
        }
        return -1;
    }
    // Past the limit the index exists: rememberKey() built it with the 25th key. It holds places
    // counted from firstKey, so it stays right when eraseKeys() shifts firstKey.
    const auto range = frame.index->equal_range(hashKey(data + key.body, key.length));
    for (auto it = range.first; it != range.second; ++it) {
        if (same(keys_[frame.firstKey + it->second]))
            return static_cast<long>(it->second);
    }
    return -1;
}

void JsonReader::rememberKey(Frame &frame, const KeyEntry &key)
{
    keys_.push_back(key);
    const std::size_t count = keys_.size() - frame.firstKey;
    if (count <= kLinearKeyLimit)
        return;
    if (!frame.index)
        frame.index = std::make_unique<KeyIndex>();
    if (count == kLinearKeyLimit + 1) {
        for (std::size_t i = 0; i < count; ++i) {
            const KeyEntry &e = keys_[frame.firstKey + i];
            frame.index->emplace(hashKey(out_.get() + e.body, e.length), i);
        }
    } else {
        frame.index->emplace(hashKey(out_.get() + key.body, key.length), count - 1);
    }
}

// A repeated key: its new value, now at the end of the buffer, replaces the
// value of the first occurrence, and the repeated key is dropped.
void JsonReader::replaceValue(Frame &frame, std::size_t keyIndex)
{
    // For {"a":1,"b":2,"a":300} with the head at 0, the old value is byte 7, the entry of b is
    // bytes 8 to 10, and the new value is three bytes from 13. The entry of b moves to 10, 300
    // goes to byte 7, and the size falls from 16 to 13.
    const std::size_t newEntryStart = frame.pending.entryStart;
    const std::size_t newValueStart = frame.pending.valueStart;
    const std::size_t oldStart = keys_[keyIndex].valueStart;
    const std::size_t oldEnd = keyIndex + 1 < keys_.size() ? keys_[keyIndex + 1].entryStart : newEntryStart;
    const std::size_t newLength = outSize_ - newValueStart;
    // Copied aside because the move below may overwrite it.
    scratch_.assign(out_.get() + newValueStart, newLength);
    outSize_ = newEntryStart;
    const std::size_t oldLength = oldEnd - oldStart;
    if (newLength > oldLength)
        reserve(newLength - oldLength);
    char *data = out_.get();
    std::memmove(data + oldStart + newLength, data + oldEnd, outSize_ - oldEnd);
    std::memcpy(data + oldStart, scratch_.data(), newLength);
    outSize_ = outSize_ - oldLength + newLength;
    for (std::size_t i = keyIndex + 1; i < keys_.size(); ++i) {
        KeyEntry &e = keys_[i];
        e.body = e.body - oldLength + newLength;
        e.entryStart = e.entryStart - oldLength + newLength;
        e.valueStart = e.valueStart - oldLength + newLength;
    }
}

void JsonReader::eraseKeys(std::size_t frameIndex, std::size_t from, std::size_t to)
{
    Frame &f = frames_[frameIndex];
    if (f.index && !f.index->empty())
        f.index->clear();
    if (from == to)
        return;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(from), keys_.begin() + static_cast<std::ptrdiff_t>(to));
    // The keys of deeper maps lie behind the erased ones, so their start moves down by as many.
    for (std::size_t j = frameIndex + 1; j < depth_; ++j)
        frames_[j].firstKey -= to - from;
}

void JsonReader::flushIfLarge()
{
    // Runs after a completed item, so the buffer ends on an item boundary. The taken containers
    // are the outermost takenCount_ ones, which makes takenCount_ the index of the next to take.
    // Taking goes on until the buffer is small enough or no container is left to take.
    while (outSize_ >= batchBytes_ && !decodeFailed_) {
        if (takenCount_ < depth_) {
            takeOver(takenCount_);
            continue;
        }
        // Every open container is taken: hand the innermost its batch.
        const std::size_t fi = depth_ - 1;
        flushBatch(fi, outSize_);
        Frame &f = frames_[fi];
        f.count = 0;
        outSize_ = 0;
        f.head = beginContainer(f.map);
        break;
    }
}

// Turns the outermost open container that is still bytes into a Qt
// container. Its parent, already taken, first receives its own batch, which
// ends where this container's entry starts.
void JsonReader::takeOver(std::size_t frameIndex)
{
    Frame &g = frames_[frameIndex];
    const bool hasChild = frameIndex + 1 < depth_;
    const std::size_t childStart = hasChild ? frames_[frameIndex + 1].entryStart : outSize_;
    g.taken = std::make_unique<Taken>();
    if (frameIndex > 0) {
        Frame &p = frames_[frameIndex - 1];
        // The batch ends before the key of g, whose bytes are still in the buffer and are copied
        // to keyInParent below.
        flushBatch(frameIndex - 1, g.entryStart);
        p.count = 0;
        p.pendingDuplicate = -1; // its batch is gone; the key is checked again when it lands
        if (p.map)
            g.taken->keyInParent.assign(out_.get() + p.pending.body, p.pending.length);
    }
    flushBatch(frameIndex, childStart);
    g.count = 0;
    g.pendingDuplicate = -1;
    ++takenCount_;

    // What follows (the open child) moves behind the head of the next batch.
    char *data = out_.get();
    const std::size_t length = outSize_ - childStart;
    // With the child's entry at 1000 and a size of 1300, 300 bytes move to 5, the shift is 995 and
    // the new size 305. Offsets at or after the child's entry drop by that shift.
    std::memmove(data + kHeadBytes, data + childStart, length);
    outSize_ = 0;
    g.head = beginContainer(g.map);
    outSize_ = kHeadBytes + length;
    const std::size_t shift = childStart - kHeadBytes;
    if (!hasChild)
        return;
    // pending is the key of the open child, and its bytes moved along with the child.
    if (g.map) {
        g.pending.body -= shift;
        g.pending.entryStart -= shift;
        g.pending.valueStart -= shift;
    }
    for (std::size_t j = frameIndex + 1; j < depth_; ++j) {
        Frame &f = frames_[j];
        f.head -= shift;
        f.entryStart -= shift;
        if (f.map) {
            f.pending.body -= shift;
            f.pending.entryStart -= shift;
            f.pending.valueStart -= shift;
        }
    }
    for (std::size_t i = frames_[frameIndex + 1].firstKey; i < keys_.size(); ++i) {
        KeyEntry &e = keys_[i];
        e.body -= shift;
        e.entryStart -= shift;
        e.valueStart -= shift;
    }
}

// Decodes the items a taken frame holds in the buffer, from its head to end,
// into its Qt container.
void JsonReader::flushBatch(std::size_t frameIndex, std::size_t end)
{
    Frame &f = frames_[frameIndex];
    // Keys of deeper open maps follow in keys_ and must stay.
    const std::size_t keysEnd = frameIndex + 1 < depth_ ? frames_[frameIndex + 1].firstKey : keys_.size();
    if (f.count > 0) {
        // The head claims just the finished items, so head to end reads as a complete container
        // although the real one is still open.
        patchCount(f.head, f.count);
        Value batch = decode(f.head, end);
        if (decodeFailed_)
            return;
        Taken &t = *f.taken;
        if (!f.map) {
            List items = batch.toArray();
            // Lets go of the second hold on the shared data, so t.list can grow later without Qt
            // copying it first.
            batch = Value();
            if (t.list.isEmpty()) {
                t.list = std::move(items);
            } else {
                for (auto it = items.constBegin(), e = items.constEnd(); it != e; ++it)
                    t.list.append(*it);
            }
        } else {
            const Record items = batch.toMap();
            batch = Value();
            std::size_t k = f.firstKey;
            // The map comes back in the order written, so keys_ is walked alongside it and the key
            // text is read from the buffer.
            for (auto it = items.constBegin(), e = items.constEnd(); it != e; ++it, ++k) {
                const KeyEntry &key = keys_[k];
                addTaken(f, std::string(out_.get() + key.body, key.length), it.value());
            }
        }
    }
    eraseKeys(frameIndex, f.firstKey, keysEnd);
}

void JsonReader::addTaken(Frame &frame, std::string key, const Value &value)
{
    Taken &t = *frame.taken;
    if (!frame.map) {
        t.list.append(value);
        return;
    }
    // try_emplace copies the key, so it can still be moved below. A repeat from another batch
    // keeps its first place and takes the new value.
    const auto [it, inserted] = t.positions.try_emplace(key, t.keys.size());
    if (!inserted) {
        t.values[it->second] = value;
        return;
    }
    t.keys.push_back(std::move(key));
    t.values.push_back(value);
}

Value JsonReader::decode(std::size_t from, std::size_t to)
{
    // Lends the bytes without copying, so the buffer must not change until fromCbor() is done.
    const QByteArray bytes = QByteArray::fromRawData(out_.get() + from, static_cast<qsizetype>(to - from));
    QCborParserError cborError;
    Value value = QCborValue::fromCbor(bytes, &cborError);
    if (cborError.error != QCborError::NoError) {
        decodeFailed_ = true;
        if (error_.isEmpty())
            error_ = QStringLiteral("the document cannot be held in memory: ") + cborError.errorString();
        return jsUndefined();
    }
    return value;
}

void JsonReader::reserve(std::size_t extra)
{
    if (outCapacity_ - outSize_ >= extra)
        return;
    // Doubles until the request fits: with 250 of 256 bytes used and 9 wanted, it grows to 512.
    // The buffer may move, so pointers into it must be fetched again after a call.
    std::size_t capacity = outCapacity_ ? outCapacity_ * 2 : 256;
    while (capacity - outSize_ < extra)
        capacity *= 2;
    if (capacity > static_cast<std::size_t>(std::numeric_limits<qsizetype>::max()))
        throw std::bad_alloc();
    char *grown = static_cast<char *>(std::realloc(out_.get(), capacity));
    if (!grown)
        throw std::bad_alloc();
    // realloc has already dealt with the old block, so out_ must give it up without freeing it;
    // had realloc failed, out_ would still own it.
    out_.release();
    out_.reset(grown);
    outCapacity_ = capacity;
}

// The count bytes are not set yet; until patchCount() runs they hold whatever was there. The
// answer is the head's offset, which stays right when the buffer moves.
std::size_t JsonReader::beginContainer(bool map)
{
    reserve(kHeadBytes);
    const std::size_t at = outSize_;
    out_.get()[at] = static_cast<char>(map ? kMapHead32 : kArrayHead32);
    outSize_ += kHeadBytes;
    return at;
}

void JsonReader::patchCount(std::size_t head, std::size_t count)
{
    // The byte at head is the type; the count follows with its highest byte first, 300 as 00 00 01
    // 2c.
    char *o = out_.get() + head + 1;
    for (int i = 0; i < 4; ++i)
        o[i] = static_cast<char>(count >> (24 - 8 * i));
}

bool JsonReader::parseString()
{
    const char *open = pos_;
    const char *start = pos_ + 1;
    const char *p = start;
    for (;;) {
        p = scanPlain(p, end_);
        if (p == end_)
            return fail("unterminated string", open);
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c == '\\')
            return parseEscapedString(start, p);
        if (c < 0x20)
            return fail("control character in string", p);
        const std::size_t n = utf8SequenceLength(p, end_);
        if (n == 0)
            return fail("invalid UTF-8", p);
        p += n;
    }
    const auto length = static_cast<std::size_t>(p - start);
    putHead(kMajorText, length);
    lastBody_ = outSize_;
    lastLength_ = length;
    lastText_ = start;
    lastTextEnd_ = end_;
    putBytes(start, length);
    pos_ = p + 1;
    return true;
}

// The slow path for strings with escapes: the text is unescaped into a
// scratch buffer first because its length is known only at the end.
bool JsonReader::parseEscapedString(const char *start, const char *at)
{
    const char *open = start - 1;
    scratch_.assign(start, at);
    const char *p = at;
    for (;;) {
        const char *plain = scanPlain(p, end_);
        scratch_.append(p, plain);
        p = plain;
        if (p == end_)
            return fail("unterminated string", open);
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c < 0x20)
            return fail("control character in string", p);
        if (c >= 0x80) {
            const std::size_t n = utf8SequenceLength(p, end_);
            if (n == 0)
                return fail("invalid UTF-8", p);
            scratch_.append(p, n);
            p += n;
            continue;
        }
        // A backslash.
        if (end_ - p < 2)
            return fail("unterminated string", open);
        const char e = p[1];
        char simple = 0;
        switch (e) {
        case '"': simple = '"'; break;
        case '\\': simple = '\\'; break;
        case '/': simple = '/'; break;
        case 'b': simple = '\b'; break;
        case 'f': simple = '\f'; break;
        case 'n': simple = '\n'; break;
        case 'r': simple = '\r'; break;
        case 't': simple = '\t'; break;
        case 'u': break;
        default:
            return fail("invalid escape", p);
        }
        if (simple) {
            scratch_ += simple;
            p += 2;
            continue;
        }
        const long unit = hex4(p + 2, end_);
        if (unit == kHexCutShort)
            return fail("unterminated string", open);
        if (unit < 0)
            return fail("invalid \\u escape", p);
        p += 6;
        std::uint32_t cp = static_cast<std::uint32_t>(unit);
        if (unit >= 0xd800 && unit <= 0xdbff) {
            // A high surrogate counts only with a low one right after it.
            const long low = end_ - p >= 2 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2, end_) : -1;
            if (low >= 0xdc00 && low <= 0xdfff) {
                cp = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xd800) << 10) +
                     (static_cast<std::uint32_t>(low) - 0xdc00);
                p += 6;
            } else {
                cp = 0xfffd;
            }
        } else if (unit >= 0xdc00 && unit <= 0xdfff) {
            cp = 0xfffd;
        }
        appendUtf8(scratch_, cp);
    }
    putHead(kMajorText, scratch_.size());
    lastBody_ = outSize_;
    lastLength_ = scratch_.size();
    lastText_ = scratch_.data();
    // The limit is the end of scratch_, so keyPrefix() does not load past it.
    lastTextEnd_ = scratch_.data() + scratch_.size();
    putBytes(scratch_.data(), scratch_.size());
    pos_ = p + 1;
    return true;
}

bool JsonReader::parseNumber()
{
    const char *start = pos_;
    const json_text::NumberScan scan = json_text::scanNumber(pos_, end_);
    if (scan.fault)
        return fail(scan.fault, scan.end);
    const char *p = pos_ = scan.end;
    if (scan.isInteger) {
        // CBOR reads a negative head n as -1 - n, so -5 is the byte 0x24; scan.value is written as
        // it comes and has to be in that form.
        putHead(scan.negative ? kMajorNegative : kMajorUnsigned, scan.value);
        return true;
    }
    double value = 0;
    // from_chars leaves value untouched when the number is out of range, hence the separate step;
    // 1e400 is read as infinity, not refused.
    const auto res = std::from_chars(start, p, value);
    if (res.ec == std::errc::result_out_of_range)
        value = outOfRangeNumber(start, p);
    else if (res.ec != std::errc() || res.ptr != p)
        return fail("invalid number", start);
    reserve(9);
    char *o = out_.get() + outSize_;
    o[0] = static_cast<char>(kDouble);
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Highest byte first, as CBOR wants: 1.5 becomes fb 3f f8 and six zero bytes.
    for (int i = 0; i < 8; ++i)
        o[1 + i] = static_cast<char>(bits >> (56 - 8 * i));
    outSize_ += 9;
    return true;
}

bool JsonReader::parseLiteral(const char *word, std::size_t length, unsigned char cbor)
{
    // The length test keeps memcmp inside the text. What follows the word is left to the caller:
    // truex fails at the x.
    if (static_cast<std::size_t>(end_ - pos_) < length || std::memcmp(pos_, word, length) != 0)
        return fail("unexpected character", pos_);
    pos_ += length;
    putByte(cbor);
    return true;
}

void JsonReader::skipWhitespace()
{
    while (pos_ < end_) {
        const char c = *pos_;
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            break;
        ++pos_;
    }
}

bool JsonReader::fail(const char *message, const char *at)
{
    if (error_.isEmpty()) {
        error_ = QString::fromLatin1(message);
        errorOffset_ = static_cast<qsizetype>(at - begin_);
    }
    return false;
}

void JsonReader::putByte(unsigned char byte)
{
    reserve(1);
    out_.get()[outSize_++] = static_cast<char>(byte);
}

void JsonReader::putHead(unsigned char major, std::uint64_t value)
{
    // Nine bytes cover the longest form. The shortest one that fits is written: 5 takes one byte,
    // and 300 with kMajorUnsigned becomes 19 01 2c.
    reserve(9);
    char *o = out_.get() + outSize_;
    if (value < 24) {
        o[0] = static_cast<char>(major | value);
        outSize_ += 1;
    } else if (value <= 0xff) {
        o[0] = static_cast<char>(major | 24);
        o[1] = static_cast<char>(value);
        outSize_ += 2;
    } else if (value <= 0xffff) {
        o[0] = static_cast<char>(major | 25);
        o[1] = static_cast<char>(value >> 8);
        o[2] = static_cast<char>(value);
        outSize_ += 3;
    } else if (value <= 0xffffffffULL) {
        o[0] = static_cast<char>(major | 26);
        for (int i = 0; i < 4; ++i)
            o[1 + i] = static_cast<char>(value >> (24 - 8 * i));
        outSize_ += 5;
    } else {
        o[0] = static_cast<char>(major | 27);
        for (int i = 0; i < 8; ++i)
            o[1 + i] = static_cast<char>(value >> (56 - 8 * i));
        outSize_ += 9;
    }
}

void JsonReader::putBytes(const char *data, std::size_t length)
{
    reserve(length);
    if (length)
        std::memcpy(out_.get() + outSize_, data, length);
    outSize_ += length;
}

} // namespace vamlor::js
