/*
 * Reads a pharmacy's dated stock into filtered, sorted rows and summary tiles, then serves the
 * selection, actions, CSV and print from those rows. A single walk in read produces both rows and
 * tiles. The page either calls render, or awaits readAway and hands its rows to keep; both ways
 * replace rows_ and drop the selection. Changing a filter therefore has no effect on the shown
 * rows until one of them runs. Selection, totals and exports work on rows_ as last kept, not on
 * the store.
 */
#include "models/expiry/expiry_model.h"

#include "acc/admin_book.h"
#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_book.h"
#include "acc/stock_search.h"
#include "acc/views/expiry_bucket_view.h"
#include "acc/views/stock_item_view.h"
#include "core/async/off_thread.h"
#include "core/format/csv_writer.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/stock/stock_days.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;

namespace {

bool isWindowKey(const QString &key)
{
    const QList<ExpiryWindow> all = ExpiryModel::windows();
    return std::any_of(all.cbegin(), all.cend(), [&](const ExpiryWindow &w) { return w.key == key; });
}

QString idOf(const js::Record &item)
{
    return StockItemView(item).id();
}

// Colours are 0xAARRGGBB with full opacity. An icon name not listed here gets the blue at the end.
quint32 icoColor(const QString &ico)
{
    if (ico == u"red")
        return 0xFFD32F2Fu;
    if (ico == u"orange")
        return 0xFFFF9800u;
    if (ico == u"yellow")
        return 0xFFFFCA28u;
    return 0xFF1E88E5u;
}

QString daysText(const std::optional<qint64> &days)
{
    return ExpiryModel::daysCell(days).text;
}

std::optional<double> boundOf(const js::Value &bound)
{
    if (bound.isNull() || bound.isUndefined())
        return std::nullopt; // that side is open
    return js::nb(bound);
}

} // namespace

const QList<ExpiryModel::WindowBounds> &ExpiryModel::windowTable()
{
    // Built on the first call and kept for the life of the program. Initialisation of a local
    // static is thread-safe, which matters because readAway can reach this table from a pool
    // thread.
    static const QList<WindowBounds> table = [] {
        QList<WindowBounds> out;
        for (const js::Value &v : acc::StockBook::expiryBuckets()) {
            const acc::ExpiryBucketView b(v.toMap());
            out.append({boundOf(b.from()), boundOf(b.to()), b.record(), b.keyValue()});
        }
        return out;
    }();
    return table;
}

qsizetype ExpiryModel::windowIndexOf(const std::optional<qint64> &days)
{
    if (!days)
        return -1;
    // The first window that holds the count, as StockDays::windowOf finds it.
    const QList<WindowBounds> &table = windowTable();
    for (qsizetype i = 0; i < table.size(); ++i) {
        const WindowBounds &w = table.at(i);
        // Both ends are inclusive and a missing end is open. A window from 0 to 30 would hold 0
        // and 30 but not 31. The position returned also indexes the counts in read and the tiles
        // in tilesOf, so all three must keep the table's order.
        if ((!w.from || double(*days) >= *w.from) && (!w.to || double(*days) <= *w.to))
            return i;
    }
    return -1;
}

QList<ExpiryWindow> ExpiryModel::windows()
{
    QList<ExpiryWindow> out;
    for (const js::Value &b : acc::StockBook::expiryBuckets()) {
        const acc::ExpiryBucketView r(b.toMap());
        out.append({r.key(), r.emoji() + u" "_s + r.shortLabel(), r.cls()});
    }
    return out;
}

// A missing or unknown key falls back to "all", so a stale key passed in can't leave the list
// filtered by a window that doesn't exist. Only the constructor checks this; bucket is public and
// later assignments are taken as they are.
ExpiryModel::ExpiryModel(js::Value pharmacyId, const std::optional<QString> &b)
    : bucket(b && isWindowKey(*b) ? *b : u"all"_s), pid_(std::move(pharmacyId))
{
}

QList<ExpiryModel::Row> ExpiryModel::computeRows() const
{
    return computeRows(acc::stockBook());
}

QList<ExpiryModel::Row> ExpiryModel::computeRows(const acc::StockBook &books) const
{
    return read(books).rows;
}

ExpiryModel::Reading ExpiryModel::read() const
{
    return read(acc::stockBook());
}

