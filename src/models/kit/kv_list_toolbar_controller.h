#pragma once

#include "core/js/value.h"
#include "models/kit/kv_list_filter.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace vamlor::models {

// The state and rules of a paged list: search text with its debounce, filter
// values, page and page size, the loads and what the list shows. The list
// widget (KvListToolbar) shows it and forwards input; a page keeps a pointer
// to it to reload, reset, filter or search from outside.
//
// Operations do nothing until start() and after stop() — while no list is
// shown. Loads overlap only in time: each one takes a sequence number and only
// the reply of the newest is applied; older replies and errors are dropped.
// Runs on the UI thread.
class KvListToolbarController : public QObject
{
    Q_OBJECT

public:
    // Fetches one page. Receives a fresh map {"q", "page", "per_page", then one
    // entry per filter value}. Called with the map by value; the function
    // object is kept alive until its task ends.
    using Loader = std::function<QCoro::Task<ListPage>(js::Record params)>;
    // Called after each successful load; what it throws is shown as the error.
    using LoadedHandler = std::function<void(const ListPage &)>;
    // Makes one page at once from what is already at hand (a list held in
    // memory, a read of the local books): no load of such a list waits.
    using PageSource = std::function<ListPage(const js::Record &params)>;

    explicit KvListToolbarController(QObject *parent = nullptr);
    ~KvListToolbarController() override;

    // Configuration, read afresh at each use. Unless set, the loading text is
    // "جارٍ التحميل...", the error prefix "خطأ: ", the debounce 350 ms and the
    // page size 20.
    void setLoader(Loader loader) { loader_ = std::move(loader); }
    // The loader of a list whose pages are made at once.
    void setPageSource(PageSource source);
    void setOnLoaded(LoadedHandler handler) { onLoaded_ = std::move(handler); }
    void setFilters(QList<KvListFilter> filters) { filters_ = std::move(filters); }
    const QList<KvListFilter> &filters() const { return filters_; }
    void setEmptyText(const QString &text);
    void setLoadingText(const QString &text);
    void setErrorPrefix(const QString &text) { errorPrefix_ = text; }
    void setDebounceMs(int ms) { debounceMs_ = ms; }
    // The page size at start; later the page-size select sets it.
    void setDefaultPerPage(int perPage);

    // Every notification of the sender's signal reloads the current page
    // silently (the rows stay on screen until the reply). Only the first
    // notifier given is followed.
    template <typename Sender, typename Signal>
    void followRefresh(const Sender *sender, Signal signal)
    {
        if (refreshConnection_)
            return;
        refreshConnection_ = connect(sender, signal, this, [this] { refreshSilently(); });
    }

    // Follows the store's change notices made on this computer row by row,
    // as the list's model declares its rows (see ListBooksRows). Notices of
    // the server's changes are left to the remote revision the list follows
    // (followRefresh). Replaces what was followed before.
    void followBooks(ListBooksRows rows);
    // What one notice did to the list.
    enum class BooksApplied
    {
        nothing, // it wrote nothing the list shows
        rows,    // the rows it names were refreshed or removed in place
        reload,  // the current page loads again, silently
    };
    BooksApplied applyBooksChange(const acc::BooksChange &change);

    // When the list is first shown: filter values from each filter's initial
    // value, then the first load.
    void start();
    // When the list goes away: the pending search is cancelled, the refresh
    // notifier is let go and replies still on their way are dropped.
    void stop();
    bool isAttached() const { return attached_; }

    // Loads the current page with the current search, size and filters,
    // showing the loading text. Completes when the load does.
    QCoro::Task<> reload();
    // Loads the current page again without the loading text: the rows stay
    // on screen until the reply (after a change of what they show).
    void refreshSilently();
    // Clears the search text and every filter (unless keepSearch) and loads
    // page 1.
    void reset(bool keepSearch = false);
    // Sets a filter value (any key), goes to page 1 and loads.
    void setFilter(const QString &key, const QString &value);
    // Searches at once for the current text: page 1, no debounce.
    void search();

    // Input from the list's own search box: every change restarts the
    // debounce; when it fires, page 1 loads.
    void editSearch(const QString &text);
    // Input from an outside search field, on every change of its text or
    // selection: only a change of the trimmed text restarts the debounce.
    void followOutsideSearch(const QString &text);
    // A pager button: that page loads.
    void goToPage(qint64 page);
    // The page-size select: a number text (20 when it is none), page 1, load.
    void choosePerPage(const QString &valueText);

    // What the list shows.
    const QString &searchText() const { return searchText_; }
    QString filterValue(const QString &key) const;
    qint64 page() const { return page_; }
    qint64 perPage() const { return perPage_; }
    qint64 total() const { return total_; }
    qint64 lastPage() const { return lastPage_; }
    // The page size the last reply reported; the summary counts with it.
    qint64 replyPerPage() const { return replyPerPage_; }
    // The items of the last page loaded; the grid shows them only while
    // message() is none.
    const js::List &items() const { return items_; }
    // The loading, empty or error text the grid shows instead of rows.
    const std::optional<QString> &message() const { return message_; }
    bool failed() const { return failed_; }
    // The summary and the page buttons show only while total() >= 0.
    bool showsPager() const { return total_ >= 0; }
    QString summaryText() const;
    bool isSearchPending() const { return debounce_.isActive(); }
    // Whether the last load applied was a silent refresh of the page shown
    // (a change of the books) rather than a load the user asked for.
    bool lastLoadSilent() const { return lastLoadSilent_; }

    // The loader parameters for the current state.
    js::Record loaderParams() const;

signals:
    // What the list shows changed; the view repaints.
    void changed();
    // The controller changed the search text itself (reset); the view puts
    // it into its search field.
    void searchTextChanged(const QString &text);
    // Items first..last were replaced in place after a change notice;
    // changed() follows.
    void rowsChanged(qsizetype first, qsizetype last);
    // Items first..last left the page after a change notice (the total
    // counts them no more); changed() follows.
    void rowsRemoved(qsizetype first, qsizetype last);

private:
    void restartDebounce();
    void startLoad(bool silent);
    QCoro::Task<> guardedLoad(bool silent);
    QCoro::Task<> load(bool silent);
    void showError(const QString &text);

    Loader loader_;
    LoadedHandler onLoaded_;
    QList<KvListFilter> filters_;
    QString emptyText_;
    QString loadingText_;
    QString errorPrefix_;
    int debounceMs_ = 350;

    QTimer debounce_;
    QMetaObject::Connection refreshConnection_;
    QMetaObject::Connection booksConnection_;
    ListBooksRows booksRows_;
    bool loadPending_ = false;
    bool lastLoadSilent_ = false;
    bool attached_ = false;

    QString searchText_;
    QString lastSearch_;
    js::Record filterValues_;
    qint64 perPage_ = 20;
    qint64 page_ = 1;
    qint64 total_ = 0;
    qint64 lastPage_ = 1;
    qint64 replyPerPage_ = 20;
    js::List items_;
    std::optional<QString> message_;
    bool failed_ = false;
    quint64 requestSeq_ = 0;
};

} // namespace vamlor::models
