/*
 * Checks the small functions that turn raw market values into what is shown: star ratings, seller
 * badges, the expiry pill, the product line, error messages and picture addresses. They take
 * loosely typed JSON values, so the cases include nulls, texts in place of numbers and values that
 * are no object. An optional result marks the difference between nothing to show and something
 * empty or zero to show. The expiry pill also takes a clock, which the test fixes so that the
 * outcome does not depend on today's date.
 */
#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "models/market/market_values.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Record;
using js::Value;

namespace {

// Returns the bare value and not a record, since the cases below also pass numbers, null and text.
Value json(const char *text)
{
    return js::parseJson(QByteArray(text)).value;
}

} // namespace

// The count decides whether there are stars: 0, null and an empty text give none, however good the
// average. The average is then rounded, 4.5 to five stars and 4.4 to four, and kept within 0 to 5.
// An unreadable average shows five empty stars.
TEST(MarketValues, StarsFollowTheRoundedAverageAndNeedACount)
{
    struct Case
    {
        const char *avg;
        const char *count;
        std::optional<QString> stars;
    };
    const QList<Case> cases = {
        {"4.6", "0", std::nullopt},
        {"4.6", "null", std::nullopt},
        {"4.6", "\"\"", std::nullopt},
        {"4.5", "3", QStringLiteral("★★★★★")},
        {"4.4", "3", QStringLiteral("★★★★☆")},
        {"7", "3", QStringLiteral("★★★★★")},
        {"-2", "3", QStringLiteral("☆☆☆☆☆")},
        {"\"x\"", "3", QStringLiteral("☆☆☆☆☆")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.avg) + " / " + c.count);
        const auto stars = marketStars(json(c.avg), json(c.count));
        // Stops the test when only one side has stars, so the expected stars are present wherever
        // they are dereferenced below.
        ASSERT_EQ(stars.has_value(), c.stars.has_value());
        if (stars) {
            EXPECT_EQ(stars->stars, *c.stars);
            EXPECT_EQ(stars->count, QStringLiteral("(") + QString::fromLatin1(c.count) + QStringLiteral(")"));
        }
    }
}

// The order is verified, stars, score. A score of 8 is green, 7.9 orange and 4.9 red. A null score
// gives no badge, but an unreadable one counts as 0.0 and gives a red badge.
TEST(MarketValues, SellerBadgesInOrderWithScoreColours)
{
    struct Case
    {
        const char *seller;
        QStringList texts;
        std::optional<ScoreTone> tone;
    };
    const QList<Case> cases = {
        {"null", {}, std::nullopt},
        {R"({"is_verified":true,"rating_avg":4.5,"rating_count":3,"score":8})",
         {QStringLiteral("✔ موثّقة"), QStringLiteral("★★★★★"), QStringLiteral("⭐ 8.0/10")}, ScoreTone::Green},
        {R"({"score":7.9})", {QStringLiteral("⭐ 7.9/10")}, ScoreTone::Orange},
        {R"({"score":4.9})", {QStringLiteral("⭐ 4.9/10")}, ScoreTone::Red},
        {R"({"score":null})", {}, std::nullopt},
        {R"({"score":"x"})", {QStringLiteral("⭐ 0.0/10")}, ScoreTone::Red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seller);
        const auto badges = sellerBadges(json(c.seller));
        QStringList texts;
        for (const auto &b : badges)
            texts << b.text;
        EXPECT_EQ(texts, c.texts);
        if (c.tone) {
            // The score badge is expected at the end, so last() finds it; the rows that name a
            // tone are those with a score.
            EXPECT_EQ(badges.last().tone, *c.tone);
            EXPECT_EQ(badges.last().tooltip, QStringLiteral("نقاط الأداء (آخر 60 يومًا)"));
        }
    }
}

