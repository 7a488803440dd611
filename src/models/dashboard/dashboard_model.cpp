/*
 * Gathers the numbers, lists and links of a pharmacy's dashboard and keeps them current as the
 * books change. Change notices do no reading themselves: they mark what is out of date and queue
 * one rebuild for the event loop, or leave a stale mark while the page is hidden. The rebuild
 * reads the light figures in place, the stock and best sellers over a copy of the books, and the
 * sales once their day lookup is built. Results that land later are matched against a reading
 * counter, so an overtaken one is dropped, and each accepted one emits changed() again. The
 * remaining functions turn the stored figures into display texts and supply the fixed cards.
 */
#include "models/dashboard/dashboard_model.h"

#include "acc/acc_notifiers.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/lookup_warmup.h"
#include "acc/parties_book.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/till_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/expense_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/record_view.h"
#include "acc/views/stock_item_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/record_numbers.h"
#include "core/platform/clock.h"
#include "models/kit/books_read_away.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kWeekMs = 7 * kDayMs;
constexpr int kLatestSales = 6;
// Passed to the stock book as the expiry window. The expiry alert's text spells out 30 days as a
// literal, so the two have to change together.
constexpr double kExpiryWindowDays = 30;

// Loose units count as well as whole ones: an item with qty 0 and looseQty 4 still holds stock.
// The in-stock count applies the same test to raw fields, and the two should stay alike.
bool holdsStock(const acc::StockItemView &item)
{
    return item.qty() > 0 || item.looseQty() > 0;
}

DashboardLink link(const char *text, const char *route)
{
    return {QString::fromUtf8(text), QString::fromUtf8(route)};
}

} // namespace

// ---- figures ----------------------------------------------------------------

DashboardFigures DashboardFigures::read(const js::Value &pharmacyId, qint64 nowMs)
{
    // Reads every part in turn on the calling thread and returns only when all are in. The model
    // instead calls the parts one by one, so that it can repeat just those that changed.
    DashboardFigures f;
    f.readSales(pharmacyId, nowMs);
    f.readBestSellersOf(acc::journalBook(), pharmacyId, nowMs);
    f.readOthers(pharmacyId, nowMs);
    return f;
}

void DashboardFigures::readSales(const js::Value &pharmacyId, qint64 nowMs)
{
    DashboardFigures &f = *this;
    // The day is the local one, so the same instant can belong to different days on computers in
    // different time zones.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
    f.todaySales = 0;
    f.todayCount = 0;
    f.latestSales.clear();

    // Today: from the local midnight to the last millisecond before the next.
    const double dayStart = double(today.startOfDay().toMSecsSinceEpoch());
    // The end is taken from the next day's own midnight, not by adding 24 hours, because a day on
    // which the clocks change lasts 23 or 25 hours. The 1 ms taken off keeps a sale dated exactly
    // at the next midnight out of today.
    const double dayEnd = double(today.addDays(1).startOfDay().toMSecsSinceEpoch()) - 1;
    // Only the total is requested, which is why it is field 0 of each row below.
    const acc::StoreCore::FieldsSnapshot day =
        acc::salesBook().salesFieldsDatedWithin(pharmacyId, dayStart, dayEnd, {acc::SaleView::kTotalAmount});
    for (qsizetype i = 0; i < day.size(); ++i) {
        f.todaySales += acc::RecordView::numberOf(day.fieldsAt(i).at(0));
        ++f.todayCount;
    }
    f.readLatestSales(pharmacyId, nowMs);
}

void DashboardFigures::readBestSellersOf(const acc::JournalBook &journal, const js::Value &pharmacyId, qint64 nowMs)
{
    // The week is the last 168 hours up to nowMs, not a calendar week. salesStillHold() uses the
    // same span to tell when a sale drops out, so both must keep using kWeekMs.
    bestSellers = journal.topSellingProducts(pharmacyId, nowMs - kWeekMs);
}

