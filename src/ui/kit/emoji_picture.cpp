/*
 * Splits a colour emoji off the front of a text, renders it once into a pixmap kept in
 * QPixmapCache, and measures and draws one-line texts from that pixmap. What counts as an emoji is
 * decided in one place, by leadingPictureLength. Measuring and drawing test for a lone emoji first
 * and a leading one second, and add up the same three widths, so a layout based on the measured
 * width fits what is painted; a change to one must be made in the other.
 */
#include "ui/kit/emoji_picture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <iterator>

namespace vamlor::ui {

namespace {

// The length of the colour emoji the text opens with, 0 when it opens with
// none.
qsizetype leadingPictureLength(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // A character above U+FFFF takes two UTF-16 units and is joined before the range test: D83C
    // DFED becomes U+1F3ED and end is 2, while a plain symbol such as U+2705 leaves end at 1.
    const bool pair = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate();
    const char32_t first = pair ? QChar::surrogateToUcs4(text.at(0), text.at(1)) : char32_t(text.at(0).unicode());
    qsizetype end = pair ? 2 : 1;
    // A variation selector asks for the picture form of a plain symbol.
    const bool picture = end < text.size() && text.at(end) == QChar(0xFE0F);
    if (picture)
        ++end;
    // Pictures live above the first plane; below it only the few symbols
    // shown as pictures unless told otherwise, or one marked with the
    // selector.
    static constexpr char16_t kPictureSymbols[] = {
        0x231A, 0x231B, 0x23F0, 0x23F3, 0x2614, 0x2615, 0x26A1, 0x26AA, 0x26AB, 0x26BD, 0x26D4, 0x2705,
        0x270A, 0x270B, 0x2728, 0x274C, 0x274E, 0x2753, 0x2754, 0x2755, 0x2757, 0x2795, 0x2796, 0x2797,
        0x27B0, 0x27BF, 0x2B1B, 0x2B1C, 0x2B50, 0x2B55};
    const bool pictureSymbol = std::find(std::begin(kPictureSymbols), std::end(kPictureSymbols), first) !=
                               std::end(kPictureSymbols);
    if (!(first >= 0x1F000 && first <= 0x1FAFF) && !pictureSymbol && !picture)
        return 0;
    // The length covers one code point and its selector. An emoji joined from several code points
    // is therefore longer than this, and both callers treat it as ordinary text.
    return end;
}

} // namespace

std::optional<EmojiLead> splitLeadingEmoji(const QString &text)
{
    const qsizetype end = leadingPictureLength(text);
    // At least one character must follow the space: U+2705, a space and "A" have size 3 and split,
    // while U+2705 and a space alone have size 2 and do not.
    if (end == 0 || end >= text.size() - 1 || text.at(end) != QLatin1Char(' '))
        return std::nullopt;
    return EmojiLead{text.left(end), text.mid(end + 1)};
}

bool isPictureEmoji(const QString &text)
{
    return !text.isEmpty() && leadingPictureLength(text) == text.size();
}

QPixmap emojiPicture(const QString &emoji, const QFont &font)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Font and pixel ratio belong to the key, so a changed size or screen scale draws a new
    // picture instead of stretching an old one.
    const QString key = QStringLiteral("emoji:%1:%2:%3").arg(emoji, font.key()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(emoji), metrics.height());
    // The pixmap is allocated in device pixels, and its ratio is set before painting so that
    // coordinates stay logical: 20 by 24 at ratio 1.5 holds 30 by 36 pixels but is still laid out
    // as 20 by 24.
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, emoji);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

int emojiGap(const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char(' '));
}


double leadTextWidth(const QString &text, const QFont &font)
{
    // An icon button's label that is one emoji and nothing else.
    if (isPictureEmoji(text))
        return emojiPicture(text, font).deviceIndependentSize().width();
    const QFontMetricsF metrics(font);
    const auto lead = splitLeadingEmoji(text);
    if (!lead)
        return metrics.horizontalAdvance(text);
    return emojiPicture(lead->emoji, font).deviceIndependentSize().width() + emojiGap(font) +
           metrics.horizontalAdvance(lead->rest);
}

void drawLeadText(QPainter &painter, const QRectF &box, const QString &text, Qt::LayoutDirection direction)
{
    if (isPictureEmoji(text)) {
        const QPixmap picture = emojiPicture(text, painter.font());
        const QSizeF size = picture.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.left() + (box.width() - size.width()) / 2,
                                   box.top() + (box.height() - size.height()) / 2),
                           picture);
        return;
    }
    const auto lead = splitLeadingEmoji(text);
    if (!lead) {
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
        return;
    }
    const QFont font = painter.font();
    const QPixmap picture = emojiPicture(lead->emoji, font);
    const QSizeF pictureSize = picture.deviceIndependentSize();
    const int gap = emojiGap(font);
    const double restWidth = QFontMetricsF(font).horizontalAdvance(lead->rest);
    const double total = pictureSize.width() + gap + restWidth;
    const double left = box.left() + (box.width() - total) / 2;
    const bool rtl = direction == Qt::RightToLeft;
    // With a box 100 wide at 0, a picture of 20, a gap of 4 and a rest of 36, total is 60 and left
    // is 20. Left to right, the picture stands at 20 and the rest at 44; right to left, the rest
    // stands at 20 and the picture at 60.
    const double pictureX = rtl ? left + total - pictureSize.width() : left;
    const double restX = rtl ? left : left + pictureSize.width() + gap;
    painter.drawPixmap(QPointF(pictureX, box.top() + (box.height() - pictureSize.height()) / 2), picture);
    painter.drawText(QRectF(restX, box.top(), restWidth + 1, box.height()), Qt::AlignCenter | Qt::TextSingleLine,
                     lead->rest);
}

} // namespace vamlor::ui
