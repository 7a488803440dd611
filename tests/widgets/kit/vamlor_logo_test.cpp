#include "ui/kit/vamlor_logo.h"
#include "ui/theme/ui_scale.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

bool isGreen(QRgb c)
{
    return qAlpha(c) > 200 && qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 10;
}

// The program's own mark is built in, and the logo draws it: a green cross
// with a light leaf at its heart, on the white square, at every size the
// sign-in pages use and on sharp screens.
TEST(VamlorLogoMark, TheBuiltInMarkIsDrawnAtEachSize)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(VamlorLogo::kImageResource)));
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage mark = VamlorLogo::markImage(px(40), ratio);
        ASSERT_FALSE(mark.isNull());
        EXPECT_EQ(mark.width(), int(std::ceil(px(40) * ratio)));
        const int w = mark.width();
        // The arms of the cross, above and beside the middle.
        EXPECT_TRUE(isGreen(mark.pixel(w / 2, w / 5))) << "ratio " << ratio;
        EXPECT_TRUE(isGreen(mark.pixel(w * 4 / 5, w / 2))) << "ratio " << ratio;
        // The corners stay clear for the white square.
        EXPECT_EQ(qAlpha(mark.pixel(1, 1)), 0);
        // The leaf: light pixels inside the cross.
        int light = 0;
        for (int y = w * 2 / 5; y < w * 3 / 5; ++y) {
            for (int x = w * 2 / 5; x < w * 3 / 5; ++x)
                light += qGray(mark.pixel(x, y)) > 200 && qAlpha(mark.pixel(x, y)) > 200;
        }
        EXPECT_GT(light, 0) << "ratio " << ratio;
    }

    for (const double size : {21.6, 22.4, 26.0}) {
        VamlorLogo logo(size);
        logo.resize(logo.sizeHint());
        const QImage shown = logo.grab().toImage();
        EXPECT_TRUE(isGreen(shown.pixel(px(20), shown.height() / 2 - px(12)))) << size;
    }
}

} // namespace
