/*
 * Picks a city, fetches its on-duty roster and derives the page's texts, groups and links from the
 * result. setup reads the city list and the saved choices, then runs load; the reload timer and
 * setCity end in load too. The roster is parsed on a worker thread and stored in view_, and the
 * const methods below compute their answers from view_, chosen_, search_ and showAll_ at each
 * call. The coroutines hold a QPointer to the model and test it after a co_await before touching
 * members, since the page may be gone by then. Changes to the shown state are announced by the one
 * signal changed.
 */
#include "models/on_duty/on_duty_model.h"

#include "acc/op_result.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/files/whatsapp.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/app_settings.h"
#include "core/settings/local_prefs.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using js::Value;

namespace {

const QString kCityKey = u"od_city"_s;

// A list value read without detaching it (a non-const walk would copy the
// shared reply).
const js::List arrayOf(const Value &value) { return value.toArray(); }


// A freshly read roster and the chosen areas it still offers; made off the
// interface thread.
struct ReadRoster
{
    OnDutyView view;
    // The subset of the user's areas found in this roster, in the user's order and spelling.
    QStringList chosen;
};

// Works only on its arguments, so it can run away from the model's thread. Areas are matched by
// their odNorm key rather than letter by letter. With A and B chosen and a roster that lists only
// B, chosen comes back as B alone.
ReadRoster readRoster(const Record &reply, const QStringList &chosen)
{
    ReadRoster out{OnDutyView(reply), {}};
    QSet<QString> keys;
    for (const QString &a : out.view.areas())
        keys.insert(odNorm(a));
    for (const QString &c : chosen) {
        if (keys.contains(odNorm(c)))
            out.chosen << c;
    }
    return out;
}

} // namespace

// The timer is only configured here; setup starts it. Passing this as the connection's context
// drops the connection when the model is destroyed.
OnDutyModel::OnDutyModel(std::optional<auth::Pharmacy> pharmacy, QObject *parent)
    : QObject(parent), pharmacy_(std::move(pharmacy)), apiBase_(settings::AppSettings::defaultApiBaseUrl())
{
    reload_.setInterval(kReloadMs);
    connect(&reload_, &QTimer::timeout, this, [this] { async::detach(load()); });
}

// The cities are tried in list order, and each one's name before its aliases, so the first match
// wins when several would fit.
QString OnDutyModel::chooseCity(const QList<Record> &cities, const QString &saved, const QString &pharmacyCity)
{
    if (cities.isEmpty())
        return {};
    if (!saved.isEmpty()) {
        // A saved slug counts only while the list still has it; otherwise the choice falls through
        // to the pharmacy's city.
        for (const Record &c : cities) {
            if (js::escStr(c.value(u"slug"_s)) == saved)
                return saved;
        }
    }
    const QString mine = pharmacyCity.trimmed();
    if (!mine.isEmpty()) {
        for (const Record &c : cities) {
            QList<Value> names{c.value(u"name"_s)};
            if (c.value(u"aliases"_s).isArray()) {
                for (const Value &a : arrayOf(c.value(u"aliases"_s)))
                    names << a;
            }
            for (const Value &n : names) {
                // The pharmacy's city must contain the listed name, not the reverse: "North
                // Springfield" matches a city named "Springfield", but "Spring" does not. A
                // missing name or a null alias is skipped before it is turned into text.
                if (!n.isUndefined() && !n.isNull() && mine.contains(js::jsStr(n)))
                    return js::escStr(c.value(u"slug"_s));
            }
        }
    }
    return js::escStr(cities.first().value(u"slug"_s));
}

QStringList OnDutyModel::parseSavedAreas(const std::optional<QString> &stored)
{
    // An absent preference is read as an empty JSON list, so it takes the same path as a stored
    // one and yields no areas.
    const js::JsonParseResult parsed = js::parseJson(stored.value_or(u"[]"_s).toUtf8());
    QStringList out;
    if (!parsed.ok() || !parsed.value.isArray())
        return out;
    for (const Value &v : arrayOf(parsed.value))
        out << js::jsStr(v);
    return out;
}

