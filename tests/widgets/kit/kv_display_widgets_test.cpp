/*
 * Builds real widgets, sizes or shows them, drives them with synthetic mouse events, and reads the
 * outcome through accessors, signal spies, the clipboard or text captured from a render pass.
 * Tests that send mouse events first wait until the window is exposed. The clipboard is shared by
 * the whole process, so a barcode case writes a known text to it before acting. Widgets that
 * report a change, such as tabs and the check label, are expected to leave their own state alone
 * until the owner sets it.
 */
#include "ui/kit/barcode_text.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_elided_label.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/theme/ui_scale.h"

#include "support/empty_box.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::js::Value;

namespace {

// One row per barcode value. An empty `copied` also works as a flag: the test then expects the
// clipboard to keep its earlier text and no toast to appear.
struct BarcodeCase
{
    const char *name;
    Value barcode;
    const char *prefix;
    const char *shown;
    const char *copied; // "" when nothing is copied
};

class BarcodeDoubleClick : public ::testing::TestWithParam<BarcodeCase>
{
};

TEST_P(BarcodeDoubleClick, CopiesTheBarcodeWithoutItsPrefix)
{
    const BarcodeCase &c = GetParam();
    QWidget window;
    window.resize(300, 100);
    auto *text = new BarcodeText(c.barcode, &window);
    text->setPrefix(QString::fromUtf8(c.prefix));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The marker makes "nothing was copied" observable. Without it, text left by an earlier case
    // could pass for a fresh copy or hide a missing one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    EXPECT_EQ(text->shownText(), QString::fromUtf8(c.shown));
    QTest::mouseDClick(text, Qt::LeftButton);
    // The first character decides: for "" it is the terminating zero, so the marker "before" is
    // expected, otherwise the copied text.
    const QString expected = *c.copied ? QString::fromUtf8(c.copied) : QStringLiteral("before");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    // The search goes through all descendants of the window, so a toast is found only if it is
    // parented somewhere inside it.
    const QList<KvToast *> toasts = window.findChildren<KvToast *>();
    if (*c.copied) {
        // A fatal check, because first() on an empty list is invalid.
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts.first()->message(),
                  QString::fromUtf8("📋 تم نسخ الباركود: ") + QString::fromUtf8(c.copied));
    } else {
        EXPECT_TRUE(toasts.isEmpty());
    }
}

// The prefix belongs to the display only: 123 shows as "#123" but copies as "123". A placeholder
// dash is shown without the prefix even when one is set, and surrounding spaces are gone from both
// the shown and the copied text.
INSTANTIATE_TEST_SUITE_P(
    Kit, BarcodeDoubleClick,
    ::testing::Values(BarcodeCase{"number_with_prefix", Value(123), "#", "#123", "123"},
                      BarcodeCase{"text_trimmed", Value(QStringLiteral(" 6281000123456 ")), "",
                                  "6281000123456", "6281000123456"},
                      BarcodeCase{"dash_shows_placeholder", Value(QString::fromUtf8("—")), "#", "—", ""},
                      BarcodeCase{"null_shows_placeholder", Value(nullptr), "", "—", ""}),
    vamlor::test::CaseName());