ExpiryModel::Reading ExpiryModel::read(const acc::StockBook &books) const
{
    const QString q = js::jsTrim(search).toLower();
    // One calendar serves the whole walk, so the rows and both bounds are counted from the same
    // moment even if midnight passes meanwhile.
    const StockDays calendar(acc::nowMs());
    const bool ranged = !from.isEmpty() || !to.isEmpty();
    // An expiry is a calendar day, and so are the bounds: compared as days
    // from today, as the days column counts them. Read as a moment it would
    // be midnight UTC, the evening before west of Greenwich, and fall out of
    // a range that starts on its own day.
    const auto boundDays = [&calendar](const QString &bound) -> std::optional<qint64> {
        const QString day = js::jsTrim(bound);
        if (!js::localDayStartMs(day))
            return std::nullopt; // not a plain date: no bound on that side
        return calendar.until(js::Value(day));
    };
    const std::optional<qint64> fromDays = boundDays(from);
    const std::optional<qint64> toDays = boundDays(to);
    const QList<WindowBounds> &table = windowTable();
    const js::Value bucketKey(bucket);
    const bool allWindows = bucket == u"all";
    const js::Value categoryValue(category);
    // One walk over the pharmacy's stock gives the rows and the tiles; the
    // window table is asked by number, not record by record.
    std::vector<qint64> counts(size_t(table.size()), 0);
    double risk = 0;
    QList<Row> rows;
    books.accForEach(acc::CollectionKeys::kStock(), pid_, [&](const js::Record &item) {
        const StockItemView stock(item);
        const js::Value expiry = stock.raw(StockItemView::kExpiryDate);
        if (!js::present(expiry))
            return;
        const std::optional<qint64> days = calendar.until(expiry);
        const qsizetype w = windowIndexOf(days);
        // Counted before any filter is applied, as is the risk below, so the tiles describe all
        // the pharmacy's dated stock and don't change with the search, category or window.
        if (w >= 0)
            ++counts[size_t(w)];
        // Most items expire later than the tiles and the rows look: their
        // value is never read.
        std::optional<double> value;
        // Remembers the value, so an item that counts towards the risk and also becomes a row is
        // valued only once.
        const auto valueOf = [&] {
            if (!value)
                value = acc::StockBook::expiryRiskValue(item);
            return *value;
        };
        // Negative day counts pass too, so stock that has already expired is part of the value at
        // risk.
        if (days && *days <= 180)
            risk += valueOf();
        // A typed date range takes the place of the 180-day horizon, which lets the user list
        // items expiring much later. The chosen window, if there is one, still applies further
        // down.
        if (ranged) {
            // An expiry that gives no day passes, as in every date filter.
            if (days && ((fromDays && *days < *fromDays) || (toDays && *days > *toDays)))
                return;
        } else if (allWindows) {
            // An expiry that gives no day count is treated as very far off and left out of the
            // default list. Day 180 is kept and day 181 is dropped.
            if (days.value_or(1000000000) > 180)
                return;
        }
        // The test of w comes first because w is -1 when no window holds the item, and table.at
        // must not be asked for that.
        if (!allWindows && !(w >= 0 && table.at(w).key == bucketKey))
            return;
        if (!category.isEmpty() && !(stock.raw(StockItemView::kCategory) == categoryValue))
            return;
        if (!q.isEmpty() && !acc::stockMatchesQuery(item, q))
            return;
        // An item with no full packs but some loose units still counts as in stock.
        if (inStockOnly && !(stock.qty() > 0 || stock.looseQty() > 0))
            return;
        rows.append({item, days, valueOf(), w >= 0 ? std::optional<js::Record>(table.at(w).window) : std::nullopt});
    });
    return {sortedRows(rows), tilesOf(counts, risk)};
}