void DashboardFigures::readLatestSales(const js::Value &pharmacyId, qint64 nowMs)
{
    latestSales.clear();
    // By date, not by stored order: sales that came down from the server
    // (made online, on this computer or another) keep the server's order, so
    // the front of the list is not where the newest are. The newest lie in
    // the shortest span back from now that holds enough of them (a sale dated
    // ahead of now included); each wider span is read only when the shorter
    // held too few.
    const double inf = std::numeric_limits<double>::infinity();
    // The newest of the rows by the time each is given (none: not listed).
    const auto take = [this](const acc::StoreCore::FieldsSnapshot &rows,
                             const std::function<std::optional<double>(qsizetype)> &timeOf) {
        // Pairs each time with its row index, so that only the few rows finally chosen are turned
        // into whole records.
        QList<std::pair<double, qsizetype>> byDate;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (const std::optional<double> t = timeOf(i))
                byDate.append({*t, i});
        // The sort is stable, so sales with equal times keep the order of the rows. With times 5,
        // 9, 9 the rows come out as 1, 2, 0.
        std::stable_sort(byDate.begin(), byDate.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        for (qsizetype k = 0; k < byDate.size() && k < kLatestSales; ++k)
            latestSales.append(rows.recordAt(byDate.at(k).second));
    };
    // With 3 sales in the last day and 10 in the last week, the first pass finds too few and the
    // second supplies all six. Stopping there is right because a sale outside the span is older
    // than every sale inside it.
    for (const double days : {1.0, 7.0, 31.0, 366.0}) {
        const acc::StoreCore::FieldsSnapshot rows = acc::salesBook().salesFieldsDatedWithin(
            pharmacyId, double(nowMs) - days * double(kDayMs), inf, {acc::SaleView::kDate});
        if (rows.size() >= kLatestSales) {
            take(rows,
                 [&rows](qsizetype i) { return std::optional<double>(js::jsTime(rows.fieldsAt(i).at(0))); });
            return;
        }
    }
    // Fewer than six in a year: every sale, those whose date cannot be read
    // after the others.
    const acc::StoreCore::FieldsSnapshot all = acc::salesBook().accFieldsSnapshot(
        acc::CollectionKeys::kSales(), {acc::SaleView::kPharmacyId, acc::SaleView::kDate});
    take(all, [&all, &pharmacyId, inf](qsizetype i) -> std::optional<double> {
        const QList<js::Value> f = all.fieldsAt(i);
        if (f.at(0) != pharmacyId)
            return std::nullopt;
        const double t = js::jsTime(f.at(1));
        // NaN compares false with everything, which would break the ordering std::stable_sort
        // relies on. Minus infinity sorts after every real time, so an undated sale is listed only
        // when fewer than six dated ones exist.
        return std::isnan(t) ? -inf : t;
    });
}

void DashboardFigures::readOthers(const js::Value &pharmacyId, qint64 nowMs)
{
    readCustomers(pharmacyId);
    readStock(pharmacyId);
    readTill(pharmacyId);
    readMonthExpenses(pharmacyId, nowMs);
}

void DashboardFigures::readCustomers(const js::Value &pharmacyId)
{
    // Counted from the one field it needs, without decoding records.
    customers = 0;
    acc::partiesBook().accForEachFields(acc::CollectionKeys::kCustomers(), {acc::CustomerView::kPharmacyId},
                                        [&](const QList<js::Value> &fields) {
                                            if (fields.at(0) == pharmacyId)
                                                ++customers;
                                        });
}

void DashboardFigures::readStock(const js::Value &pharmacyId)
{
    readStockOf(acc::stockBook(), pharmacyId);
}

// Takes the book as a parameter so that the same counting serves the live book and a copy read on
// the pool. It touches only the three stock counts and resets them first, so it can be repeated on
// the same object.
void DashboardFigures::readStockOf(const acc::StockBook &stock, const js::Value &pharmacyId)
{
    inStock = 0;
    lowStockAlerts = 0;
    expiryAlerts = 0;
    using Item = acc::StockItemView;
    stock.accForEachFields(acc::CollectionKeys::kStock(), {Item::kPharmacyId, Item::kQty, Item::kLooseQty},
                           [&](const QList<js::Value> &fields) {
                               if (fields.at(0) == pharmacyId && (js::nb(fields.at(1)) > 0 || js::nb(fields.at(2)) > 0))
                                   ++inStock;
                           });
    for (const js::Value &v : stock.lowStockItems(pharmacyId)) {
        // Being in the low stock list is not enough: an item counts only with a reorder level
        // above zero or when needsReorder() holds.
        const acc::StockItemView item(v.toMap());
        if (item.reorderLevel() > 0 || item.needsReorder())
            ++lowStockAlerts;
    }
    // Items that have run out are passed over, since nothing of them is left to expire. An item
    // that is both low and close to expiry adds to both counts.
    for (const js::Value &v : stock.expiringItems(pharmacyId, kExpiryWindowDays))
        if (holdsStock(acc::StockItemView(v.toMap())))
            ++expiryAlerts;
}

void DashboardFigures::readTill(const js::Value &pharmacyId)
{
    tillOpen = acc::tillBook().currentTillSession(pharmacyId).has_value();
}

void DashboardFigures::readMonthExpenses(const js::Value &pharmacyId, qint64 nowMs)
{
    // This month: from its first local midnight to just before the next
    // month's, compared as instants (a local time of each expense is slow).
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
    const QDate monthStart(today.year(), today.month(), 1);
    const double monthFrom = double(monthStart.startOfDay().toMSecsSinceEpoch());
    // Adding a month to the first day also carries over the year: 1 December leads to 1 January of
    // the next year.
    const double monthTo = double(monthStart.addMonths(1).startOfDay().toMSecsSinceEpoch());
    monthExpenses = 0;
    for (const js::Value &v : acc::journalBook().getExpenses(pharmacyId)) {
        const acc::ExpenseView expense(v.toMap());
        const double t = js::jsTime(expense.date());
        // The upper bound is exclusive here, so no millisecond has to be taken off as for the day.
        // An expense whose date gives NaN fails both comparisons and is left out of the sum.
        if (t >= monthFrom && t < monthTo)
            monthExpenses += expense.amount();
    }
}

// ---- model ------------------------------------------------------------------

DashboardModel::DashboardModel(js::Value pharmacyId, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId))
{
    // Both connections have this object as their context, so Qt drops them when the model is
    // destroyed and the lambdas never run on a dead one.
    auto &notifiers = acc::AccNotifiers::instance();
    connect(&notifiers, &acc::AccNotifiers::accRemoteRevision, this, [this] {
        // Clearing both marks makes the next rebuild read everything, whatever changed_ holds,
        // because a remote revision does not say which collections it concerns.
        salesRead_.reset();
        othersDay_.reset();
        scheduleRebuild();
    });
    connect(&notifiers, &acc::AccNotifiers::booksChanged, this, [this](const acc::BooksChange &change) {
        // Read once when the pull ends (the remote revision), not after
        // each of its steps.
        if (change.pullGoesOn)
            return;
        // Sales are tracked by clearing salesRead_ rather than through changed_, since their
        // figures also go out of date as time passes.
        if (change.touches(acc::CollectionKeys::kSales()))
            salesRead_.reset();
        using K = acc::CollectionKeys;
        // The keys gather here even while the page is hidden, so the rebuild that follows its
        // return knows everything that changed in between.
        for (const QString &key : {K::kStock(), K::kCustomers(), K::kExpenses(), K::kTill()})
            if (change.touches(key))
                changed_.insert(key);
        if (concerns(change))
            scheduleRebuild();
    });
    // The first reading is made directly, without the queue, so customers, till and expenses are
    // filled in before the constructor returns. Nobody can be connected to changed() yet, so a
    // page has to take its first state from the getters.
    rebuild();
}

