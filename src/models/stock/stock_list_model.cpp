/*
 * Filters, sorts and pages one pharmacy's stock, and works out the figures, selection and CSV text
 * that go with it. The request's parameters and the current sort become an Asked value; resultOf
 * turns that into a Result, the source items plus the places of the kept ones in display order,
 * and pageOfLast cuts a page from it. fetchPage builds the Result at once, while readAway builds
 * it over a copy of the books and keep() installs it. Both leave it in last_, which is reused
 * while the books' generation and the Asked value stay the same. frontPage goes round last_ and
 * leaves the count and value unknown. The selection works on the rows last given to onLoaded.
 */
#include "models/stock/stock_list_model.h"

#include "acc/admin_book.h"
#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_book.h"
#include "acc/stock_search.h"
#include "acc/views/stock_item_view.h"
#include "core/async/off_thread.h"
#include "core/format/csv_writer.h"
#include "core/format/natural_compare.h"
#include "core/js/js_values.h"
#include "models/kit/books_read_away.h"
#include "models/kit/given_text.h"
#include "core/js/json.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <vector>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;

namespace {

// Turns a status key into a number so that the status column can sort numerically: ascending puts
// items out of stock first, then expired, expiring and low. A key not named here, "ok" included,
// ranks last with 4.
int statusRank(const QString &key)
{
    if (key == u"out")
        return 0;
    if (key == u"expired")
        return 1;
    if (key == u"expiring")
        return 2;
    if (key == u"low")
        return 3;
    return 4;
}

// The columns an item sorts by, resolved from the header's key once per
// load rather than once per item.
enum class SortField { Barcode, Name, Manufacturer, Strength, Form, Category, Shelf, Qty, ReorderLevel, CostPrice,
                       SalePrice, Expiry, Status, None };

// Finds the title's place in sortColumns() and returns the entry at the same place here, so both
// lists must keep the same order and length. The title at place 7, "المتوفر", gives Qty.
SortField sortFieldOf(const QString &key)
{
    static const SortField order[] = {SortField::Barcode,  SortField::Name,       SortField::Manufacturer,
                                      SortField::Strength, SortField::Form,       SortField::Category,
                                      SortField::Shelf,    SortField::Qty,        SortField::ReorderLevel,
                                      SortField::CostPrice, SortField::SalePrice, SortField::Expiry,
                                      SortField::Status};
    const QList<StockListModel::SortColumn> &columns = StockListModel::sortColumns();
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].key == key)
            return order[i];
    // Under None each item gets an empty text, so all compare equal and store order remains.
    return SortField::None;
}

// Must agree with sortValueOf: a field listed here fills `number`, any other fills `text`. Status
// belongs here because it sorts by its rank, not by its label.
bool isNumericField(SortField field)
{
    return field == SortField::Qty || field == SortField::ReorderLevel || field == SortField::CostPrice
           || field == SortField::SalePrice || field == SortField::Status;
}

// The value an item sorts by under a column: a number or a text.
struct SortValue
{
    double number = 0;
    QString text;
};

// Fills one member of SortValue and leaves the other at its default; isNumericField tells the
// comparison which one to read.
SortValue sortValueOf(const js::Record &record, SortField field, const StockDays &calendar)
{
    const StockItemView item(record);
    SortValue v;
    switch (field) {
    case SortField::Barcode: v.text = item.barcode(); break;
    case SortField::Name: v.text = item.name(); break;
    case SortField::Manufacturer: v.text = item.manufacturer(); break;
    case SortField::Strength: v.text = item.strength(); break;
    case SortField::Form: v.text = item.form(); break;
    case SortField::Category: v.text = item.category(); break;
    // Trimmed, so a shelf of blanks alone counts as empty and sorts last.
    case SortField::Shelf: v.text = js::jsTrim(item.shelfLocation()); break;
    case SortField::Qty: v.number = item.qty(); break;
    case SortField::ReorderLevel: v.number = item.reorderLevel(); break;
    case SortField::CostPrice: v.number = item.costPrice(); break;
    case SortField::SalePrice: v.number = item.salePrice(); break;
    case SortField::Expiry: v.text = item.expiryDate(); break;
    case SortField::Status: v.number = statusRank(StockListModel::statusOf(record, calendar).key); break;
    case SortField::None: break;
    }
    return v;
}