bool OnDutyModel::isWebAddress(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

QCoro::Task<> OnDutyModel::setup()
{
    QPointer<OnDutyModel> self = this;
    apiBase_ = settings::AppSettings::instance().apiBaseUrl();
    // The timer may start before a city is known because load returns at once while slug_ is
    // empty.
    reload_.start();
    QList<Record> cities;
    try {
        const Record reply = co_await api::MaterialsApi::instance().onDutyCities();
        cities = OnDutyView::list(reply.value(u"results"_s));
    } catch (...) {
        // No city list: the page says so below.
    }
    if (!self)
        co_return;
    cities_ = cities;
    const QString saved = settings::LocalPrefs::instance().readNow(kCityKey).value_or(QString());
    const QString slug = chooseCity(cities_, saved, pharmacy_ && pharmacy_->city ? *pharmacy_->city : QString());
    // An empty slug covers both a failed request and an empty list, since each leaves cities_
    // without entries.
    if (slug.isEmpty()) {
        error_ = u"تعذّر تحميل المحافظات — تحقّق من الاتصال"_s;
        Q_EMIT changed();
        co_return;
    }
    slug_ = slug;
    // The areas are stored per city, so they can be read only once the slug is settled.
    chosen_ = parseSavedAreas(settings::LocalPrefs::instance().readNow(areasKey(slug)));
    Q_EMIT changed();
    co_await load();
}

QCoro::Task<> OnDutyModel::load()
{
    if (slug_.isEmpty())
        co_return;
    QPointer<OnDutyModel> self = this;
    // Numbers this load. If load 1 is waiting when load 2 starts, loads_ becomes 2, and the reply
    // to load 1 finds its own 1 outdated and is dropped. The tests below check self first because
    // loads_ and slug_ are members.
    const quint64 mine = ++loads_;
    const QString slug = slug_;
    std::optional<Record> reply;
    std::exception_ptr failure;
    try {
        reply = co_await api::MaterialsApi::instance().onDuty(slug);
    } catch (...) {
        // The exception is kept rather than reported here, so that a failure of an outdated load
        // is dropped like an outdated reply.
        failure = std::current_exception();
    }
    // A newer load (a city change, the refresh button, the timer) decides.
    if (!self || mine != loads_ || slug != slug_)
        co_return;
    // A failed reload leaves view_ alone, so a roster already loaded stays in place beside the
    // error.
    if (!reply) {
        error_ = u"تعذّر تحميل المناوبات: "_s + acc::refusalMessageOf(failure);
        Q_EMIT changed();
        co_return;
    }
    // The work and its future are named: a temporary in a co_await
    // expression is destroyed twice by the compiler we build with.
    auto work = [r = *reply, chosen = chosen_] { return readRoster(r, chosen); };
    // The worker gets its own copies of the reply and the chosen areas and does not touch the
    // model. Parsing is a second wait, which is why the same staleness test follows it.
    QFuture<ReadRoster> reading = async::offThread(std::move(work));
    const ReadRoster read = co_await reading;
    if (!self || mine != loads_ || slug != slug_)
        co_return;
    view_ = read.view;
    error_.reset();
    chosen_ = read.chosen;
    Q_EMIT changed();
}

// The slug is taken by value because the coroutine's frame must own it across the wait for the
// write; a reference could dangle by then.
QCoro::Task<> OnDutyModel::setCity(QString slug)
{
    QPointer<OnDutyModel> self = this;
    co_await settings::LocalPrefs::instance().write(kCityKey, slug);
    if (!self)
        co_return;
    chosen_ = parseSavedAreas(settings::LocalPrefs::instance().readNow(areasKey(slug)));
    slug_ = slug;
    // Without this the old city's roster would stand under the new slug until the reply came, or
    // for longer if the load failed.
    view_.reset();
    error_.reset();
    Q_EMIT changed();
    co_await load();
}

bool OnDutyModel::isSelected(const QString &area) const
{
    const QString key = odNorm(area);
    for (const QString &c : chosen_) {
        if (odNorm(c) == key)
            return true;
    }
    return false;
}

void OnDutyModel::toggleArea(const QString &area)
{
    if (area.isEmpty()) {
        chosen_.clear();
    } else if (isSelected(area)) {
        const QString key = odNorm(area);
        // Removes every entry with the same key, so isSelected is false afterwards even if the
        // list held two spellings of the area.
        chosen_.removeIf([&](const QString &c) { return odNorm(c) == key; });
    } else {
        chosen_ << area;
    }
    search_.clear();
    // Stored as a JSON list of texts, the form parseSavedAreas reads back. The write is detached,
    // so the signal below does not wait for it.
    List list;
    for (const QString &c : std::as_const(chosen_))
        list.append(c);
    async::detach(settings::LocalPrefs::instance().write(areasKey(slug_), QString::fromUtf8(js::toJson(list))));
    Q_EMIT changed();
}

void OnDutyModel::setSearch(const QString &text)
{
    // Unchanged text sends no signal, so a listener that writes the same text back cannot start a
    // loop.
    if (text == search_)
        return;
    search_ = text;
    Q_EMIT changed();
}

void OnDutyModel::flipShowAll()
{
    showAll_ = !showAll_;
    Q_EMIT changed();
}

void OnDutyModel::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    Q_EMIT changed();
}

