/*
 * Reads a city's on-duty roster reply and turns it into texts, groups and filtered entry lists.
 * The free functions format times, dates and addresses, and odNorm supplies the key by which areas
 * and searches are compared. OnDutyView holds only the reply: roster() opens it, pinned() and
 * groups() read the entries from that, and visibleGroups(), shown() and shareText() each build on
 * the step before. No result is cached, so the getters can be called in any order, but each call
 * walks the reply again.
 */
#include "models/on_duty/on_duty_view.h"

#include "core/js/js_values.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

namespace {

QString textOf(const Value &value) { return js::escStr(value); }

// A list value read without detaching it (a non-const walk would copy the
// shared reply).
const js::List itemsOf(const Value &value) { return value.toArray(); }


QString field(const Record &map, const QString &key) { return textOf(map.value(key)); }

// A whole number written in ASCII digits (a sign allowed), or 0.
int wholeNumber(const QString &piece)
{
    // Text that is not a number, or one too large for int, reads as 0, so a caller cannot tell it
    // from a real 0.
    bool ok = false;
    const int n = piece.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// Stricter than wholeNumber: a sign, a space or an empty piece gives none instead of 0. odDm
// relies on that difference to reject a malformed date.
std::optional<int> digits(const QString &piece)
{
    if (piece.isEmpty())
        return std::nullopt;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return piece.toInt();
}

} // namespace

// Both sides of a comparison must pass through here, since the folded text matches only other
// folded text. It is a key for comparing and not for display: areas() keeps the original spelling
// beside it.
QString odNorm(const Value &value)
{
    const QString text = textOf(value);
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Dropped units leave no gap, so a word with vowel marks or tatweel gets the same key as
        // the bare word.
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue;
        if (u == 0x0623 || u == 0x0625 || u == 0x0622)
            out += QChar(0x0627);
        else if (u == 0x0649)
            out += QChar(0x064A);
        else if (u == 0x0629)
            out += QChar(0x0647);
        else
            out += c;
    }
    return out.trimmed().toLower();
}

QString odTime12(const Value &value)
{
    const QString text = textOf(value);
    if (!text.contains(u':'))
        return {};
    const QStringList pieces = text.split(u':');
    const int hour = wholeNumber(pieces.value(0));
    const int minutes = wholeNumber(pieces.value(1));
    // The added 12 keeps a negative hour in range, as % keeps the sign in C++: -1 gives 11. Hours
    // 0 and 12 both come out as 0 and are shown as 12, while 21 gives 9.
    int shown = ((hour % 12) + 12) % 12;
    if (shown == 0)
        shown = 12;
    QString out = QString::number(shown);
    // Full hours drop their minutes, so "21:00" reads "9 مساءً", and "21:05" keeps its zero
    // through the padding. Unreadable minutes count as 0 and vanish too.
    if (minutes != 0)
        out += u':' + QString::number(minutes).rightJustified(2, u'0');
    out += hour < 12 ? u" صباحًا"_s : u" مساءً"_s;
    return out;
}

QString odShortTime(const Value &value)
{
    QString t = odTime12(value);
    // The suffixes carry their leading space, so no trailing blank is left: "01:30" gives "1:30".
    // They must stay identical to those odTime12 appends, or the text comes back uncut.
    for (const QString &suffix : {u" مساءً"_s, u" صباحًا"_s}) {
        if (t.endsWith(suffix))
            return t.chopped(suffix.size());
    }
    return t;
}

QString odDm(const Value &value)
{
    const QString text = textOf(value);
    if (text.size() < 10)
        return {};
    // Works by position, day at 8 and month at 5, so a time after the date does no harm. Going
    // through int drops leading zeros: "07" becomes 7.
    const std::optional<int> day = digits(text.mid(8, 2));
    const std::optional<int> month = digits(text.mid(5, 2));
    if (!day || !month)
        return {};
    return QString::number(*day) + u'/' + QString::number(*month);
}

