#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

namespace vamlor::ui {

// Qt 6 chooses the font of each character from the fonts' character maps
// before shaping, and its shaper glue answers a variation-sequence query with
// the base character's glyph. A symbol followed by U+FE0F therefore stays in
// the text symbol font (drawn as the monochrome symbol; the ligature to the
// missing glyph that the font carries never fires), where the text asked for
// the colour emoji. Text drawn through QTextLayout or a QTextDocument gets
// those sequences back in the emoji family through these formats.
class EmojiSequences
{
public:
    struct Span
    {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Span &) const = default;
    };

    // Each character followed by U+FE0F, with a keycap mark (U+20E3) after
    // the selector and the characters joined to it by U+200D; UTF-16 indexes.
    static QList<Span> find(QStringView text);

    // Formats for QTextLayout::setFormats that draw those spans from the
    // emoji family at the base font's size and weight.
    static QList<QTextLayout::FormatRange> formats(QStringView text, const QFont &base,
                                                   const QString &emojiFamily = QStringLiteral("Segoe UI Emoji"));
};

} // namespace vamlor::ui