QString OnDutyModel::loadingText() const
{
    return error_.value_or(u"جارٍ تحميل الصيدليات المناوبة…"_s);
}

QString OnDutyModel::headline() const
{
    return u"🌙 الصيدليات المناوبة — "_s + (view_ ? view_->cityName() : QString());
}

std::optional<QString> OnDutyModel::bulletinLine() const
{
    if (!view_ || !view_->roster())
        return std::nullopt;
    const OnDutyView &v = *view_;
    return u"نشرة من "_s + odDm(v.rosterText(u"starts_on"_s)) + u" إلى "_s + odDm(v.rosterText(u"ends_on"_s))
           + u" · من "_s + odTime12(v.rosterText(u"start_time"_s)) + u" حتى "_s
           + odTime12(v.rosterText(u"end_time"_s));
}

OnDutyModel::Status OnDutyModel::status() const
{
    if (!view_)
        return {};
    const OnDutyView &v = *view_;
    const QString phase = v.phase();
    const QString start = v.rosterText(u"start_time"_s);
    const QString end = v.rosterText(u"end_time"_s);
    if (phase == u"on")
        return {Tone::on, u"المناوبة جارية الآن حتى "_s + odTime12(end)};
    if (phase == u"late")
        return {Tone::late, u"انتهت مناوبة "_s + odShortTime(end) + u" — المفتوح الآن: \"حتى الصباح\" و\"24 ساعة\""_s};
    if (phase == u"before")
        return {Tone::before, u"مناوبة الليلة تبدأ الساعة "_s + odTime12(start) + u" وحتى "_s + odTime12(end)};
    // Any phase other than the three above ends here, with the next bulletin's dates added when
    // the view has one.
    QString text = u"لا توجد نشرة مناوبة منشورة لهذه الليلة بعد"_s;
    if (const std::optional<Record> next = v.next()) {
        text += u" — النشرة القادمة من "_s + odDm(next->value(u"starts_on"_s)) + u" إلى "_s
                + odDm(next->value(u"ends_on"_s));
    }
    return {Tone::none, text};
}

std::optional<QString> OnDutyModel::mineNotice() const
{
    if (!view_)
        return std::nullopt;
    const std::optional<Record> mine = view_->mine(pharmacy_ ? std::optional(pharmacy_->id) : std::nullopt);
    if (!mine)
        return std::nullopt;
    return u"⭐ صيدليتك ضمن نشرة المناوبة هذا الأسبوع ("_s + view_->dutyLabel(*mine) + u")."_s;
}

QList<QPair<QString, QString>> OnDutyModel::cityOptions() const
{
    QList<QPair<QString, QString>> out;
    for (const Record &c : cities_)
        out.append({js::escStr(c.value(u"slug"_s)), js::escStr(c.value(u"name"_s))});
    return out;
}

QList<OnDutyModel::ShownGroup> OnDutyModel::shownGroups() const
{
    QList<ShownGroup> out;
    if (!view_)
        return out;
    for (const OdGroup &g : view_->visibleGroups(chosen_, trimmedSearch())) {
        ShownGroup s{g.title, {}, {}};
        for (const Record &e : g.entries) {
            // Closed entries are dropped unless showAll_ is set, but a group that loses all its
            // cards is still listed. With 5 entries of which 2 are closed, the count reads 3 and
            // closedLeftOut adds 2.
            if (showAll_ || !view_->isClosed(e))
                s.cards.append(e);
        }
        s.count = QString::number(s.cards.size()) + u" صيدلية"_s;
        out.append(s);
    }
    return out;
}

