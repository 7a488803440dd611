#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The on-duty roster of one city as the cloud service publishes it, read
// leniently: a missing text reads as "", a missing or mistyped list as empty.
namespace vamlor::models {

// One group of the roster: a title and its entries (string-keyed maps).
struct OdGroup
{
    QString title;
    QList<js::Record> entries;
};

// The roster reply of one city. Every getter derives its answer from the reply
// afresh; nothing here changes it.
class OnDutyView
{
public:
    OnDutyView() = default;
    explicit OnDutyView(js::Record reply);

    const js::Record &reply() const { return reply_; }
    std::optional<js::Record> roster() const;
    QString phase() const;
    QString cityName() const;
    QList<js::Record> pinned() const;
    QList<OdGroup> groups() const;
    // The city's areas: the roster's own list when it has one (even empty),
    // else the areas of the group entries; empty ones dropped, one text per
    // search key (the first met), sorted by code units.
    QStringList areas() const;
    QList<js::Record> all() const;
    // A text of the roster ("" without roster or value).
    QString rosterText(const QString &key) const;
    // The roster's bulletin image addresses.
    QStringList images() const;
    // The `next` object of a reply without tonight's bulletin, or none.
    std::optional<js::Record> next() const;

    QString dutyLabel(const js::Record &entry) const;
    bool isClosed(const js::Record &entry) const;
    QList<OdGroup> visibleGroups(const QStringList &chosen, const QString &search) const;
    std::optional<js::Record> mine(const std::optional<QString> &pharmacyId) const;
    QList<js::Record> shown(const QStringList &chosen, const QString &search, bool showAll) const;
    QString shareText(const QString &url, const QStringList &chosen, const QString &search, bool showAll) const;

    // The entries of a reply value: objects only, each as a map.
    static QList<js::Record> list(const js::Value &value);

    // Most entries a share message lists.
    static constexpr int kShareLimit = 40;

private:
    js::Record reply_;
};

// The search key of a value: Arabic vowel marks, the superscript alef and
// tatweel removed, alef forms, alef maqsura and teh marbuta folded, trimmed,
// lower case.
QString odNorm(const js::Value &value);
// "21:05" gives "9:05 مساءً"; a text without ":" gives "".
QString odTime12(const js::Value &value);
// odTime12 without its "صباحًا" / "مساءً".
QString odShortTime(const js::Value &value);
// "2026-03-07" gives "7/3"; shorter texts and non-digits give "".
QString odDm(const js::Value &value);
// The public on-duty page of a city: the API base without a final "/api",
// "/on-duty/", the slug as one percent-encoded path segment, and one "area="
// query piece per non-empty area.
QString odPublicUrl(const QString &apiBase, const QString &slug, const QStringList &areas);
// encodeURIComponent: UTF-8 percent-encoding that keeps letters, digits and
// - _ . ! ~ * ' ( ).
QString odUriComponent(const QString &text);

} // namespace vamlor::models