// `dir` is 1 for ascending and -1 for descending. Comparing 3 with 5 gives -1 ascending and 1
// descending.
int compareNumbers(double a, double b, int dir)
{
    if (a == b)
        return 0;
    return dir * (a < b ? -1 : 1);
}

int compareValues(const SortValue &a, const SortValue &b, bool numeric, int dir)
{
    if (numeric)
        return compareNumbers(a.number, b.number, dir);
    // Empty texts stand last whatever the direction.
    if (a.text.isEmpty() && b.text.isEmpty())
        return 0;
    if (a.text.isEmpty())
        return 1;
    if (b.text.isEmpty())
        return -1;
    const int c = format::naturalCompare(a.text, b.text);
    // The empty cases above return before `dir` is applied, which is what keeps them last when
    // descending. Here only the sign of the natural comparison is used, so the result is -1, 0 or
    // 1.
    return c == 0 ? 0 : dir * (c < 0 ? -1 : 1);
}

// The display order of the kept items (places in `values`) under a column,
// with the same rules as compareValues: each item's value is read once, a
// text turned once into its natural-order key, and the entries sorted so
// that equal values keep store order in both directions and empty texts
// follow all others in store order. A text's entry carries the first bytes
// of its key, which decide most comparisons without a look at the rest.
std::vector<qsizetype> sortedPlaces(const std::vector<SortValue> &values, bool numeric, int dir)
{
    std::vector<qsizetype> places;
    places.reserve(values.size());
    if (numeric) {
        struct Number
        {
            double value;
            qsizetype place;
        };
        std::vector<Number> numbers;
        numbers.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            numbers.push_back({values[i].number, qsizetype(i)});
        // A stable sort keeps equal numbers in the order they were added, which is store order.
        // The values 5, 2, 5 sorted descending give the places 0, 2, 1.
        std::stable_sort(numbers.begin(), numbers.end(), [dir](const Number &a, const Number &b) {
            return compareNumbers(a.value, b.value, dir) < 0;
        });
        for (const Number &n : numbers)
            places.push_back(n.place);
        return places;
    }
    struct Text
    {
        quint64 head; // the key's first eight bytes, big-endian, zero-padded
        // The key is held as an offset and a length, not as a view, because `keys` may reallocate
        // while later keys are appended.
        quint32 from;
        quint32 size;
        qsizetype place;
    };
    std::string keys;
    std::vector<Text> texts;
    texts.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].text.isEmpty())
            continue;
        const size_t from = keys.size();
        format::appendNaturalKey(values[i].text, keys);
        quint64 head = 0;
        // Packs up to eight bytes with the first one highest, so comparing two heads as integers
        // orders them like their bytes. A key of the two bytes 0x41 0x42 gives 0x4142000000000000.
        // The quint8 cast stops a byte above 0x7F from being sign-extended over the others.
        for (size_t k = 0; k < 8; ++k)
            head = (head << 8) | (from + k < keys.size() ? quint8(keys[from + k]) : 0);
        texts.push_back({head, quint32(from), quint32(keys.size() - from), qsizetype(i)});
    }
    // Taken only after the last key is appended, since an earlier view could point at freed
    // memory.
    const std::string_view all(keys);
    // Equal texts (equal keys) fall back to their places: the order is total
    // and keeps store order among equals in both directions.
    std::sort(texts.begin(), texts.end(), [all, dir](const Text &a, const Text &b) {
        // Different heads settle the order at once: the smaller one goes first when ascending, the
        // larger when descending. Equal heads prove nothing about longer keys, so the whole keys
        // are compared next.
        if (a.head != b.head)
            return (a.head < b.head) == (dir > 0);
        if (const int c = format::naturalKeyCompare(all.substr(a.from, a.size), all.substr(b.from, b.size)); c != 0)
            return dir * c < 0;
        return a.place < b.place;
    });
    for (const Text &t : texts)
        places.push_back(t.place);
    // Empty texts were left out of the sort and are added here in store order, so `places` ends up
    // with one entry for each value.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].text.isEmpty())
            places.push_back(qsizetype(i));
    return places;
}

// The id as text, the form that the selection and the low and active sets are keyed by. Where the
// stored form matters, idValue() is read instead.
QString idOf(const js::Record &item)
{
    return StockItemView(item).id();
}

} // namespace

