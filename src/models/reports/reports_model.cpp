#include "models/reports/reports_model.h"

#include "acc/admin_book.h"
#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/party_ledger.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/async/work_pool.h"
#include "core/format/money.h"
#include "core/platform/clock.h"
#include "models/reports/expenses_tab.h"
#include "models/reports/own_tabs.h"
#include "models/reports/party_figures.h"
#include "models/reports/parties_tabs.h"
#include "models/reports/period_presets.h"
#include "models/reports/period_totals.h"
#include "models/reports/report_csv.h"
#include "models/reports/report_day_sums.h"
#include "models/reports/report_figures.h"
#include "models/reports/report_tabs.h"
#include "models/reports/statements_tab.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

ReportTabMaker::ReportTabMaker(const acc::AccountingDB &books, ReportContext ctx, QString grouping)
    : books_(books), ctx_(std::move(ctx)), grouping_(std::move(grouping))
{
}

ReportTabMaker::~ReportTabMaker() = default;

const ReportFigures &ReportTabMaker::figures()
{
    if (!figures_)
        figures_ = std::make_unique<ReportFigures>(
            computeFigures(books_, ctx_, [this]() -> const PartyFigures & { return parties(); }));
    return *figures_;
}

const ReportFigures &ReportTabMaker::figuresWithSales()
{
    figures();
    if (!figures_->salesRead) {
        figures_->sales = acc::salesOf(books_).salesInRange(ctx_.pharmacyId, ctx_.range.storeRange());
        figures_->salesRead = true;
    }
    return *figures_;
}

const PartyFigures &ReportTabMaker::parties()
{
    if (!parties_)
        parties_ = std::make_unique<PartyFigures>(readPartyFigures(books_, ctx_.pharmacyId, ctx_.nowMs));
    return *parties_;
}

const PeriodTotals &ReportTabMaker::totals()
{
    if (figures_)
        return figures_->totals;
    if (!totals_)
        totals_ = readPeriodTotals(books_, ctx_);
    return *totals_;
}

ReportTab ReportTabMaker::make(int index)
{
    switch (TabIndex(index)) {
    case TabIndex::overview:
        return buildOverviewTab(figures(), ctx_);
    case TabIndex::sales:
        return buildSalesTab(figuresWithSales(), ctx_, grouping_);
    case TabIndex::stock:
        return buildStockTab(books_, figures(), ctx_);
    case TabIndex::customers:
        return buildCustomersTab(books_, ctx_, parties());
    case TabIndex::suppliers:
        return buildSuppliersTab(books_, ctx_, parties());
    case TabIndex::expenses:
        return buildExpensesTab(books_, ctx_, totals());
    case TabIndex::financial:
        return buildStatementsTab(books_, ctx_, totals());
    }
    return {};
}

QList<ReportTab> computeReportTabs(const acc::AccountingDB &books, const ReportContext &ctx, const QString &grouping)
{
    ReportTabMaker maker(books, ctx, grouping);
    QList<ReportTab> tabs;
    for (int i = 0; i < kTabCount; ++i)
        tabs.append(maker.make(i));
    return tabs;
}

namespace {

ReportsModel::Sources programSources(const js::Value &pid)
{
    ReportsModel::Sources s;
    s.takeBooks = [] { return acc::BooksCopy::take(); };
    s.rate = [pid] { return acc::adminBook().getCurrentRate(pid); };
    s.currencySymbol = [] { return format::currentCurrencySymbol(); };
    s.lookupsReady = [] {
        return acc::LookupWarmup::warm(acc::storeCore(),
                                       acc::PartyLedger::balancesLookups() + acc::SalesBook::dayLookups());
    };
    s.keptOwing = [pid](bool read) { return keptOwingCounts(pid, read); };
    return s;
}

} // namespace

ReportsModel::ReportsModel(js::Value pharmacyId, QObject *parent)
    : ReportsModel(pharmacyId, programSources(pharmacyId), parent)
{
}

ReportsModel::ReportsModel(js::Value pharmacyId, Sources sources, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), sources_(std::move(sources))
{
    if (!sources_.clock)
        sources_.clock = &platform::Clock::instance();
    const ReportRange month = periodRange(period_, sources_.clock->nowLocal());
    fromInput_ = month.from.value_or(QString());
    toInput_ = month.to.value_or(QString());
    render();
    compute();
}

ReportsModel::~ReportsModel()
{
    // A closed page wants no more tabs: the computation stops at its next one.
    running_.cancel();
    // A year's tabs hold tens of thousands of cells: freed here they were a
    // step of their own as the page closed, so they go on the pool as the
    // figures a computation replaces do.
    if (data_)
        (void)async::offThread([tabs = std::move(data_->tabs)]() mutable { tabs = {}; });
}