void DashboardModel::rebuild()
{
    // Cleared first, so a direct call also cancels a rebuild already queued: the timer's lambda
    // checks this flag and then does nothing.
    rebuildQueued_ = false;
    stale_ = false;
    const qint64 now = platform::Clock::instance().nowMs();
    if (!salesStillHold(now)) {
        // The best sellers first: on two processors the pool has one thread,
        // and they are what the page still waits for.
        readBestSellersAway(now);
        readSalesOnceIndexed(now);
    }
    // A sale changes none of the other figures: each is read again only when
    // its own collection changed, or on a new day (expiry and the month move).
    using K = acc::CollectionKeys;
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
    // An empty optional is unequal to every date, so the first run and the run after a remote
    // revision take this branch just as a new day does.
    if (othersDay_ != today) {
        figures_.readCustomers(pharmacyId_);
        readStockAway();
        figures_.readTill(pharmacyId_);
        figures_.readMonthExpenses(pharmacyId_, now);
        othersDay_ = today;
    } else {
        if (changed_.contains(K::kCustomers()))
            figures_.readCustomers(pharmacyId_);
        if (changed_.contains(K::kStock()))
            readStockAway();
        if (changed_.contains(K::kTill()))
            figures_.readTill(pharmacyId_);
        if (changed_.contains(K::kExpenses()))
            figures_.readMonthExpenses(pharmacyId_, now);
    }
    // The stock may still be under way on the pool at this point. A change that arrives meanwhile
    // enters its key again and leads to a newer reading, so nothing is lost by clearing now.
    changed_.clear();
    // Sent without waiting for the parts read elsewhere; each of those emits changed() again when
    // it lands, so listeners must expect several signals for one rebuild.
    Q_EMIT changed();
}