StockListModel::StockListModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)) {}

// Builds a calendar for this one call. A loop should build a single StockDays and use the other
// overload, as resultOf does.
StockStatus StockListModel::statusOf(const js::Record &item, qint64 nowMs)
{
    return statusOf(item, StockDays(nowMs));
}

// The order of the tests decides the status: an expired item with no packs is "out", and an
// expiring item below its reorder level is "expiring". Without an expiry date `days` stays empty
// and both date tests are skipped.
StockStatus StockListModel::statusOf(const js::Record &item, const StockDays &calendar)
{
    const StockItemView view(item);
    std::optional<qint64> days;
    if (view.hasExpiry())
        days = calendar.until(view.expiryValue());
    const double qty = view.qty();
    if (qty <= 0)
        return {u"out"_s, u"red"_s, u"نفد"_s};
    if (days && *days < 0)
        return {u"expired"_s, u"red"_s, u"منتهي"_s};
    // With packs on hand, 0 to 60 days left is expiring; at 61 the reorder level decides.
    if (days && *days <= 60)
        return {u"expiring"_s, u"red"_s, u"قريب انتهاء"_s};
    // The quantity must be strictly above the level: 10 packs with a reorder level of 10 are low,
    // 11 are ok.
    if (qty > view.reorderLevel())
        return {u"ok"_s, u"green"_s, u"متوفر"_s};
    return {u"low"_s, u"orange"_s, u"منخفض"_s};
}

// The keys are those statusOf returns, apart from "" and "idle". "idle" is about activity, so the
// loaders handle it separately and never compare it with an item's status.
const QList<QPair<QString, QString>> &StockListModel::statusFilters()
{
    static const QList<QPair<QString, QString>> filters{
        {u""_s, u"كل الحالات"_s},       {u"ok"_s, u"متوفّر"_s},
        {u"low"_s, u"مخزون منخفض"_s},   {u"expiring"_s, u"قريب انتهاء"_s},
        {u"expired"_s, u"منتهي"_s},     {u"out"_s, u"نفد"_s},
        {u"idle"_s, u"بلا حركة (أُضيف ولم يُبَع/يُشترَ)"_s},
    };
    return filters;
}

// Returns a key only if the list of filters has it, so a route cannot set a status that the select
// does not offer.
QString StockListModel::initialStatus(const std::optional<QString> &filter)
{
    if (!filter)
        return {};
    for (const auto &f : statusFilters())
        if (f.first == *filter)
            return f.first;
    return {};
}

// The title serves as the sort key as well, so tapSort, headerText and sortFieldOf all depend on
// the exact text. The order is tied to the array in sortFieldOf.
const QList<StockListModel::SortColumn> &StockListModel::sortColumns()
{
    static const QList<SortColumn> columns{
        {u"الباركود"_s, false},      {u"اسم الصنف"_s, false},   {u"الشركة المصنّعة"_s, false},
        {u"التركيز"_s, false},       {u"الشكل الصيدلاني"_s, false}, {u"التصنيف"_s, false},
        {u"الرف"_s, false},          {u"المتوفر"_s, true},      {u"الحد الأدنى"_s, true},
        {u"سعر الشراء"_s, true},     {u"سعر البيع"_s, true},    {u"تاريخ الانتهاء"_s, false},
        {u"الحالة"_s, true},
    };
    return columns;
}

void StockListModel::tapSort(const QString &key)
{
    if (sortKey_ == key && sortDir_ == 1) {
        sortDir_ = -1;
    } else if (sortKey_ == key) {
        // The third tap drops the key and also puts the direction back to 1. The direction is part
        // of Asked, so the unsorted list then asks for exactly what it asked for before the first
        // tap.
        sortKey_.reset();
        sortDir_ = 1;
    } else {
        sortKey_ = key;
        sortDir_ = 1;
    }
}

QString StockListModel::headerText(const QString &label, const QString &key) const
{
    // An empty sortKey_ differs from every key, so an unsorted list shows plain labels.
    if (sortKey_ != key)
        return label;
    return label + (sortDir_ == 1 ? u" ▲"_s : u" ▼"_s);
}

QString StockListModel::sortTooltip(const QString &key)
{
    return u"ترتيب حسب "_s + key + u" (نقرة: تصاعدي ← تنازلي ← بلا ترتيب)"_s;
}