QList<ExpiryModel::Row> ExpiryModel::sortedRows(const QList<Row> &rows) const
{
    // Positions are sorted instead of the rows themselves, since the sort works on a list of js
    // values. Each comparison looks its row up by position, and the rows are copied out in the
    // final order afterwards.
    js::List order;
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.append(i);
    auto daysOf = [&rows](const js::Value &i) {
        const auto &d = rows.at(i.toInteger()).days;
        return d ? double(*d) : std::nan("");
    };
    auto cmp = [](double a, double b) {
        const double d = a - b;
        if (std::isnan(d) || d == 0)
            return 0;
        return d < 0 ? -1 : 1;
    };
    acc::Compare compare;
    // Descending orders swap the arguments. With a at 10 days and b at 40, cmp(40, 10) gives 1, so
    // a goes after b and the later expiry leads.
    if (sortKey == u"latest")
        compare = [&](const js::Value &a, const js::Value &b) { return cmp(daysOf(b), daysOf(a)); };
    else if (sortKey == u"value")
        compare = [&](const js::Value &a, const js::Value &b) {
            return cmp(rows.at(b.toInteger()).value, rows.at(a.toInteger()).value);
        };
    else if (sortKey == u"qty")
        compare = [&](const js::Value &a, const js::Value &b) {
            return cmp(StockItemView(rows.at(b.toInteger()).item).qty(),
                       StockItemView(rows.at(a.toInteger()).item).qty());
        };
    else if (sortKey == u"name")
        compare = [&](const js::Value &a, const js::Value &b) {
            const int c = QString::compare(StockItemView(rows.at(a.toInteger()).item).name(),
                                           StockItemView(rows.at(b.toInteger()).item).name());
            return c == 0 ? 0 : (c < 0 ? -1 : 1);
        };
    else
        compare = [&](const js::Value &a, const js::Value &b) { return cmp(daysOf(a), daysOf(b)); };
    QList<Row> out;
    out.reserve(rows.size());
    for (const js::Value &i : acc::sorted(order, compare))
        out.append(rows.at(i.toInteger()));
    return out;
}

void ExpiryModel::render()
{
    keep(computeRows());
}

// The selection is dropped with the old rows, because its ids may not be among the new ones. Since
// selectedOrAll reads an empty selection as every row, actions started right after this cover the
// whole new list.
void ExpiryModel::keep(QList<Row> rows)
{
    rows_ = std::move(rows);
    selected_.clear();
    allSelected_ = false;
}

bool ExpiryModel::quickToRead()
{
    return acc::stockBook().accCount(acc::CollectionKeys::kStock()) <= acc::LookupWarmup::kIndexedInAStep;
}

QCoro::Task<ExpiryModel::Reading> ExpiryModel::readAway() const
{
    // The filters are copied so that edits made on the page during the reading can't reach the
    // pool thread. The old rows are cleared from the copy because read never uses them. Nothing
    // after the wait touches this model; the caller passes the rows to keep.
    ExpiryModel filters = *this;
    filters.rows_.clear();
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    // The copy is let go on the thread pool, as the customer figures' is.
    QFuture<Reading> reading = async::offThread([copy = std::move(copy), filters = std::move(filters)]() mutable {
        // The reading is complete before the copy is released, since the walk runs over the books
        // that the copy opens.
        Reading r = filters.read(acc::stockOf(copy->open()));
        copy.reset();
        return r;
    });
    co_return co_await reading;
}

const QList<QPair<QString, QString>> &ExpiryModel::sortOptions()
{
    static const QList<QPair<QString, QString>> options{
        {u"soonest"_s, u"ترتيب: الأقرب انتهاءً"_s},
        {u"latest"_s, u"ترتيب: الأبعد انتهاءً"_s},
        {u"value"_s, u"ترتيب: أعلى قيمة معرّضة للخطر"_s},
        {u"qty"_s, u"ترتيب: أكبر كمية"_s},
        {u"name"_s, u"ترتيب: اسم الصنف"_s},
    };
    return options;
}

void ExpiryModel::setDates(const QString &fromDate, const QString &toDate)
{
    from = fromDate;
    to = toDate;
    // read applies the window and the range together, so a window left chosen would hide rows that
    // lie inside the new dates.
    bucket = u"all"_s;
}

// Restores the same defaults as a new model with no window chosen. The shown rows and the
// selection stay as they are until the next render or keep.
void ExpiryModel::resetFilters()
{
    search.clear();
    from.clear();
    to.clear();
    category.clear();
    sortKey = u"soonest"_s;
    inStockOnly = true;
    bucket = u"all"_s;
}

QList<ExpiryModel::Tile> ExpiryModel::tiles() const
{
    return tiles(acc::stockBook());
}

