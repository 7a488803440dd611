/*
 * Translates the UTF-8 text of a JSON object straight into CBOR in one forward pass. value() picks
 * a reader by the next character, container() recurses through it, and every reader appends to one
 * shared output buffer while p_ advances. A false from any of them abandons the attempt with the
 * buffer half written; packedOfJson then reads the text again through parseJson and packedOf.
 * Refusing a case here therefore costs only time, but whatever is accepted must come out as the
 * bytes packRecord would give.
 */
#include "core/js/packed_json.h"

#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/json_text.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vamlor::js {
namespace {

using namespace Qt::StringLiterals;
using namespace json_text;

constexpr unsigned char kMajorUnsigned = 0;
constexpr unsigned char kMajorNegative = 1;
constexpr unsigned char kMajorText = 3;
constexpr unsigned char kMajorArray = 4;
constexpr unsigned char kMajorMap = 5;
// A container's head is written for a 32-bit count and shrunk to the least
// the count needs once it closes, as Qt's encoder writes it.
constexpr std::size_t kOpenHead = 5;
// Deeper texts, and objects with more keys than this (whose repeated keys a
// scan would find slowly), are left to the map.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxKeys = 64;


// The CBOR head of a major type and its argument, in the fewest bytes.
std::size_t headOf(unsigned char major, std::uint64_t v, char *out)
{
    const auto m = static_cast<unsigned char>(major << 5);
    if (v < 24) {
        out[0] = static_cast<char>(m | v);
        return 1;
    }
    // Info 24 to 27 announces an argument of 1, 2, 4 or 8 bytes, highest byte first: a text of 300
    // bytes gets the head 79 01 2c.
    int bytes = 8;
    unsigned char info = 27;
    if (v <= 0xff) {
        bytes = 1;
        info = 24;
    } else if (v <= 0xffff) {
        bytes = 2;
        info = 25;
    } else if (v <= 0xffffffffULL) {
        bytes = 4;
        info = 26;
    }
    out[0] = static_cast<char>(m | info);
    for (int i = 0; i < bytes; ++i)
        out[1 + i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    return std::size_t(1 + bytes);
}

class DirectPacker
{
public:
    DirectPacker(QByteArrayView text, std::string &out, std::string &scratch)
        : p_(text.data()), end_(text.data() + text.size()), out_(out), scratch_(scratch)
    {
        out_.clear();
        keys_.clear();
    }

    // False where the text is left to the map: not an object, not JSON, or
    // one of the cases the map reads with more care.
    bool run()
    {
        skipWhitespace();
        if (p_ == end_ || *p_ != '{' || !value(0))
            return false;
        skipWhitespace();
        return p_ == end_;
    }

private:
    // A key's text as an offset into out_, not a pointer, because out_ may move as it grows.
    // Closing a nested container shifts only bytes after that container's head, so the offsets of
    // outer keys stay right.
    struct Key
    {
        std::size_t body;
        std::size_t length;
    };

    bool value(int depth)
    {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            return container(depth + 1, true);
        case '[':
            return container(depth + 1, false);
        case '"':
            return string();
        case 't':
            return literal("true", 0xf5);
        case 'f':
            return literal("false", 0xf4);
        case 'n':
            return literal("null", 0xf6);
        default:
            return number();
        }
    }

    bool container(int depth, bool map)
    {
        // The root object has depth 1, so 64 levels pass and the 65th is refused, which also
        // bounds the recursion.
        if (depth > kMaxDepth)
            return false;
        ++p_;
        const std::size_t head = out_.size();
        out_.append(kOpenHead, '\0');
        // keys_ is a stack shared by all open objects: the entries from firstKey on belong to this
        // one, and they are dropped when it closes.
        const std::size_t firstKey = keys_.size();
        std::uint64_t count = 0;
        const char close = map ? '}' : ']';
        skipWhitespace();
        // Only an empty container may close here. After a comma the loop goes back to read another
        // key or value, so a trailing comma does not end the container.
        if (p_ < end_ && *p_ == close) {
            ++p_;
        } else {
            for (;;) {
                skipWhitespace();
                if (map && !key(firstKey))
                    return false;
                if (!value(depth))
                    return false;
                ++count;
                skipWhitespace();
                if (p_ == end_)
                    return false;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != close)
                    return false;
                ++p_;
                break;
            }
        }
        keys_.resize(firstKey);
        // A larger count would need a nine-byte head, more than the five bytes reserved.
        if (count > 0xffffffffULL)
            return false;
        char h[9];
        const std::size_t n = headOf(map ? kMajorMap : kMajorArray, count, h);
        // The body slides down over the unused head bytes. For {"a":1} the three body bytes 61 61
        // 01 move down by four and the head a1 goes in front of them.
        if (n < kOpenHead) {
            const std::size_t body = head + kOpenHead;
            std::memmove(out_.data() + head + n, out_.data() + body, out_.size() - body);
            out_.resize(out_.size() - (kOpenHead - n));
        }
        std::memcpy(out_.data() + head, h, n);
        return true;
    }

