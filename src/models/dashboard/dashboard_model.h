#pragma once

#include "acc/books_change.h"
#include "core/js/value.h"

#include <QList>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace vamlor::acc {
class JournalBook;
class StockBook;
}

namespace vamlor::models {

// A link of the dashboard: a text that goes to a route of the frame.
struct DashboardLink
{
    QString text;
    QString route;
    bool operator==(const DashboardLink &) const = default;
};

// A launcher card of the quick actions panel.
struct LauncherCard
{
    QString route;
    QString emoji;
    QString title;
    QString subtitle;
    quint32 from = 0;
    quint32 to = 0;
};

// A card of the "all sections" panel: its links, several of which may share
// a route.
struct ModuleCard
{
    QString title;
    quint32 colour = 0;
    QList<DashboardLink> links;
};

struct DashboardTile
{
    QString emoji;
    QString label;
    QString value;
    quint32 colour = 0;
};

struct DashboardAlert
{
    enum class Kind { error, warn, info };
    Kind kind = Kind::info;
    QString text;
    DashboardLink link;
    bool operator==(const DashboardAlert &) const = default;
};

// One line of the latest sales.
struct DashboardActivity
{
    QString title;
    QString subtitle;
    QString time;
    bool operator==(const DashboardActivity &) const = default;
};

struct DashboardBestSeller
{
    QString name;
    QString quantity;
};

// The figures the dashboard shows, read from the books at one moment.
struct DashboardFigures
{
    double todaySales = 0;
    int todayCount = 0;
    int customers = 0;
    int inStock = 0;
    int lowStockAlerts = 0;
    int expiryAlerts = 0;
    bool tillOpen = false;
    double monthExpenses = 0;
    QList<js::Record> latestSales;                  // at most six, newest first
    QList<std::pair<QString, double>> bestSellers; // the week's, at most five

    // Reads the pharmacy's books at nowMs (local time for days and months).
    static DashboardFigures read(const js::Value &pharmacyId, qint64 nowMs);
    // The figures read from the sales (today's and the latest; the week's
    // best sellers on their own), and all the others, each from its own
    // collection.
    void readSales(const js::Value &pharmacyId, qint64 nowMs);
    void readBestSellersOf(const acc::JournalBook &journal, const js::Value &pharmacyId, qint64 nowMs);
    void readOthers(const js::Value &pharmacyId, qint64 nowMs);
    void readCustomers(const js::Value &pharmacyId);
    void readStock(const js::Value &pharmacyId);
    void readStockOf(const acc::StockBook &stock, const js::Value &pharmacyId);
    void readTill(const js::Value &pharmacyId);
    void readMonthExpenses(const js::Value &pharmacyId, qint64 nowMs);
    // The pharmacy's six newest sales by date, newest first.
    void readLatestSales(const js::Value &pharmacyId, qint64 nowMs);
};

// The first page after sign-in: today's and this month's figures, the
// launcher and module cards, alerts, the latest sales and the week's best
// sellers. It writes nothing; it reads the books again when a committed
// change or one from another device concerns what it shows.
class DashboardModel : public QObject
{
    Q_OBJECT

public:
    explicit DashboardModel(js::Value pharmacyId, QObject *parent = nullptr);

    // Reads the books again at the process clock's now: the figures of the
    // collections a change notice named since they were read; all of them
    // on a new local day and after a pull.
    void rebuild();
    // While the page is not shown (another tab is open, the counter at
    // work), changes only mark the figures to be read again when it shows.
    void setShown(bool shown);
    const DashboardFigures &figures() const { return figures_; }
    // Whether the stock's figures are not in yet: they are read on the
    // thread pool, and until their first reading lands the page shows "…"
    // for them (a reading after a change keeps the figures read before).
    bool stockPending() const { return !stockKnown_; }
    // The same for the week's best sellers: every line of the week's sales
    // is read for them. Until their first reading lands their panel says
    // "…" rather than that nothing was sold.
    bool bestSellersPending() const { return !bestSellersKnown_; }

    // The same for the day's sales and the latest ones, read through the
    // sales' lookup by day: right after start-up the page waits for the
    // pool to build it rather than build it in one long step of its own.
    bool salesPending() const { return !salesKnown_; }

