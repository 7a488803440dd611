#include "models/stock/stock_list_model.h"

#include "acc/accounting_db.h"
#include "acc/stock_search.h"
#include "core/format/csv_writer.h"
#include "core/format/natural_compare.h"
#include "core/js/js_values.h"
#include "models/stock/stock_value.h"
#include "core/js/json.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <vector>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

namespace {

QString fieldText(const js::Record &item, QLatin1StringView key)
{
    return js::escStr(item.value(key));
}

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

// The value an item sorts by under a column: a number or a text.
struct SortValue
{
    double number = 0;
    QString text;
};

SortValue sortValueOf(const js::Record &item, const QString &key, const StockDays &calendar)
{
    SortValue v;
    if (key == u"الباركود")
        v.text = fieldText(item, "barcode"_L1);
    else if (key == u"اسم الصنف")
        v.text = fieldText(item, "name"_L1);
    else if (key == u"الشركة المصنّعة")
        v.text = fieldText(item, "manufacturer"_L1);
    else if (key == u"التركيز")
        v.text = fieldText(item, "strength"_L1);
    else if (key == u"الشكل الصيدلاني")
        v.text = fieldText(item, "form"_L1);
    else if (key == u"التصنيف")
        v.text = fieldText(item, "category"_L1);
    else if (key == u"الرف")
        v.text = js::jsTrim(fieldText(item, "shelfLocation"_L1));
    else if (key == u"المتوفر")
        v.number = js::nb(item.value("qty"_L1));
    else if (key == u"الحد الأدنى")
        v.number = js::nb(item.value("reorderLevel"_L1));
    else if (key == u"سعر الشراء")
        v.number = js::nb(item.value("unitCostPrice"_L1));
    else if (key == u"سعر البيع")
        v.number = js::nb(item.value("unitSalePrice"_L1));
    else if (key == u"تاريخ الانتهاء")
        v.text = fieldText(item, "expiryDate"_L1);
    else if (key == u"الحالة")
        v.number = statusRank(StockListModel::statusOf(item, calendar).key);
    return v;
}

bool isNumericColumn(const QString &key)
{
    for (const StockListModel::SortColumn &c : StockListModel::sortColumns())
        if (c.key == key)
            return c.numeric;
    return false;
}

int compareValues(const SortValue &a, const SortValue &b, bool numeric, int dir)
{
    if (numeric) {
        if (a.number == b.number)
            return 0;
        return dir * (a.number < b.number ? -1 : 1);
    }
    // Empty texts stand last whatever the direction.
    if (a.text.isEmpty() && b.text.isEmpty())
        return 0;
    if (a.text.isEmpty())
        return 1;
    if (b.text.isEmpty())
        return -1;
    const int c = format::naturalCompare(a.text, b.text);
    return c == 0 ? 0 : dir * (c < 0 ? -1 : 1);
}

QString idOf(const js::Record &item)
{
    return js::jsStr(item.value("id"_L1));
}

} // namespace

StockListModel::StockListModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)) {}

StockStatus StockListModel::statusOf(const js::Record &item, qint64 nowMs)
{
    return statusOf(item, StockDays(nowMs));
}

StockStatus StockListModel::statusOf(const js::Record &item, const StockDays &calendar)
{
    const js::Value expiry = item.value("expiryDate"_L1);
    std::optional<qint64> days;
    if (StockValue::truthy(expiry))
        days = calendar.until(expiry);
    const double qty = js::nb(item.value("qty"_L1));
    if (qty <= 0)
        return {u"out"_s, u"red"_s, u"نفد"_s};
    if (days && *days < 0)
        return {u"expired"_s, u"red"_s, u"منتهي"_s};
    if (days && *days <= 60)
        return {u"expiring"_s, u"red"_s, u"قريب انتهاء"_s};
    if (qty > js::nb(item.value("reorderLevel"_L1)))
        return {u"ok"_s, u"green"_s, u"متوفر"_s};
    return {u"low"_s, u"orange"_s, u"منخفض"_s};
}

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

