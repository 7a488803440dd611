// The on-duty pharmacies: the city list, one roster per city in each phase of
// the night (before, on, late, none with the next bulletin) and the public
// web page that the share messages, the door poster and the stories open.

#include "cloud_sim.h"

#include "sim_fields.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

using fields::u8;

// Builds on-duty rosters from small helpers, entry into group into roster into reply, and keeps
// one finished reply per city slug in state_. The city list is stored apart from the replies, and
// both routes look a city up there first, so a reply whose slug has no city is never served.
// routeOnDuty gives the JSON answer, adding the city and full picture addresses to a copy, while
// publicOnDutyPage writes the same roster as a web page. The phases are fixed labels in the stored
// data and aren't worked out from the clock.
Record entry(const char *name, const char *address, const char *area, const char *phone, const char *dutyType)
{
    Record e;
    e.insert(QStringLiteral("name"), u8(name));
    e.insert(QStringLiteral("address"), u8(address));
    e.insert(QStringLiteral("area"), u8(area));
    e.insert(QStringLiteral("phone"), QString::fromLatin1(phone));
    e.insert(QStringLiteral("duty_type"), QString::fromLatin1(dutyType));
    return e;
}

Record group(const char *title, const List &entries)
{
    Record g;
    g.insert(QStringLiteral("title"), u8(title));
    g.insert(QStringLiteral("entries"), entries);
    return g;
}

// Groups and pinned are always present, even when empty, but areas is left out if there are none.
// Readers must handle both shapes.
Record roster(const char *startsOn, const char *endsOn, const List &groups, const List &pinned, const List &areas,
              const char *notes)
{
    Record r;
    r.insert(QStringLiteral("starts_on"), QString::fromLatin1(startsOn));
    r.insert(QStringLiteral("ends_on"), QString::fromLatin1(endsOn));
    r.insert(QStringLiteral("start_time"), QStringLiteral("21:00"));
    // The end is earlier than the start because the duty runs past midnight: from 21:00 to 01:30
    // on the following day.
    r.insert(QStringLiteral("end_time"), QStringLiteral("01:30"));
    r.insert(QStringLiteral("notes"), u8(notes));
    // Paths of the stand-in: the answer names them with its own address.
    r.insert(QStringLiteral("images"), List({QStringLiteral("/media/login-popup.png")}));
    if (!areas.isEmpty())
        r.insert(QStringLiteral("areas"), areas);
    r.insert(QStringLiteral("groups"), groups);
    r.insert(QStringLiteral("pinned"), pinned);
    return r;
}

// The default for next is undefined, not null, and leaves the key out of the answer altogether.
Record reply(const char *phase, const Value &rosterValue, const Value &next = js::jsUndefined())
{
    Record r;
    r.insert(QStringLiteral("phase"), QString::fromLatin1(phase));
    r.insert(QStringLiteral("roster"), rosterValue);
    if (!next.isUndefined())
        r.insert(QStringLiteral("next"), next);
    return r;
}

// Names go into the page as text, so markup characters in them are escaped. The bytes are UTF-8 to
// match the charset that the page declares.
QByteArray html(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

} // namespace

