#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_emoji_label.h"
#include "ui/kit/kv_section.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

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

// Which texts are one emoji drawn from its picture (a tile's sign) and which
// stay text in their colour.
TEST(EmojiPicture, AWholeTextIsOnePictureEmoji)
{
    const struct
    {
        const char *text;
        bool picture;
    } cases[] = {
        {"📈", true}, {"⚠️", true}, {"✅", true}, {"✔", false}, {"#", false},
        {"📈 نمو", false}, {"📈📈", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isPictureEmoji(QString::fromUtf8(c.text)), c.picture);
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

// A wrapped label is measured at a few widths in turn while its page is laid
// out; each width gives the height a fresh label gives, and a new text is
// measured anew.
TEST(KvEmojiLabel, HeightsFollowTheWidthAndTheText)
{
    const QString text = QStringLiteral("🔔 تنبيهات تحتاج متابعة: أصناف قاربت على النفاد وأخرى منتهية الصلاحية");
    const int widths[] = {90, 400, 160, 250, 120, 90, 400};
    KvEmojiLabel asked(text);
    for (const int width : widths) {
        SCOPED_TRACE(width);
        const KvEmojiLabel fresh(text);
        EXPECT_EQ(asked.heightForWidth(width), fresh.heightForWidth(width));
    }
    const int short90 = asked.heightForWidth(90);
    asked.setLeadText(text + text);
    EXPECT_GT(asked.heightForWidth(90), short90);
}

// Alerts and section titles show their emoji from the picture but keep their
// whole text for whoever reads it (the staff scope matches titles).
TEST(KvEmojiLabel, AlertsAndSectionTitlesKeepTheirWholeText)
{
    KvAlert alert(KvAlertKind::info, QStringLiteral("🔔 تنبيهات تحتاج متابعة"));
    EXPECT_EQ(alert.text(), QStringLiteral("🔔 تنبيهات تحتاج متابعة"));
    alert.setText(QStringLiteral("✔ لا توجد تنبيهات"));
    EXPECT_EQ(alert.text(), QStringLiteral("✔ لا توجد تنبيهات"));

    KvSection section(new QLabel(QStringLiteral("body")), QStringLiteral("📊 تحليل الأداء"));
    EXPECT_EQ(section.title(), QStringLiteral("📊 تحليل الأداء"));
    section.setTitle(QStringLiteral("💰 قائمة الدخل"));
    EXPECT_EQ(section.title(), QStringLiteral("💰 قائمة الدخل"));
}

// A section's body shows with it: one never shown, one hidden before it was
// handed over (as before), and one given to a section already on screen.
TEST(KvSection, ItsBodyShowsWithIt)
{
    auto *fresh = new QLabel(QStringLiteral("fresh"));
    auto *hidden = new QLabel(QStringLiteral("hidden"));
    hidden->hide();
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *first = new KvSection(fresh, QStringLiteral("📊 أ"));
    auto *second = new KvSection(hidden, QStringLiteral("ب"));
    column->addWidget(first);
    column->addWidget(second);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_TRUE(hidden->isVisible());

    auto *late = new QLabel(QStringLiteral("late"));
    column->addWidget(new KvSection(late, QStringLiteral("ج")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(late->isVisible());
}

} // namespace
} // namespace vamlor::ui
