/*
 * The life of a toast is computed from the milliseconds since it was requested, with no timer
 * involved. Phase and opacity are static functions of that elapsed time, so overlapping toasts
 * need no shared state: each subtracts its own request time from the current time. The colour per
 * kind and the box's place in the window are pure functions too, and tables cover them.
 */
#include "models/kit/toast_timeline.h"

#include <gtest/gtest.h>

using namespace vamlor::models;

namespace {

using Phase = ToastTimeline::Phase;

struct MomentCase
{
    const char *name;
    qint64 ms;
    Phase phase;
    double opacity;
};

class ToastMoment : public ::testing::TestWithParam<MomentCase>
{
};

TEST_P(ToastMoment, PhaseAndOpacityFollowTheSchedule)
{
    const auto &c = GetParam();
    EXPECT_EQ(ToastTimeline::phaseAt(c.ms), c.phase);
    // A tolerance is needed because values such as 1/300 have no exact binary form.
    EXPECT_NEAR(ToastTimeline::opacityAt(c.ms), c.opacity, 1e-9);
}

// The fade runs from 2000 to 2300 ms, so at 2150 the opacity is 1 - 150/300 = 0.5 and at 2299 it
// is 1/300. The toast then stays present but transparent for another 300 ms and is removed at
// 2600. Each boundary belongs to the later phase: 2000 is already fading, though still at full
// opacity.
INSTANTIATE_TEST_SUITE_P(
    Schedule, ToastMoment,
    ::testing::Values(MomentCase{"requested_fully_opaque_no_fade_in", 0, Phase::shown, 1.0},
                      MomentCase{"before_request_counts_as_shown", -5, Phase::shown, 1.0},
                      MomentCase{"last_moment_before_fade", 1999, Phase::shown, 1.0},
                      MomentCase{"fade_starts_at_two_seconds", 2000, Phase::fading, 1.0},
                      MomentCase{"half_way_through_fade", 2150, Phase::fading, 0.5},
                      MomentCase{"nearly_faded", 2299, Phase::fading, 1.0 / 300},
                      MomentCase{"transparent_from_2300", 2300, Phase::transparent, 0.0},
                      MomentCase{"still_in_window_just_before_removal", 2599, Phase::transparent, 0.0},
                      MomentCase{"removed_at_2600", 2600, Phase::removed, 0.0},
                      MomentCase{"long_after", 60000, Phase::removed, 0.0}),
    vamlor::test::CaseName());

// Two toasts requested 0.5 s apart keep their own schedules: at every moment
// each is where its own clock says, so the first leaves while the second still
// shows.
TEST(ToastTimeline, OverlappingToastsKeepTheirOwnSchedules)
{
    const qint64 firstAt = 0;
    const qint64 secondAt = 500;
    for (qint64 now : {0, 600, 2100, 2600, 2700, 3100}) {
        const bool firstPresent = ToastTimeline::phaseAt(now - firstAt) != Phase::removed;
        // At now = 0 this asks for -500 ms, which counts as shown, so the second toast is reported
        // present before its request. At 2600 its own age is 2100, which gives the opacity 1 -
        // 100/300 = 2/3 checked below.
        const bool secondPresent = ToastTimeline::phaseAt(now - secondAt) != Phase::removed;
        EXPECT_EQ(firstPresent, now < 2600) << now;
        EXPECT_EQ(secondPresent, now < 3100) << now;
    }
    // When the first leaves, the second is still fading out, not gone.
    EXPECT_NEAR(ToastTimeline::opacityAt(2600 - secondAt), 2.0 / 3, 1e-9);
}

struct ColorCase
{
    const char *name;
    ToastKind kind;
    // Alpha is the top byte, and FF there makes the colour fully opaque.
    quint32 argb;
};

class ToastColor : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(ToastColor, KindGivesItsColour)
{
    EXPECT_EQ(ToastTimeline::colorOf(GetParam().kind), GetParam().argb);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ToastColor,
                         ::testing::Values(ColorCase{"info_blue", ToastKind::info, 0xFF2A75C6},
                                           ColorCase{"ok_green", ToastKind::ok, 0xFF43A047},
                                           ColorCase{"error_red", ToastKind::error, 0xFFD32F2F}),
                         vamlor::test::CaseName());

struct PlaceCase
{
    const char *name;
    QSize window;
    QSize box;
    int bottomGap;
    QRect expected;
};

class ToastPlace : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(ToastPlace, CentredAcrossAndAboveTheBottom)
{
    const auto &c = GetParam();
    EXPECT_EQ(ToastTimeline::boxRect(c.window, c.box, c.bottomGap), c.expected);
}

// For the centred row, x = (900 - 200) / 2 = 350 and y = 600 - 30 - 40 = 530. A window of 901
// leaves 701 spare pixels, and the half is rounded down to 350. A box wider than the window takes
// the window's width and x = 0, while its height is kept. Nothing clamps y: an empty window gives
// 0 - 30 - 20 = -50.
INSTANTIATE_TEST_SUITE_P(
    Geometry, ToastPlace,
    ::testing::Values(PlaceCase{"centred", QSize(900, 600), QSize(200, 40), 30, QRect(350, 530, 200, 40)},
                      PlaceCase{"odd_spare_pixel", QSize(901, 600), QSize(200, 40), 30,
                                QRect(350, 530, 200, 40)},
                      PlaceCase{"wider_than_window_is_narrowed", QSize(300, 600), QSize(500, 60), 30,
                                QRect(0, 510, 300, 60)},
                      PlaceCase{"zero_size_window", QSize(0, 0), QSize(100, 20), 30, QRect(0, -50, 0, 20)}),
    vamlor::test::CaseName());

} // namespace
