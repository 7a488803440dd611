#include "models/kit/kv_list_toolbar_controller.h"

#include "acc/acc_notifiers.h"
#include "acc/op_result.h"
#include "models/kit/pager_texts.h"

#include <QDebug>
#include <QMap>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vamlor::models {

using js::Record;

namespace {

// A page size chosen in the select; 20 when the text is no whole number.
qint64 perPageFromText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 20;
}

QCoro::Task<ListPage> pageMadeAtOnce(KvListToolbarController::PageSource source, Record params)
{
    co_return source(params);
}

} // namespace

KvListToolbarController::KvListToolbarController(QObject *parent)
    : QObject(parent), loadingText_(QStringLiteral("جارٍ التحميل...")), errorPrefix_(QStringLiteral("خطأ: "))
{
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        page_ = 1;
        startLoad(false);
    });
}

KvListToolbarController::~KvListToolbarController() = default;

void KvListToolbarController::setPageSource(PageSource source)
{
    loader_ = [source = std::move(source)](Record params) { return pageMadeAtOnce(source, std::move(params)); };
}

void KvListToolbarController::setEmptyText(const QString &text)
{
    if (emptyText_ == text)
        return;
    const bool shown = message_ && *message_ == emptyText_ && !failed_ && items_.isEmpty();
    emptyText_ = text;
    if (shown) {
        message_ = text;
        emit changed();
    }
}

void KvListToolbarController::setLoadingText(const QString &text)
{
    loadingText_ = text;
}

void KvListToolbarController::setDefaultPerPage(int perPage)
{
    if (!attached_)
        perPage_ = perPage;
}

void KvListToolbarController::followBooks(ListBooksRows rows)
{
    booksRows_ = std::move(rows);
    if (booksConnection_)
        return;
    booksConnection_ = connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
                               [this](const acc::BooksChange &change) {
                                   if (!change.fromServer)
                                       applyBooksChange(change);
                               });
}

KvListToolbarController::BooksApplied KvListToolbarController::applyBooksChange(const acc::BooksChange &change)
{
    if (!attached_ || !booksRows_.concerns(change))
        return BooksApplied::nothing;
    const ListBooksRows &rows = booksRows_;
    const auto reload = [this] {
        refreshSilently();
        return BooksApplied::reload;
    };
    // Rows in place only over a page that is shown and current.
    if (loadPending_ || failed_ || message_ || !rows.idOf || !rows.itemOf || rows.replaced(change))
        return reload();
    for (const QString &key : rows.alsoReads)
        if (change.touches(key))
            return reload();

    const acc::BooksChange::Ids ids = change.idsOf(rows.rowsKey);
    QHash<QString, qsizetype> rowOfId;
    for (qsizetype i = 0; i < items_.size(); ++i)
        rowOfId.insert(rows.idOf(items_.at(i)), i);
    // A record off this page may be new, or move rows between pages: only
    // a load of the page places it.
    QMap<qsizetype, js::Value> replaced;
    QList<qsizetype> gone;
    const Record params = loaderParams();
    for (const QString &id : ids.changed) {
        const auto row = rowOfId.constFind(id);
        if (row == rowOfId.cend())
            return reload();
        if (ids.removed.contains(id))
            continue;
        std::optional<js::Value> item = rows.itemOf(items_.at(*row), params);
        if (!item)
            return reload(); // the filters leave it out now, or it moved
        replaced.insert(*row, std::move(*item));
    }
    for (const QString &id : ids.removed) {
        const auto row = rowOfId.constFind(id);
        if (row == rowOfId.cend())
            return reload();
        gone.append(*row);
    }
    // A row gone from an inner page is taken by one of the next; an emptied
    // page gives way to the one before.
    if (!gone.isEmpty() && (page_ < lastPage_ || (gone.size() >= items_.size() && page_ > 1)))
        return reload();

    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        items_[it.key()] = it.value();
        emit rowsChanged(it.key(), it.key());
    }
    std::sort(gone.begin(), gone.end(), std::greater<>());
    for (const qsizetype row : std::as_const(gone)) {
        items_.removeAt(row);
        emit rowsRemoved(row, row);
    }
    if (total_ >= 0)
        total_ = std::max<qint64>(0, total_ - gone.size());
    if (items_.isEmpty())
        message_ = emptyText_;
    emit changed();
    return BooksApplied::rows;
}

void KvListToolbarController::start()
{
    if (attached_)
        return;
    for (const KvListFilter &filter : std::as_const(filters_))
        filterValues_.insert(filter.key, filter.initial);
    attached_ = true;
    lastSearch_ = searchText_.trimmed();
    startLoad(false);
}

void KvListToolbarController::stop()
{
    debounce_.stop();
    if (refreshConnection_)
        disconnect(refreshConnection_);
    attached_ = false;
}

QCoro::Task<> KvListToolbarController::reload()
{
    if (!attached_)
        co_return;
    co_await load(false);
}

