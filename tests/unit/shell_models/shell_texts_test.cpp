/*
 * Checks the small rules behind the frame's texts, timing, announcements and contact links. The
 * status and update texts are computed from plain values, and the two timing rules take the time
 * in milliseconds as an argument, so no test has to wait. Announcements and contact details start
 * as JSON replies, which are parsed first and then read field by field, with a fallback or no
 * result where a field has the wrong form.
 */
#include "models/shell/announcement.h"
#include "models/shell/contact_rows.h"
#include "models/shell/double_tap.h"
#include "models/shell/pull_gate.h"
#include "models/shell/shell_texts.h"

#include "core/js/json.h"

#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

using models::ShellTexts;

TEST(ShellTexts, SyncBadgeFollowsTheStatus)
{
    const struct {
        bool online;
        int pending;
        bool needsLogin;
        const char *text;
        // Has a default so that only the rows about an unreachable server need to name it. It must
        // stay last for that to work.
        bool serverUnreachable = false;
    } cases[] = {
        {true, 0, false, "🟢 متصل ومتزامن"},
        {true, 3, false, "🟡 جارٍ مزامنة 3 عمليات..."},
        {false, 0, false, "🔴 غير متصل"},
        {false, 5, false, "🔴 غير متصل — 5 عمليات بانتظار المزامنة"},
        {true, 0, true, "🟠 انتهت الجلسة — سجّل الدخول مجددًا لإرسال 0 عملية"},
        {false, 2, true, "🟠 انتهت الجلسة — سجّل الدخول مجددًا لإرسال 2 عملية"},
        {true, 7, false, "🔴 تعذّر الوصول إلى الخادم — 7 عمليات بانتظار المزامنة", true},
        {false, 7, false, "🔴 غير متصل — 7 عمليات بانتظار المزامنة", true},
        {true, 7, true, "🟠 انتهت الجلسة — سجّل الدخول مجددًا لإرسال 7 عمليات", true},
    };
    // The order of precedence shows where states overlap. An ended session wins over everything,
    // even with 0 writes waiting. Being offline comes next, so an unreachable server is named only
    // while online. The count of waiting writes decides only after these.
    for (const auto &c : cases)
        EXPECT_EQ(ShellTexts::syncBadgeText({c.online, c.pending, c.needsLogin, c.serverUnreachable}), QString::fromUtf8(c.text));
}

TEST(ShellTexts, SignOutWarnsOfOperationsNotYetSent)
{
    // With nothing waiting the question stands alone, without a warning about 0 operations.
    EXPECT_EQ(ShellTexts::logoutQuestion(0), QStringLiteral("تسجيل الخروج؟"));
    EXPECT_EQ(ShellTexts::logoutQuestion(7),
              QStringLiteral("تسجيل الخروج؟\nلم تُرسَل بعدُ 7 عمليات إلى الخادم. تبقى محفوظة على هذا الجهاز وتُرسَل عند الاتصال."));
}

TEST(ShellTexts, UpdatePercentRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(ShellTexts::percent(0.456), 46);
    // 44.5 and 12.5 go up to 45 and 13; rounding halves to the even number would give 44 and 12.
    EXPECT_EQ(ShellTexts::percent(0.445), 45);
    EXPECT_EQ(ShellTexts::percent(0.125), 13);
    EXPECT_EQ(ShellTexts::updateChipText(QStringLiteral("2.0.0"), 0.456), QStringLiteral("⏳ جارٍ تنزيل التحديث 46%"));
    // A finished download switches to the text about installing instead of showing 100%. With no
    // known progress the percentage is left out.
    EXPECT_EQ(ShellTexts::updateProgressText(1.0), QStringLiteral("جارٍ بدء التثبيت…"));
    EXPECT_EQ(ShellTexts::updateProgressText(std::nullopt), QStringLiteral("جارٍ تنزيل التحديث… "));
}

TEST(ShellTimers, DoubleTapOpensOncePerQuickPair)
{
    models::DoubleTap tap;
    EXPECT_FALSE(tap.tap(1000));
    // The second tap comes 299 ms after the first, just inside the limit. It uses up the pair, so
    // the tap at 1350 has nothing to join.
    EXPECT_TRUE(tap.tap(1299));
    EXPECT_FALSE(tap.tap(1350)); // a third quick tap starts a new pair
    EXPECT_FALSE(tap.tap(1650)); // 300 ms apart: not a double tap
    // The late tap at 1650 was not lost: it began a new pair, which this one completes 50 ms
    // later.
    EXPECT_TRUE(tap.tap(1700));
}

TEST(ShellTimers, BackgroundPullsWaitThirtySeconds)
{
    // The wait counts from the last pull, not from the last tick. After the pull at 3000, the tick
    // at 32999 is 1 ms early and the one at 33000 is exactly on time.
    models::PullGate gate;
    EXPECT_TRUE(gate.tick(false, 3000)); // the first tick always pulls
    EXPECT_FALSE(gate.tick(false, 6000));
    EXPECT_FALSE(gate.tick(false, 32999));
    EXPECT_TRUE(gate.tick(false, 33000));
    EXPECT_TRUE(gate.tick(true, 36000)); // the foreground pulls on every tick
    EXPECT_TRUE(gate.tick(true, 39000));
    // Foreground pulls count as well: the last one was at 39000, only 3 seconds ago.
    EXPECT_FALSE(gate.tick(false, 42000));
}

