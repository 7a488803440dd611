/*
 * Splits a leading emoji off the text, widens one contents margin to make room for its picture,
 * and paints the picture there after the base class has drawn the rest. Measured heights are kept
 * in a small ring that is valid only for the current text, font, style and margins, so the setters
 * and event() must empty it or cause it to be emptied.
 */
#include "ui/kit/kv_emoji_label.h"

#include "ui/kit/emoji_picture.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace vamlor::ui {

KvEmojiLabel::KvEmojiLabel(const QString &text, QWidget *parent) : KvPlainLabel(QString(), {}, parent)
{
    setLeadText(text);
}

void KvEmojiLabel::setLeadText(const QString &text)
{
    // An empty text goes on even when unchanged, so a label constructed without text still runs
    // the whole set-up.
    if (text == whole_ && !text.isEmpty())
        return;
    whole_ = text;
    if (const auto lead = splitLeadingEmoji(text)) {
        emoji_ = lead->emoji;
        setText(lead->rest);
        // Assistive tools read the whole text, emoji included.
        setAccessibleName(text);
    } else {
        emoji_.clear();
        setText(text);
        setAccessibleName(QString());
    }
    // Needed even though place() may change the margins: two texts can need the same margins, and
    // the old text's heights would then survive.
    forgetHeights();
    place();
    update();
}

void KvEmojiLabel::setPadding(const QMargins &padding)
{
    padding_ = padding;
    place();
}

int KvEmojiLabel::heightForWidth(int width) const
{
    for (const KnownHeight &known : heights_) {
        if (known.width == width)
            return known.height;
    }
    // The slots are reused in turn, so a fifth width overwrites the height stored first.
    KnownHeight &slot = heights_.at(nextHeight_);
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    slot = KnownHeight{width, KvPlainLabel::heightForWidth(width)};
    return slot.height;
}

void KvEmojiLabel::forgetHeights() const
{
    heights_.fill(KnownHeight{});
}

bool KvEmojiLabel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        forgetHeights();
        break;
    default:
        break;
    }
    return KvPlainLabel::event(event);
}

void KvEmojiLabel::changeEvent(QEvent *event)
{
    KvPlainLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        place();
}

void KvEmojiLabel::paintEvent(QPaintEvent *event)
{
    KvPlainLabel::paintEvent(event);
    if (emoji_.isEmpty())
        return;
    const QPixmap picture = emojiPicture(emoji_, font());
    const QRect box = contentsRect();
    // The measured height includes the margins, so they come off. With a box 40 high and text of
    // 20 the picture starts 10 down; text taller than the box is capped to it and starts at the
    // top.
    const QMargins margins = contentsMargins();
    // Beside the first line of the text, which stands centred in the box.
    const int textHeight = std::min(box.height(), heightForWidth(width()) - margins.top() - margins.bottom());
    const int top = box.top() + std::max(0, (box.height() - textHeight) / 2);
    const int pictureWidth = int(picture.deviceIndependentSize().width());
    // Placed from the padding, not the contents box, because the picture's room lies outside that
    // box.
    const int x = emojiAtRight() ? width() - padding_.right() - pictureWidth : padding_.left();
    QPainter painter(this);
    painter.drawPixmap(QPoint(x, top), picture);
}

// The emoji opens the text on the side the text's own direction starts at,
// as a label lays out a plain text.
bool KvEmojiLabel::emojiAtRight() const
{
    return text().isRightToLeft();
}

void KvEmojiLabel::place()
{
    // Starts from the bare padding each time, so repeated calls don't add up: padding 8, picture
    // 16 and gap 4 give 28.
    QMargins margins = padding_;
    if (!emoji_.isEmpty()) {
        const int room = int(emojiPicture(emoji_, font()).deviceIndependentSize().width()) + emojiGap(font());
        if (emojiAtRight())
            margins.setRight(margins.right() + room);
        else
            margins.setLeft(margins.left() + room);
    }
    setContentsMargins(margins);
}

} // namespace vamlor::ui
