#pragma once

#include "acc/store_core.h"
#include "core/js/value.h"
#include "models/kit/list_page.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include <vector>

namespace vamlor::models {

// The journal register of one pharmacy: every entry the books posted, kept
// whole (no entry is left out for age or number), filtered by period, entry
// type and text, one grid row per line. The totals cover every entry the
// filters keep, not only the page shown. Widget-free; UI thread.
class JournalRegister
{
public:
    explicit JournalRegister(js::Value pharmacyId);

    // The filters: plain local days yyyy-MM-dd ("" no bound) and an entry
    // type key ("" all types).
    QString from;
    QString to;
    QString type;

    // (key, label) of the thirteen types the filter offers, in order.
    static const QList<QPair<QString, QString>> &types();
    // The label of a type key; the key itself when the table lacks it.
    static QString typeLabel(const QString &key);

    struct Totals
    {
        qint64 count = 0;
        double debit = 0;
        double credit = 0;
    };
    // One page of the kept entries (newest first) for the list's params
    // ("q", "page", "per_page"); the totals of all kept entries come with it.
    ListPage load(const js::Record &params, Totals *totals = nullptr) const;
    // The first page of the newest entries read off the front of the journal
    // alone, for an opening that comes before the journal's figures are read
    // (load() would wait for them): the rows of load()'s first page unless an
    // entry further back was dated after them, no totals, and no count (the
    // pager shows none). None when a filter or a search is set or the front
    // holds too few of the pharmacy's entries to tell.
    std::optional<ListPage> frontPage(const js::Record &params) const;
    // The kept entries, newest first.
    js::List kept(const QString &query, Totals *totals = nullptr) const;

    // The seven cells of each line of an entry: date, type and reference,
    // description on the first line only; account name, debit, credit.
    static QList<QStringList> entryRows(const js::Value &entry);

    // The tile texts: count, total debit, total credit and the balance
    // ("—" before the first load).
    static QStringList tileTexts(const Totals &totals, bool loaded);
    // The tile texts while the totals are being read.
    static QStringList busyTileTexts();
    static bool balanced(const Totals &totals);
    static QString balancedText();   // "متوازن ✓"
    static QString unbalancedText(); // "غير متوازن ✗"
    static QString emptyText();
    static QString searchHint();

private:
    // The period's first instant and the instant after it (none: no bound).
    std::pair<std::optional<qint64>, std::optional<qint64>> period() const;
    // The page of the entries kept by the period and type, newest first,
    // from the journal's kept figures when they are at hand; none otherwise.
    std::optional<ListPage> keptPage(const js::Record &params, Totals *totals) const;

    struct Kept
    {
        acc::StoreCore::FieldsSnapshot journal;
        std::vector<qsizetype> newestFirst; // places in `journal`
    };
    Kept keep(const QString &query, Totals *totals) const;

    js::Value pharmacyId_;
};

} // namespace vamlor::models
