// The dollar rate of the settings page: which typed texts are a rate, the
// guard that records a text only once, the refusals that store nothing (an
// infinite rate among them), the automatic flag and the status line in two
// time zones.

#include "settings_fixture.h"

#include "acc/admin_book.h"

using namespace vamlor;
using namespace vamlor::test::settings;
using models::RateModel;

namespace {

struct RateCase
{
    const char *text;
    // None stands for a text that is not a usable rate.
    std::optional<double> rate;
};

class RateParsing : public ::testing::TestWithParam<RateCase>
{};

TEST_P(RateParsing, ReadsTheLeadingFiniteNumberAboveZero)
{
    const RateCase c = GetParam();
    EXPECT_EQ(RateModel::parseRate(QString::fromUtf8(c.text)), c.rate) << c.text;
}

// Reading stops at the first character that cannot continue the number, so "12.5.3" gives 12.5 and
// "15abc" gives 15. Arabic digits with the Arabic decimal separator are read as well. 1e400 and
// 1e999 exceed the range of a double, which ends near 1.8e308, and are refused just like the word
// "Infinity".
INSTANTIATE_TEST_SUITE_P(Texts, RateParsing,
                         ::testing::Values(RateCase{"14500", 14500}, RateCase{"12.5", 12.5},
                                           RateCase{"12.5.3", 12.5}, RateCase{"1e3", 1000},
                                           RateCase{"١٢٫٥", 12.5}, RateCase{"15abc", 15},
                                           RateCase{"0", std::nullopt}, RateCase{"", std::nullopt},
                                           RateCase{"abc", std::nullopt}, RateCase{"-5", std::nullopt},
                                           RateCase{"1e999", std::nullopt}, RateCase{"Infinity", std::nullopt},
                                           RateCase{"1e400", std::nullopt}));

class RateModelTest : public SettingsTest<>
{
protected:
    // Counts the recorded rate changes, which shows whether a typed text was really stored or only
    // accepted on screen.
    static qsizetype historyCount() { return db().getExchangeRateHistory(kPid).size(); }
};

TEST_F(RateModelTest, AnUnsetRateShowsAnEmptyFieldAndTheNeverUpdatedLine)
{
    RateModel rate = rateModel();
    EXPECT_EQ(rate.fieldText(), QString());
    EXPECT_TRUE(rate.autoFetch());
    // The line calls the rate manual although automatic fetching is on: it describes the source of
    // the stored rate, not the flag.
    EXPECT_EQ(rate.statusLine(), s("آخر تحديث: لم يُحدَّث بعد (يدوي)"));
}

TEST_F(RateModelTest, ATypedRateIsRecordedOnceAsManualAndTheFieldShowsTheStoredRate)
{
    RateModel rate = rateModel();
    // The result has two layers: no value at all means there was nothing to do, otherwise it holds
    // a success or a refusal with its message.
    const auto first = rate.typed(QStringLiteral("1e3"));
    ASSERT_TRUE(first && first->isOk()) << (first ? first->msg().toStdString() : "");
    EXPECT_EQ(first->value(), s("تم حفظ سعر الصرف"));
    // The field is rewritten from the stored number, so "1e3" turns into "1000". That rewritten
    // text is what the next call is compared with.
    EXPECT_EQ(rate.fieldText(), QStringLiteral("1000"));
    EXPECT_EQ(stored().value(QStringLiteral("usdRate")), Value(1000));
    EXPECT_EQ(stored().value(QStringLiteral("rateSource")), Value(QStringLiteral("manual")));
    EXPECT_EQ(historyCount(), 1);
    // The same text again (Enter, then leaving the field) records nothing.
    EXPECT_FALSE(rate.typed(QStringLiteral("1000")).has_value());
    EXPECT_EQ(historyCount(), 1);

    // The leading number 12.5 differs from the stored 1000, so a second history entry is made and
    // the field drops the trailing ".3".
    const auto second = rate.typed(QStringLiteral("12.5.3"));
    ASSERT_TRUE(second && second->isOk());
    EXPECT_EQ(rate.fieldText(), QStringLiteral("12.5"));
    EXPECT_EQ(historyCount(), 2);
}

TEST_F(RateModelTest, ARefusedRateStoresNothingAndLeavingAgainShowsNothingMore)
{
    // Stored directly and not typed, so the history stays empty and any entry found later would
    // come from a refused text.
    patch(R"({"usdRate":14000,"rateSource":"auto"})");
    for (const char *bad : {"0", "abc", "1e999", "Infinity", "-3"}) {
        SCOPED_TRACE(bad);
        // A new model for each text, so that what one round typed cannot affect the next.
        RateModel rate = rateModel();
        const auto refused = rate.typed(QString::fromUtf8(bad));
        ASSERT_TRUE(refused.has_value());
        EXPECT_FALSE(refused->isOk());
        EXPECT_EQ(refused->msg(), s("أدخل سعرًا صحيحًا أكبر من صفر"));
        // A refused text is remembered too: Enter followed by leaving the field shows the message
        // once, not twice.
        EXPECT_FALSE(rate.typed(QString::fromUtf8(bad)).has_value());
        EXPECT_EQ(stored().value(QStringLiteral("usdRate")), Value(14000));
        EXPECT_EQ(historyCount(), 0);
    }
    // Emptying a field that showed a rate is refused too.
    RateModel rate = rateModel();
    ASSERT_EQ(rate.fieldText(), QStringLiteral("14000"));
    // An empty text counts as a change here because the field showed 14000, so it is refused
    // instead of being passed over.
    const auto emptied = rate.typed(QString());
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->msg(), s("أدخل سعرًا صحيحًا أكبر من صفر"));
}

