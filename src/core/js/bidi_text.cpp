#include "core/js/bidi_text.h"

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
        const QChar c = text.at(i);
        const bool signed_ = (c == u'-' || c == u'+') && i + 1 < text.size() && startsRun(text.at(i + 1)) &&
                             (i == 0 || text.at(i - 1).isSpace());
        if (!startsRun(c) && !signed_) {
            out.append(c);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && !text.at(end).isSpace() && !isRtl(text.at(end)))
            ++end;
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