// Compares one pair by the rules that sortedPlaces applies to a whole list. It reads both values
// and builds a calendar on each call.
int StockListModel::compare(const js::Record &a, const js::Record &b, const QString &key, int dir, qint64 nowMs)
{
    const StockDays calendar(nowMs);
    const SortField field = sortFieldOf(key);
    return compareValues(sortValueOf(a, field, calendar), sortValueOf(b, field, calendar), isNumericField(field), dir);
}

// The local day is included because statuses depend on it: a result from before midnight no longer
// matches the next day. The page number is left out, so turning pages keeps the result.
StockListModel::Asked StockListModel::askedBy(const js::Record &params) const
{
    auto param = [&params](QLatin1StringView key) { return givenText(params.value(key)); };
    return {QDateTime::fromMSecsSinceEpoch(acc::nowMs()).date().toJulianDay(),
            param(ListPage::kQuery),
            param(kCategoryFilter),
            param(kStatusFilter),
            sortKey_,
            sortDir_};
}

// False until a first result is kept. After that the result holds while nothing in the books, the
// day, the filters or the sort has changed.
bool StockListModel::holds(const js::Record &params) const
{
    return last_ && last_->generation == acc::stockBook().booksGeneration() && last_->asked == askedBy(params);
}

ListPage StockListModel::fetchPage(const js::Record &params)
{
    if (!holds(params)) {
        const acc::StockBook &db = acc::stockBook();
        auto result = std::make_shared<Result>(resultOf(db, pid_, askedBy(params)));
        // resultOf leaves the generation at 0; without this stamp holds() could not tell which
        // state of the books the result belongs to.
        result->generation = db.booksGeneration();
        last_ = std::move(result);
    }
    return pageOfLast(params);
}

// Leaves last_ alone and hands the result back for keep(). `params` is read only before the first
// suspension, and the pharmacy id and the request are copied into the lambda, so the reading uses
// neither the caller's record nor this object.
QCoro::Task<std::optional<std::shared_ptr<const StockListModel::Result>>>
StockListModel::readAway(const js::Record &params) const
{
    const Asked asked = askedBy(params);
    // The copy is taken as the reading starts, in this turn: the books'
    // generation now is the one it holds.
    const quint64 generation = acc::stockBook().booksGeneration();
    QCoro::Task<std::optional<std::shared_ptr<Result>>> reading =
        readOverCopy([pid = pid_, asked](const acc::AccountingDB &books) {
            return std::make_shared<Result>(resultOf(acc::stockOf(books), pid, asked));
        });
    const std::optional<std::shared_ptr<Result>> read = co_await reading;
    // None is passed on as it is, and last_ still holds the earlier result.
    if (!read)
        co_return std::nullopt;
    (*read)->generation = generation;
    co_return std::shared_ptr<const Result>(*read);
}

// Takes the result as given, which must not be null, without comparing it with the current books.
// If they changed during the reading, the generations differ and the next fetchPage reads again.
ListPage StockListModel::keep(std::shared_ptr<const Result> result, const js::Record &params)
{
    last_ = std::move(result);
    return pageOfLast(params);
}