QString ReportsModel::appliedToast()
{
    return u"تم تطبيق الفلترة"_s;
}

QString ReportsModel::noRateMessage()
{
    return u"لم يُضبط سعر صرف بعد — الأرقام أدناه لا تزال بالليرة. اضبط السعر من الإعدادات أولاً."_s;
}

QString ReportsModel::nothingToExportMessage()
{
    return u"لا يوجد جدول لتصديره في هذا التبويب"_s;
}

QString ReportsModel::figuresPendingMessage()
{
    return u"أرقام الفترة المطبّقة قيد الحساب — انتظر ظهورها ثم أعد المحاولة"_s;
}

void ReportsModel::setFromInput(const QString &date)
{
    fromInput_ = date;
}

void ReportsModel::setToInput(const QString &date)
{
    toInput_ = date;
}

void ReportsModel::render()
{
    applied_.from = fromInput_.isEmpty() ? std::nullopt : std::optional<QString>(fromInput_);
    applied_.to = toInput_.isEmpty() ? std::nullopt : std::optional<QString>(toInput_);
}

QString ReportsModel::apply()
{
    render();
    compute();
    return appliedToast();
}

void ReportsModel::choosePeriod(const QString &period)
{
    period_ = period;
    const ReportRange r = periodRange(period_, sources_.clock->nowLocal());
    fromInput_ = r.from.value_or(QString());
    toInput_ = r.to.value_or(QString());
    render();
    compute();
}

std::optional<QString> ReportsModel::chooseCurrency(const QString &currency)
{
    currency_ = currency.isEmpty() ? u"SYP"_s : currency;
    render();
    compute();
    if (currency_ == "USD"_L1 && !(sources_.rate() > 0))
        return noRateMessage();
    return std::nullopt;
}

void ReportsModel::chooseGrouping(const QString &grouping)
{
    grouping_ = grouping.isEmpty() ? u"day"_s : grouping;
    render();
    compute();
}

void ReportsModel::chooseTab(int index)
{
    if (index < 0 || index >= kTabCount || index == tab_)
        return;
    tab_ = index;
    compute();
}

bool ReportsModel::followAlert(const QString &tabKey)
{
    const int index = tabIndexOf(tabKey);
    if (index < 0)
        return false;
    chooseTab(index);
    return true;
}

ReportSettings ReportsModel::settings() const
{
    return {applied_, currency_, grouping_};
}

ReportContext ReportsModel::context() const
{
    ReportContext ctx;
    ctx.pharmacyId = pid_;
    ctx.range = applied_;
    ctx.currency = currency_;
    ctx.rate = sources_.rate ? sources_.rate() : 0;
    if (sources_.currencySymbol)
        ctx.currencySymbol = sources_.currencySymbol();
    ctx.nowMs = sources_.clock->nowMs();
    return ctx;
}

