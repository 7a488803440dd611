// The on-duty roster's reading and texts: search keys, times, dates, the
// public address, areas, visible groups, the shown list and the share text.

#include "core/js/json.h"
#include "models/on_duty/on_duty_story.h"
#include "models/on_duty/on_duty_view.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;
using js::Record;

namespace {

// Checks how a reply becomes an on-duty roster and its shared text. The first tests call free
// helpers for search keys, times, dates and addresses; the next build an OnDutyView from a reply
// and ask it for groups, shown entries, labels and the share text; the last splits entries into
// story pages. roster supplies one reply whose phase and leading fields vary, while names and
// titles flatten records into short texts for comparing.
Record parse(const char *json)
{
    const js::JsonParseResult r = js::parseJson(QByteArray(json));
    EXPECT_TRUE(r.ok()) << json;
    return r.value.toMap();
}

QString s(const char *text) { return QString::fromUtf8(text); }

QStringList names(const QList<Record> &entries)
{
    QStringList out;
    for (const Record &e : entries)
        out << e.value(QStringLiteral("name")).toString();
    return out;
}

QStringList titles(const QList<OdGroup> &groups)
{
    QStringList out;
    for (const OdGroup &g : groups)
        out << g.title + QLatin1Char(':') + names(g.entries).join(QLatin1Char(','));
    return out;
}

// Two groups, a pinned entry, no own area list; phase given.
OnDutyView roster(const char *phase, const char *extra = "")
{
    // extra is spliced in just before starts_on, so it has to be empty or end with a comma. The
    // data is uneven: one area is spelled two ways, ids come as a number and as text, and a string
    // and a 5 sit where a group and an entry belong, to be skipped.
    QByteArray json = QByteArray(R"({"phase":")") + phase + R"(","city":{"name":"دمشق"},"roster":{)"
                      + extra + R"("starts_on":"2026-12-12","ends_on":"2026-12-18","start_time":"21:00","end_time":"01:30",
        "pinned":[{"name":"P","address":"pa","area":"المالكي","duty_type":"until_end","pharmacy_id":9}],
        "groups":[{"title":"g1","entries":[
            {"name":"صيدلية الأمل","address":"a1","area":"المزة","duty_type":"until_morning","pharmacy_id":"7"},
            {"name":"B","address":"b1","area":"المزّة","duty_type":"until_end"},
            {"name":"C","area":"الشعلان","duty_type":"h24"}]},
          "not a group",
          {"title":"g2","entries":[{"name":"D","address":"d1","area":"الشعلان","duty_type":"until_end"}, 5]}]}})";
    return OnDutyView(parse(json.constData()));
}

} // namespace

TEST(OdHelpers, SearchKeysFoldArabicSpellings)
{
    // Each pair differs in ways that the key removes: hamza or madda on alef, ta marbuta against
    // ha, alef maqsura against ya, stretching marks, vowel signs, outer blanks and letter case.
    const struct { const char *a, *b; } same[] = {
        {"صيدلية الأمل", "صيدليه الامل"}, {"إدلب", "ادلب"}, {"المزة", "المزّة"}, {"آمنة", "امنه"},
        {"مستشفى", "مستشفي"}, {"صيـــدلية", "صيدلية"}, {"  ABC ", "abc"}, {"هٰذا", "هذا"},
    };
    for (const auto &c : same)
        EXPECT_EQ(odNorm(s(c.a)), odNorm(s(c.b))) << c.a;
    EXPECT_EQ(odNorm(s("ً ٌ ")), QString());
    EXPECT_EQ(odNorm(js::jsUndefined()), QString());
}

TEST(OdHelpers, TimesAndDates)
{
    // Hours wrap at 12, with 0 shown as 12, so 21:05 gives 9:05, and 24:00 gives 12 with the
    // evening word. Minutes of zero are left out and 5 is padded to 05. Text without a colon gives
    // nothing, while unreadable parts count as 0, which makes x:y midnight.
    const struct { const char *in, *time12, *shortTime; } times[] = {
        {"00:00", "12 صباحًا", "12"},   {"01:30", "1:30 صباحًا", "1:30"}, {"12:00", "12 مساءً", "12"},
        {"21:05", "9:05 مساءً", "9:05"}, {"24:00", "12 مساءً", "12"},      {"07:5", "7:05 صباحًا", "7:05"},
        {"18:00:00", "6 مساءً", "6"},   {"2100", "", ""},                {"x:y", "12 صباحًا", "12"},
    };
    for (const auto &t : times) {
        EXPECT_EQ(odTime12(s(t.in)), s(t.time12)) << t.in;
        EXPECT_EQ(odShortTime(s(t.in)), s(t.shortTime)) << t.in;
    }
    const struct { const char *in, *dm; } dates[] = {
        {"2026-03-07", "7/3"}, {"2026-12-18", "18/12"}, {"2026-3-7", ""}, {"2026-xx-07", ""}, {"", ""},
    };
    for (const auto &d : dates)
        EXPECT_EQ(odDm(s(d.in)), s(d.dm)) << d.in;
}

