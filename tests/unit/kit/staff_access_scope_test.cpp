/*
 * A scope is given titles to hide and is then asked whether a section title is hidden. The match
 * is by containment, so decorated titles are caught too. The tests also cover a scope that was
 * never set and the signal sent on changes.
 */
#include "models/access/staff_access_scope.h"

#include <gtest/gtest.h>

using vamlor::models::StaffAccessScope;

namespace {

struct SectionCase
{
    const char *name;
    const char *title;
    bool hidden;
};

class ScopeSections : public ::testing::TestWithParam<SectionCase>
{
};

// Containment runs one way: the section title must contain a whole hidden title. A section named
// with just one word of a hidden title stays visible.
TEST_P(ScopeSections, HidesTitlesContainingAHiddenBlockTitle)
{
    StaffAccessScope scope;
    scope.setHidden({QString::fromUtf8("جميع المبيعات"), QString::fromUtf8("سجل إغلاقات الجلسات")}, {});
    EXPECT_EQ(scope.hidesSectionTitled(QString::fromUtf8(GetParam().title)), GetParam().hidden);
}

INSTANTIATE_TEST_SUITE_P(Kit, ScopeSections,
                         ::testing::Values(SectionCase{"exact_title", "جميع المبيعات", true},
                                           SectionCase{"title_with_more_around_it",
                                                       "📋 جميع المبيعات (آخر 30 يومًا)", true},
                                           SectionCase{"part_of_a_block_title_only", "المبيعات", false},
                                           SectionCase{"unrelated_title", "تسجيل حركة خزينة", false}),
                         vamlor::test::CaseName());

TEST(StaffAccessScopeTest, EmptyScopeHidesNothing)
{
    StaffAccessScope scope;
    // An empty title is the edge case for containment, and with nothing set it must not match.
    EXPECT_FALSE(scope.hidesSectionTitled(QString()));
    EXPECT_FALSE(scope.hidesStat(QString()));
}

TEST(StaffAccessScopeTest, EverySetNotifiesEvenWithTheSameContents)
{
    StaffAccessScope scope;
    int notified = 0;
    QObject::connect(&scope, &StaffAccessScope::changed, [&notified] { ++notified; });
    scope.setHidden({QStringLiteral("a")}, {});
    scope.setHidden({QStringLiteral("a")}, {});
    scope.clear();
    // Two sets with equal contents and one clear make three signals, so listeners cannot take a
    // signal as proof that something changed.
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(scope.hidesSectionTitled(QStringLiteral("a")));
}

} // namespace
