/*
 * Pins down the rules the staff portal works by, from the tabs a role opens to the request bodies
 * for a skipped or delivered stop. Replies and records are written as JSON, parsed by rec or val
 * and handed to free functions that return a plain value or text, so no server or screen is
 * needed. StaffToast keeps state between calls, and it takes the time as an argument instead of
 * reading a clock. Many cases feed missing or misshapen fields, because the rules must still give
 * a defined answer for them.
 */
#include "models/warehouse_staff/staff_portal_rules.h"

#include "core/api/api_exception.h"
#include "wh_json.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

TEST(StaffPortal, RoleDecidesTabsAndSections)
{
    // An unknown role is its own label, and a missing one reads as the text "null". Neither is
    // picker or courier, yet both start on the courier tab.
    struct Case { const char *staff; const char *label; bool tabs; bool picker; bool courier; const char *start; } cases[] = {
        {R"({"role":"both"})", "تحضير وتوصيل", true, true, true, "picker"},
        {R"({"role":"picker"})", "موظف تحضير", false, true, false, "picker"},
        {R"({"role":"courier"})", "موظف توصيل", false, false, true, "courier"},
        {R"({"role":"manager"})", "manager", false, false, false, "courier"},
        {R"({})", "null", false, false, false, "courier"},
    };
    for (const Case &c : cases) {
        const QString role = staffRole(rec(c.staff));
        EXPECT_EQ(staffRoleLabel(role), QString::fromUtf8(c.label)) << c.staff;
        EXPECT_EQ(staffShowsRoleTabs(role), c.tabs) << c.staff;
        EXPECT_EQ(staffIsPicker(role), c.picker) << c.staff;
        EXPECT_EQ(staffIsCourier(role), c.courier) << c.staff;
        EXPECT_EQ(staffStartTab(role), QString::fromLatin1(c.start)) << c.staff;
    }
}

// The token is dropped only when the server refuses it or "/me" answers
// without a staff record; no connection or a server error keeps it.
TEST(StaffPortal, SessionIsForgottenOnlyWhenRefused)
{
    // The exception is packed without being thrown, which lets one function judge both failures
    // and replies. A request that never reached the server has no status, hence the optional.
    auto failure = [](std::optional<int> status, bool offline) {
        return std::make_exception_ptr(api::ApiException(QStringLiteral("x"), status, {}, offline));
    };
    EXPECT_EQ(staffMeOutcome(failure(401, false)), StaffMeOutcome::forget);
    EXPECT_EQ(staffMeOutcome(failure(403, false)), StaffMeOutcome::forget);
    EXPECT_EQ(staffMeOutcome(failure(std::nullopt, true)), StaffMeOutcome::retry);
    EXPECT_EQ(staffMeOutcome(failure(500, false)), StaffMeOutcome::retry);
    EXPECT_EQ(staffMeOutcome(val(R"({"staff":{"name":"علي","role":"both"}})")), StaffMeOutcome::signedIn);
    EXPECT_EQ(staffMeOutcome(val(R"({"staff":null})")), StaffMeOutcome::forget);
    EXPECT_EQ(staffMeOutcome(val(R"([])")), StaffMeOutcome::forget);
}

TEST(StaffPortal, AttendanceStates)
{
    // The check-in decides first: an empty one gives state 0 even when a check-out is present.
    // Only the start of each text is compared.
    struct Case { const char *reply; int state; const char *textStart; } cases[] = {
        {R"({"attendance":{"check_in":"2026-06-10T05:10:00Z","check_out":"2026-06-10T14:00:00Z"}})", 2, "حضور "},
        {R"({"attendance":{"check_in":"2026-06-10T05:10:00Z","check_out":null}})", 1, "حاضر منذ "},
        {R"({"attendance":{"check_in":"","check_out":"2026-06-10T14:00:00Z"}})", 0, "لم يُسجَّل حضورك اليوم بعد"},
        {R"({"attendance":null})", 0, "لم يُسجَّل حضورك اليوم بعد"},
        {R"([])", 0, "لم يُسجَّل حضورك اليوم بعد"},
    };
    for (const Case &c : cases) {
        const StaffAttendance a = staffAttendanceOf(val(c.reply));
        EXPECT_EQ(a.state, c.state) << c.reply;
        EXPECT_TRUE(a.text.startsWith(QString::fromUtf8(c.textStart))) << c.reply;
    }
    // Without a reply the state is -1, which none of the replies above gives, so "not known yet"
    // stays distinct from "not checked in".
    EXPECT_EQ(StaffAttendance().state, -1);
    EXPECT_EQ(staffScanToast(val(R"({"action":"check_in"})")), QStringLiteral("تم تسجيل حضورك ✅"));
    // Only "check_in" gets the arrival text; another action, a missing one or a reply that is no
    // object gets the departure text.
    for (const char *reply : {R"({"action":"check_out"})", R"({})", R"("ok")"})
        EXPECT_EQ(staffScanToast(val(reply)), QStringLiteral("تم تسجيل انصرافك ✅")) << reply;
}

TEST(StaffPortal, OneToastAtATime)
{
    StaffToast toast;
    toast.show(QStringLiteral("أول"), 1000);
    // The second toast replaces the first and starts its own 2600 ms: it ends at 1500 + 2600 =
    // 4100, not at the first one's 3600.
    toast.show(QStringLiteral("ثانٍ"), 1500);
    EXPECT_EQ(toast.visibleAt(1600), QStringLiteral("ثانٍ"));
    // 4099 is the last visible millisecond; the end itself is already outside.
    EXPECT_EQ(toast.visibleAt(1500 + 2599), QStringLiteral("ثانٍ"));
    EXPECT_FALSE(toast.visibleAt(1500 + 2600).has_value());
    EXPECT_EQ(toast.removeAtMs(), 4100);
}