    QList<DashboardTile> tiles() const { return tilesOf(figures_, stockKnown_, salesKnown_); }
    static QList<DashboardTile> tilesOf(const DashboardFigures &figures, bool stockKnown, bool salesKnown);
    QList<DashboardAlert> alerts() const;
    QList<DashboardActivity> activity() const;
    // What the latest sales' panel says while it has no line.
    QString activityEmptyText() const;
    QList<DashboardBestSeller> bestSellers() const;
    // What the best sellers' panel says while it has no line.
    QString bestSellersEmptyText() const;

    static QList<LauncherCard> launcherCards();
    static QList<ModuleCard> moduleCards();
    // Grid columns at a page width in layout units: 2 up to 1000, 3 up to
    // 1300, else 4; the side column stands beside the main one above 1000.
    static int columnsFor(double widthUnits);
    static bool sideBySide(double widthUnits);

    static QString quickActionsTitle() { return QStringLiteral("⚡ إجراءات سريعة — انقر لبدء العمل"); }
    static QString modulesTitle() { return QStringLiteral("📚 جميع الأقسام"); }
    static QString alertsTitle() { return QStringLiteral("🔔 تنبيهات تحتاج إجراء"); }
    static QString activityTitle() { return QStringLiteral("📌 نشاط أخير"); }
    static QString bestSellersTitle() { return QStringLiteral("🏆 الأكثر مبيعًا هذا الأسبوع"); }
    static QString noAlertsText() { return QStringLiteral("لا توجد تنبيهات حاليًا"); }
    static QString noActivityText() { return QStringLiteral("لا يوجد نشاط بعد"); }
    static QString noBestSellersText() { return QStringLiteral("لا توجد مبيعات هذا الأسبوع"); }

    // One sale as a line of the latest sales.
    static DashboardActivity activityOf(const js::Record &sale);
    // A best seller's name cut for its narrow column, and its quantity.
    static QString shortName(const QString &name);
    static QString quantityText(double quantity);
    // Whether a committed change touches what the page shows.
    static bool concerns(const acc::BooksChange &change);

signals:
    // The figures were read again.
    void changed();

private:
    void scheduleRebuild();
    // Read the stock's figures, or the week's best sellers, over a copy of
    // the books; a later reading overtakes an earlier one still under way.
    void readStockAway();
    void readBestSellersAway(qint64 nowMs);
    // Reads the day's and the latest sales here, once the sales' lookup by
    // day is built; a later reading overtakes one still waiting.
    void readSalesOnceIndexed(qint64 nowMs);
    static QCoro::Task<> readSalesWhenBuilt(QPointer<DashboardModel> model, quint64 reading);
    void takeSales(qint64 nowMs);
    // A part of the figures read over a copy (or here when that failed) and
    // taken into the model's unless a later reading of it began meanwhile.
    using PartRead = std::function<DashboardFigures(const acc::JournalBook &, const acc::StockBook &)>;
    using PartTake = void (*)(DashboardModel &, const DashboardFigures &);
    static QCoro::Task<> readAwayInto(QPointer<DashboardModel> model, quint64 DashboardModel::*readings,
                                      quint64 reading, PartRead read, PartTake take);
    // Whether the sales' figures read at salesRead_ are still those of now.
    bool salesStillHold(qint64 nowMs) const;

    js::Value pharmacyId_;
    std::optional<qint64> salesRead_; // when the sales' figures were read; none: to be read
    std::optional<QDate> othersDay_;  // the local day the other figures were read on; none: to be read
    QSet<QString> changed_;           // collections changed since their figures were read
    DashboardFigures figures_;
    bool rebuildQueued_ = false;
    bool shown_ = true;
    bool stale_ = false; // a change came while the page was not shown
    bool stockKnown_ = false;
    quint64 stockReadings_ = 0; // readings of the stock started; only the last one's figures are kept
    bool salesKnown_ = false;
    quint64 salesReadings_ = 0; // as for the stock
    bool bestSellersKnown_ = false;
    quint64 bestSellersReadings_ = 0; // as for the stock
};

} // namespace vamlor::models
