/*
 * Walks a JSON object as it arrives in pieces and hands on list elements, or under EveryKey the
 * other values too, as separate texts. feed() is a state machine over the frame; when a key, value
 * or element starts, startScan() resets the scan, scan() looks for its end, perhaps over several
 * pieces, and keyEnded(), valueEnded() or elementEnded() picks the next state. What must outlast a
 * piece sits in scan_, state_ and currentKey_. fail() settles the outcome early; otherwise
 * finish(), called after the last piece, settles it.
 */
#include "core/js/json_list_stream.h"

#include "core/js/json.h"

#include <cstring>
#include <limits>
#include <utility>

namespace vamlor::js {
namespace {

// Keys are short; one longer than this is not an answer of ours.
constexpr qsizetype kMaxKeyBytes = 64 * 1024;
// Enough for "null", the only value other than a list the key may hold.
constexpr qsizetype kMaxNonListBytes = 64;

// Byte classes, looked up: the loops below run over every byte of a reply.
enum : unsigned char { kSpace = 1, kEndsScalar = 2 };
// Built at compile time. Blanks carry both marks, since a blank ends a number or literal as well,
// while the comma and the closing brackets carry just the second.
struct ByteClasses
{
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        for (const char c : {' ', '\t', '\n', '\r'})
            of[static_cast<unsigned char>(c)] = kSpace | kEndsScalar;
        for (const char c : {',', '}', ']'})
            of[static_cast<unsigned char>(c)] = kEndsScalar;
    }
};
constexpr ByteClasses kClass;

// A run of blanks (an indented answer) is passed over a block at a time.
constexpr char kBlanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

bool startsValue(char c)
{
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' ||
           c == 'n';
}

} // namespace

JsonListStream::JsonListStream(QString key, qsizetype maxElementBytes, Sink sink)
    : key_(std::move(key)), maxElementBytes_(maxElementBytes), sink_(std::move(sink))
{
}

// With no length limit wanted, the largest qsizetype stands in for one. The other methods test
// whether everyKey_ is set to tell the two ways of reading apart.
JsonListStream::JsonListStream(EveryKey everyKey)
    : maxElementBytes_(std::numeric_limits<qsizetype>::max()), everyKey_(std::move(everyKey))
{
}

// Returns false so that feed() can end with it. Dropping the scan frees the text gathered so far,
// and the settled outcome makes later calls to feed() return at once.
bool JsonListStream::fail(Outcome outcome, const QString &why)
{
    outcome_ = outcome;
    error_ = why;
    state_ = State::Done;
    scan_ = Scan();
    return false;
}

void JsonListStream::startScan(char first)
{
    scan_ = Scan();
    // Brackets and quotes mark their own end. A scalar such as 12 is over when a delimiter shows
    // up, possibly at the start of the next piece.
    scan_.scalar = first != '{' && first != '[' && first != '"';
}

void JsonListStream::keepSpan(QByteArrayView piece, qsizetype from, qsizetype to, qsizetype limit)
{
    // The size grows even after the text is dropped; text of exactly limit bytes is still kept.
    scan_.size += to - from;
    if (!scan_.keep)
        return;
    if (scan_.size > limit) {
        scan_.keep = false;
        scan_.text = QByteArray();
        return;
    }
    scan_.text.append(piece.sliced(from, to - from));
}

qsizetype JsonListStream::scan(QByteArrayView piece, qsizetype at, qsizetype limit)
{
    const char *p = piece.data();
    const qsizetype n = piece.size();
    qsizetype i = at;
    if (scan_.scalar) {
        // The delimiter is left unread for the next state. If 12 ends a piece, the answer is -1,
        // and a next piece starting with a comma adds no bytes and ends the number at 0.
        while (i < n && !(kClass.of[static_cast<unsigned char>(p[i])] & kEndsScalar))
            ++i;
        keepSpan(piece, at, i, limit);
        return i < n ? i : -1;
    }
    // The loop works on local copies, written back below, so that the next piece can resume inside
    // a string or right after a backslash.
    int depth = scan_.depth;
    bool inString = scan_.inString;
    bool escape = scan_.escape;
    bool ended = false;
    const char *quote = nullptr; // the next quote in the piece, once looked for
    while (i < n && !ended) {
        if (escape) {
            escape = false;
            ++i;
            continue;
        }
        if (inString) {
            // Most of a record is text: jump to its next quote or backslash.
            if (!quote || quote < p + i)
                quote = static_cast<const char *>(std::memchr(p + i, '"', size_t(n - i)));
            // The quote found may itself be escaped, so backslashes before it are dealt with
            // first: in a\"b the slash is met, the quote after it is skipped, and the next quote
            // is looked for.
            const qsizetype stop = quote ? quote - p : n;
            if (const char *slash = static_cast<const char *>(std::memchr(p + i, '\\', size_t(stop - i)))) {
                i = slash - p + 1;
                escape = true;
                continue;
            }
            i = stop;
            if (!quote)
                break;
            inString = false;
            // A string that is the whole value ends it; one inside a list or object does not.
            ended = depth == 0;
            ++i;
            continue;
        }
        const char c = p[i++];
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            ended = --depth == 0;
        }
    }
    scan_.depth = depth;
    scan_.inString = inString;
    scan_.escape = escape;
    keepSpan(piece, at, i, limit);
    return ended ? i : -1;
}

