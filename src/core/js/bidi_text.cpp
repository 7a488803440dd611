#include "core/js/bidi_text.h"

#include <algorithm>

namespace vamlor::js {

namespace {

constexpr QChar kLri = QChar(0x2066);
constexpr QChar kFsi = QChar(0x2068);
constexpr QChar kPdi = QChar(0x2069);

bool isRtl(QChar c)
{
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

bool startsRun(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

bool endsSentence(QChar c)
{
    // Punctuation that belongs to the sentence when it closes a run.
    static const QString marks = QStringLiteral(".,;:!?)\u060C\u061B\u061F");
    return marks.contains(c);
}

// A sign that leads a figure: at the start of a word, or after the
// left-to-right mark that keeps an amount's minus at its left.
bool startsSignedRun(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    return (c == u'-' || c == u'+') && i + 1 < text.size() && startsRun(text.at(i + 1)) &&
           (i == 0 || text.at(i - 1).isSpace() || text.at(i - 1) == QChar(0x200E));
}

// The end of the word at i: the next blank or right-to-left letter.
qsizetype wordEnd(const QString &text, qsizetype i)
{
    qsizetype end = i + 1;
    while (end < text.size() && !text.at(end).isSpace() && !isRtl(text.at(end)))
        ++end;
    return end;
}

bool hasLatinLetter(QStringView word)
{
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            return true;
    }
    return false;
}

// A Latin phrase reads as one left-to-right run with its blanks: "Google
// Drive" isolated word by word would show "Drive Google". From the Latin
// word that ends at `end`, the phrase takes the words that follow while no
// right-to-left letter comes between, up to its last word with a Latin
// letter. Figures after that word stay apart ("Google Drive 3 نسخ": the 3
// counts the Arabic word), unless the text ends with them ("HTTP 502").
qsizetype phraseEnd(const QString &text, qsizetype end)
{
    qsizetype phrase = end;
    qsizetype figures = -1;
    for (qsizetype i = end; i < text.size() && !isRtl(text.at(i));) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        const qsizetype next = wordEnd(text, i);
        if (hasLatinLetter(QStringView(text).mid(i, next - i))) {
            phrase = next;
            figures = -1;
        } else if (startsRun(text.at(i)) || startsSignedRun(text, i)) {
            figures = next;
        }
        i = next;
    }
    qsizetype rest = std::max(phrase, figures);
    while (rest < text.size() && text.at(rest).isSpace())
        ++rest;
    return figures > phrase && rest == text.size() ? figures : phrase;
}

} // namespace

QString isolateLtr(const QString &run)
{
    return kLri + run + kPdi;
}

QString isolate(const QString &run)
{
    return kFsi + run + kPdi;
}

QString isolateLatinRuns(const QString &text)
{
    bool rtl = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x2066 && u <= 0x2069)
            return text;
        rtl = rtl || isRtl(c);
    }
    if (!rtl)
        return text;

    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!startsRun(text.at(i)) && !startsSignedRun(text, i)) {
            out.append(text.at(i));
            ++i;
            continue;
        }
        qsizetype end = wordEnd(text, i);
        if (hasLatinLetter(QStringView(text).mid(i, end - i)))
            end = phraseEnd(text, end);
        // Closing punctuation stays with the sentence.
        qsizetype runEnd = end;
        while (runEnd > i + 1 && endsSentence(text.at(runEnd - 1)))
            --runEnd;
        out.append(isolateLtr(text.mid(i, runEnd - i)));
        out.append(QStringView(text).mid(runEnd, end - runEnd));
        i = end;
    }
    return out;
}

} // namespace vamlor::js