QList<ExpiryModel::Tile> ExpiryModel::loadingTiles()
{
    // Built from zero counts through tilesOf, so the number, order, labels and colours match the
    // real tiles and the page doesn't shift when the figures arrive.
    QList<Tile> out = tilesOf(std::vector<qint64>(size_t(windowTable().size()), 0), 0);
    for (Tile &t : out)
        t.value = u"…"_s;
    return out;
}

QList<ExpiryModel::Tile> ExpiryModel::tiles(const acc::StockBook &books) const
{
    // Does the full reading and discards the rows. A caller that needs both should use read once.
    return read(books).tiles;
}

// counts needs one entry per window in the table's order; counts.at throws if it is shorter. The
// risk tile is added after them, so there is one tile more than there are windows.
QList<ExpiryModel::Tile> ExpiryModel::tilesOf(const std::vector<qint64> &counts, double risk)
{
    QList<Tile> out;
    const QList<WindowBounds> &table = windowTable();
    for (qsizetype i = 0; i < table.size(); ++i) {
        const acc::ExpiryBucketView b(table.at(i).window);
        out.append({b.emoji(), QString::number(counts.at(size_t(i))), b.label(), icoColor(b.ico())});
    }
    out.append({u"💰"_s, js::fmt(js::Value(risk)), u"قيمة معرّضة للخطر (ل.س)"_s, 0xFF26A69Au});
    return out;
}

// The bands are expired, today, 1 to 30, 31 to 90, and beyond. For example, -5 reads as expired 5
// days ago, 30 is bold dark red, 31 is orange and 91 is plain. With no day count the text is
// empty, and the print shows it so through daysText.
ExpiryModel::DaysCell ExpiryModel::daysCell(const std::optional<qint64> &days)
{
    const quint32 darkRed = 0xFFC62828u;
    if (!days)
        return {};
    const qint64 d = *days;
    if (d < 0)
        return {u"منتهي منذ "_s + QString::number(-d) + u" يوم"_s, darkRed, 700};
    if (d == 0)
        return {u"ينتهي اليوم"_s, darkRed, 700};
    if (d <= 30)
        return {QString::number(d) + u" يوم"_s, darkRed, 700};
    if (d <= 90)
        return {QString::number(d) + u" يوم"_s, 0xFFE65100u, 600};
    return {QString::number(d) + u" يوم"_s, 0u, 400};
}

QPair<QString, QString> ExpiryModel::badgeOf(const Row &row)
{
    if (!row.window)
        return {u"سليم"_s, u"gray"_s};
    const acc::ExpiryBucketView window(*row.window);
    return {window.shortLabel(), window.cls()};
}

void ExpiryModel::setRowSelected(const QString &id, bool on)
{
    if (on)
        selected_.insert(id);
    else
        selected_.remove(id);
}

// Selects the ids of the rows shown now. Turning it off leaves an empty selection, which
// selectedOrAll takes as every row, not as none.
void ExpiryModel::setAllSelected(bool on)
{
    allSelected_ = on;
    selected_.clear();
    if (on)
        for (const Row &r : rows_)
            selected_.insert(idOf(r.item));
}

// Walks rows_ and not the selection, so the result follows the shown order and a selected id that
// isn't among the rows adds nothing.
js::List ExpiryModel::selectedOrAll() const
{
    js::List out;
    for (const Row &r : rows_)
        if (selected_.isEmpty() || selected_.contains(idOf(r.item)))
            out.append(r.item);
    return out;
}

acc::OpResult<js::List> ExpiryModel::writeOffRecords() const
{
    js::List out;
    // Loose units are written off as well as packs.
    for (const js::Value &v : selectedOrAll())
        if (const StockItemView item(v.toMap()); item.qty() > 0 || item.looseQty() > 0)
            out.append(v);
    if (out.isEmpty())
        return acc::OpResult<js::List>::refused(u"لا توجد أصناف بكمية قابلة للإتلاف"_s);
    return acc::OpResult<js::List>::ok(out);
}

acc::OpResult<js::List> ExpiryModel::discountRecords() const
{
    // Unlike a write-off, a discount keeps items that have no quantity.
    const js::List out = selectedOrAll();
    if (out.isEmpty())
        return acc::OpResult<js::List>::refused(u"لا توجد أصناف لتطبيق الخصم عليها"_s);
    return acc::OpResult<js::List>::ok(out);
}