QString odUriComponent(const QString &text)
{
    // Qt leaves letters, digits and - . _ ~ alone by itself; the second argument adds the other
    // marks to keep. The result is pure ASCII, so fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString odPublicUrl(const QString &apiBase, const QString &slug, const QStringList &areas)
{
    QString base = apiBase;
    // The form with a final slash is tested first and loses five characters, the other four, so
    // both leave the same base with no slash before "/on-duty/".
    if (base.endsWith(u"/api/"))
        base.chop(5);
    else if (base.endsWith(u"/api"))
        base.chop(4);
    QStringList pieces;
    for (const QString &area : areas) {
        if (!area.isEmpty())
            pieces << u"area="_s + odUriComponent(area);
    }
    // The slug comes from the server: encoded, a "/", "?" or "#" in it
    // cannot reach another page or add to the query.
    QString url = base + u"/on-duty/"_s + odUriComponent(slug);
    // With no areas, or only empty ones, the address ends at the slug without a bare "?".
    if (!pieces.isEmpty())
        url += u'?' + pieces.join(u'&');
    return url;
}

OnDutyView::OnDutyView(Record reply) : reply_(std::move(reply)) {}

// Items that are not maps are skipped one by one, so a single bad item does not lose the rest of
// the list.
QList<Record> OnDutyView::list(const Value &value)
{
    QList<Record> out;
    if (!value.isArray())
        return out;
    for (const Value &item : itemsOf(value)) {
        if (item.isMap())
            out.append(item.toMap());
    }
    return out;
}

// None means the reply has no roster map; an empty map still counts as a roster. The getters built
// on this answer with empty results when there is none.
std::optional<Record> OnDutyView::roster() const
{
    const Value r = reply_.value(u"roster"_s);
    if (!r.isMap())
        return std::nullopt;
    return r.toMap();
}

// A missing or null phase becomes "none", so callers can compare texts without a separate check.
QString OnDutyView::phase() const
{
    const Value p = reply_.value(u"phase"_s);
    return p.isUndefined() || p.isNull() ? u"none"_s : js::jsStr(p);
}

QString OnDutyView::cityName() const
{
    const Value city = reply_.value(u"city"_s);
    return city.isMap() ? field(city.toMap(), u"name"_s) : QString();
}

QString OnDutyView::rosterText(const QString &key) const
{
    const std::optional<Record> r = roster();
    return r ? field(*r, key) : QString();
}

QStringList OnDutyView::images() const
{
    QStringList out;
    const std::optional<Record> r = roster();
    if (!r || !r->value(u"images"_s).isArray())
        return out;
    for (const Value &v : itemsOf(r->value(u"images"_s))) {
        const QString t = textOf(v);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

std::optional<Record> OnDutyView::next() const
{
    const Value n = reply_.value(u"next"_s);
    if (!n.isMap())
        return std::nullopt;
    return n.toMap();
}

QList<Record> OnDutyView::pinned() const
{
    const std::optional<Record> r = roster();
    return r ? list(r->value(u"pinned"_s)) : QList<Record>();
}

// A group whose entries are missing or mistyped is kept with an empty list; only items that are
// not maps are dropped.
QList<OdGroup> OnDutyView::groups() const
{
    QList<OdGroup> out;
    const std::optional<Record> r = roster();
    if (!r)
        return out;
    const Value groups = r->value(u"groups"_s);
    if (!groups.isArray())
        return out;
    for (const Value &g : itemsOf(groups)) {
        if (!g.isMap())
            continue;
        const Record map = g.toMap();
        out.append(OdGroup{field(map, u"title"_s), list(map.value(u"entries"_s))});
    }
    return out;
}

QStringList OnDutyView::areas() const
{
    QStringList texts;
    const std::optional<Record> r = roster();
    if (r && r->value(u"areas"_s).isArray()) {
        for (const Value &v : itemsOf(r->value(u"areas"_s)))
            texts << textOf(v);
    } else {
        // The fallback reads group entries only, so an area that occurs just among the pinned
        // entries is not offered.
        for (const OdGroup &g : groups()) {
            for (const Record &e : g.entries)
                texts << field(e, u"area"_s);
        }
    }
    QStringList kept;
    QSet<QString> keys;
    for (const QString &t : std::as_const(texts)) {
        if (t.isEmpty())
            continue;
        // Duplicates go before the sort, so the spelling that survives is the first in the reply
        // and not the lowest in code units.
        const QString key = odNorm(t);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        kept << t;
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Pinned entries come first, so mine() returns the pinned copy when a pharmacy is also in a group.
QList<Record> OnDutyView::all() const
{
    QList<Record> out = pinned();
    for (const OdGroup &g : groups())
        out += g.entries;
    return out;
}

QString OnDutyView::dutyLabel(const Record &entry) const
{
    const QString type = field(entry, u"duty_type"_s);
    if (type == u"until_morning")
        return u"حتى الصباح"_s;
    if (type == u"h24")
        return u"24 ساعة"_s;
    const QString end = rosterText(u"end_time"_s);
    // Without an end time the label falls back to "01:30" and reads "حتى 1:30".
    return u"حتى "_s + odShortTime(end.isEmpty() ? u"01:30"_s : end);
}

// Only entries that run until the bulletin's end time can close, and only in the "late" phase; the
// other duty types stay open here.
bool OnDutyView::isClosed(const Record &entry) const
{
    return phase() == u"late" && field(entry, u"duty_type"_s) == u"until_end";
}

// A search takes precedence and ignores the chosen areas; without one, chosen areas regroup the
// entries; with neither, the roster's own groups come back unchanged. Pinned entries are not
// included, so shown() adds them itself.
QList<OdGroup> OnDutyView::visibleGroups(const QStringList &chosen, const QString &search) const
{
    const QList<OdGroup> all = groups();
    QList<Record> collected;
    for (const OdGroup &g : all)
        collected += g.entries;

    // Tested after folding, so a search of blanks or vowel marks alone counts as no search.
    const QString key = odNorm(search);
    if (!key.isEmpty()) {
        OdGroup result{u"نتائج البحث عن \""_s + search + u'"', {}};
        for (const Record &e : std::as_const(collected)) {
            // The fields are joined before folding, so a search can run from the end of the name
            // into the address.
            const QString text = field(e, u"name"_s) + u' ' + field(e, u"address"_s) + u' ' + field(e, u"area"_s);
            if (odNorm(text).contains(key))
                result.entries.append(e);
        }
        // Returned even without a match, so the caller still has the heading with an empty list
        // under it.
        return {result};
    }
    if (chosen.isEmpty())
        return all;

    QSet<QString> chosenKeys;
    for (const QString &c : chosen)
        chosenKeys.insert(odNorm(c));
    QList<OdGroup> out;
    // Walking areas() gives the groups in its sorted order, whatever the order of choice. A chosen
    // area that is not in it yields no group, while a listed one without entries yields an empty
    // group.
    for (const QString &area : areas()) {
        const QString areaKey = odNorm(area);
        if (!chosenKeys.contains(areaKey))
            continue;
        OdGroup group{area, {}};
        for (const Record &e : std::as_const(collected)) {
            if (odNorm(e.value(u"area"_s)) == areaKey)
                group.entries.append(e);
        }
        out.append(group);
    }
    return out;
}

std::optional<Record> OnDutyView::mine(const std::optional<QString> &pharmacyId) const
{
    if (!pharmacyId)
        return std::nullopt;
    for (const Record &e : all()) {
        const Value id = e.value(u"pharmacy_id"_s);
        // Ids are compared as text. Missing and null ids are passed over before the conversion, so
        // they cannot match by their text form.
        if (!id.isUndefined() && !id.isNull() && js::jsStr(id) == *pharmacyId)
            return e;
    }
    return std::nullopt;
}

QList<Record> OnDutyView::shown(const QStringList &chosen, const QString &search, bool showAll) const
{
    // Pinned entries skip the search and the area choice, but the closed filter below applies to
    // them as well.
    QList<Record> entries = pinned();
    for (const OdGroup &g : visibleGroups(chosen, search))
        entries += g.entries;
    if (!showAll)
        entries.removeIf([this](const Record &e) { return isClosed(e); });
    return entries;
}

QString OnDutyView::shareText(const QString &url, const QStringList &chosen, const QString &search,
                              bool showAll) const
{
    QStringList lines;
    QString title = u"🌙 الصيدليات المناوبة — "_s + cityName();
    if (!chosen.isEmpty())
        title += u" / "_s + chosen.join(u"، "_s);
    lines << title;
    lines << odTime12(rosterText(u"start_time"_s)) + u" حتى "_s + odTime12(rosterText(u"end_time"_s));
    lines << QString();
    const QList<Record> entries = shown(chosen, search, showAll);
    // The limit counts entries left after filtering, pinned ones first: of 45 shown, the first 40
    // are listed and the link below stands for the full list.
    for (qsizetype i = 0; i < entries.size() && i < kShareLimit; ++i) {
        const Record &e = entries[i];
        lines << u"• "_s + field(e, u"name"_s) + u" — "_s + field(e, u"address"_s) + u" ("_s + dutyLabel(e) + u')';
    }
    lines << QString();
    lines << u"القائمة المحدّثة: "_s + url;
    return lines.join(u'\n');
}

} // namespace vamlor::models