QString StockListModel::initialStatus(const std::optional<QString> &filter)
{
    if (!filter)
        return {};
    for (const auto &f : statusFilters())
        if (f.first == *filter)
            return f.first;
    return {};
}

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
        sortKey_.reset();
        sortDir_ = 1;
    } else {
        sortKey_ = key;
        sortDir_ = 1;
    }
}

QString StockListModel::headerText(const QString &label, const QString &key) const
{
    if (sortKey_ != key)
        return label;
    return label + (sortDir_ == 1 ? u" ▲"_s : u" ▼"_s);
}

QString StockListModel::sortTooltip(const QString &key)
{
    return u"ترتيب حسب "_s + key + u" (نقرة: تصاعدي ← تنازلي ← بلا ترتيب)"_s;
}

int StockListModel::compare(const js::Record &a, const js::Record &b, const QString &key, int dir, qint64 nowMs)
{
    const StockDays calendar(nowMs);
    return compareValues(sortValueOf(a, key, calendar), sortValueOf(b, key, calendar), isNumericColumn(key), dir);
}

ListPage StockListModel::fetchPage(const js::Record &params)
{
    AccountingDB &db = AccountingDB::instance();
    const StockDays calendar(AccountingDB::nowMs());
    auto param = [&params](const char *key) {
        const js::Value v = params.value(QLatin1StringView(key));
        return StockValue::truthy(v) ? js::jsStr(v) : QString();
    };
    const QString q = param("q");
    const QString cat = param("cat");
    const QString status = param("status");
    const qint64 day = QDateTime::fromMSecsSinceEpoch(AccountingDB::nowMs()).date().toJulianDay();
    if (last_ && last_->generation == db.booksGeneration() && last_->day == day && last_->q == q && last_->cat == cat
        && last_->status == status && last_->sortKey == sortKey_ && last_->sortDir == sortDir_) {
        resultCount_ = last_->records.size();
        resultValue_ = last_->value;
        return ListPage::local(last_->records, params);
    }
    const quint64 generation = db.booksGeneration();

    // Without a search every item is looked at: the set of active items
    // (kept by the store until the books change). With one, only the items
    // that pass the other filters are asked about.
    const std::optional<QSet<QString>> activeSet =
        q.isEmpty() ? std::optional<QSet<QString>>(db.activeStockIds(pid_)) : db.keptActiveStockIds(pid_);
    auto isActive = [&](const js::Record &item) {
        return activeSet ? activeSet->contains(idOf(item)) : db.isStockActive(pid_, item);
    };
    const bool idle = status == u"idle";
    const bool byStatus = !status.isEmpty() && !idle;

    struct Kept
    {
        js::Record item;
        SortValue sortValue;
    };
    std::vector<Kept> kept;
    // A search starts from the items the shared search finds (through its
    // lookups, in store order) rather than from the whole stock.
    const js::List stock = q.isEmpty() ? db.getStock(pid_)
                                       : acc::StockSearch(db).firstMatches(pid_, q, std::numeric_limits<int>::max());
    kept.reserve(size_t(stock.size()));
    for (const js::Value &v : stock) {
        const js::Record item = v.toMap();
        if (!cat.isEmpty() && !(item.value("category"_L1) == js::Value(cat)))
            continue;
        if (byStatus && statusOf(item, calendar).key != status)
            continue;
        if (isActive(item) == idle)
            continue;
        kept.push_back({item, {}});
    }
    if (sortKey_) {
        const bool numeric = isNumericColumn(*sortKey_);
        for (Kept &k : kept)
            k.sortValue = sortValueOf(k.item, *sortKey_, calendar);
        const int dir = sortDir_;
        // Equal values keep store order.
        std::stable_sort(kept.begin(), kept.end(), [numeric, dir](const Kept &a, const Kept &b) {
            return compareValues(a.sortValue, b.sortValue, numeric, dir) < 0;
        });
    }
    js::List records;
    double value = 0;
    for (const Kept &k : kept) {
        records.append(k.item);
        value += js::nb(k.item.value("qty"_L1)) * js::nb(k.item.value("unitCostPrice"_L1));
    }
    resultCount_ = records.size();
    resultValue_ = value;
    last_ = Result{generation, day, q, cat, status, sortKey_, sortDir_, records, value};
    return ListPage::local(records, params);
}

