#include "ui/kit/emoji_picture.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>

namespace vamlor::ui {

std::optional<EmojiLead> splitLeadingEmoji(const QString &text)
{
    if (text.size() < 3)
        return std::nullopt;
    qsizetype end = 0;
    const char32_t first = text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : char32_t(text.at(0).unicode());
    end = first > 0xFFFF ? 2 : 1;
    // A variation selector asks for the picture form of a plain symbol.
    const bool picture = text.at(end) == QChar(0xFE0F);
    if (picture)
        ++end;
    // Pictures live above the first plane; below it only a symbol marked
    // with the selector counts.
    if (!(first >= 0x1F000 && first <= 0x1FAFF) && !picture)
        return std::nullopt;
    if (end >= text.size() - 1 || text.at(end) != QLatin1Char(' '))
        return std::nullopt;
    return EmojiLead{text.left(end), text.mid(end + 1)};
}

QPixmap emojiPicture(const QString &emoji, const QFont &font)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("emoji:%1:%2:%3").arg(emoji, font.key()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(emoji), metrics.height());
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

} // namespace vamlor::ui
