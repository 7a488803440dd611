/*
 * Walks the bytes of a backup file once from front to back and splits it into a value and the raw
 * texts found under "data". scanBackupFile drives two nested readObject calls over one shared
 * Scanner, so the inner call carries on exactly where the outer one stopped. Brackets and quotes
 * alone mark where an ordinary value ends, and js::parseJson then judges that span. A failure at
 * any depth comes back as false or an empty optional, and the whole result is dropped.
 */
#include "acc/backup_file_scan.h"

#include "core/js/json.h"

#include <cstring>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The position moves forward only and is not put back after a failure, so a caller must give up
// the scan once a read fails. A false take or peek has passed nothing but whitespace, which is why
// another token may still be tried.
class Scanner
{
public:
    // Holds pointers into the caller's bytes, which must outlive the scanner.
    explicit Scanner(QByteArrayView bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    void skipSpace()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }
    bool take(char c)
    {
        skipSpace();
        if (at_ == end_ || *at_ != c)
            return false;
        ++at_;
        return true;
    }
    bool peek(char c)
    {
        skipSpace();
        return at_ != end_ && *at_ == c;
    }
    bool atEnd()
    {
        skipSpace();
        return at_ == end_;
    }

    // The span of the next value, found by its brackets and quotes only.
    std::optional<QByteArrayView> valueSpan()
    {
        skipSpace();
        const char *start = at_;
        if (at_ == end_)
            return std::nullopt;
        if (*at_ == '"') {
            if (!skipString())
                return std::nullopt;
        } else if (*at_ == '{' || *at_ == '[') {
            // Bracket kinds are not told apart: [} counts as closed here and is left for the
            // parser to refuse.
            int depth = 0;
            do {
                if (at_ == end_)
                    return std::nullopt;
                if (*at_ == '"') {
                    if (!skipString())
                        return std::nullopt;
                    // Goes to the loop's condition; depth is at least 1 here because the first
                    // pass counted the opening bracket.
                    continue;
                }
                if (*at_ == '{' || *at_ == '[')
                    ++depth;
                else if (*at_ == '}' || *at_ == ']')
                    --depth;
                ++at_;
            } while (depth > 0);
        } else {
            while (at_ != end_ && !QByteArrayView(",}] \n\r\t").contains(*at_))
                ++at_;
        }
        return QByteArrayView(start, at_ - start);
    }
    // The value of the next span, parsed whole.
    std::optional<js::Value> value()
    {
        const std::optional<QByteArrayView> span = valueSpan();
        if (!span)
            return std::nullopt;
        js::JsonParseResult parsed = js::parseJson(*span);
        if (!parsed.ok())
            return std::nullopt;
        return parsed.value;
    }
    std::optional<QString> key()
    {
        if (!peek('"'))
            return std::nullopt;
        const std::optional<js::Value> k = value();
        if (!k || !k->isString() || !take(':'))
            return std::nullopt;
        return k->toString();
    }
    // The text of the next string, its escapes undone: only \" \\ and \/,
    // and no raw control character, as the writer quotes a JSON text.
    std::optional<QByteArray> rawText()
    {
        if (!peek('"'))
            return std::nullopt;
        // Measured first, then copied into its exact room: a text is most
        // of the file, and growing or trimming it would copy it again.
        const char *const start = ++at_;
        qsizetype escapes = 0;
        while (at_ != end_ && *at_ != '"') {
            // Without the cast, UTF-8 bytes above 0x7F would be negative where char is signed, and
            // Arabic text would be refused as control characters.
            if (static_cast<unsigned char>(*at_) < 0x20)
                return std::nullopt;
            if (*at_ == '\\') {
                if (at_ + 1 == end_ || (at_[1] != '"' && at_[1] != '\\' && at_[1] != '/'))
                    return std::nullopt;
                ++escapes;
                // Steps onto the escaped character and the next step passes it, so an escaped
                // quote does not end the text.
                ++at_;
            }
            ++at_;
        }
        if (at_ == end_)
            return std::nullopt;
        // Each escape drops one byte: {\"a\":1} is 9 bytes with 2 escapes, giving the 7 bytes
        // {"a":1}.
        QByteArray out(at_ - start - escapes, Qt::Uninitialized);
        char *into = out.data();
        for (const char *from = start; from != at_;) {
            const char *slash = static_cast<const char *>(std::memchr(from, '\\', size_t(at_ - from)));
            const char *runEnd = slash ? slash : at_;
            std::memcpy(into, from, size_t(runEnd - from));
            into += runEnd - from;
            if (!slash)
                break;
            *into++ = slash[1];
            from = slash + 2;
        }
        ++at_; // the closing quote
        return out;
    }

private:
    bool skipString()
    {
        ++at_; // the opening quote
        while (at_ != end_) {
            if (*at_ == '\\') {
                if (++at_ == end_)
                    return false;
            } else if (*at_ == '"') {
                ++at_;
                return true;
            }
            ++at_;
        }
        return false;
    }

    const char *at_;
    const char *end_;
};

// The entries of an object, each read by `entry` after its key; false as
// soon as something is not as expected, or a key comes twice.
template<typename Entry>
bool readObject(Scanner &in, Entry entry)
{
    if (!in.take('{'))
        return false;
    if (in.take('}'))
        return true;
    QSet<QString> seen;
    // A key must follow each comma, so {"a":1,} is refused.
    do {
        const std::optional<QString> key = in.key();
        if (!key || seen.contains(*key))
            return false;
        seen.insert(*key);
        if (!entry(*key))
            return false;
    } while (in.take(','));
    return in.take('}');
}

} // namespace

std::optional<ScannedBackupFile> scanBackupFile(QByteArrayView bytes, const QSet<QString> &textKeys)
{
    Scanner in(bytes);
    ScannedBackupFile out;
    js::Record file;
    bool sawData = false;
    const bool read = readObject(in, [&](const QString &key) {
        if (key != "data"_L1) {
            const std::optional<js::Value> v = in.value();
            if (v)
                file.insert(key, *v);
            return v.has_value();
        }
        sawData = true;
        js::Record data;
        const bool dataRead = readObject(in, [&](const QString &name) {
            // A listed key whose value is not a string, such as null, is parsed like the others.
            if (textKeys.contains(name) && in.peek('"')) {
                std::optional<QByteArray> text = in.rawText();
                if (!text)
                    return false;
                data.insert(name, js::Value(QByteArray()));
                out.texts.insert(name, std::move(*text));
                return true;
            }
            const std::optional<js::Value> v = in.value();
            if (v)
                data.insert(name, *v);
            return v.has_value();
        });
        file.insert(key, data);
        return dataRead;
    });
    // An object without "data", such as {}, gives none, and so does anything but whitespace after
    // the closing brace.
    if (!read || !sawData || !in.atEnd())
        return std::nullopt;
    out.file = js::Value(file);
    return out;
}

} // namespace vamlor::acc
