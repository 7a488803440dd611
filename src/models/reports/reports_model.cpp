#include "models/reports/reports_model.h"

#include "acc/admin_book.h"
#include "acc/books_copy.h"
#include "core/async/off_thread.h"
#include "core/format/money.h"
#include "core/platform/clock.h"
#include "models/reports/expenses_tab.h"
#include "models/reports/own_tabs.h"
#include "models/reports/parties_tabs.h"
#include "models/reports/period_presets.h"
#include "models/reports/report_csv.h"
#include "models/reports/report_figures.h"
#include "models/reports/report_tabs.h"
#include "models/reports/statements_tab.h"

#include <QFutureWatcher>

#include <memory>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

QList<ReportTab> computeReportTabs(const acc::AccountingDB &books, const ReportContext &ctx, const QString &grouping)
{
    const ReportFigures f = computeFigures(books, ctx);
    return {buildOverviewTab(f, ctx),
            buildSalesTab(f, ctx, grouping),
            buildStockTab(books, f, ctx),
            buildCustomersTab(books, ctx),
            buildSuppliersTab(books, ctx),
            buildExpensesTab(books, ctx, f.totals),
            buildStatementsTab(books, ctx, f.totals)};
}

namespace {

ReportsModel::Sources programSources(const js::Value &pid)
{
    ReportsModel::Sources s;
    s.takeBooks = [] { return acc::BooksCopy::take(); };
    s.rate = [pid] { return acc::adminBook().getCurrentRate(pid); };
    s.currencySymbol = [] { return format::currentCurrencySymbol(); };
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

ReportsModel::~ReportsModel() = default;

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

void ReportsModel::compute()
{
    const quint64 generation = ++generation_;
    const ReportContext ctx = context();
    // The copy is taken here, on the interface thread, in constant time; the
    // worker opens it and runs the store's own reads over it.
    auto books = std::make_shared<acc::BooksCopy>(sources_.takeBooks());
    const QString grouping = grouping_;
    if (!computing_) {
        computing_ = true;
        emit computingChanged(true);
    }
    QFuture<ReportData> work = async::offThread([books = std::move(books), ctx, grouping]() mutable {
        ReportData d{ctx, computeReportTabs(books->open(), ctx, grouping)};
        // The store over the copy ends here, on the thread that made it.
        books.reset();
        return d;
    });
    // The watcher belongs to the model: a page closed meanwhile takes it
    // along, and the result goes nowhere.
    auto *watcher = new QFutureWatcher<ReportData>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return; // a newer request is on its way
        try {
            data_ = watcher->future().result();
        } catch (...) {
            // A failed computation keeps the figures shown before.
        }
        computing_ = false;
        emit computingChanged(false);
        emit computed();
    });
    watcher->setFuture(work);
}

QList<ReportTable> ReportsModel::exportTables(const std::function<bool(const QString &)> &hides) const
{
    QList<ReportTable> out;
    if (!data_ || tab_ >= data_->tabs.size())
        return out;
    for (const ReportTable &t : data_->tabs.at(tab_).tables) {
        if (!t.accessKey.isEmpty() && hides && hides(t.accessKey))
            continue;
        out.append(t);
    }
    return out;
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
