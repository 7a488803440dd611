#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QFuture>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
class BooksCopy;
}
namespace vamlor::platform {
class Clock;
}

namespace vamlor::models::reports {

struct PartyFigures;
struct ReportFigures;

// What a tab's figures were computed for.
struct ReportSettings
{
    ReportRange range;
    QString currency;
    QString grouping;
    bool operator==(const ReportSettings &) const = default;
};

// The reports as last computed: the settings of the newest computation and
// the seven tabs (a tab it has not reached yet keeps what it showed before),
// each with the settings it was computed for.
struct ReportData
{
    ReportContext context;
    QList<ReportTab> tabs;
    QList<ReportSettings> tabSettings;
};

// The tabs of one computation over one store (any thread), each built when
// asked: the figures several tabs share (the period's, every party's) are
// read once, by the first tab that needs them, and the statements and
// expenses tabs read only the totals.
class ReportTabMaker
{
public:
    ReportTabMaker(const acc::AccountingDB &books, ReportContext ctx, QString grouping);
    ~ReportTabMaker();
    ReportTab make(int index);

private:
    const ReportFigures &figures();
    // The figures with the range's sales themselves read.
    const ReportFigures &figuresWithSales();
    const PeriodTotals &totals();
    const PartyFigures &parties();

    const acc::AccountingDB &books_;
    ReportContext ctx_;
    QString grouping_;
    std::unique_ptr<ReportFigures> figures_;
    std::unique_ptr<PartyFigures> parties_;
    std::optional<PeriodTotals> totals_;
};

// Every tab over one store (any thread), in order.
QList<ReportTab> computeReportTabs(const acc::AccountingDB &books, const ReportContext &ctx, const QString &grouping);

// The reports page without widgets: the filter inputs, the applied range,
// the display currency, the grouping and the tab; and the computation,
// which runs on a copy of the books off the interface thread whenever the
// applied range, currency, grouping or tab changes. It builds the shown tab
// first and hands it over (computed()), then the other tabs, so that a
// switch of tab or an alert shows figures at once. Each computation takes a
// generation number: a result overtaken by a newer request is dropped, and
// the older computation stops at its next tab.
class ReportsModel : public QObject
{
    Q_OBJECT

public:
    struct Sources
    {
        // The books as they are now (a constant-time copy), on the interface thread.
        std::function<acc::BooksCopy()> takeBooks;
        // The current dollar rate of the pharmacy.
        std::function<double()> rate;
        std::function<QString()> currencySymbol;
        platform::Clock *clock = nullptr; // the process clock when none
        // Resumes once the lookups the tabs read are built on the live books
        // (on the thread pool, joining start-up's builds). Until then a copy
        // would build them again on the worker and throw them away: on books
        // just opened the page's first computation waits for this, without
        // holding the interface. None: nothing is waited for.
        std::function<QCoro::Task<>()> lookupsReady;
        // The overview alerts' counts from the party figures kept of the
        // live books (keptOwingCounts), none while not kept; with `read`
        // their reading begins then, asked once a computation is under way
        // so that it queues behind it. None: each computation reads them.
        std::function<std::optional<OwingCounts>(bool read)> keptOwing;
    };
    // Opens on the current month, the pharmacy currency, the overview, by day.
    explicit ReportsModel(js::Value pharmacyId, QObject *parent = nullptr);
    ReportsModel(js::Value pharmacyId, Sources sources, QObject *parent = nullptr);
    ~ReportsModel() override;

    static QString appliedToast();
    static QString noRateMessage();
    static QString nothingToExportMessage();

    const QString &fromInput() const { return fromInput_; }
    const QString &toInput() const { return toInput_; }
    const QString &period() const { return period_; }
    const QString &currency() const { return currency_; }
    const QString &grouping() const { return grouping_; }
    int tab() const { return tab_; }
    const ReportRange &applied() const { return applied_; }

    // Typing a date only keeps it: the reports move at "تطبيق".
    void setFromInput(const QString &date);
    void setToInput(const QString &date);
    // "تطبيق": applies the inputs and computes; the toast to show.
    QString apply();
    // A preset fills both inputs and applies them ("" empties both).
    void choosePeriod(const QString &period);
    // Applies the inputs too; the error to show when dollars are chosen
    // without a rate (the amounts then stay in the pharmacy currency).
    std::optional<QString> chooseCurrency(const QString &currency);
    void chooseGrouping(const QString &grouping);
    void chooseTab(int index);
    // An alert's tab key: false for "" and unknown keys.
    bool followAlert(const QString &tabKey);

    // Whether a computation is running (until its last tab is in); the last
    // result stays shown meanwhile.
    bool computing() const { return computing_; }
    // The newest result, none before the first one arrives.
    const std::optional<ReportData> &data() const { return data_; }
    // The tables of the shown tab that print and CSV carry: those whose
    // section the active staff member may see (`hides` tells by title).
    // Refused (figuresPendingMessage) until the shown tab holds the figures
    // of the applied range, currency and grouping: a file or a print of the
    // figures before would carry another period's under this one's title.
    acc::OpResult<QList<ReportTable>> exportTables(const std::function<bool(const QString &)> &hides) const;
    static QString figuresPendingMessage();
    QString printTitle() const;
    QString csvName() const;
    // The generation of the newest request.
    quint64 generation() const { return generation_; }

signals:
    void computingChanged(bool computing);
    // The shown tab of a newer computation is in data() (or the computation
    // failed and the figures shown before stay).
    void computed();

private:
    void render();
    void compute();
    ReportSettings settings() const;
    QCoro::Task<> computeWhenReady();
    ReportContext context() const;

    js::Value pid_;
    Sources sources_;
    QString fromInput_;
    QString toInput_;
    QString period_ = QStringLiteral("month");
    QString currency_ = QStringLiteral("SYP");
    QString grouping_ = QStringLiteral("day");
    int tab_ = 0;
    ReportRange applied_;
    bool computing_ = false;
    bool lookupsWaited_ = false; // the first computation has waited for the lookups
    bool awaitingLookups_ = false;
    quint64 generation_ = 0;
    std::optional<ReportData> data_;
    QFuture<void> running_; // the newest computation, stopped when overtaken
};

} // namespace vamlor::models::reports
