// The banner carousel slides to the banner it shows instead of jumping there.

#include "ui/kit/drug_image.h"
#include "ui/screens/warehouse/wh_promotions.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;

namespace {

TEST(WhCarouselSlide, TheRowMovesToTheBannerAndStopsThere)
{
    js::Record a;
    a.insert(QStringLiteral("image_url"), QString());
    WhCarousel carousel({a, a});
    carousel.resize(340, 100);
    carousel.show();
    const QList<DrugImage *> slides = carousel.findChildren<DrugImage *>();
    ASSERT_EQ(slides.size(), 2);
    EXPECT_EQ(slides[1]->x(), 340);
    carousel.showBanner(1);
    EXPECT_EQ(carousel.index(), 1);
    EXPECT_GT(slides[1]->x(), 0); // on its way, not there at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return slides[1]->x() == 0; }, 3000));
    EXPECT_EQ(slides[0]->x(), -340);
}

} // namespace