void KvListToolbarController::reset(bool keepSearch)
{
    if (!attached_)
        return;
    if (!keepSearch) {
        if (!searchText_.isEmpty()) {
            searchText_.clear();
            emit searchTextChanged(searchText_);
        }
        lastSearch_.clear();
        for (const KvListFilter &filter : std::as_const(filters_))
            filterValues_.insert(filter.key, QString());
    }
    page_ = 1;
    startLoad(false);
}

void KvListToolbarController::setFilter(const QString &key, const QString &value)
{
    if (!attached_)
        return;
    filterValues_.insert(key, value);
    page_ = 1;
    startLoad(false);
}

void KvListToolbarController::search()
{
    if (!attached_)
        return;
    debounce_.stop();
    lastSearch_ = searchText_.trimmed();
    page_ = 1;
    startLoad(false);
}

void KvListToolbarController::editSearch(const QString &text)
{
    // The view echoes back what reset() put into its box; that is no edit.
    if (text == searchText_)
        return;
    searchText_ = text;
    restartDebounce();
}

void KvListToolbarController::followOutsideSearch(const QString &text)
{
    searchText_ = text;
    const QString trimmed = text.trimmed();
    if (trimmed == lastSearch_)
        return;
    lastSearch_ = trimmed;
    restartDebounce();
}

void KvListToolbarController::goToPage(qint64 page)
{
    if (!attached_)
        return;
    page_ = page;
    startLoad(false);
}

void KvListToolbarController::choosePerPage(const QString &valueText)
{
    if (!attached_)
        return;
    perPage_ = perPageFromText(valueText);
    page_ = 1;
    startLoad(false);
}

QString KvListToolbarController::filterValue(const QString &key) const
{
    const QCborValue value = filterValues_.value(key);
    return value.isString() ? value.toString() : QString();
}

QString KvListToolbarController::summaryText() const
{
    return listSummary(page_, replyPerPage_, total_);
}

Record KvListToolbarController::loaderParams() const
{
    Record params;
    params.insert(ListPage::kQuery, searchText_.trimmed());
    params.insert(ListPage::kPage, page_);
    params.insert(ListPage::kPerPage, perPage_);
    // Written after the fixed keys, so a filter named "page" replaces it.
    for (auto it = filterValues_.cbegin(); it != filterValues_.cend(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

void KvListToolbarController::restartDebounce()
{
    debounce_.stop();
    if (!attached_)
        return;
    debounce_.start(debounceMs_);
}

void KvListToolbarController::refreshSilently()
{
    if (attached_)
        startLoad(true);
}

void KvListToolbarController::startLoad(bool silent)
{
    // Runs on by itself once this returns.
    auto task = guardedLoad(silent);
    Q_UNUSED(task);
}

QCoro::Task<> KvListToolbarController::guardedLoad(bool silent)
{
    // Loader errors are shown in the list; what is left (a row builder
    // throwing while the view repaints) must not vanish with the task.
    try {
        co_await load(silent);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("UNCAUGHT: ") + acc::refusalMessageOf(std::current_exception());
    }
}

QCoro::Task<> KvListToolbarController::load(bool silent)
{
    const quint64 seq = ++requestSeq_;
    if (!silent) {
        message_ = loadingText_;
        failed_ = false;
        emit changed();
    }

    // Copies live in this frame for as long as the loader's task runs, even
    // if the page swaps the loader meanwhile.
    const Loader loader = loader_;
    const Record params = loaderParams();
    QPointer<KvListToolbarController> self(this);

    std::optional<ListPage> reply;
    QString error;
    loadPending_ = true;
    try {
        if (!loader)
            throw std::logic_error("no loader");
        reply = co_await loader(params);
    } catch (...) {
        error = acc::refusalMessageOf(std::current_exception());
    }

    if (!self)
        co_return;
    if (seq == requestSeq_)
        loadPending_ = false;
    if (!attached_ || seq != requestSeq_)
        co_return;
    if (!reply) {
        showError(error);
        co_return;
    }

    lastLoadSilent_ = silent;
    items_ = reply->items;
    total_ = reply->total;
    lastPage_ = reply->lastPage;
    page_ = reply->page;
    replyPerPage_ = reply->perPage;
    failed_ = false;
    if (items_.isEmpty())
        message_ = emptyText_;
    else
        message_.reset();
    emit changed();

    if (!self || !onLoaded_)
        co_return;
    const LoadedHandler handler = onLoaded_;
    try {
        handler(*reply);
    } catch (...) {
        error = acc::refusalMessageOf(std::current_exception());
        if (self && seq == requestSeq_)
            showError(error);
    }
}

void KvListToolbarController::showError(const QString &text)
{
    message_ = errorPrefix_ + text;
    failed_ = true;
    total_ = -1;
    emit changed();
}

} // namespace vamlor::models