    // A key and its colon; a repeated key is left to the map, which keeps
    // the last value at the first key's place as JSON.parse does.
    bool key(std::size_t firstKey)
    {
        if (p_ == end_ || *p_ != '"' || keys_.size() - firstKey >= kMaxKeys || !string())
            return false;
        const char *text = out_.data() + lastBody_;
        for (std::size_t k = firstKey; k < keys_.size(); ++k)
            if (keys_[k].length == lastLength_ && std::memcmp(out_.data() + keys_[k].body, text, lastLength_) == 0)
                return false;
        keys_.push_back(Key{lastBody_, lastLength_});
        skipWhitespace();
        if (p_ == end_ || *p_ != ':')
            return false;
        ++p_;
        skipWhitespace();
        return true;
    }

    // Text without escapes is copied from the input in one piece; the first backslash hands over
    // to escapedString. p_ stays on the opening quote until the closing one is found.
    bool string()
    {
        const char *start = p_ + 1;
        const char *p = start;
        for (;;) {
            p = scanPlain(p, end_);
            if (p == end_)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c == '\\')
                return escapedString(start, p);
            if (c < 0x20)
                return false;
            const std::size_t n = utf8SequenceLength(p, end_);
            if (n == 0)
                return false;
            p += n;
        }
        putText(start, std::size_t(p - start));
        p_ = p + 1;
        return true;
    }

    // Escapes as JSON.parse reads them; an escaped surrogate without its
    // partner (which the map reads as U+FFFD) is left to the map.
    bool escapedString(const char *start, const char *at)
    {
        // The part before the first backslash was checked by string() and is taken as it is.
        // Decoding goes to scratch_ because the CBOR head precedes the text and needs its decoded
        // length.
        scratch_.assign(start, at);
        const char *p = at;
        for (;;) {
            const char *plain = scanPlain(p, end_);
            scratch_.append(p, plain);
            p = plain;
            if (p == end_)
                return false;
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const std::size_t n = utf8SequenceLength(p, end_);
                if (n == 0)
                    return false;
                scratch_.append(p, n);
                p += n;
                continue;
            }
            if (end_ - p < 2)
                return false;
            static constexpr char kFrom[] = "\"\\/bfnrt";
            static constexpr char kTo[] = "\"\\/\b\f\n\r\t";
            // strchr also finds the terminating zero of kFrom, so a zero byte after the backslash
            // has to be ruled out separately. kFrom and kTo must keep the same order.
            if (const char *simple = std::strchr(kFrom, p[1]); simple && p[1] != '\0') {
                scratch_ += kTo[simple - kFrom];
                p += 2;
                continue;
            }
            if (p[1] != 'u')
                return false;
            const long unit = hex4(p + 2, end_);
            if (unit < 0 || (unit >= 0xdc00 && unit <= 0xdfff))
                return false;
            p += 6;
            auto cp = static_cast<std::uint32_t>(unit);
            if (unit >= 0xd800 && unit <= 0xdbff) {
                const long low = end_ - p >= 2 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2, end_) : -1;
                if (low < 0xdc00 || low > 0xdfff)
                    return false;
                cp = 0x10000 + ((cp - 0xd800) << 10) + (static_cast<std::uint32_t>(low) - 0xdc00);
                p += 6;
            }
            appendUtf8(scratch_, cp);
        }
        putText(scratch_.data(), scratch_.size());
        p_ = p + 1;
        return true;
    }

    // Notes where the text lies after its head. The next text overwrites this note, so key() must
    // use it before the value is read.
    void putText(const char *text, std::size_t length)
    {
        putHead(kMajorText, length);
        lastBody_ = out_.size();
        lastLength_ = length;
        out_.append(text, length);
    }

    // The number as the map holds it: an integer while it is one that fits
    // in 64 bits ("-0" the integer 0), else a double; out of a double's
    // range is left to the map.
    bool number()
    {
        const char *start = p_;
        const json_text::NumberScan scan = json_text::scanNumber(p_, end_);
        if (scan.fault)
            return false;
        const char *p = p_ = scan.end;
        if (scan.isInteger) {
            // CBOR reads a negative item as -1 minus its argument, so -5 is written with 4. The
            // scanned value goes in unchanged and must already have that form.
            putHead(scan.negative ? kMajorNegative : kMajorUnsigned, scan.value);
            return true;
        }
        double value = 0;
        const auto res = std::from_chars(start, p, value);
        // The conversion must also stop exactly where the scan ended.
        if (res.ec != std::errc() || res.ptr != p)
            return false;
        // A double is the byte fb and its eight bytes, highest first: 1.5 becomes fb 3f f8 and six
        // zero bytes.
        const auto bits = std::bit_cast<std::uint64_t>(value);
        out_ += static_cast<char>(0xfb);
        for (int i = 0; i < 8; ++i)
            out_ += static_cast<char>(bits >> (56 - 8 * i));
        return true;
    }

    bool literal(const char *word, unsigned char cbor)
    {
        const std::size_t n = std::strlen(word);
        // The length is checked first so that memcmp stays inside the text. What follows the word
        // is left to container(), which refuses "truex" because it wants a comma or the closing
        // bracket.
        if (std::size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0)
            return false;
        p_ += n;
        out_ += static_cast<char>(cbor);
        return true;
    }

    void putHead(unsigned char major, std::uint64_t v)
    {
        // One initial byte and at most eight of argument.
        char h[9];
        out_.append(h, headOf(major, v, h));
    }

    void skipWhitespace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    const char *p_;
    const char *end_;
    std::string &out_;
    std::string &scratch_;
    std::vector<Key> keys_;
    std::size_t lastBody_ = 0;
    std::size_t lastLength_ = 0;
};

} // namespace