void JsonListStream::keyEnded()
{
    // The scanned text still has its quotes, so it parses as a string, and keys are compared in
    // their unescaped form.
    const JsonParseResult parsed = parseJson(scan_.text);
    if (!parsed.ok() || !parsed.value.isString()) {
        fail(Outcome::NotJson, QStringLiteral("a key of the object is not a valid string"));
        return;
    }
    currentKey_ = parsed.value.toString();
    state_ = State::Colon;
}

void JsonListStream::valueEnded()
{
    if (everyKey_) {
        state_ = State::AfterValue;
        // The state moves on and scan_ is emptied before the callback gets the text, which is not
        // parsed here.
        everyKey_->value(currentKey_, std::exchange(scan_, Scan()).text);
        return;
    }
    if (inList_) {
        // The key's value was not a list: only null means "no list".
        inList_ = false;
        // A value over the small limit was dropped and cannot be null, so it is refused without
        // its text.
        if (!scan_.keep || scan_.text != "null") {
            fail(Outcome::OtherKind, QStringLiteral("\"%1\" holds neither a list nor null").arg(key_));
            return;
        }
        listIsNull_ = true;
    } else if (scan_.keep && !parseJson(scan_.text).ok()) {
        fail(Outcome::NotJson, QStringLiteral("the value of \"%1\" is not valid JSON").arg(currentKey_));
        return;
    }
    scan_ = Scan();
    state_ = State::AfterValue;
}

// An element that is too long uses up an index too, so the indexes handed on match the places in
// the list. The scan is reset and the state moved on before the receiver runs.
void JsonListStream::elementEnded()
{
    Element element;
    element.index = nextIndex_++;
    element.tooLong = !scan_.keep;
    element.text = std::move(scan_.text);
    scan_ = Scan();
    state_ = State::AfterElement;
    if (everyKey_)
        everyKey_->element(currentKey_, std::move(element));
    else
        sink_(std::move(element));
}

