#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"
#include "models/stock/stock_days.h"

#include <QFuture>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vamlor::acc {
class StockBook;
}

namespace vamlor::models {

// What a stock item's badge says: the status key, the badge colour kind
// ("red", "green", "orange") and the label.
struct StockStatus
{
    QString key;
    QString badge;
    QString label;
    bool operator==(const StockStatus &) const = default;
};

// The stock page without its widgets: the status of an item, the filters,
// the thirteen sortable columns, the loader of one page, the figures, the
// selection with its working set, the hand-over of a count scope and the CSV
// export of the whole stock.
class StockListModel
{
public:
    // The stock list's two toolbar filters, by the names fetchPage reads.
    static constexpr QLatin1StringView kCategoryFilter{"cat"};
    static constexpr QLatin1StringView kStatusFilter{"status"};

    explicit StockListModel(js::Value pharmacyId);

    const js::Value &pharmacyId() const { return pid_; }

    // Status of an item at the local day of nowMs; first match wins: out of
    // stock, expired, expiring within 60 days, above its reorder level, low.
    static StockStatus statusOf(const js::Record &item, qint64 nowMs);
    static StockStatus statusOf(const js::Record &item, const StockDays &days);
    // (value, label) of the status select, "" (all) first, "idle" last.
    static const QList<QPair<QString, QString>> &statusFilters();
    // The status filter a route's `filter` asks for; "" for no or an unknown one.
    static QString initialStatus(const std::optional<QString> &filter);

    struct SortColumn
    {
        QString key; // the column's Arabic title
        bool numeric = false;
    };
    static const QList<SortColumn> &sortColumns();
    // A tap on a column header: ascending, then descending, then store order.
    void tapSort(const QString &key);
    const std::optional<QString> &sortKey() const { return sortKey_; }
    int sortDir() const { return sortDir_; }
    // The header text of a sortable column: its label, and " ▲" / " ▼" while sorted.
    QString headerText(const QString &label, const QString &key) const;
    static QString sortTooltip(const QString &key);
    // The comparison of two items under a column: numbers by value, texts by
    // natural order with empty texts after all others in both directions.
    static int compare(const js::Record &a, const js::Record &b, const QString &key, int dir, qint64 nowMs);

    // The loader: active (or, under "idle", idle) items matching the search,
    // category and status, sorted, cut to the asked page. Sets the result
    // count and value (packs times cost over every kept item).
    ListPage fetchPage(const js::Record &params);
    qint64 resultCount() const { return resultCount_; }
    double resultValue() const { return resultValue_; }

    // The kept items of one load, in display order, and what they were
    // read from.
    struct Result;
    // Whether the asked page is cut from the last result as it stands (the
    // same books, day, filters and sort): no reading of the stock.
    bool holds(const js::Record &params) const;
    // The result for the asked filters read on the thread pool over a copy
    // of the books taken now; none when that reading failed (the caller then
    // loads here). Kept by keep(), which cuts the asked page from it.
    QCoro::Task<std::optional<std::shared_ptr<const Result>>> readAway(const js::Record &params) const;
    ListPage keep(std::shared_ptr<const Result> result, const js::Record &params);
    // The first page of a large stock off its front, without reading it
    // whole: with no search and no sort, the first items in store order that
    // the filters keep, looked for among the first kFrontLimit items. None
    // when they do not fill the page; the page is then read whole. The
    // page's total (below 0: no pager), and the result count and value with
    // it, are unknown until a whole reading is kept.
    static constexpr qsizetype kFrontLimit = 2'000;
    std::optional<ListPage> frontPage(const js::Record &params);
    // Whether the result count and value are those of the page shown.
    bool resultKnown() const { return resultKnown_; }

    struct Figures
    {
        qint64 total = 0;
        qint64 available = 0;
        qint64 low = 0;
        qint64 out = 0;
        double value = 0;
        bool operator==(const Figures &) const = default;
    };
    Figures figures() const;
    Figures figures(const acc::StockBook &books) const;
    // Whether the stock is read on the interface thread without a pause
    // felt: larger stock has its figures read by figuresAway, on the thread
    // pool over a copy of the books, and its first page loaded in a turn of
    // the event loop of its own.
    static bool quickToRead();
    QCoro::Task<Figures> figuresAway() const;
    QStringList categories() const;

    // Which items are active is read through the store's lookups of the
    // items each document line and movement names. At a year of sales their
    // first building takes long: whether it would keep the interface
    // waiting, and their building on the thread pool (done at once when
    // built).
    static bool activityWouldWait();
    static QCoro::Task<> activityReady();

    // What the list follows of the books: the items, and the documents
    // their quantities and activity are read from. The result's count and
    // value cover every kept item, so any change of them loads the page
    // again (silently; the selection stays, see onLoaded).
    static ListBooksRows booksRows();

    // Selection: every load keeps the page's rows and clears it, except a
    // refresh of the page shown after a change of the books, which keeps
    // the selected items still on it.
    void onLoaded(const ListPage &page, bool refresh = false);
    const js::List &rows() const { return rows_; }
    void setAllSelected(bool on);
    void setRowSelected(const QString &id, bool on);
    bool isSelected(const QString &id) const { return selected_.contains(id); }
    bool allSelected() const { return allSelected_; }
    const QSet<QString> &selected() const { return selected_; }
    // The rows of the page when nothing is selected, else the selected items
    // afresh from the store, in store order.
    js::List selectedOrAll() const;

    // The JSON list of ids handed to the stock count, or the refusal when
    // there is nothing to count.
    acc::OpResult<QString> countScope() const;
    static QString countScopePrefKey() { return QStringLiteral("kv_stockcount_pending_scope"); }

    // The CSV text of records (header line, no line feed after the last).
    static QString csvText(const js::List &records);
    static QString csvFileName(qint64 nowMs);
    // The whole stock of the pharmacy, idle items included.
    QString exportText() const;
    // The file's bytes of the whole stock, built on a worker thread from the
    // stock as it is now: a large stock does not hold up the page.
    QFuture<QByteArray> exportBytesOffThread() const;
    // The bytes of a text built on a worker thread.
    static QFuture<QByteArray> fileBytesOffThread(std::function<QString()> text);

private:
    js::Value pid_;
    std::optional<QString> sortKey_;
    int sortDir_ = 1;
    qint64 resultCount_ = 0;
    double resultValue_ = 0;
    bool resultKnown_ = true;
    // What a load asks for, read from its parameters and the model's sort.
    struct Asked
    {
        qint64 day = 0; // statuses follow the local date
        QString q;
        QString cat;
        QString status;
        std::optional<QString> sortKey;
        int sortDir = 1;
        bool operator==(const Asked &) const = default;
    };
    Asked askedBy(const js::Record &params) const;
    static Result resultOf(const acc::StockBook &db, const js::Value &pid, const Asked &asked);
    // The last result: paging through it, or a refresh while the books stay
    // the same, costs only the page's slice.
    std::shared_ptr<const Result> last_;
    // The asked page of last_, with the result count and value set.
    ListPage pageOfLast(const js::Record &params);
    js::List rows_;
    QSet<QString> selected_;
    bool allSelected_ = false;
};

struct StockListModel::Result
{
    quint64 generation = 0; // of the books it was read from
    Asked asked;
    // The items looked at and the places of the kept ones among them, in
    // display order.
    js::List source;
    std::vector<qsizetype> rows;
    double value = 0;
};

} // namespace vamlor::models