void DashboardModel::readSalesOnceIndexed(qint64 nowMs)
{
    // The number is taken before the path is chosen, so a direct reading also overtakes one still
    // waiting for the lookup. While that one waits, salesRead_ stays empty and a further rebuild
    // starts the sales readings anew.
    const quint64 reading = ++salesReadings_;
    if (!acc::LookupWarmup::wouldWait(acc::salesBook(), acc::SalesBook::dayLookups())) {
        takeSales(nowMs);
        return;
    }
    async::detach(readSalesWhenBuilt(this, reading));
}

QCoro::Task<> DashboardModel::readSalesWhenBuilt(QPointer<DashboardModel> model, quint64 reading)
{
    QCoro::Task<> built = acc::LookupWarmup::warm(acc::salesBook(), acc::SalesBook::dayLookups());
    co_await built;
    // The model may have been destroyed during the wait, which leaves the QPointer null, so it is
    // tested before the counter is read.
    if (!model || model->salesReadings_ != reading)
        co_return;
    // The clock is read again because the wait may have crossed midnight, and the time the wait
    // began would then give yesterday's figures.
    model->takeSales(platform::Clock::instance().nowMs());
    Q_EMIT model->changed();
}

void DashboardModel::takeSales(qint64 nowMs)
{
    figures_.readSales(pharmacyId_, nowMs);
    // Recorded only after the figures are in, as salesStillHold() takes this time as proof that
    // they are.
    salesRead_ = nowMs;
    salesKnown_ = true;
}

void DashboardModel::readStockAway()
{
    // Three walks over every stock item: at a year's stock longer than a
    // step of the event loop, so they run on the pool.
    const js::Value pid = pharmacyId_;
    readAwayInto(
        this, &DashboardModel::stockReadings_, ++stockReadings_,
        [pid](const acc::JournalBook &, const acc::StockBook &stock) {
            DashboardFigures f;
            f.readStockOf(stock, pid);
            return f;
        },
        [](DashboardModel &model, const DashboardFigures &read) {
            model.figures_.inStock = read.inStock;
            model.figures_.lowStockAlerts = read.lowStockAlerts;
            model.figures_.expiryAlerts = read.expiryAlerts;
            model.stockKnown_ = true;
        });
}