js::Value reply(const char *json)
{
    return js::parseJson(QByteArray(json)).value;
}

TEST(Announcement, ColoursAndActivityParseStrictly)
{
    using A = models::Announcement;
    const struct {
        const char *value;
        std::optional<quint32> colour;
    } colours[] = {
        {"\"#f57c00\"", 0xFFF57C00u}, {"\"#333\"", 0xFF333333u}, {"\"#80112233\"", 0xFF112233u},
        {"\"red\"", std::nullopt},    {"\"#zzzzzz\"", std::nullopt}, {"12", std::nullopt}, {"\"#\"", std::nullopt},
    };
    // Three digits are doubled, so "#333" becomes 333333. Of eight digits the first two are
    // dropped and the colour is made opaque: "#80112233" becomes FF112233. Colour names and
    // numbers are not accepted.
    for (const auto &c : colours)
        EXPECT_EQ(A::parseColor(reply(c.value)), c.colour) << c.value;

    const auto parsed = [](const char *json) { return A::fromReply(reply(json), false); };
    // The text "1" does not switch an announcement on; the number 1 and true do, as the cases
    // below show.
    EXPECT_FALSE(parsed("{\"announcement\":{\"is_active\":\"1\",\"message\":\"x\"}}"));
    const auto warning = parsed("{\"announcement\":{\"id\":7,\"is_active\":1,\"message\":\"<b>x</b>\",\"severity\":"
                                "\"warning\",\"bg_color\":\"blue\",\"font_size\":\"20\"}}");
    ASSERT_TRUE(warning);
    // "blue" cannot be read as a colour, so the background comes from the severity.
    EXPECT_EQ(warning->background, 0xFFF57C00u);
    EXPECT_EQ(warning->tagText(), QStringLiteral("تنبيه"));
    EXPECT_EQ(warning->fontSize, 13.1);
    EXPECT_EQ(warning->id, QStringLiteral("7"));
    EXPECT_EQ(warning->message, QStringLiteral("<b>x</b>")); // shown as plain text
    // An unknown severity takes the look and the tag of plain information, and a missing message
    // does not prevent the announcement.
    const auto other = parsed("{\"announcement\":{\"is_active\":true,\"severity\":\"odd\",\"font_bold\":false}}");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->background, 0xFF1976D2u);
    EXPECT_EQ(other->tagText(), QStringLiteral("معلومة"));
    EXPECT_FALSE(other->bold);
    EXPECT_EQ(A::fromReply(reply("{\"announcement\":{\"is_active\":1}}"), true)->fontSize, 13.6);
}

TEST(ContactRows, LinksAreBuiltSafely)
{
    using C = models::ContactRows;
    // Blanks and dashes are removed for both kinds of link. The plus sign stays in the phone link
    // but is dropped for WhatsApp.
    EXPECT_EQ(C::phoneLink(QStringLiteral(" +963 11-222 ")), QUrl(QStringLiteral("tel:+96311222")));
    EXPECT_EQ(C::whatsAppLink(QStringLiteral("+963 944 000")), QUrl(QStringLiteral("https://wa.me/963944000")));
    // An address without a scheme is taken as https; an explicit http is kept.
    EXPECT_EQ(C::webLink(QStringLiteral("vamlor.example")), QUrl(QStringLiteral("https://vamlor.example")));
    EXPECT_EQ(C::webLink(QStringLiteral("http://a.example/x")), QUrl(QStringLiteral("http://a.example/x")));
    for (const char *unsafe : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "vamlor:open"})
        EXPECT_EQ(C::webLink(QString::fromUtf8(unsafe)), std::nullopt) << unsafe;
    const auto mail = C::mailLink(QStringLiteral("a b?x@y.example"));
    EXPECT_EQ(mail, std::nullopt);
    // The question mark is allowed in the address but must be encoded. Left as it is, it would
    // start a query, and "subject=" would become a header of the mail.
    const auto encoded = C::mailLink(QStringLiteral("help+desk?subject=x@y.example"));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(encoded->query().isEmpty()) << "the address must not carry a query";
    EXPECT_EQ(C::shownWebsite(QStringLiteral("https://a.example")), QStringLiteral("a.example"));
    // The prefix is removed only in lower case; the address is otherwise shown as it was written.
    EXPECT_EQ(C::shownWebsite(QStringLiteral("HTTPS://a.example")), QStringLiteral("HTTPS://a.example"));

    // Fields that are empty or hold only blanks make no row. A contact that is not an object reads
    // as an empty record.
    const js::Record blank = C::contactOf(reply("{\"contact\":{\"phone\":\"  \",\"email\":\"\"}}"));
    EXPECT_TRUE(C::rows(blank).isEmpty());
    EXPECT_TRUE(C::contactOf(reply("{\"contact\":5}")).isEmpty());
}

} // namespace
} // namespace vamlor::test