acc::OpResult<QString> ExpiryModel::returnItemName() const
{
    const js::List out = selectedOrAll();
    if (out.isEmpty())
        return acc::OpResult<QString>::refused(u"حدّد صنفًا لإرجاعه"_s);
    // The return page is opened for one name, so of several chosen rows only the first in the
    // shown order is used.
    return acc::OpResult<QString>::ok(StockItemView(out.first().toMap()).name());
}

QString ExpiryModel::ledgerLocation(const js::Record &item)
{
    // Encoding keeps spaces, Arabic letters and signs such as & inside the one parameter: "A&B"
    // becomes "A%26B".
    return u"/app/item-ledger?item="_s +
           QString::fromUtf8(QUrl::toPercentEncoding(StockItemView(item).name()));
}

QString ExpiryModel::returnLocation(const QString &name)
{
    return u"/app/purchase-returns?item="_s + QString::fromUtf8(QUrl::toPercentEncoding(name));
}

QString ExpiryModel::totalsValue() const
{
    // Sums the shown rows only, so it can differ from the risk tile, which ignores the filters.
    double sum = 0;
    for (const Row &r : rows_)
        sum += r.value;
    return format::money(js::Value(sum));
}

acc::OpResult<QString> ExpiryModel::csvText() const
{
    namespace csv = format::csv;
    if (rows_.isEmpty())
        return acc::OpResult<QString>::refused(u"لا توجد نتائج لتصديرها"_s);
    QStringList lines{
        u"الباركود,الاسم,التصنيف,الكمية,تاريخ الانتهاء,الأيام المتبقية,قيمة معرّضة للخطر,الحالة"_s};
    for (const Row &r : rows_) {
        const StockItemView item(r.item);
        const QString qty = item.givenQty();
        // The fields must stay in the order of the heading line above. Days are written as a bare
        // signed number, so expired items come out negative, and a row without a window gets an
        // empty status where the print uses badgeOf's text.
        lines.append(csv::line({
            csv::textField(item.givenBarcode()),
            csv::textField(item.name()),
            csv::textField(item.givenCategory()),
            csv::numberField(qty.isEmpty() ? u"0"_s : qty),
            csv::textField(item.expiryDate()),
            r.days ? QString::number(*r.days) : QString(),
            csv::numberField(js::fmt(js::Value(r.value))),
            csv::textField(r.window ? acc::ExpiryBucketView(*r.window).shortLabel() : QString()),
        }));
    }
    return acc::OpResult<QString>::ok(lines.join(u'\n'));
}

QString ExpiryModel::csvFileName() const
{
    return u"expiry-"_s + js::dateISO(js::Value(acc::nowMs())) + u".csv"_s;
}

QString ExpiryModel::exportedToast() const
{
    return u"تم تصدير "_s + QString::number(rows_.size()) + u" صنف"_s;
}

const QStringList &ExpiryModel::printHeaders()
{
    static const QStringList headers{u"الباركود"_s, u"اسم الصنف"_s,  u"الشركة المصنّعة"_s,
                                     u"التصنيف"_s,  u"الكمية"_s,     u"تاريخ الانتهاء"_s,
                                     u"المتبقّي"_s,  u"قيمة معرّضة"_s, u"الحالة"_s};
    return headers;
}

QList<QStringList> ExpiryModel::printLines() const
{
    QList<QStringList> out;
    for (const Row &r : rows_) {
        const StockItemView item(r.item);
        const auto orDash = [](const QString &given) { return given.isEmpty() ? u"—"_s : given; };
        const QString qty = item.givenQty();
        // The nine cells must keep the order of printHeaders.
        out.append({orDash(item.givenBarcode()), item.name(), orDash(item.givenManufacturer()),
                    orDash(item.givenCategory()), qty.isEmpty() ? u"0"_s : qty, item.expiryDate(),
                    daysText(r.days), js::toFixed(2, r.value), badgeOf(r).first});
    }
    return out;
}

QString ExpiryModel::printFooter() const
{
    return u"عدد النتائج: "_s + QString::number(rows_.size()) + u" صنف — قيمة معرّضة للخطر: "_s +
           totalsValue();
}

QStringList ExpiryModel::categories() const
{
    return acc::adminBook().getCategories(pid_);
}

} // namespace vamlor::models