std::optional<ListPage> StockListModel::frontPage(const js::Record &params)
{
    const Asked asked = askedBy(params);
    // A search or a sort can bring any item to the front, so the first items in store order would
    // not answer the request.
    if (!asked.q.isEmpty() || asked.sortKey)
        return std::nullopt;
    // An empty page is cut just to learn the page size that ListPage takes from these parameters.
    const qint64 perPage = ListPage::local(0, {}, params).perPage;
    const acc::StockBook &db = acc::stockBook();
    const StockDays calendar(acc::nowMs());
    const bool idle = asked.status == u"idle";
    const bool byStatus = !asked.status.isEmpty() && !idle;
    // The same rules as a whole reading, item by item in store order: an
    // item of another pharmacy is neither active nor idle here.
    const js::List stock = db.accReadAll(acc::CollectionKeys::kStock());
    js::List items;
    qsizetype i = 0;
    // Stops at the end of the stock, after kFrontLimit items or when the page is full. Items of
    // other pharmacies count towards the limit too.
    for (; i < stock.size() && i < kFrontLimit && qint64(items.size()) < perPage; ++i) {
        const js::Record item = stock.at(i).toMap();
        const StockItemView view(item);
        if (view.pharmacyIdValue() != pid_)
            continue;
        if (!asked.cat.isEmpty() && !view.inCategory(asked.cat))
            continue;
        if (byStatus && statusOf(item, calendar).key != asked.status)
            continue;
        // Drops idle items in the normal list and active ones under "idle".
        if (db.isStockActive(pid_, item) == idle)
            continue;
        items.append(item);
    }
    // A short page is right only if the whole stock was looked at. With 5,000 items and 50 to a
    // page, finding 30 among the first 2,000 gives none; a stock of 40 items read to its end gives
    // its short page.
    if (i < stock.size() && qint64(items.size()) < perPage)
        return std::nullopt;
    // `items` holds the front alone, so the cut must start at page 1 whatever page the parameters
    // name.
    js::Record first = params;
    first.insert(ListPage::kPage, 1);
    ListPage page = ListPage::local(items, first);
    page.total = -1;
    page.lastPage = 1;
    // resultCount_ and resultValue_ still belong to an earlier result; pageOfLast sets them and
    // turns this flag back on.
    resultKnown_ = false;
    return page;
}

// Static, and reads the stock only through `db`, so the same code serves the live books and a copy
// on the thread pool. The caller fills in the generation.
StockListModel::Result StockListModel::resultOf(const acc::StockBook &db, const js::Value &pid, const Asked &asked)
{
    const StockDays calendar(acc::nowMs());
    const QString &q = asked.q;
    const QString &cat = asked.cat;
    const QString &status = asked.status;
    const bool idle = status == u"idle";
    const bool byStatus = !status.isEmpty() && !idle;
    const bool sorting = asked.sortKey.has_value();
    const SortField field = sorting ? sortFieldOf(*asked.sortKey) : SortField::None;

    // Without a search every item is looked at: the stored stock with the
    // activity of each record by place (kept by the store until the books
    // change). A search starts from the items the shared search finds
    // (through its lookups, in store order) and asks only about the items
    // that pass the other filters.
    Result result{0, asked, {}, {}, 0};
    // `whole` is set without a search and stays empty with one; the tests in the loop below use it
    // to tell the two cases apart.
    std::optional<acc::StockBook::StockActivity> whole;
    std::optional<QSet<QString>> activeSet;
    if (q.isEmpty()) {
        whole = db.stockActivity(pid);
        result.source = whole->stock;
    } else {
        activeSet = db.keptActiveStockIds(pid);
        // The largest int serves as the limit, so that the search does not cut the matches short
        // before the other filters run.
        result.source = acc::StockSearch(db).firstMatches(pid, q, std::numeric_limits<int>::max());
    }
    // One pass over the items: the kept ones by place in the source, what
    // each is worth and, under a sort, the value it sorts by.
    std::vector<qsizetype> kept;
    // `worth` and, under a sort, `sortValues` run parallel to `kept`: entry n of each describes
    // the item at source place kept[n].
    std::vector<double> worth;
    std::vector<SortValue> sortValues;
    kept.reserve(size_t(result.source.size()));
    worth.reserve(size_t(result.source.size()));
    if (sorting)
        sortValues.reserve(size_t(result.source.size()));
    for (qsizetype i = 0; i < result.source.size(); ++i) {
        // The activity flags are indexed by place in the same stock that became the source, so the
        // source must not be reordered or filtered before this loop.
        if (whole && whole->active[size_t(i)] == idle)
            continue;
        const js::Record item = result.source.at(i).toMap();
        const StockItemView view(item);
        // An idle place may hold another pharmacy's item.
        if (whole && idle && view.pharmacyIdValue() != pid)
            continue;
        if (!cat.isEmpty() && !view.inCategory(cat))
            continue;
        if (byStatus && statusOf(item, calendar).key != status)
            continue;
        // The activity test for a search, where no flags by place exist. Ids are looked up in the
        // kept set if there is one, otherwise the store is asked about the item.
        if (!whole && (activeSet ? activeSet->contains(idOf(item)) : db.isStockActive(pid, item)) == idle)
            continue;
        kept.push_back(i);
        worth.push_back(view.qty() * view.costPrice());
        if (sorting)
            sortValues.push_back(sortValueOf(item, field, calendar));
    }
    std::vector<qsizetype> places;
    if (sorting)
        places = sortedPlaces(sortValues, isNumericField(field), asked.sortDir);
    result.rows.reserve(kept.size());
    for (size_t n = 0; n < kept.size(); ++n) {
        // The sorted places point into `kept`, not into the source, hence the second lookup. With
        // kept 2, 5, 9 and places 1, 0, 2 the rows become 5, 2, 9.
        const size_t place = sorting ? size_t(places[n]) : n;
        result.rows.push_back(kept[place]);
        result.value += worth[place];
    }
    return result;
}