std::optional<QByteArray> packJsonDirect(QByteArrayView utf8)
{
    // One buffer per parsing thread, reused row after row: each row then
    // costs one allocation, its own bytes.
    thread_local std::string out;
    thread_local std::string scratch;
    DirectPacker packer(utf8, out, scratch);
    if (!packer.run())
        return std::nullopt;
    // Copies the bytes, so the result does not change when the next row reuses the buffer.
    return QByteArray(out.data(), qsizetype(out.size()));
}

std::optional<PackedRecord> packedOfJson(QByteArrayView utf8)
{
    if (std::optional<QByteArray> bytes = packJsonDirect(utf8)) {
        PackedRecord out{std::move(*bytes), std::nullopt, Value()};
        // The fields are read back from the finished bytes, so the packer needs no special case
        // for these keys.
        const QList<Value> fields = packedFields(out.bytes, {"id"_L1, "pharmacyId"_L1});
        if (const Value &id = fields.at(0); !id.isUndefined() && !id.isNull())
            out.idText = jsStr(id);
        out.pharmacyId = fields.at(1);
        if (out.pharmacyId.isContainer())
            out.pharmacyId = Value::fromCbor(out.pharmacyId.toCbor());
        return out;
    }
    // A refusal above does not mean the text is bad; parseJson decides that, and a root that is
    // not an object gives none.
    const JsonParseResult r = parseJson(utf8);
    if (!r.ok() || !r.value.isMap())
        return std::nullopt;
    return packedOf(r.value.toMap());
}

} // namespace vamlor::js
