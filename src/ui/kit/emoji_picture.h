#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

#include <optional>

namespace vamlor::ui {

// A colour emoji is a compressed picture inside its font: every time a text
// holding one is measured or drawn, the picture is unpacked again. Texts that
// open with one (a button's or a caption's icon) show it from a picture drawn
// once per emoji and size instead.

// A text that opens with a colour emoji and a space, split into the two.
struct EmojiLead
{
    QString emoji;
    QString rest; // without the space
};
std::optional<EmojiLead> splitLeadingEmoji(const QString &text);

// The emoji drawn once at the font's size, shared by every widget that shows
// it; its device pixel ratio is the application's.
QPixmap emojiPicture(const QString &emoji, const QFont &font);
// The gap between the picture and the rest: a space of the font.
int emojiGap(const QFont &font);

} // namespace vamlor::ui