// Needs last_ to be set. The count and value come from the whole result, so they stay the same
// from page to page.
ListPage StockListModel::pageOfLast(const js::Record &params)
{
    resultKnown_ = true;
    resultCount_ = qint64(last_->rows.size());
    resultValue_ = last_->value;
    const Result &r = *last_;
    return ListPage::local(
        qint64(r.rows.size()), [&r](qint64 i) { return r.source.at(r.rows[size_t(i)]); }, params);
}

StockListModel::Figures StockListModel::figures() const
{
    return figures(acc::stockBook());
}

// The count is asked for the stock collection alone, with no pharmacy given, and a count equal to
// the limit still passes as quick.
bool StockListModel::quickToRead()
{
    return acc::stockBook().accCount(acc::CollectionKeys::kStock()) <= acc::LookupWarmup::kIndexedInAStep;
}

QCoro::Task<StockListModel::Figures> StockListModel::figuresAway() const
{
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    // The copy is let go on the thread pool too, as the expiry page's is.
    QFuture<Figures> reading = async::offThread([copy = std::move(copy), pid = pid_]() mutable {
        // A temporary model made from the id does the reading, so the worker never touches this
        // object. The figures need nothing else of the model's state.
        const Figures f = StockListModel(pid).figures(acc::stockOf(copy->open()));
        // Released only after the figures are computed, since they are read from it. The lambda is
        // mutable for the sake of this reset.
        copy.reset();
        return f;
    });
    co_return co_await reading;
}

// Only active items are counted. Low and out are counted independently, so an item with no packs
// that lowStockItems also lists adds to both, and the three counts can add up to more than the
// total.
StockListModel::Figures StockListModel::figures(const acc::StockBook &db) const
{
    // The activity of each stored record by place, as the list's load reads
    // it (kept by the store until the books change).
    const acc::StockBook::StockActivity activity = db.stockActivity(pid_);
    QSet<QString> low;
    for (const js::Value &v : db.lowStockItems(pid_))
        low.insert(idOf(v.toMap()));
    Figures f;
    for (qsizetype i = 0; i < activity.stock.size(); ++i) {
        if (!activity.active[size_t(i)])
            continue;
        const js::Record item = activity.stock.at(i).toMap();
        const QString id = idOf(item);
        ++f.total;
        const bool out = StockItemView(item).qty() <= 0;
        if (low.contains(id))
            ++f.low;
        if (out)
            ++f.out;
        // Available means neither low nor out, so this is not simply the total minus the other
        // two.
        if (!low.contains(id) && !out)
            ++f.available;
    }
    // Asked of the stock book for the pharmacy rather than summed in the loop above.
    f.value = db.stockValue(pid_);
    return f;
}

QStringList StockListModel::categories() const
{
    return acc::adminBook().getCategories(pid_);
}

// The documents are followed along with the items because a change in them can alter which items
// are active even when no item record is edited.
ListBooksRows StockListModel::booksRows()
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kStock();
    rows.alsoReads = {acc::CollectionKeys::kSales(), acc::CollectionKeys::kPurchases(), acc::CollectionKeys::kSalesReturns(),
                      acc::CollectionKeys::kPurchaseReturns(), acc::CollectionKeys::kMovements()};
    return rows;
}