StockListModel::Figures StockListModel::figures() const
{
    AccountingDB &db = AccountingDB::instance();
    const QSet<QString> active = db.activeStockIds(pid_);
    QSet<QString> low;
    for (const js::Value &v : db.lowStockItems(pid_))
        low.insert(idOf(v.toMap()));
    Figures f;
    for (const js::Value &v : db.getStock(pid_)) {
        const js::Record item = v.toMap();
        const QString id = idOf(item);
        if (!active.contains(id))
            continue;
        ++f.total;
        const bool out = js::nb(item.value("qty"_L1)) <= 0;
        if (low.contains(id))
            ++f.low;
        if (out)
            ++f.out;
        if (!low.contains(id) && !out)
            ++f.available;
    }
    f.value = db.stockValue(pid_);
    return f;
}

QStringList StockListModel::categories() const
{
    return AccountingDB::instance().getCategories(pid_);
}

void StockListModel::onLoaded(const ListPage &page)
{
    rows_ = page.items;
    selected_.clear();
    allSelected_ = false;
}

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
    for (const js::Value &v : AccountingDB::instance().getStock(pid_))
        if (selected_.contains(idOf(v.toMap())))
            out.append(v);
    return out;
}

acc::OpResult<QString> StockListModel::countScope() const
{
    const js::List items = selectedOrAll();
    if (items.isEmpty())
        return acc::OpResult<QString>::refused(u"لا توجد أصناف للجرد"_s);
    js::List ids;
    for (const js::Value &v : items)
        ids.append(v.toMap().value("id"_L1));
    return acc::OpResult<QString>::ok(QString::fromUtf8(js::toJson(ids)));
}

QString StockListModel::csvText(const js::List &records)
{
    namespace csv = format::csv;
    auto text = [](const js::Record &r, QLatin1StringView key) {
        const js::Value v = r.value(key);
        return csv::textField(StockValue::truthy(v) ? js::jsStr(v) : QString());
    };
    auto number = [](const js::Record &r, QLatin1StringView key) {
        const js::Value v = r.value(key);
        return csv::numberField(StockValue::truthy(v) ? js::jsStr(v) : u"0"_s);
    };
    QStringList lines{u"الباركود,الاسم,التصنيف,الرف,الكمية,حد الطلب,سعر الشراء,سعر البيع,الانتهاء"_s};
    for (const js::Value &v : records) {
        const js::Record r = v.toMap();
        lines.append(csv::line({
            text(r, "barcode"_L1),
            csv::textField(js::escStr(r.value("name"_L1))),
            text(r, "category"_L1),
            text(r, "shelfLocation"_L1),
            number(r, "qty"_L1),
            number(r, "reorderLevel"_L1),
            number(r, "unitCostPrice"_L1),
            number(r, "unitSalePrice"_L1),
            text(r, "expiryDate"_L1),
        }));
    }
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
    return csvText(AccountingDB::instance().getStock(pid_));
}

QFuture<QByteArray> StockListModel::fileBytesOffThread(std::function<QString()> text)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text] {
        promise->addResult(format::csv::fileBytes(text()));
        promise->finish();
    });
    return future;
}

QFuture<QByteArray> StockListModel::exportBytesOffThread() const
{
    // The copy is the stock of this moment; the worker reads only it.
    const js::List records = AccountingDB::instance().getStock(pid_);
    return fileBytesOffThread([records] { return csvText(records); });
}

} // namespace vamlor::models