// The window is never shown here. The copy itself must still succeed, and only the toast is left
// out.
TEST(BarcodeCopy, NoToastWithoutAPageOnScreen)
{
    QWidget window;
    auto *text = new BarcodeText(Value(5), &window);
    BarcodeText::copy(text, QStringLiteral("5"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("5"));
    EXPECT_TRUE(window.findChildren<KvToast *>().isEmpty());
}

// What the widget draws as text, its pieces joined.
QString drawnText(QWidget *widget)
{
    // The recorder stands in as the paint device, so the result is what paintEvent really draws,
    // including any elision, and not what a text property claims.
    vamlor::test::detail::TextRecorder recorder(widget->size());
    widget->render(&recorder);
    QString out;
    for (const auto &[text, font] : recorder.texts)
        out += text;
    return out;
}

TEST(BarcodeTextTest, AShortWidthKeepsTheFirstDigitsAndEndsWithAnEllipsis)
{
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto *barcode = new BarcodeText(Value(QStringLiteral("6281086010015")), &page);
    // Two thirds of the natural width is too narrow for all 13 digits but leaves room for at least
    // five of them and the ellipsis, which is what the two checks below ask for.
    barcode->resize(barcode->sizeHint().width() * 2 / 3, barcode->sizeHint().height());
    const QString cut = drawnText(barcode);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("62810"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    // Back at its full size hint the number must be drawn whole, so the cut depends on the current
    // width and does not stick.
    barcode->resize(barcode->sizeHint());
    EXPECT_EQ(drawnText(barcode), QStringLiteral("6281086010015"));
}

TEST(KvStatsTest, TilesTakeFewerColumnsRatherThanCutTheirFigures)
{
    KvStats stats;
    stats.setLayoutDirection(Qt::RightToLeft);
    QList<QWidget *> tiles;
    for (int i = 0; i < 8; ++i)
        tiles.append(new KvStat(QColor(0xFF1E88E5), QStringLiteral("📈"), QString::fromUtf8("صافي المبيعات"),
                                QString::fromUtf8("5457383.22 ل.س")));
    stats.setTiles(tiles);
    // Eight columns of the minimum width fit: too narrow for the figures.
    const int width = 8 * px(180) + 7 * px(6) + 8;
    // The height is asked for at this exact width, because fewer columns mean more rows and so a
    // taller widget.
    stats.resize(width, stats.heightForWidth(width));
    stats.show();
    // Delivers only the pending layout requests, so the column count and the label widths are
    // settled before they are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_LT(stats.columns(), 8);
    for (QWidget *tile : tiles) {
        const auto *stat = static_cast<KvStat *>(tile);
        // Shown text equal to the full value means that nothing was elided. The static_cast above
        // holds because the loop put only KvStat objects in the list.
        EXPECT_EQ(stat->valueLabel()->shownText(), stat->value());
        EXPECT_EQ(stat->labelLabel()->shownText(), stat->label());
    }
}

// The separator is part of the text label, so it has to depend on whether a barcode follows. The
// three objects cover both parts, barcode alone and text alone; the missing part is hidden rather
// than left as an empty label.
TEST(ItemDetailsWithBarcodeTest, SeparatorOnlyBetweenTextAndBarcode)
{
    ItemDetailsWithBarcode both(QString::fromUtf8("فايزر · 500 ملغ"), Value(QStringLiteral("629")));
    EXPECT_EQ(both.textLabel()->text(), QString::fromUtf8("فايزر · 500 ملغ · "));
    EXPECT_EQ(both.barcodeText()->shownText(), QStringLiteral("#629"));

    ItemDetailsWithBarcode onlyBarcode(QString(), Value(QStringLiteral("629")));
    EXPECT_TRUE(onlyBarcode.textLabel()->isHidden());
    EXPECT_FALSE(onlyBarcode.barcodeText()->isHidden());

    ItemDetailsWithBarcode onlyText(QString::fromUtf8("أقراص"), Value(nullptr));
    EXPECT_EQ(onlyText.textLabel()->text(), QString::fromUtf8("أقراص"));
    EXPECT_TRUE(onlyText.barcodeText()->isHidden());
}

// On a right-to-left page the line reads right to left also when it opens
// with a Latin name, so " · " leads into the barcode; it keeps to one line
// while that fits and wraps, the barcode on the next line, when it does not.
TEST(ItemDetailsWithBarcodeTest, ReadsInThePageDirectionAndWrapsOnlyWhenShort)
{
    QWidget page;
    page.setLayoutDirection(Qt::RightToLeft);
    auto *line = new ItemDetailsWithBarcode(QString::fromUtf8("🏭 GSK · 500mg · أقراص"), Value(QStringLiteral("629")),
                                            &page);
    page.show();
    // isRightToLeft() goes by the first strongly directional character. The Latin "GSK" would make
    // the line left to right, so the label must put a direction mark in front of it; the next
    // check strips that mark, U+200F, before comparing.
    EXPECT_TRUE(line->textLabel()->text().isRightToLeft());
    EXPECT_EQ(line->textLabel()->leadText().remove(QChar(0x200F)), QString::fromUtf8("🏭 GSK · 500mg · أقراص · "));
    line->resize(600, 40);
    // Runs the layout now, since the wrap flag and the geometries read below are results of a
    // layout pass.
    line->layout()->activate();
    EXPECT_FALSE(line->textLabel()->wordWrap());
    EXPECT_EQ(line->barcodeText()->geometry().top(), line->textLabel()->geometry().top());
    // The hint is read while the text is still on one line, so half of it surely forces a wrap.
    // The height of 200 gives the wrapped lines and the barcode room.
    line->resize(line->textLabel()->sizeHint().width() / 2, 200);
    line->layout()->activate();
    EXPECT_TRUE(line->textLabel()->wordWrap());
    EXPECT_LE(line->textLabel()->width(), line->width());
    // QRect::bottom() is y + height - 1, so a barcode placed directly beneath the text passes.
    EXPECT_GE(line->barcodeText()->geometry().top(), line->textLabel()->geometry().bottom());
}

TEST(MiniTabsTest, ClickReportsTheIndexAndTheSelectionFollowsThePage)
{
    KvMiniTabs tabs;
    tabs.setLabels({QString::fromUtf8("الكل"), QString::fromUtf8("أدوية"), QString::fromUtf8("مستلزمات")});
    tabs.setSelected(7);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs.tab(i)->isSelected()) << "an index outside the list selects no tab";
    tabs.resize(400, tabs.sizeHint().height());
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    QSignalSpy clicked(&tabs, &KvMiniTabs::tabClicked);
    QTest::mouseClick(tabs.tab(2), Qt::LeftButton);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    // The click has only been reported so far. The tab becomes selected once the owner answers
    // with setSelected(2).
    EXPECT_FALSE(tabs.tab(2)->isSelected());
    tabs.setSelected(2);
    EXPECT_TRUE(tabs.tab(2)->isSelected());
}

TEST(CollapsibleSectionTest, StartsClosedAndOpensOnATitleClick)
{
    auto *body = new QLabel(QStringLiteral("body"));
    // A known body height gives the later check a firm lower bound: opening must add at least 60
    // to the closed height.
    body->setMinimumHeight(60);
    KvCollapsibleSection section(body, QString::fromUtf8("تفاصيل"));
    section.resize(300, section.sizeHint().height());
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    const int closedHeight = section.sizeHint().height();
    EXPECT_FALSE(section.isOpen());
    // Turns are fractions of a full circle, so the closed arrow stands a quarter turn back and
    // reaches 0 when open.
    EXPECT_DOUBLE_EQ(section.arrowTurns(), -0.25);
    EXPECT_FALSE(body->isVisible());

    QSignalSpy toggled(&section, &KvCollapsibleSection::toggled);
    // A point near the top edge hits the title in both states. The default click position is the
    // centre, which can fall on the body once the section is open.
    QTest::mouseClick(&section, Qt::LeftButton, {}, QPoint(150, 4));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // Opening is gradual while the toggled signal has already fired, so the arrow and height
    // checks must wait for the fraction to reach exactly 1.
    ASSERT_TRUE(QTest::qWaitFor([&section] { return section.openFraction() == 1.0; }, 5000));
    EXPECT_DOUBLE_EQ(section.arrowTurns(), 0.0);
    EXPECT_GE(section.sizeHint().height(), closedHeight + 60);

    QTest::mouseClick(&section, Qt::LeftButton, {}, QPoint(150, 4));
    // The open flag flips with the click itself, so closing is checked without waiting for the
    // movement to end.
    EXPECT_FALSE(section.isOpen());
    EXPECT_FALSE(toggled.at(1).at(0).toBool());
}

TEST(CheckLabelTest, ClickAnywhereReportsTheOppositeValueOnce)
{
    KvCheckLabel check(QString::fromUtf8("عرض المنتهية فقط"));
    // Set before the spy is attached, so only the click can add to the count. Starting from true,
    // the reported opposite is false while value() stays true.
    check.setValue(true);
    check.resize(check.sizeHint());
    check.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&check));
    QSignalSpy changed(&check, &KvCheckLabel::changed);
    // On the label text, far from the box at the start edge.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(3, check.height() / 2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.at(0).at(0).toBool());
    EXPECT_TRUE(check.value()) << "the page sets the value";
}

} // namespace