// Gives four cities one phase each: damascus on, aleppo late, homs before and latakia none.
// Replies are replaced by slug, but the cities are appended, so a second call would list homs and
// latakia twice.
void CloudSim::seedOnDuty()
{
    const List damascusGroups{
        group("المزة وكفرسوسة",
              List{entry("صيدلية الأمل", "المزة - شارع الجلاء", "المزة", "0112233445", "until_morning"),
                   entry("صيدلية الرازي", "المزة - الأوتوستراد", "المزة", "0112233446", "until_end"),
                   entry("صيدلية ابن سينا", "كفرسوسة - دوار كفرسوسة", "كفرسوسة", "0112233447", "h24"),
                   entry("صيدلية دار الشفاء", "كفرسوسة - شارع المحافظة", "كفرسوسة", "0112233448", "until_end")}),
        group("الشعلان وباب توما",
              List{entry("صيدلية النور", "الشعلان - شارع الحمراء", "الشعلان", "0113344556", "until_end"),
                   entry("صيدلية الياسمين", "باب توما - ساحة باب توما", "باب توما", "0113344557", "until_morning"),
                   entry("صيدلية القلعة", "", "باب توما", "", "until_end")})};
    // The pinned pharmacy is in none of the groups; the web page puts both lists together, so a
    // name in both would appear twice.
    const List damascusPinned{
        entry("صيدلية الشام المركزية", "المالكي - شارع عبد الرحمن الشهبندر", "المالكي", "0114455667", "h24")};
    // The areas are written out by hand and must follow the entries. The last one comes from the
    // pinned pharmacy alone.
    const List damascusAreas{u8("المزة"), u8("كفرسوسة"), u8("الشعلان"), u8("باب توما"), u8("المالكي")};
    state_.onDutyReplies.insert(QStringLiteral("damascus"),
                                reply("on", roster("2026-12-12", "2026-12-18", damascusGroups, damascusPinned,
                                                   damascusAreas, "يرجى الاتصال بالصيدلية قبل الحضور ليلًا")));

    const List aleppoGroups{group(
        "حلب الجديدة والعزيزية",
        List{entry("صيدلية الفرات", "حلب الجديدة - شارع النيل", "حلب الجديدة", "0212233445", "until_end"),
             entry("صيدلية الحمدانية", "الحمدانية - دوار الحمدانية", "الحمدانية", "0212233446", "until_end"),
             entry("صيدلية العزيزية", "العزيزية - شارع القوتلي", "العزيزية", "0212233447", "until_end"),
             entry("صيدلية الشهباء", "العزيزية - ساحة سعد الله", "العزيزية", "0212233448", "until_morning"),
             entry("صيدلية السبيل", "السبيل - شارع الجامعة", "السبيل", "0212233449", "h24")})};
    // The empty areas list means that this roster has no areas key, unlike the one for damascus.
    state_.onDutyReplies.insert(QStringLiteral("aleppo"),
                                reply("late", roster("2026-12-12", "2026-12-18", aleppoGroups, List(), List(), "")));

    const List homsGroups{group("الإنشاءات والغوطة",
                                List{entry("صيدلية الوعر", "الوعر - الشارع العام", "الوعر", "0312233445", "until_end"),
                                     entry("صيدلية الغوطة", "الغوطة - شارع الحضارة", "الغوطة", "0312233446",
                                           "until_morning")})};
    state_.onDutyReplies.insert(QStringLiteral("homs"),
                                reply("before", roster("2026-12-12", "2026-12-18", homsGroups, List(), List(), "")));

    Record next;
    next.insert(QStringLiteral("starts_on"), QStringLiteral("2026-12-19"));
    next.insert(QStringLiteral("ends_on"), QStringLiteral("2026-12-25"));
    // With no roster there is only the coming period, and its dates start the day after the other
    // rosters end: 18 and then 19 December.
    state_.onDutyReplies.insert(QStringLiteral("latakia"), reply("none", nullptr, next));

    Record homs;
    homs.insert(QStringLiteral("slug"), QStringLiteral("homs"));
    homs.insert(QStringLiteral("name"), u8("حمص"));
    homs.insert(QStringLiteral("aliases"), List());
    Record latakia;
    latakia.insert(QStringLiteral("slug"), QStringLiteral("latakia"));
    latakia.insert(QStringLiteral("name"), u8("اللاذقية"));
    latakia.insert(QStringLiteral("aliases"), List());
    // Only these two cities are added here. The replies for damascus and aleppo depend on their
    // cities being in the list already.
    state_.onDutyCities.append(homs);
    state_.onDutyCities.append(latakia);
}

// Replaces the whole reply for the slug. The slug isn't checked against the city list, so the city
// must be there too before the answer can be seen.
void CloudSim::setOnDutyReply(const QString &slug, const js::Record &answer)
{
    std::lock_guard lock(mutex_);
    state_.onDutyReplies.insert(slug, answer);
}

// Returns a copy made under the lock; a slug without a reply gives an empty record.
js::Record CloudSim::onDutyReply(const QString &slug) const
{
    std::lock_guard lock(mutex_);
    return state_.onDutyReplies.value(slug);
}

// Replaces the full list, seeded cities included. Stored replies stay, but those whose city is
// gone are no longer reachable.
void CloudSim::setOnDutyCities(const QList<js::Record> &cities)
{
    std::lock_guard lock(mutex_);
    state_.onDutyCities = cities;
}