void DashboardModel::readBestSellersAway(qint64 nowMs)
{
    // Every line of the week's sales, thousands at a year of books: longer
    // than a step of the event loop.
    const js::Value pid = pharmacyId_;
    // Works like the stock reading but with a counter of its own, so a new stock reading does not
    // discard best sellers still under way.
    readAwayInto(
        this, &DashboardModel::bestSellersReadings_, ++bestSellersReadings_,
        [pid, nowMs](const acc::JournalBook &journal, const acc::StockBook &) {
            DashboardFigures f;
            f.readBestSellersOf(journal, pid, nowMs);
            return f;
        },
        [](DashboardModel &model, const DashboardFigures &read) {
            model.figures_.bestSellers = read.bestSellers;
            model.bestSellersKnown_ = true;
        });
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
// The counter comes as a pointer to member so that its current value can be looked up after the
// wait.
QCoro::Task<> DashboardModel::readAwayInto(QPointer<DashboardModel> model, quint64 DashboardModel::*readings,
                                           quint64 reading, PartRead read, PartTake take)
{
    QCoro::Task<std::optional<DashboardFigures>> away = readOverCopy(
        [read](const acc::AccountingDB &books) { return read(acc::journalOf(books), acc::stockOf(books)); });
    std::optional<DashboardFigures> figures = co_await away;
    // If readings 4 and 5 are both under way, the counter stands at 5, so the result of 4 is
    // dropped even when it lands last.
    if (!model || (*model).*readings != reading)
        co_return;
    // An empty result means the copy gave no figures, so the same reader runs over the live books.
    // This comes after the check above, so an overtaken reading does not cost a long step here.
    if (!figures)
        figures = read(acc::journalBook(), acc::stockBook()); // here instead
    take(*model, *figures);
    Q_EMIT model->changed();
}

bool DashboardModel::salesStillHold(qint64 nowMs) const
{
    // The sales' figures read before hold while no sale changed, it is still
    // the same local day and no sale has left the week since.
    if (!salesRead_ || nowMs < *salesRead_)
        return false;
    const QDate before = QDateTime::fromMSecsSinceEpoch(*salesRead_, Qt::LocalTime).date();
    if (QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date() != before)
        return false;
    // For figures read at 10:00 and checked at 10:05, this looks for sales dated 168 hours
    // earlier, after 10:00 and up to 10:05. One found there has left the week and the best sellers
    // need reading again. At the very same instant that span would be empty, so the search is
    // skipped.
    return nowMs == *salesRead_
           || acc::salesBook()
                  .salesDatedWithin(pharmacyId_, double(*salesRead_ - kWeekMs) + 1, double(nowMs - kWeekMs))
                  .isEmpty();
}

void DashboardModel::setShown(bool shown)
{
    shown_ = shown;
    // The stale mark is not cleared here but in rebuild(), so it stays set until the books have
    // really been read.
    if (shown_ && stale_)
        scheduleRebuild();
}

void DashboardModel::scheduleRebuild()
{
    // Only the need for a rebuild is noted. What has to be read is already recorded in salesRead_,
    // othersDay_ and changed_.
    if (!shown_) {
        stale_ = true;
        return;
    }
    // A pull raises the change notice and the remote revision together:
    // the books are read once for both.
    if (rebuildQueued_)
        return;
    rebuildQueued_ = true;
    // A zero timer fires once control is back in the event loop, so several notices raised in one
    // go end in a single reading. With this object as context, the call is dropped if the model is
    // destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (rebuildQueued_)
            rebuild();
    });
}

// A change that names none of these collections causes no rebuild. A figure drawn from a further
// collection needs its key here, in the constructor's list and in a branch of rebuild().
bool DashboardModel::concerns(const acc::BooksChange &change)
{
    using K = acc::CollectionKeys;
    for (const QString &key : {K::kSales(), K::kStock(), K::kCustomers(), K::kExpenses(), K::kTill()})
        if (change.touches(key))
            return true;
    return false;
}

// Customers and expenses need no flag because rebuild() reads them in place. The alerts tile adds
// both stock counts, so an item that is low and also close to expiry counts twice; the notice
// about the till is not part of that sum.
QList<DashboardTile> DashboardModel::tilesOf(const DashboardFigures &f, bool stockKnown, bool salesKnown)
{
    return {
        {u"📈"_s, u"مبيعات اليوم (ل.س)"_s, salesKnown ? js::fmt(js::Value(f.todaySales)) : u"…"_s, 0xFF1E88E5},
        {u"💵"_s, u"فواتير اليوم"_s, salesKnown ? QString::number(f.todayCount) : u"…"_s, 0xFF43A047},
        {u"👥"_s, u"إجمالي العملاء"_s, QString::number(f.customers), 0xFF26A69A},
        {u"📦"_s, u"أصناف بالمخزون"_s, stockKnown ? QString::number(f.inStock) : u"…"_s, 0xFFFF9800},
        {u"⚠"_s, u"تنبيهات نشطة"_s, stockKnown ? QString::number(f.lowStockAlerts + f.expiryAlerts) : u"…"_s,
         0xFFD32F2F},
        {u"💸"_s, u"مصروفات الشهر (ل.س)"_s, js::fmt(js::Value(f.monthExpenses)), 0xFF90A4AE},
    };
}