TEST(StaffPortal, RouteCompletionWaitsForEveryStop)
{
    // A skipped stop counts as done just like a visited one, and a route without a list of stops
    // has nothing pending, so it can be completed.
    struct Case { const char *route; RouteAction action; bool enabled; } cases[] = {
        {R"({"status":"planned","stops":[{"status":"pending"}]})", RouteAction::start, true},
        {R"({"status":"in_progress","stops":[{"status":"visited"},{"status":"pending"}]})", RouteAction::complete, false},
        {R"({"status":"in_progress","stops":[{"status":"visited"},{"status":"skipped"}]})", RouteAction::complete, true},
        {R"({"status":"in_progress"})", RouteAction::complete, true},
        {R"({"status":"completed","stops":[]})", RouteAction::none, false},
    };
    for (const Case &c : cases) {
        const RouteButton b = routeButton(rec(c.route));
        EXPECT_EQ(b.action, c.action) << c.route;
        EXPECT_EQ(b.enabled, c.enabled) << c.route;
    }
    const js::Record planned = rec(R"({"status":"planned"})");
    const js::Record driving = rec(R"({"status":"in_progress"})");
    // Both conditions are needed: the route is under way and the stop is still pending.
    EXPECT_FALSE(stopOffersActions(planned, rec(R"({"status":"pending"})")));
    EXPECT_TRUE(stopOffersActions(driving, rec(R"({"status":"pending"})")));
    EXPECT_FALSE(stopOffersActions(driving, rec(R"({"status":"visited"})")));
    EXPECT_EQ(routeSubtitle(rec(R"({"route_date":"2026-06-10T06:00:00","vehicle":{"plate_number":"123"}})")),
              QStringLiteral("2026-06-10 · 🚗 123"));
    // With neither date nor vehicle record a single space is left, so a check for an empty string
    // would not catch this case.
    EXPECT_EQ(routeSubtitle(rec(R"({"vehicle":"x"})")), QStringLiteral(" "));
    EXPECT_EQ(stopTitle(rec(R"({"order":{"order_no":"WO-1"}})")), QStringLiteral("—"));
    EXPECT_EQ(stopAddressLine(rec(R"({"order":{"order_no":"WO-1"}})")), QStringLiteral(" "));
    EXPECT_EQ(stopOrderNo(rec(R"({})")), QStringLiteral("()"));
}

// Cancelling or dismissing the prompt aborts the skip.
TEST(StaffPortal, SkipNeedsAnAnswerAndDeliveryACode)
{
    EXPECT_FALSE(skipBody(std::nullopt).has_value());
    // An empty answer is still an answer: the skip goes ahead with a null reason. A given reason
    // keeps its outer blanks, unlike the delivery code below.
    EXPECT_EQ(js::toJson(*skipBody(QString())), QByteArray(R"({"reason":null})"));
    EXPECT_EQ(js::toJson(*skipBody(QStringLiteral(" مغلق "))), QByteArray(R"({"reason":" مغلق "})"));

    for (const char *code : {"", "   "})
        EXPECT_EQ(deliverBody(QString::fromUtf8(code), QStringLiteral("علي")).msg(),
                  QStringLiteral("أدخل رمز التوصيل أولًا"));
    // The code is trimmed before it is sent, and a recipient name of blanks alone becomes null.
    EXPECT_EQ(js::toJson(deliverBody(QStringLiteral(" 4821 "), QStringLiteral(" ")).value()),
              QByteArray(R"({"code":"4821","pod_recipient_name":null})"));
}

TEST(StaffPortal, PickerAndPickingListTexts)
{
    // An empty note drops its whole line, while missing items still count as 0.
    EXPECT_EQ(pickerDetailText(rec(R"({"pharmacy":{"name":"صيدلية الشفاء"},"pharmacy_note":""})")),
              QStringLiteral("🏥 صيدلية الشفاء\n📦 0 صنف"));
    EXPECT_EQ(pickerDetailText(rec(R"({"pharmacy":"x","items":[1,2],"pharmacy_note":"عاجل"})")),
              QStringLiteral("🏥 —\n📦 2 صنف\n📝 عاجل"));
    EXPECT_TRUE(pickerStarts(rec(R"({"status":"confirmed"})")));
    EXPECT_FALSE(pickerStarts(rec(R"({"status":"held"})")));
    EXPECT_EQ(pickerStatusLabel(QStringLiteral("held")), QStringLiteral("held"));
    // The details join only the parts an item has, so the first shows its strength with no
    // separator. The second has no unit, which leaves the blank after its quantity.
    const auto items = pickingItems(val(R"({"items":[{"name":"أ","qty":2,"unit":"علبة","strength":"5mg"},
        {"shelf_code":"A-3","name":"ب","qty":1,"barcode":"622","manufacturer":"ابن حيان"}]})"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items[0].shelf.has_value());
    EXPECT_EQ(items[0].details, QStringLiteral("5mg"));
    EXPECT_EQ(items[1].details, QStringLiteral("#622 · ابن حيان"));
    EXPECT_EQ(items[1].qty, QStringLiteral("1 "));
    EXPECT_EQ(pickingPharmacyLine(val(R"({"pharmacy":{"name":"ش","address":"دمشق"}})")), QStringLiteral("🏥 ش — دمشق"));
}