TEST(OdHelpers, PublicAddressEncodesTheSlugAndTheAreas)
{
    // A final /api, with or without a slash, is cut from the base, but /apis is kept as an
    // ordinary path. Empty areas add no parameter, so a list of one empty text gives no query.
    const struct { const char *base, *slug; QStringList areas; const char *url; } cases[] = {
        {"https://x.test/api/", "damascus", {QString(), s("باب توما")},
         "https://x.test/on-duty/damascus?area=%D8%A8%D8%A7%D8%A8%20%D8%AA%D9%88%D9%85%D8%A7"},
        {"https://x.test/api", "damascus", {}, "https://x.test/on-duty/damascus"},
        {"https://x.test/api", "damascus", {QString()}, "https://x.test/on-duty/damascus"},
        {"https://x.test/apis", "a", {"x", "y(1)"}, "https://x.test/apis/on-duty/a?area=x&area=y(1)"},
        // A slug cannot add a path, a query or a fragment.
        {"https://x.test/api", "a/../b?c#d", {}, "https://x.test/on-duty/a%2F..%2Fb%3Fc%23d"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(odPublicUrl(s(c.base), s(c.slug), c.areas), s(c.url)) << c.url;
    EXPECT_EQ(odShownAddress(s(cases[0].url)), s("x.test/on-duty/damascus"));
}

TEST(OnDutyViewTest, ReadsAReplyWithoutRoster)
{
    const OnDutyView v(parse(R"({"city":"x"})"));
    EXPECT_EQ(v.phase(), QStringLiteral("none"));
    EXPECT_EQ(v.cityName(), QString());
    EXPECT_FALSE(v.roster());
    EXPECT_TRUE(v.groups().isEmpty() && v.pinned().isEmpty() && v.areas().isEmpty() && v.all().isEmpty());
    EXPECT_TRUE(v.visibleGroups({}, {}).isEmpty());
    // With no roster there is no end time to print, and the label falls back to 1:30.
    EXPECT_EQ(v.dutyLabel(parse(R"({"duty_type":"until_end"})")), s("حتى 1:30"));
}

TEST(OnDutyViewTest, AreasComeFromTheRosterListOrTheEntries)
{
    // Without a list of its own the roster's areas are gathered from the group entries: the two
    // spellings of المزة merge into one, and the pinned entry's المالكي is not taken. An empty
    // list, next, is still a list and is not filled from the entries.
    EXPECT_EQ(roster("on").areas(), QStringList({s("الشعلان"), s("المزة")}));
    EXPECT_TRUE(roster("on", R"("areas":[],)").areas().isEmpty());
    EXPECT_EQ(roster("on", R"("areas":["ب","","أ","ا",null],)").areas(), QStringList({s("أ"), s("ب")}));
}

TEST(OnDutyViewTest, VisibleGroupsBySearchOrChosenAreas)
{
    const OnDutyView v = roster("on");
    // Chosen areas regroup the entries across the roster: C of g1 and D of g2 meet under الشعلان.
    // An area without entries, such as حلب, gives no group. The last search is only vowel signs,
    // folds to an empty key and so counts as no search.
    const struct { QStringList chosen; const char *search; QStringList groups; } cases[] = {
        {{}, "", {s("g1:صيدلية الأمل,B,C"), "g2:D"}},
        // The order of the areas, whatever order they were chosen in.
        {{s("المزة"), s("الشعلان")}, "", {s("الشعلان:C,D"), s("المزة:صيدلية الأمل,B")}},
        {{s("المزّة"), s("حلب")}, "", {s("المزة:صيدلية الأمل,B")}},
        // A search overrides the areas and always gives one group.
        {{s("الشعلان")}, "صيدليه الامل", {s("نتائج البحث عن \"صيدليه الامل\":صيدلية الأمل")}},
        {{}, "zzz", {s("نتائج البحث عن \"zzz\":")}},
        {{}, "d1", {s("نتائج البحث عن \"d1\":D")}},
        {{}, "ًٌ", {s("g1:صيدلية الأمل,B,C"), "g2:D"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titles(v.visibleGroups(c.chosen, s(c.search))), c.groups) << c.search;
}

TEST(OnDutyViewTest, ClosedEntriesAreLeftOutLateAtNight)
{
    // Late at night the until_end entries are closed, the pinned P among them; showAll brings them
    // back.
    const struct { const char *phase; bool showAll; QStringList shown; } cases[] = {
        {"late", false, {s("صيدلية الأمل"), "C"}},
        {"late", true, {"P", s("صيدلية الأمل"), "B", "C", "D"}},
        {"on", false, {"P", s("صيدلية الأمل"), "B", "C", "D"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(roster(c.phase).shown({}, {}, c.showAll)), c.shown) << c.phase;
    // Pinned entries are never narrowed by area or search.
    EXPECT_EQ(names(roster("on").shown({s("الشعلان")}, {}, false)), QStringList({"P", "C", "D"}));
    const OnDutyView v = roster("on");
    // all() puts the pinned P at 0, then the group entries in order: 1 is until_morning, 2
    // until_end with the roster's 01:30, 3 h24.
    EXPECT_EQ(v.dutyLabel(v.all()[1]), s("حتى الصباح"));
    EXPECT_EQ(v.dutyLabel(v.all()[3]), s("24 ساعة"));
    EXPECT_EQ(v.dutyLabel(v.all()[2]), s("حتى 1:30"));
}

TEST(OnDutyViewTest, MineFindsPinnedAndNumericIds)
{
    const OnDutyView v = roster("on");
    // Ids are compared as text, so the number 9 in the reply matches "9".
    EXPECT_EQ(names({*v.mine(QStringLiteral("9"))}), QStringList({"P"}));
    EXPECT_EQ(names({*v.mine(QStringLiteral("7"))}), QStringList({s("صيدلية الأمل")}));
    EXPECT_FALSE(v.mine(std::nullopt));
    EXPECT_FALSE(v.mine(QStringLiteral("8")));
}

TEST(OnDutyViewTest, ShareTextListsAtMostForty)
{
    QByteArray entries;
    for (int i = 0; i < 55; ++i)
        entries += (i ? "," : "") + QByteArray(R"({"name":"n)") + QByteArray::number(i) + R"(","duty_type":"h24"})";
    const QByteArray json = R"({"phase":"on","city":{"name":"حلب"},"roster":{"start_time":"21:00","end_time":"01:30",
        "groups":[{"title":"t","entries":[)" + entries + "]}]}}";
    const OnDutyView big(parse(json.constData()));
    EXPECT_EQ(big.shown({}, {}, false).size(), 55);
    const QStringList lines = big.shareText(QStringLiteral("U"), {}, {}, false).split(QLatin1Char('\n'));
    // Title, hours and a blank line, 40 entries, a blank line and the address: 3 + 40 + 2 = 45,
    // with 15 of the 55 left out.
    ASSERT_EQ(lines.size(), 45);
    EXPECT_EQ(lines[0], s("🌙 الصيدليات المناوبة — حلب"));
    EXPECT_EQ(lines[1], s("9 مساءً حتى 1:30 صباحًا"));
    EXPECT_EQ(lines[3], s("• n0 —  (24 ساعة)"));
    EXPECT_EQ(lines[42], s("• n39 —  (24 ساعة)"));
    EXPECT_EQ(lines[44], s("القائمة المحدّثة: U"));

    const QString areas = roster("late").shareText(QStringLiteral("U"), {s("المزة"), s("الشعلان")}, {}, false);
    // The heading keeps the order the areas were chosen in, while the entries follow the sorted
    // areas. P and B are left out as closed in the late phase. C has no address, which leaves two
    // spaces after its dash.
    EXPECT_EQ(areas, s("🌙 الصيدليات المناوبة — دمشق / المزة، الشعلان\n9 مساءً حتى 1:30 صباحًا\n\n"
                       "• C —  (24 ساعة)\n• صيدلية الأمل — a1 (حتى الصباح)\n\nالقائمة المحدّثة: U"));
    const OnDutyView none(parse(R"({"phase":"none","city":{"name":"حمص"}})"));
    EXPECT_EQ(none.shareText(QStringLiteral("U"), {}, {}, false), s("🌙 الصيدليات المناوبة — حمص\n حتى \n\n\nالقائمة المحدّثة: U"));
}

TEST(OdStory, PagesOfTwelveWithCounters)
{
    // 25 entries split into 12 + 12 + 1. No entries still give one page, as tall as a page of one,
    // and a single page carries no counter.
    const struct { int entries; QList<int> rows; QStringList counters; QList<double> panels; } cases[] = {
        {0, {0}, {QString()}, {324}},
        {12, {12}, {QString()}, {1206}},
        {13, {12, 1}, {"1 / 2", "2 / 2"}, {1206, 324}},
        {25, {12, 12, 1}, {"1 / 3", "2 / 3", "3 / 3"}, {1206, 1206, 324}},
    };
    for (const auto &c : cases) {
        const QList<OdStoryPage> pages = odStoryPages(QList<Record>(c.entries, Record()));
        ASSERT_EQ(pages.size(), c.rows.size()) << c.entries;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].entries.size(), c.rows[i]);
            EXPECT_EQ(pages[i].counter, c.counters[i]);
            EXPECT_DOUBLE_EQ(pages[i].panelHeight, c.panels[i]);
        }
    }
}