bool JsonListStream::feed(QByteArrayView piece)
{
    if (outcome_ != Outcome::Reading)
        return false;
    const char *p = piece.data();
    const qsizetype n = piece.size();
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (n - i >= qsizetype(sizeof kBlanks) && std::memcmp(p + i, kBlanks, sizeof kBlanks) == 0)
            i += qsizetype(sizeof kBlanks);
        while (i < n && (kClass.of[static_cast<unsigned char>(p[i])] & kSpace))
            ++i;
        return i < n;
    };
    // offset_ covers the earlier pieces and is raised when a piece is done, so adding i gives the
    // place in the whole text.
    const auto where = [&] { return QStringLiteral(" at byte %1").arg(offset_ + i); };

    while (i < n) {
        switch (state_) {
        case State::BeforeRoot:
            if (!skipSpace())
                break;
            if (p[i] == '{') {
                ++i;
                state_ = State::KeyOrEnd;
            } else {
                scan_ = Scan();
                state_ = State::WholeText;
            }
            break;
        case State::WholeText:
            keepSpan(piece, i, n, maxElementBytes_);
            i = n;
            break;
        case State::KeyOrEnd:
        case State::Key:
            if (!skipSpace())
                break;
            // An empty object may close here, but after a comma the state is Key, so {"a":1,}
            // fails.
            if (p[i] == '}' && state_ == State::KeyOrEnd) {
                ++i;
                state_ = State::AfterRoot;
            } else if (p[i] == '"') {
                startScan('"');
                state_ = State::KeyText;
            } else {
                return fail(Outcome::NotJson, QStringLiteral("a key was expected") + where());
            }
            break;
        case State::KeyText: {
            const qsizetype end = scan(piece, i, kMaxKeyBytes);
            // Checked before end, because a key with no closing quote would otherwise run on piece
            // after piece.
            if (!scan_.keep)
                return fail(Outcome::NotJson, QStringLiteral("a key is too long") + where());
            if (end < 0) {
                i = n;
                break;
            }
            i = end;
            keyEnded();
            if (outcome_ != Outcome::Reading)
                return false;
            break;
        }
        case State::Colon:
            if (!skipSpace())
                break;
            if (p[i] != ':')
                return fail(Outcome::NotJson, QStringLiteral("\":\" was expected") + where());
            ++i;
            state_ = State::Value;
            break;
        case State::Value:
            if (!skipSpace())
                break;
            if (!startsValue(p[i]))
                return fail(Outcome::NotJson, QStringLiteral("a value was expected") + where());
            // Each list restarts the index at 0. A repeated key is not refused in this mode: its
            // list is announced again.
            if (everyKey_ && p[i] == '[') {
                ++i;
                inList_ = true;
                listSeen_ = true;
                nextIndex_ = 0;
                state_ = State::ElementOrEnd;
                everyKey_->listBegins(currentKey_);
                break;
            }
            if (!everyKey_ && currentKey_ == key_) {
                // A second list could not replace what was handed on already.
                if (listSeen_)
                    return fail(Outcome::OtherKind, QStringLiteral("\"%1\" is given twice").arg(key_));
                listSeen_ = true;
                // Set even when the value is no list: it tells ValueText to keep at most
                // kMaxNonListBytes and valueEnded() to accept null and nothing else.
                inList_ = true;
                if (p[i] == '[') {
                    ++i;
                    state_ = State::ElementOrEnd;
                    break;
                }
            }
            // The first byte is looked at but not consumed, since scan() must see the opening
            // quote or bracket.
            startScan(p[i]);
            state_ = State::ValueText;
            break;
        case State::ValueText: {
            const qsizetype end = scan(piece, i, inList_ ? kMaxNonListBytes : maxElementBytes_);
            if (end < 0) {
                i = n;
                break;
            }
            i = end;
            valueEnded();
            if (outcome_ != Outcome::Reading)
                return false;
            break;
        }
        case State::AfterValue:
            if (!skipSpace())
                break;
            if (p[i] == ',') {
                state_ = State::Key;
            } else if (p[i] == '}') {
                state_ = State::AfterRoot;
            } else {
                return fail(Outcome::NotJson, QStringLiteral("\",\" or \"}\" was expected") + where());
            }
            ++i;
            break;
        case State::ElementOrEnd:
        case State::Element:
            if (!skipSpace())
                break;
            if (p[i] == ']' && state_ == State::ElementOrEnd) {
                ++i;
                inList_ = false;
                state_ = State::AfterValue;
                break;
            }
            if (!startsValue(p[i]))
                return fail(Outcome::NotJson, QStringLiteral("an element was expected") + where());
            startScan(p[i]);
            state_ = State::ElementText;
            break;
        case State::ElementText: {
            const qsizetype end = scan(piece, i, maxElementBytes_);
            if (end < 0) {
                i = n;
                break;
            }
            i = end;
            elementEnded();
            break;
        }
        case State::AfterElement:
            if (!skipSpace())
                break;
            if (p[i] == ',') {
                state_ = State::Element;
            } else if (p[i] == ']') {
                inList_ = false;
                state_ = State::AfterValue;
            } else {
                return fail(Outcome::NotJson, QStringLiteral("\",\" or \"]\" was expected") + where());
            }
            ++i;
            break;
        case State::AfterRoot:
            if (!skipSpace())
                break;
            return fail(Outcome::NotJson, QStringLiteral("text after the object") + where());
        case State::Done:
            return false;
        }
    }
    offset_ += n;
    return true;
}

JsonListStream::Outcome JsonListStream::finish()
{
    // A fault found by feed() stands, and a second call gives the same outcome again.
    if (outcome_ != Outcome::Reading)
        return outcome_;
    switch (state_) {
    case State::BeforeRoot:
        // An empty body reads as null, which is no object.
        outcome_ = Outcome::NotObject;
        error_ = QStringLiteral("the answer is empty");
        break;
    case State::WholeText:
        // Text over the limit was dropped, so it counts as not JSON without being parsed.
        if (scan_.keep && parseJson(scan_.text).ok()) {
            outcome_ = Outcome::NotObject;
            error_ = QStringLiteral("the answer is not an object");
        } else {
            outcome_ = Outcome::NotJson;
            error_ = QStringLiteral("the answer is not JSON");
        }
        break;
    case State::AfterRoot:
        // With {"other":1} listSeen_ stays false, and with null under the key listIsNull_ is set;
        // both give NoList. For EveryKey one list directly in the object is enough for List.
        outcome_ = listSeen_ && !listIsNull_ ? Outcome::List : Outcome::NoList;
        break;
    // The text stopped inside a key, value or list: {"a":[1 ends early at byte 7, and its
    // unfinished element is not handed on.
    default:
        outcome_ = Outcome::NotJson;
        error_ = QStringLiteral("the answer ends early, at byte %1").arg(offset_);
        break;
    }
    state_ = State::Done;
    scan_ = Scan();
    return outcome_;
}

} // namespace vamlor::js