std::optional<CloudSim::Reply> CloudSim::routeOnDuty(Call &call)
{
    const QStringList &seg = call.segments;
    // The empty test must come first, as seg[0] needs at least one segment. Paths of another shape
    // are left to other routes.
    if (seg.isEmpty() || seg[0] != u"on-duty" || seg.size() != 2)
        return std::nullopt;
    if (call.method != "GET")
        return message(405, QStringLiteral("Method not allowed."));
    // Tested before the slugs, so a city with the slug "cities" could not be asked for.
    if (seg[1] == u"cities") {
        List results;
        for (const Record &c : state_.onDutyCities)
            results.append(c);
        Record answer;
        answer.insert(QStringLiteral("results"), results);
        return json(200, answer);
    }
    for (const Record &c : state_.onDutyCities) {
        if (fields::text(c, QStringLiteral("slug")) != seg[1])
            continue;
        // A copy, so the city and the full addresses added below don't reach the stored reply.
        Record answer = state_.onDutyReplies.value(seg[1]);
        // A listed city without a stored reply is still a known city: it answers 200 with phase
        // none and a null roster, not 404.
        if (answer.isEmpty()) {
            answer.insert(QStringLiteral("phase"), QStringLiteral("none"));
            answer.insert(QStringLiteral("roster"), nullptr);
        }
        answer.insert(QStringLiteral("city"), c);
        const Value r = answer.value(QStringLiteral("roster"));
        if (r.isMap() && r.toMap().value(QStringLiteral("images")).isArray()) {
            // toMap gives a separate map, so the changed images go back into it, and it must then
            // go back into the answer.
            Record rosterMap = r.toMap();
            List images;
            for (const Value &i : rosterMap.value(QStringLiteral("images")).toArray()) {
                const QString address = i.toString();
                images.append(address.startsWith(u'/') ? QString(baseUrl() + address) : address);
            }
            rosterMap.insert(QStringLiteral("images"), images);
            answer.insert(QStringLiteral("roster"), rosterMap);
        }
        return json(200, answer);
    }
    return message(404, QStringLiteral("المدينة غير موجودة."));
}

// Returns an empty optional for whatever it doesn't serve, an unknown city or another method
// included, where routeOnDuty answers with an error.
std::optional<CloudSim::Reply> CloudSim::publicOnDutyPage(const Call &call)
{
    const QStringList &seg = call.segments;
    if (call.method != "GET" || seg.size() != 2 || seg[0] != u"on-duty")
        return std::nullopt;
    for (const Record &c : state_.onDutyCities) {
        if (fields::text(c, QStringLiteral("slug")) != seg[1])
            continue;
        const Record answer = state_.onDutyReplies.value(seg[1]);
        // The first area asked for narrows the list, as the real page opens on it.
        const QString area = call.query.value(QStringLiteral("area"));
        QByteArray body = "<!doctype html><html lang=\"ar\" dir=\"rtl\"><meta charset=\"utf-8\"><title>"
                          + html(QString::fromUtf8("الصيدليات المناوبة — ") + fields::text(c, QStringLiteral("name")))
                          + "</title><body><h1>" + html(fields::text(c, QStringLiteral("name"))) + "</h1><ul>";
        const Value r = answer.value(QStringLiteral("roster"));
        // A city without a roster still gets its page, with the heading and an empty list.
        if (r.isMap()) {
            // Pinned pharmacies come first, followed by the entries of each group in stored order;
            // the group titles aren't shown.
            List all = r.toMap().value(QStringLiteral("pinned")).toArray();
            for (const Value &g : r.toMap().value(QStringLiteral("groups")).toArray()) {
                for (const Value &e : g.toMap().value(QStringLiteral("entries")).toArray())
                    all.append(e);
            }
            for (const Value &e : all) {
                // The area must match exactly, and pinned entries are filtered as well. For the
                // seeded damascus roster, المزة leaves two names and drops the pinned one; without
                // an area all eight are listed.
                if (!area.isEmpty() && fields::text(e.toMap(), QStringLiteral("area")) != area)
                    continue;
                body += "<li>" + html(fields::text(e.toMap(), QStringLiteral("name"))) + "</li>";
            }
        }
        body += "</ul></body></html>";
        Reply page;
        page.body = body;
        page.contentType = "text/html; charset=utf-8";
        return page;
    }
    return std::nullopt;
}

} // namespace vamlor::cloudsim
