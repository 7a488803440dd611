#include "ui/fonts/emoji_sequences.h"

#include <QTextCharFormat>

namespace vamlor::ui {
namespace {

constexpr char16_t kVs16 = 0xFE0F;
constexpr char16_t kZwj = 0x200D;
constexpr char16_t kKeycap = 0x20E3;

// Start of the code point that ends just before `end`.
qsizetype previousStart(QStringView text, qsizetype end)
{
    if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate())
        return end - 2;
    return end - 1;
}

// End of the code point that starts at `start`.
qsizetype nextEnd(QStringView text, qsizetype start)
{
    if (start + 1 < text.size() && text[start].isHighSurrogate() && text[start + 1].isLowSurrogate())
        return start + 2;
    return start + 1;
}

} // namespace

QList<EmojiSequences::Span> EmojiSequences::find(QStringView text)
{
    QList<Span> spans;
    qsizetype covered = 0; // end of the last span
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != kVs16)
            continue;
        qsizetype start = previousStart(text, i);
        if (start < covered || text[start] == kVs16 || text[start] == kZwj)
            continue;
        // Earlier parts of a joined sequence ("person" ZWJ "staff" VS16).
        while (start - 2 >= covered && text[start - 1] == kZwj) {
            const qsizetype before = previousStart(text, start - 1);
            if (before < covered || text[before] == kZwj)
                break;
            start = before;
        }
        qsizetype end = i + 1;
        if (end < text.size() && text[end] == kKeycap)
            ++end;
        // Later parts: ZWJ, a character, and its own selector when it has one.
        while (end + 1 < text.size() && text[end] == kZwj && text[end + 1] != kZwj && text[end + 1] != kVs16) {
            end = nextEnd(text, end + 1);
            if (end < text.size() && text[end] == kVs16)
                ++end;
        }
        spans.append({start, end - start});
        covered = end;
        i = end - 1;
    }
    return spans;
}

QList<QTextLayout::FormatRange> EmojiSequences::formats(QStringView text, const QFont &base, const QString &emojiFamily)
{
    QList<QTextLayout::FormatRange> ranges;
    for (const Span &span : find(text)) {
        QFont font = base;
        font.setFamilies({emojiFamily});
        QTextLayout::FormatRange range;
        range.start = int(span.start);
        range.length = int(span.length);
        range.format.setFont(font, QTextCharFormat::FontPropertiesAll);
        ranges.append(range);
    }
    return ranges;
}

} // namespace vamlor::ui