namespace {

// A tab is handed over by pointer: the future gives copies of its results,
// and a year's tables copied on the interface thread held it for long.
struct BuiltTab
{
    int index = 0;
    std::shared_ptr<ReportTab> tab;
};

// What a computation read that the ones after it may keep.
struct ReadForLater
{
    std::shared_ptr<ReportDaySums> sums;
    std::shared_ptr<const StockIndex> stock;
};

// The shown tab first, then the others in order while no newer request
// has stopped the computation. Without a stock index given, the first step
// reads it; without day sums given, the last step reads them: both into
// `read` for the computations after this one.
QFuture<BuiltTab> buildTabs(std::shared_ptr<acc::BooksCopy> books, const ReportContext &ctx, const QString &grouping,
                            int shown, std::shared_ptr<ReadForLater> read)
{
    auto promise = std::make_shared<QPromise<BuiltTab>>();
    QFuture<BuiltTab> future = promise->future();
    promise->start();
    async::startBelowInterface(async::workPool(), [promise, books = std::move(books), ctx, grouping, shown, read]() mutable {
        try {
            const acc::AccountingDB &store = books->open();
            ReportContext with = ctx;
            if (!with.stock) {
                read->stock = std::make_shared<const StockIndex>(StockIndex::read(store, ctx.pharmacyId));
                with.stock = read->stock;
            }
            ReportTabMaker maker(store, std::move(with), grouping);
            for (int step = 0; step < kTabCount && !promise->isCanceled(); ++step) {
                const int index = step == 0 ? shown : (step <= shown ? step - 1 : step);
                promise->addResult(BuiltTab{index, std::make_shared<ReportTab>(maker.make(index))});
            }
            if (!ctx.daySums && !promise->isCanceled())
                read->sums = std::make_shared<ReportDaySums>(store, ctx.pharmacyId);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // The store over the copy ends here, on the thread that made it.
        books.reset();
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<> ReportsModel::computeWhenReady()
{
    QPointer<ReportsModel> self(this);
    awaitingLookups_ = true;
    QCoro::Task<> ready = sources_.lookupsReady();
    co_await ready;
    if (!self)
        co_return; // the page closed meanwhile
    awaitingLookups_ = false;
    lookupsWaited_ = true;
    // With the inputs as they are by now.
    compute();
}

void ReportsModel::compute()
{
    if (!lookupsWaited_ && sources_.lookupsReady) {
        ++generation_;
        running_.cancel();
        if (!computing_) {
            computing_ = true;
            emit computingChanged(true);
        }
        if (!awaitingLookups_)
            async::detach(computeWhenReady());
        return;
    }
    const quint64 generation = ++generation_;
    running_.cancel();
    ReportContext ctx = context();
    KeptDaySums &kept = KeptDaySums::instance();
    ctx.daySums = kept.sums(pid_);
    if (std::optional<StockIndex> stock = kept.stock(pid_))
        ctx.stock = std::make_shared<const StockIndex>(*std::move(stock));
    if (sources_.keptOwing)
        ctx.owing = sources_.keptOwing(false);
    const KeptDaySums::Mark mark = kept.mark();
    auto readLater = std::make_shared<ReadForLater>();
    // The copy is taken here, on the interface thread, in constant time; the
    // worker opens it and runs the store's own reads over it.
    auto books = std::make_shared<acc::BooksCopy>(sources_.takeBooks());
    if (!computing_) {
        computing_ = true;
        emit computingChanged(true);
    }
    const QFuture<BuiltTab> work = buildTabs(std::move(books), ctx, grouping_, tab_, readLater);
    running_ = work;
    if (sources_.keptOwing && !ctx.owing)
        (void)sources_.keptOwing(true); // their reading queues behind this computation
    // The watcher belongs to the model: a page closed meanwhile takes it
    // along, and the results go nowhere.
    auto *watcher = new QFutureWatcher<BuiltTab>(this);
    auto shownIn = std::make_shared<bool>(false);
    const ReportSettings computedFor = settings();
    // The result does not hold the sums nor the stock index: kept ones
    // followed in place cost a change what it changes, held ones are copied
    // whole first.
    ReportContext shown = ctx;
    shown.daySums.reset();
    shown.stock.reset();
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, generation, ctx = std::move(shown), shownIn, computedFor](int from, int to) {
        if (generation != generation_)
            return; // a newer request is on its way
        if (!data_)
            data_ = ReportData{ctx, QList<ReportTab>(kTabCount), QList<ReportSettings>(kTabCount)};
        data_->context = ctx;
        try {
            for (int i = from; i < to; ++i) {
                const BuiltTab built = watcher->future().resultAt(i);
                // The figures shown before are let go of on the pool.
                ReportTab old = std::exchange(data_->tabs[built.index], std::move(*built.tab));
                (void)async::offThread([old = std::move(old)]() mutable { old = {}; });
                data_->tabSettings[built.index] = computedFor;
            }
        } catch (...) {
            return; // the computation failed after these; its end says so
        }
        if (!*shownIn) {
            *shownIn = true;
            emit computed();
        }
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, shownIn, readLater, mark] {
        watcher->deleteLater();
        // Read over the copy: kept once they follow what was committed since.
        if (readLater->sums)
            KeptDaySums::instance().keep(std::move(readLater->sums), mark);
        if (readLater->stock)
            KeptDaySums::instance().keep(*readLater->stock, mark);
        if (generation != generation_)
            return;
        try {
            watcher->future().waitForFinished(); // throws what the computation threw
        } catch (...) {
            // A failed computation keeps the figures shown before.
        }
        computing_ = false;
        emit computingChanged(false);
        if (!*shownIn)
            emit computed();
    });
    watcher->setFuture(work);
}

acc::OpResult<QList<ReportTable>> ReportsModel::exportTables(const std::function<bool(const QString &)> &hides) const
{
    using Result = acc::OpResult<QList<ReportTable>>;
    if (!data_ || tab_ >= data_->tabs.size() || data_->tabSettings.at(tab_) != settings())
        return Result::refused(figuresPendingMessage());
    QList<ReportTable> out;
    for (const ReportTable &t : data_->tabs.at(tab_).tables) {
        if (!t.accessKey.isEmpty() && hides && hides(t.accessKey))
            continue;
        out.append(t);
    }
    return Result::ok(out);
}

QString ReportsModel::printTitle() const
{
    return reportTabs().at(tab_).printTitle;
}

QString ReportsModel::csvName() const
{
    return reportCsvName(printTitle(), sources_.clock->nowLocal().date());
}

} // namespace vamlor::models::reports