// Must run for each page shown, since setAllSelected and selectedOrAll work on the rows kept here.
// A refresh drops selected ids that are no longer on the page.
void StockListModel::onLoaded(const ListPage &page, bool refresh)
{
    rows_ = page.items;
    if (!refresh) {
        selected_.clear();
        allSelected_ = false;
        return;
    }
    QSet<QString> kept;
    for (const js::Value &v : std::as_const(rows_)) {
        const QString id = idOf(v.toMap());
        if (selected_.contains(id))
            kept.insert(id);
    }
    // Stays on only if every row now on the page was selected. With 20 of 20 selected, a refresh
    // that brings in one new row makes it 20 of 21 and turns it off. This has to come before
    // `kept` is moved away.
    allSelected_ = allSelected_ && kept.size() == rows_.size();
    selected_ = std::move(kept);
}

// Covers the rows of the page shown, not the whole filtered result.
void StockListModel::setAllSelected(bool on)
{
    allSelected_ = on;
    selected_.clear();
    if (on)
        for (const js::Value &v : rows_)
            selected_.insert(idOf(v.toMap()));
}

void StockListModel::setRowSelected(const QString &id, bool on)
{
    if (on)
        selected_.insert(id);
    else
        selected_.remove(id);
}

js::List StockListModel::selectedOrAll() const
{
    if (selected_.isEmpty())
        return rows_;
    js::List out;
    // Reading the store again gives current quantities, and a selected item deleted in the
    // meantime simply drops out.
    for (const js::Value &v : acc::stockBook().getStock(pid_))
        if (selected_.contains(idOf(v.toMap())))
            out.append(v);
    return out;
}

// The refusal covers an empty page with nothing selected as well as a selection whose items have
// all left the store.
acc::OpResult<QString> StockListModel::countScope() const
{
    const js::List items = selectedOrAll();
    if (items.isEmpty())
        return acc::OpResult<QString>::refused(u"لا توجد أصناف للجرد"_s);
    js::List ids;
    // The stored id value goes into the JSON, not its text form, so its type is kept.
    for (const js::Value &v : items)
        ids.append(StockItemView(v.toMap()).idValue());
    return acc::OpResult<QString>::ok(QString::fromUtf8(js::toJson(ids)));
}

// The nine fields of each line must stay in the order of the header line. A number never given is
// written as 0, while a missing text goes to textField as it is.
QString StockListModel::csvText(const js::List &records)
{
    namespace csv = format::csv;
    auto number = [](const QString &given) { return csv::numberField(given.isEmpty() ? u"0"_s : given); };
    QStringList lines{u"الباركود,الاسم,التصنيف,الرف,الكمية,حد الطلب,سعر الشراء,سعر البيع,الانتهاء"_s};
    for (const js::Value &v : records) {
        const StockItemView r(v.toMap());
        lines.append(csv::line({
            csv::textField(r.givenBarcode()),
            csv::textField(r.name()),
            csv::textField(r.givenCategory()),
            csv::textField(r.givenShelfLocation()),
            number(r.givenQty()),
            number(r.givenReorderLevel()),
            number(r.givenCostPrice()),
            number(r.givenSalePrice()),
            csv::textField(r.givenExpiryDate()),
        }));
    }
    // With no records the header gets a line feed of its own, unlike a filled list, which ends
    // without one.
    if (records.isEmpty())
        return lines.first() + u'\n';
    return lines.join(u'\n');
}

QString StockListModel::csvFileName(qint64 nowMs)
{
    return u"stock-"_s + QString::number(nowMs) + u".csv"_s;
}

QString StockListModel::exportText() const
{
    return csvText(acc::stockBook().getStock(pid_));
}

// `text` is called on the worker, so it must own what it reads, as the record list captured in
// exportBytesOffThread does.
QFuture<QByteArray> StockListModel::fileBytesOffThread(std::function<QString()> text)
{
    return async::offThread([text] { return format::csv::fileBytes(text()); });
}

QFuture<QByteArray> StockListModel::exportBytesOffThread() const
{
    // The copy is the stock of this moment; the worker reads only it.
    const js::List records = acc::stockBook().getStock(pid_);
    return fileBytesOffThread([records] { return csvText(records); });
}

// Asks about the same lookups that activityReady builds, so the two must keep naming the same set;
// otherwise the answer would not match the work.
bool StockListModel::activityWouldWait()
{
    return acc::LookupWarmup::wouldWait(acc::stockBook(), acc::StockBook::activityLookups());
}

QCoro::Task<> StockListModel::activityReady()
{
    return acc::LookupWarmup::warm(acc::stockBook(), acc::StockBook::activityLookups());
}

} // namespace vamlor::models
