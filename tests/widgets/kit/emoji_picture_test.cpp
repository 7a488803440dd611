#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_emoji_label.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// Which texts open with an emoji drawn from its picture, and what is left.
TEST(EmojiPicture, ALeadingPictureEmojiIsSplitFromTheRest)
{
    const struct
    {
        const char *text;
        const char *emoji; // "" when the text is drawn whole
        const char *rest;
    } cases[] = {
        {"🛒 عرض العروض", "🛒", "عرض العروض"},
        {"⚠️ الإبلاغ عن مشكلة", "⚠️", "الإبلاغ عن مشكلة"}, // a symbol asked for as a picture
        {"✅ تأكيد الاستلام", "✅", "تأكيد الاستلام"},      // a symbol shown as a picture by default
        {"⭐ 8.1/10", "⭐", "8.1/10"},
        {"✔ موثّقة", "", ""}, // a plain symbol of the text font
        {"★★★★☆ (3)", "", ""},
        {"🛒عرض", "", ""},     // no space after it
        {"🛒 ", "", ""},       // nothing after it
        {"عرض 🛒 هنا", "", ""}, // not at the start
        {"👨‍👩 عائلة", "", ""},   // a joined sequence stays with its font
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto lead = splitLeadingEmoji(QString::fromUtf8(c.text));
        if (!*c.emoji) {
            EXPECT_FALSE(lead);
            continue;
        }
        ASSERT_TRUE(lead);
        EXPECT_EQ(lead->emoji, QString::fromUtf8(c.emoji));
        EXPECT_EQ(lead->rest, QString::fromUtf8(c.rest));
    }
}

// The picture is drawn once per emoji and size and shared after that.
TEST(EmojiPicture, IsDrawnOncePerSize)
{
    QFont font = QApplication::font();
    font.setPixelSize(14);
    const QPixmap first = emojiPicture(QStringLiteral("🛒"), font);
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(emojiPicture(QStringLiteral("🛒"), font).cacheKey(), first.cacheKey());
    font.setPixelSize(20);
    EXPECT_NE(emojiPicture(QStringLiteral("🛒"), font).cacheKey(), first.cacheKey());
}

} // namespace

namespace vamlor::ui {
namespace {

// The label holds the text without its emoji and keeps room for the picture
// on the side the text starts at, around the padding it is given; a new text
// without an emoji gives the room back.
TEST(KvEmojiLabel, LeavesRoomForTheEmojiOnTheSideTheTextStarts)
{
    KvEmojiLabel label(QStringLiteral("⚠️ كمية محدودة"));
    label.setPadding(QMargins(3, 4, 5, 6));
    EXPECT_EQ(label.text(), QStringLiteral("كمية محدودة"));
    EXPECT_EQ(label.accessibleName(), QStringLiteral("⚠️ كمية محدودة"));
    const QMargins arabic = label.contentsMargins();
    EXPECT_GT(arabic.right(), 5);
    EXPECT_EQ(arabic.left(), 3);
    EXPECT_EQ(arabic.top(), 4);

    label.setLeadText(QStringLiteral("⚠️ low stock"));
    EXPECT_GT(label.contentsMargins().left(), 3);
    EXPECT_EQ(label.contentsMargins().right(), 5);

    label.setLeadText(QStringLiteral("متوفر"));
    EXPECT_EQ(label.text(), QStringLiteral("متوفر"));
    EXPECT_EQ(label.contentsMargins(), QMargins(3, 4, 5, 6));
    EXPECT_TRUE(label.accessibleName().isEmpty());
}

} // namespace
} // namespace vamlor::ui