// The order is fixed, from error through warning to info, and the list is empty when nothing
// applies. Until the first stock reading lands its counts are zero, so none of the three can
// appear before then.
QList<DashboardAlert> DashboardModel::alerts() const
{
    using Kind = DashboardAlert::Kind;
    QList<DashboardAlert> out;
    const DashboardFigures &f = figures_;
    if (f.lowStockAlerts > 0)
        out.append({Kind::error, QString::number(f.lowStockAlerts) + u" صنف وصل حد إعادة الطلب."_s,
                    link("عرض", "/app/stock")});
    if (f.expiryAlerts > 0)
        out.append({Kind::warn, QString::number(f.expiryAlerts) + u" صنف قارب انتهاء الصلاحية (خلال 30 يومًا)."_s,
                    link("عرض", "/app/expiry")});
    // A pharmacy without stock is not asked to open a till session, as it has nothing to sell yet.
    if (f.inStock > 0 && !f.tillOpen)
        out.append({Kind::info, u"لا توجد جلسة كاشير مفتوحة."_s, link("افتح جلسة", "/app/till")});
    return out;
}

DashboardActivity DashboardModel::activityOf(const js::Record &record)
{
    const acc::SaleView sale(record);
    const QString method = sale.paymentMethod();
    // A sale without a recorded payment method is shown as cash.
    return {u"فاتورة بيع #"_s + sale.shownNumber(),
            format::money(js::Value(sale.totalAmount())) + u" — "_s + (method.isEmpty() ? u"نقدي"_s : method),
            js::shortTime(sale.date())};
}

QList<DashboardActivity> DashboardModel::activity() const
{
    QList<DashboardActivity> out;
    for (const js::Record &sale : figures_.latestSales)
        out.append(activityOf(sale));
    return out;
}

QString DashboardModel::activityEmptyText() const
{
    return salesKnown_ ? noActivityText() : u"…"_s;
}

QString DashboardModel::bestSellersEmptyText() const
{
    return bestSellersKnown_ ? noBestSellersText() : u"…"_s;
}

QString DashboardModel::shortName(const QString &name)
{
    // Lengths are in QString's UTF-16 units. A name of 26 stays whole, while one of 27 becomes its
    // first 23 plus the ellipsis, 24 in all, so a cut name is always shorter than the longest
    // uncut one.
    return name.size() > 26 ? name.left(23) + u"…"_s : name;
}

QString DashboardModel::quantityText(double quantity)
{
    return js::jsStr(js::jn(quantity)) + u"×"_s;
}

QList<DashboardBestSeller> DashboardModel::bestSellers() const
{
    QList<DashboardBestSeller> out;
    for (const auto &[name, qty] : figures_.bestSellers)
        out.append({shortName(name), quantityText(qty)});
    return out;
}

int DashboardModel::columnsFor(double widthUnits)
{
    if (widthUnits <= 1000)
        return 2;
    return widthUnits <= 1300 ? 3 : 4;
}

bool DashboardModel::sideBySide(double widthUnits)
{
    // The same limit as for two columns in columnsFor(): at 1000 the page has two columns and no
    // side column, just above it three and one beside them. Moving one limit without the other
    // would break that pairing.
    return widthUnits > 1000;
}

// ---- the cards --------------------------------------------------------------

