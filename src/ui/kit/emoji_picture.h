#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

#include <optional>

class QPainter;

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

// Whether the text is one colour emoji and nothing else.
bool isPictureEmoji(const QString &text);

// The emoji drawn once at the font's size, shared by every widget that shows
// it; its device pixel ratio is the application's.
QPixmap emojiPicture(const QString &emoji, const QFont &font);
// The gap between the picture and the rest: a space of the font.
int emojiGap(const QFont &font);

// A one-line text as drawLeadText lays it out: the width it takes in the font.
double leadTextWidth(const QString &text, const QFont &font);
// Draws a one-line text centred in the box in the painter's font and pen, its
// leading emoji (if any) from the shared picture on the side the direction
// starts at; a text that is one emoji alone (an icon button's) is the picture.
void drawLeadText(QPainter &painter, const QRectF &box, const QString &text, Qt::LayoutDirection direction);

} // namespace vamlor::ui