// Only the boolean false turns fetching off. An unset flag, the text "false" and null all leave it
// on.
TEST_F(RateModelTest, TheAutomaticFlagIsOffOnlyWhenStoredFalse)
{
    EXPECT_TRUE(rateModel().autoFetch());
    patch(R"({"rateAutoFetch":"false"})");
    EXPECT_TRUE(rateModel().autoFetch());
    patch(R"({"rateAutoFetch":null})");
    EXPECT_TRUE(rateModel().autoFetch());
    RateModel rate = rateModel();
    const auto saved = rate.setAutoFetch(false);
    ASSERT_TRUE(saved.isOk());
    EXPECT_EQ(saved.value(), s("تم حفظ الإعداد"));
    EXPECT_EQ(stored().value(QStringLiteral("rateAutoFetch")), Value(false));
    EXPECT_FALSE(rateModel().autoFetch());
}

TEST_F(RateModelTest, AStaffMemberAtTheControlsChangesNothing)
{
    // Set before the model is made, so the model is created with the staff member already at the
    // controls.
    staffAtControls_ = true;
    RateModel rate = rateModel();
    const auto typed = rate.typed(QStringLiteral("15000"));
    // The attempt is answered with a refusal, not passed over in silence as a repeated text would
    // be.
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(typed->msg(), models::SettingsModel::ownerOnlyMessage());
    EXPECT_EQ(rate.setAutoFetch(false).msg(), models::SettingsModel::ownerOnlyMessage());
    EXPECT_EQ(historyCount(), 0);
    // The refused call would have made this false, so finding true shows that nothing was stored.
    EXPECT_EQ(stored().value(QStringLiteral("rateAutoFetch")), Value(true));
}

// The status line reads the stored time in the local zone.
struct StatusCase
{
    const char *updatedAt;
    const char *source;
    // This and the next field hold the expected line for the same instant, one for each time zone.
    const char *damascus;
    const char *newYork;
};

// The fixture takes its googletest base as a template argument, which is how the settings set-up
// is combined with parameters.
class RateStatus : public SettingsTest<::testing::TestWithParam<StatusCase>>
{};

TEST_P(RateStatus, ShowsTheLocalTimeAndTheSource)
{
    const StatusCase c = GetParam();
    Record p;
    p.insert(QStringLiteral("rateUpdatedAt"), QString::fromUtf8(c.updatedAt));
    p.insert(QStringLiteral("rateSource"), QString::fromUtf8(c.source));
    db().saveSettings(kPid, p);
    // Expected texts exist for these two zones only, so in any other zone the case is skipped
    // rather than failed.
    if (!inZone("Asia/Damascus") && !inZone("America/New_York"))
        GTEST_SKIP() << "runs in the two zones of tests/CMakeLists.txt";
    EXPECT_EQ(rateModel().statusLine(), QString::fromUtf8(inZone("Asia/Damascus") ? c.damascus : c.newYork));
}

// On these dates Damascus is three hours ahead of UTC and New York five behind, so 11:30 becomes
// 14:30 and 06:30. At 23:30 UTC on 5 March, Damascus already shows 02:30 on the 6th while New York
// shows 18:30 on the 5th. The unknown source "other" is labelled as manual.
INSTANTIATE_TEST_SUITE_P(
    Lines, RateStatus,
    ::testing::Values(StatusCase{"2024-03-05T11:30:00.000Z", "auto", "آخر تحديث: 05/03/2024 14:30 (تلقائي)",
                                 "آخر تحديث: 05/03/2024 06:30 (تلقائي)"},
                      // Near midnight the local day differs between the zones.
                      StatusCase{"2024-03-05T23:30:00.000Z", "manual", "آخر تحديث: 06/03/2024 02:30 (يدوي)",
                                 "آخر تحديث: 05/03/2024 18:30 (يدوي)"},
                      StatusCase{"2024-03-05T23:30:00.000Z", "other", "آخر تحديث: 06/03/2024 02:30 (يدوي)",
                                 "آخر تحديث: 05/03/2024 18:30 (يدوي)"}));

} // namespace