int OnDutyModel::closedLeftOut() const
{
    if (!view_ || showAll_)
        return 0;
    int n = 0;
    // Must walk the same groups, with the same areas and search, as shownGroups, or the number on
    // the toggle would not match the hidden cards.
    for (const OdGroup &g : view_->visibleGroups(chosen_, trimmedSearch())) {
        for (const Record &e : g.entries)
            n += view_->isClosed(e) ? 1 : 0;
    }
    return n;
}

std::optional<QString> OnDutyModel::toggleLabel() const
{
    if (!view_)
        return std::nullopt;
    const QString end = odShortTime(view_->rosterText(u"end_time"_s));
    // No label means there is nothing to toggle. With everything shown, the offer to hide appears
    // only in the "late" phase; otherwise the label needs at least one card left out.
    if (showAll_) {
        if (view_->phase() != u"late")
            return std::nullopt;
        return u"إخفاء صيدليات "_s + end + u" المغلقة"_s;
    }
    const int left = closedLeftOut();
    if (left <= 0)
        return std::nullopt;
    return u"عرض كل صيدليات الليلة ("_s + QString::number(left) + u" أغلقت الساعة "_s + end + u')';
}

bool OnDutyModel::isMine(const Record &entry) const
{
    const Value id = entry.value(u"pharmacy_id"_s);
    // Ids are compared as text, and an entry without one matches nobody.
    return pharmacy_ && !id.isUndefined() && !id.isNull() && js::jsStr(id) == pharmacy_->id;
}

QString OnDutyModel::url(const std::optional<QStringList> &areas) const
{
    // No argument and an empty list differ: the first takes the chosen areas, the second asks for
    // the address with no area.
    return odPublicUrl(apiBase_, slug_, areas.value_or(chosen_));
}

QString OnDutyModel::shareLink() const
{
    const QString text = view_ ? view_->shareText(url(), chosen_, trimmedSearch(), showAll_) : QString();
    // The text is encoded so that its spaces, line breaks and "&" stay inside the one query value.
    return QString::fromLatin1(files::kWhatsappBase) + u"?text="_s + odUriComponent(text);
}

QString OnDutyModel::mapLink(const Record &entry) const
{
    QStringList parts;
    for (const QString &p : {js::escStr(entry.value(u"name"_s)), js::escStr(entry.value(u"address"_s)),
                             view_ ? view_->cityName() : QString()}) {
        // Empty parts are skipped so the join leaves no stray spaces: name "A", no address and
        // city "C" give "A C".
        if (!p.isEmpty())
            parts << p;
    }
    return u"https://www.google.com/maps/search/?api=1&query="_s + odUriComponent(parts.join(u' '));
}

std::optional<QString> OnDutyModel::storyRefusal() const
{
    // Two or more groups with neither an area nor a search are refused; a single group needs no
    // choice.
    if (view_ && chosen_.isEmpty() && trimmedSearch().isEmpty() && view_->groups().size() >= 2)
        return u"اختر منطقتك أولًا من الأزرار أعلاه — صورة لكل منطقة"_s;
    return std::nullopt;
}

QList<Record> OnDutyModel::storyEntries() const
{
    return view_ ? view_->shown(chosen_, trimmedSearch(), showAll_) : QList<Record>();
}

QString OnDutyModel::storyTitle() const
{
    if (!chosen_.isEmpty())
        return chosen_.join(u"، "_s);
    if (!trimmedSearch().isEmpty() || !view_)
        return {};
    // With no area and no search, storyRefusal lets through one group at most, so the first title
    // names the whole picture.
    const QList<OdGroup> groups = view_->groups();
    return groups.isEmpty() ? QString() : groups.first().title;
}

QString OnDutyModel::storySavedText(int images)
{
    if (images == 1)
        return u"حُفظت الصورة في مجلد التنزيلات — انشرها كحالة من واتساب"_s;
    return u"حُفظت "_s + QString::number(images) + u" صور في مجلد التنزيلات — انشرها كحالة من واتساب"_s;
}

QString OnDutyModel::folderNotOpenedText(const QString &folder)
{
    return u"تعذّر فتح المجلد الذي حُفظت فيه: "_s + folder;
}

} // namespace vamlor::models