QList<LauncherCard> DashboardModel::launcherCards()
{
    // The last two arguments are the ends of the card's colour gradient, in the order LauncherCard
    // declares them, and the texts are UTF-8 literals.
    auto card = [](const char *route, const char *emoji, const char *title, const char *subtitle, quint32 from,
                   quint32 to) {
        return LauncherCard{QString::fromUtf8(route), QString::fromUtf8(emoji), QString::fromUtf8(title),
                            QString::fromUtf8(subtitle), from, to};
    };
    return {
        card("/app/pos", "🧾", "نقطة البيع", "فتح شاشة البيع المباشر", 0xFF43A047, 0xFF2E7D32),
        card("/app/purchase-invoice", "📥", "فاتورة شراء", "استلام بضاعة من مورّد", 0xFF1E88E5, 0xFF1565C0),
        card("/app/materials", "🌳", "شجرة المواد", "فهرس الأدوية وغير الأدوية المشترك", 0xFF7E57C2, 0xFF4527A0),
        card("/app/stock", "📦", "المخزون", "إدارة الأصناف والكميات", 0xFFFF9800, 0xFFEF6C00),
        card("/app/market", "🛒", "سوق الصيدليات", "بيع وشراء الفائض بين الصيدليات", 0xFF43A047, 0xFF2E7D32),
        card("/app/journal", "📒", "دفتر اليومية", "القيود المحاسبية المزدوجة", 0xFF26A69A, 0xFF00695C),
        card("/app/till", "💰", "الخزينة", "جلسة الكاشير النقدية", 0xFF8D6E63, 0xFF4E342E),
        card("/app/reports", "📊", "التقارير", "الأرباح والمالية", 0xFF78909C, 0xFF455A64),
    };
}

QList<ModuleCard> DashboardModel::moduleCards()
{
    // The market's entries differ only in their text and all go to one route, so a link cannot be
    // identified by its route alone. The same holds for several stock and materials links below.
    auto market = [](const char *text) { return link(text, "/app/market"); };
    return {
        {u"البيع"_s, 0xFF43A047,
         {link("🧾 نقطة البيع", "/app/pos"), link("📄 فواتير المبيعات", "/app/sales"),
          link("↩ مرتجعات البيع", "/app/returns")}},
        {u"الشراء"_s, 0xFF1976D2,
         {link("📥 فواتير المشتريات", "/app/purchases"), link("↪ مرتجع مورد", "/app/purchase-returns"),
          link("🚚 قائمة الموردين", "/app/suppliers"), link("📋 ملف مورّد", "/app/supplier-profile")}},
        {u"المخزون"_s, 0xFF5C6BC0,
         {link("📦 قائمة الأصناف", "/app/stock"), link("📜 حركة الصنف", "/app/item-ledger"),
          link("⚠ مخزون منخفض", "/app/stock"), link("🏷 قريب الانتهاء", "/app/stock")}},
        {u"المالية"_s, 0xFF00897B,
         {link("💰 الكاشير والخزينة", "/app/till"), link("💸 المصروفات", "/app/expenses"),
          link("📈 التقارير المالية", "/app/reports"), link("💳 العملاء والديون", "/app/customers"),
          link("💬 تذكيرات إعادة الشراء (واتساب)", "/app/refill-reminders"),
          link("🧾 الحساب الجاري مع الإدارة", "/app/current-account")}},
        {u"شجرة المواد"_s, 0xFF7E57C2,
         {link("🌳 تصفّح الشجرة والبحث", "/app/materials"), link("➕ إضافة مادة غير دوائية", "/app/materials"),
          link("📨 طلب إضافة دواء", "/app/materials")}},
        {u"سوق الصيدليات"_s, 0xFF43A047,
         {market("🛒 تصفّح السوق"), market("🏷 عروضي للبيع"), market("🧺 السلة"), market("📦 تتبّع الطلبيات"),
          market("🔄 تبادل الأدوية (تكاس)")}},
        {u"الإدارة"_s, 0xFF78909C,
         {link("👤 المستخدمون", "/app/users"), link("⚙ الإعدادات", "/app/settings"),
          link("📒 دفتر اليومية", "/app/journal"), link("⚖ ميزان المراجعة", "/app/trial-balance")}},
        {u"أدوات مساعدة"_s, 0xFFE53935, {link("🧮 حاسبة جرعات الأطفال", "/app/dose-calculator")}},
    };
}

} // namespace vamlor::models
