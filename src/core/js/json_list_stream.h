#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::js {

// Reads a JSON object that arrives in pieces and hands on the elements of one
// of its lists as each one completes, as its own text: neither the whole
// text nor the whole list is ever held. The answers of collection downloads,
// {"results": [{...}, ...]}, grow with the books; read this way they cost
// what their records cost, not several times the reply.
//
// Only the frame is read here: the object, its keys, the list and where each
// element ends. An element's text is left for parseJson, which checks all of
// it (a bracket inside a string that the scan miscounted would make the text
// invalid, never two elements of one). The object's other values are passed
// over. An element longer than the limit is passed over unread and handed on
// as too long, so one huge record costs nothing but its scan.
//
// Read for every key instead (EveryKey), each list of the object is handed on
// the same way and every other value as its whole text: a file of several
// large lists (the data export) is read a record at a time.
//
// One reader reads one text. Not thread-safe; any one thread may use it.
class JsonListStream
{
public:
    struct Element
    {
        qsizetype index = 0; // its place in the list
        QByteArray text;     // empty when tooLong
        bool tooLong = false;
    };
    using Sink = std::function<void(Element element)>;
    // What a reader of every key is handed, in the text's order: a key's
    // list begins, then its elements; or a key's other value, as its text.
    struct EveryKey
    {
        std::function<void(const QString &key)> listBegins;
        std::function<void(const QString &key, Element element)> element;
        std::function<void(const QString &key, QByteArray text)> value;
    };

    // What the text turned out to be.
    enum class Outcome {
        Reading,   // not finished
        List,      // an object whose key holds a list: every element was handed on
        NoList,    // an object without the key, or with null under it
        OtherKind, // an object whose key holds something else than a list or null
        NotObject, // JSON, but not an object
        NotJson,   // not JSON (or cut short)
    };

    // The list under `key`, elements up to maxElementBytes bytes each. The
    // sink is called from feed() and finish().
    JsonListStream(QString key, qsizetype maxElementBytes, Sink sink);
    // Every key's value, none too long. The outcome of an object is then
    // List or NoList alike; an element's or a value's text is the reader's
    // to check.
    explicit JsonListStream(EveryKey everyKey);

    // Reads the next piece. False once the outcome is known to be anything
    // but List (then nothing more is read).
    bool feed(QByteArrayView piece);
    // The text is complete; gives the outcome.
    Outcome finish();
    Outcome outcome() const { return outcome_; }
    // For the console: what is wrong and where (empty while all is well).
    QString error() const { return error_; }

private:
    enum class State {
        BeforeRoot,
        WholeText, // not an object: kept to tell JSON from not JSON
        KeyOrEnd,  // after "{"
        Key,       // after ",": a key must follow
        KeyText,
        Colon,
        Value,
        ValueText,
        AfterValue,
        ElementOrEnd, // after "["
        Element,      // after ",": an element must follow
        ElementText,
        AfterElement,
        AfterRoot,
        Done,
    };

    // A value being scanned for its end.
    struct Scan
    {
        QByteArray text;
        qsizetype size = 0;
        int depth = 0;
        bool inString = false;
        bool escape = false;
        bool scalar = false; // a number or a literal: ends before a delimiter
        bool keep = true;    // false once over the limit
    };

    void startScan(char first);
    // Scans from `at`; answers where the value ended (one past its last
    // byte), or -1 when the piece ended first.
    qsizetype scan(QByteArrayView piece, qsizetype at, qsizetype limit);
    void keepSpan(QByteArrayView piece, qsizetype from, qsizetype to, qsizetype limit);
    void valueEnded();
    void elementEnded();
    void keyEnded();
    bool fail(Outcome outcome, const QString &why);

    QString key_;
    qsizetype maxElementBytes_;
    Sink sink_;
    std::optional<EveryKey> everyKey_;
    State state_ = State::BeforeRoot;
    Outcome outcome_ = Outcome::Reading;
    QString error_;
    Scan scan_;
    QString currentKey_;
    bool inList_ = false;   // the value being read is the list's
    bool listSeen_ = false; // the key was met
    bool listIsNull_ = false;
    qsizetype nextIndex_ = 0;
    qsizetype offset_ = 0; // bytes read before the current piece, for errors
};

} // namespace vamlor::js