// 31 + 28 + 31 days lead from 1 January to 1 April, so that date is exactly 90 days ahead and
// still gets the pill, while the next day gets none. Part days matter around zero: half a day
// ahead shows 0 days, but five hours past is already expired, so cutting the fraction off towards
// zero would merge the two.
TEST(MarketValues, ExpiryPillCountsWholeDaysOnTheClock)
{
    // 2026-01-01T00:00:00Z
    const qint64 now = 1767225600000;
    const qint64 day = 86400000;
    struct Case
    {
        const char *name;
        qint64 nowMs;
        QString expiry;
        std::optional<QString> pill;
    };
    const QList<Case> cases = {
        {"90 days ahead", now, QStringLiteral("2026-04-01"), QStringLiteral("⏳ ينتهي خلال 90 يومًا")},
        {"91 days ahead", now, QStringLiteral("2026-04-02"), std::nullopt},
        {"hours past", now + 5 * 3600000, QStringLiteral("2026-01-01"), QStringLiteral("منتهي الصلاحية")},
        {"half a day ahead", now - day / 2, QStringLiteral("2026-01-01"), QStringLiteral("⏳ ينتهي خلال 0 يومًا")},
        {"unreadable", now, QStringLiteral("soon"), std::nullopt},
        {"missing", now, QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FixedClock clock(c.nowMs);
        Record listing;
        // An empty expiry stands for a listing without the key, not for one with an empty text.
        if (!c.expiry.isEmpty())
            listing.insert(QStringLiteral("expiry_date"), c.expiry);
        EXPECT_EQ(marketExpiryWarn(listing, clock), c.pill);
    }
}

// An empty line and no line are different results. A barcode alone makes the product worth a line
// but is not printed in it, so the line is empty; with no truthy field, or a value that is no
// object, there is none. The factory sign goes with the manufacturer, so a strength alone stands
// without it.
TEST(MarketValues, SpecLineOfTheTruthyParts)
{
    struct Case
    {
        const char *product;
        std::optional<QString> line;
    };
    const QList<Case> cases = {
        {R"({"manufacturer":"ألفا","strength":"500mg","form":"أقراص"})", QStringLiteral("🏭 ألفا · 500mg · أقراص")},
        {R"({"strength":"5","form":""})", QStringLiteral("5")},
        {R"({"barcode":"622"})", QString(QStringLiteral(""))},
        {R"({"barcode":""})", std::nullopt},
        {"7", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(productSpecLine(json(c.product)), c.line) << c.product;
}

// The two functions differ over a queued request: marketApiError reports it as a success with its
// own text, marketErrorOr as a failure. They also word a refusal differently, the first with a
// prefix and the second bare. The fallback text is used when the exception's message is empty.
TEST(MarketValues, ErrorReportsOfTheTwoKinds)
{
    const auto queued = std::make_exception_ptr(api::QueuedException(QStringLiteral("محفوظة")));
    const auto refused =
        std::make_exception_ptr(api::ApiException(QStringLiteral("مرفوض"), 422, js::jsUndefined(), false));
    const auto empty = std::make_exception_ptr(api::ApiException(QString(), 500, js::jsUndefined(), false));
    EXPECT_TRUE(marketApiError(queued).isOk());
    EXPECT_EQ(marketApiError(queued).text, QStringLiteral("محفوظة"));
    EXPECT_EQ(marketApiError(refused).text, QStringLiteral("خطأ: مرفوض"));
    EXPECT_FALSE(marketErrorOr(queued, QStringLiteral("تعذّر")).isOk());
    EXPECT_EQ(marketErrorOr(refused, QStringLiteral("تعذّر")).text, QStringLiteral("مرفوض"));
    EXPECT_EQ(marketErrorOr(empty, QStringLiteral("تعذّر")).text, QStringLiteral("تعذّر"));
}

// The scheme decides: an https address is returned unchanged, while a file address gives nothing,
// so a value from a server cannot make the client open a local file as a picture. A number or an
// empty text gives nothing either.
TEST(MarketValues, PicturesLoadOnlyFromWebAddresses)
{
    EXPECT_EQ(marketImageUrl(Value(QStringLiteral("https://x.test/a.png"))), QStringLiteral("https://x.test/a.png"));
    EXPECT_EQ(marketImageUrl(Value(QStringLiteral("file:///etc/passwd"))), std::nullopt);
    EXPECT_EQ(marketImageUrl(Value(0)), std::nullopt);
    EXPECT_EQ(marketImageUrl(Value(QString())), std::nullopt);
}
