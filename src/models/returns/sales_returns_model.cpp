/*
 * Finds a sale to take units back from, turns its lines into editable rows, and builds, saves and
 * lists returns. The item search and the candidate list both read filteredSales, while lookupSale
 * searches without those filters; whichever way a sale is found, applySale stores it and
 * renderRows rebuilds the rows and the refund calculator from it. Typed quantities stay as text in
 * the rows, and rowQty turns them into the numbers behind both the shown refunds and the saved
 * ones. buildReturn loads the sale's earlier returns again, and save clears the form only once the
 * sales book has accepted the result. The log functions read stored returns and leave the form's
 * state alone.
 */
#include "models/returns/sales_returns_model.h"

#include "acc/parties_book.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "acc/views/customer_view.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/returns/return_day.h"
#include "models/returns/returnable_qty.h"
#include "models/returns/sale_refunds.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_where.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

using acc::ReturnView;
using acc::SaleLineView;
using acc::SaleView;

namespace {

// The keys of the small maps this model sorts by (a row's place in its list,
// whether it matched the barcode exactly, its date) and of a log item (the
// return and its number in the log): the model's own, never stored.
constexpr QLatin1StringView kPlace{"i"};
constexpr QLatin1StringView kExact{"exact"};
constexpr QLatin1StringView kDate{"date"};
constexpr QLatin1StringView kLogRecord{"record"};
constexpr QLatin1StringView kLogNumber{"no"};

// Returns of the pharmacy grouped by their sale id, store order kept.
QHash<QString, js::List> returnsBySale(const js::Value &pid)
{
    // One pass over the returns serves every sale that search and candidatesFor then look at, so
    // neither has to scan the returns again for each sale.
    QHash<QString, js::List> out;
    for (const js::Value &v : acc::salesBook().getSalesReturns(pid)) {
        const QString saleId = ReturnView(v.toMap()).saleId();
        // A return without a sale id cannot be matched to a sale, so it lowers no line's remaining
        // quantity.
        if (!saleId.isEmpty())
            out[saleId].append(v);
    }
    return out;
}

QString numText(double x)
{
    return acc::jsNumStr(x);
}

} // namespace

// The return day starts from the current date and afterwards changes only through setReturnDay.
// clearForm leaves it alone, so a day chosen once holds for the returns entered next.
SalesReturnsModel::SalesReturnsModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)), day_(js::dateISO())
{
}

// The first text of each pair is the value setCustomerFilter expects: empty for no filter,
// cashFilter() for sales without a customer, otherwise a customer id.
QList<QPair<QString, QString>> SalesReturnsModel::customerOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), u"كل العملاء"_s},
                                       {cashFilter(), u"عميل نقدي (بدون عميل)"_s}};
    for (const js::Value &v : acc::partiesBook().getCustomers(pid_)) {
        const acc::CustomerView c(v.toMap());
        out.append({c.id(), c.name()});
    }
    return out;
}

// The first text of each pair is a number of days that filteredSales parses; the empty one sets no
// limit.
QList<QPair<QString, QString>> SalesReturnsModel::periodOptions()
{
    return {{u"7"_s, u"آخر 7 أيام"_s},
            {u"30"_s, u"آخر 30 يومًا"_s},
            {u"90"_s, u"آخر 90 يومًا"_s},
            {u"365"_s, u"آخر سنة"_s},
            {QString(), u"كل الفترات"_s}};
}

// Neither this setter nor setPeriod closes the item panel or touches the chosen sale.
// candidatesFor reads the filters when it is called, so an open panel needs a new call to follow
// the change.
void SalesReturnsModel::setCustomerFilter(const QString &value)
{
    customer_ = value;
    shown_ = 10;
}

void SalesReturnsModel::setPeriod(const QString &value)
{
    period_ = value;
    shown_ = 10;
}

js::List SalesReturnsModel::filteredSales() const
{
    const qint64 days = js::pi(js::Value(period_));
    const bool limited = days >= 1;
    // 86400000 is the number of milliseconds in a day, so "7" puts the limit 604800000 ms before
    // now. A sale exactly that old still passes, because only t < since is rejected.
    const double since = double(platform::Clock::instance().nowMs()) - double(days) * 86400000.0;
    // The list names the fields that the predicate reads. Keep the two in step when a condition on
    // another field is added.
    return salesWhere(pid_, {SaleView::kDate, SaleView::kCustomerId}, [&](const js::Record &fields) {
        const SaleView sale(fields);
        if (limited) {
            const double t = js::jsTime(sale.date());
            if (!std::isnan(t) && t < since)
                return false;
        }
        // This test has to come before the id comparison: the cash filter is not empty, so below
        // it would be compared with customer ids as if it were one.
        if (customer_ == cashFilter())
            return !sale.hasCustomerId();
        return customer_.isEmpty() || js::sameId(sale.customerIdValue(), js::Value(customer_));
    });
}

QString SalesReturnsModel::lineKey(const js::Record &line)
{
    const SaleLineView view(line);
    if (view.hasStockId())
        return view.stockId();
    // The prefix keeps a line known only by its name out of the group of a stock item whose id
    // happens to be the same text.
    return u"n:"_s + view.name();
}

// Works in two passes: the first collects matching lines into groups by lineKey, in the order they
// are met; the second ranks the groups and cuts the list. Blank text gives no groups rather than
// all of them.
QList<SalesReturnsModel::Group> SalesReturnsModel::search(const QString &typed) const
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QString query = text.toLower();
    const QHash<QString, js::List> returns = returnsBySale(pid_);
    QList<Group> groups;
    // Maps a line key to its group's index in groups. An index stays valid when append moves the
    // list's storage, which a pointer or reference would not.
    QHash<QString, qsizetype> at;
    for (const js::Value &v : filteredSales()) {
        const js::Record sale = v.toMap();
        const SaleView view(sale);
        const js::List lines = view.items();
        // Computed at the first line that matches and then reused, so sales without a match cost
        // no count of returns. It covers the whole sale and is indexed by line, like lines.
        std::optional<QList<double>> left;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const js::Record line = lines.at(i).toMap();
            const QString name = SaleLineView(line).name();
            const QString barcode = SaleLineView(line).barcode();
            if (!name.toLower().contains(query) && !barcode.contains(text))
                continue;
            if (!left)
                left = ReturnableQty::remaining(sale, returns.value(view.id()));
            if (!(left->at(i) > 0))
                continue;
            const QString key = lineKey(line);
            const auto found = at.constFind(key);
            if (found == at.cend()) {
                at.insert(key, groups.size());
                groups.append(Group{key, name, barcode, 1, view.date()});
            } else {
                Group &g = groups[*found];
                ++g.invoices;
                const double now = js::jsTime(view.date());
                const double before = js::jsTime(g.lastDate);
                // The later date wins. When either date does not read, the group keeps the one it
                // has.
                if (!std::isnan(now) && !std::isnan(before) && now > before)
                    g.lastDate = view.date();
            }
        }
    }
    // The sort runs over small records rather than the groups themselves; kPlace leads from each
    // sorted record back to its group.
    js::List order;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        js::Record r;
        r.insert(kPlace, i);
        r.insert(kExact, groups.at(i).barcode == text);
        r.insert(kDate, groups.at(i).lastDate);
        order.append(r);
    }
    const js::List sorted = acc::sorted(order, [](const js::Value &a, const js::Value &b) {
        const bool ea = a.toMap().value(kExact).toBool();
        const bool eb = b.toMap().value(kExact).toBool();
        // Exactness outranks the date: for the typed text "6281", a group with barcode "6281"
        // comes before one with "62810", even if the latter was sold more recently.
        if (ea != eb)
            return ea ? -1 : 1;
        return acc::compareDateDesc(a, b, QString(kDate));
    });
    QList<Group> out;
    for (const js::Value &v : sorted) {
        // The cut comes after the sort, so what falls away is the lowest ranked and not merely the
        // last found.
        if (out.size() == 10)
            break;
        out.append(groups.at(v.toMap().value(kPlace).toInteger()));
    }
    return out;
}

QString SalesReturnsModel::groupLine(const Group &group)
{
    return QString::number(group.invoices) + u" فاتورة قابلة للإرجاع · آخر بيع: "_s +
           js::shortDate(group.lastDate);
}

QString SalesReturnsModel::noSuggestionText()
{
    return u"لا توجد فواتير ضمن العميل/الفترة المحدَّدة فيها صنف مطابق قابل للإرجاع"_s;
}

// Applies the same filters and the same remaining test as search, so a group found there has a
// candidate here while filters and books stay unchanged. Each line gives its own candidate: a sale
// holding the item on two lines appears twice, each time with that line's remainder.
QList<SalesReturnsModel::Candidate> SalesReturnsModel::candidatesFor(const QString &key) const
{
    const QHash<QString, js::List> returns = returnsBySale(pid_);
    js::List found;
    QList<Candidate> list;
    for (const js::Value &v : filteredSales()) {
        const js::Record sale = v.toMap();
        const SaleView view(sale);
        const js::List lines = view.items();
        std::optional<QList<double>> left;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lineKey(lines.at(i).toMap()) != key)
                continue;
            if (!left)
                left = ReturnableQty::remaining(sale, returns.value(view.id()));
            if (!(left->at(i) > 0))
                continue;
            js::Record r;
            // The size before the append is the index the candidate is about to take, so this has
            // to stay ahead of list.append.
            r.insert(kPlace, list.size());
            r.insert(kDate, view.date());
            found.append(r);
            list.append(Candidate{sale, int(i), left->at(i)});
        }
    }
    const js::List sorted = acc::sorted(found, [](const js::Value &a, const js::Value &b) {
        return acc::compareDateDesc(a, b, QString(kDate));
    });
    QList<Candidate> out;
    out.reserve(list.size());
    for (const js::Value &v : sorted)
        out.append(list.at(v.toMap().value(kPlace).toInteger()));
    return out;
}

// The panel also opens when no candidate is left, for instance because the last units were
// returned after the search ran.
std::optional<int> SalesReturnsModel::pickGroup(const Group &group)
{
    const QList<Candidate> candidates = candidatesFor(group.key);
    if (candidates.size() == 1)
        return selectCandidate(candidates.first());
    picked_ = QPair<QString, QString>(group.key, group.name);
    shown_ = 10;
    return std::nullopt;
}

// applySale must run first, because it rebuilds the rows from the returns stored now. The row may
// therefore have less left than candidate.remaining says, and it is the row that is checked. When
// nothing is left the result is nullopt, but the sale stays chosen and the panel closed.
std::optional<int> SalesReturnsModel::selectCandidate(const Candidate &candidate)
{
    applySale(candidate.sale);
    picked_.reset();
    const int i = candidate.line;
    if (i < 0 || i >= rows_.size() || !(rows_.at(i).returnable > 0))
        return std::nullopt;
    // With 3 units left the field starts at "1"; with 0.5 left it starts at "0.5".
    rows_[i].qty = numText(std::min(1.0, rows_.at(i).returnable));
    return i;
}

namespace {

// The number a document number ends with ("1024" of "INV-2026-1024", "7" of
// "INV-2026-R1A2-0007"), without its leading zeros; "" when it ends with no
// digit.
QString endingNumber(const QString &number)
{
    qsizetype start = number.size();
    while (start > 0 && number.at(start - 1) >= u'0' && number.at(start - 1) <= u'9')
        --start;
    QString digits = number.mid(start);
    // One digit is always kept, so "000" becomes "0" and not the empty text that means there is no
    // number.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    return digits;
}

} // namespace

// Tries the full number or id first, so an exact match wins over sales that merely end with the
// same digits. Blank input counts as success and leaves the chosen sale and its rows as they are.
acc::OpResult<> SalesReturnsModel::lookupSale(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return acc::OpResult<>::ok();
    const js::List exact = salesWhere(
        pid_, {SaleView::kInvoiceNo, SaleView::kId},
        [&text](const js::Record &fields) {
            const SaleView sale(fields);
            return sale.invoiceNo() == text || sale.id() == text;
        },
        1);
    if (!exact.isEmpty()) {
        applySale(exact.first().toMap());
        return acc::OpResult<>::ok();
    }
    // The number alone, as the receipt's last digits read, names the sale
    // when no other sale ends with it.
    const QString digits = js::latinDigits(text);
    // Text with any other character, such as "INV-24", can only match exactly and never reaches
    // the search by ending.
    const bool onlyDigits =
        std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QString wanted = onlyDigits ? endingNumber(digits) : QString();
    // Whole ending numbers are compared: typed "0024" becomes "24", which matches "INV-2026-0024"
    // but not "INV-2026-1024", whose ending is "1024". Two matches are enough to tell one sale
    // from several, so the search asks for no more.
    const js::List ending = wanted.isEmpty() ? js::List()
                                             : salesWhere(
                                                   pid_, {SaleView::kInvoiceNo},
                                                   [&wanted](const js::Record &fields) {
                                                       return endingNumber(SaleView(fields).invoiceNo()) == wanted;
                                                   },
                                                   2);
    if (ending.size() == 1) {
        applySale(ending.first().toMap());
        return acc::OpResult<>::ok();
    }
    // A failed lookup also drops the sale chosen before, so buildReturn refuses until another one
    // is applied.
    sale_.reset();
    customerText_ = u"—"_s;
    if (ending.size() > 1) {
        resetRows(u"أكثر من فاتورة تنتهي بهذا الرقم — أدخل رقمها كاملًا"_s);
        return acc::OpResult<>::refused(manySalesMessage());
    }
    resetRows(u"لم توجد فاتورة بهذا الرقم"_s);
    return acc::OpResult<>::refused(notFoundMessage());
}

// Replaces whatever was being entered: the rows are rebuilt, so typed quantities are lost even
// when the same sale is applied again. sale_ must be set before renderRows, which reads it.
void SalesReturnsModel::applySale(const js::Record &sale)
{
    sale_ = sale;
    const SaleView view(sale);
    saleNumber_ = view.invoiceNo().isEmpty() ? view.id() : view.invoiceNo();
    customerText_ = view.customerName().isEmpty() ? SaleDocs::cashCustomer() : view.customerName();
    renderRows();
}

// Makes one row per sale line, in the sale's order, including lines with nothing left. A row's
// index is therefore also its line's index, and refunds, itemDetails and buildReturn all rely on
// that; skipping or sorting rows here would attach quantities to the wrong lines.
void SalesReturnsModel::renderRows()
{
    rows_.clear();
    refunds_.reset();
    if (!sale_)
        return;
    const SaleView sale(*sale_);
    const js::List lines = sale.items();
    // Holds the earlier returns as they are at this moment. The shown refunds keep using this
    // snapshot until the rows are built again.
    refunds_.emplace(*sale_, ReturnableQty::returnsOfSale(pid_, sale.idValue()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Row row;
        row.sold = ReturnableQty::soldOf(lines.at(i).toMap());
        row.returnedBefore = refunds_->returned(int(i));
        // The floor matters to rowQty, which caps at this value: with 5 sold and 6 returned, a
        // returnable of -1 would turn any typed quantity negative.
        row.returnable = std::max(0.0, row.sold - row.returnedBefore);
        rows_.append(row);
    }
    emptyText_ = u"لا توجد أصناف قابلة للإرجاع في هذه الفاتورة"_s;
}

// Rows and calculator go together, since the calculator's lines are addressed by row index. sale_
// is left to the callers, which reset it beforehand.
void SalesReturnsModel::resetRows(const QString &emptyText)
{
    rows_.clear();
    refunds_.reset();
    emptyText_ = emptyText;
}

// The text returned is also the text stored: with 3 returnable, "5" becomes "3" in both places.
// Arabic digits are converted only for the comparison, so accepted input keeps its own digits. An
// unknown row stores nothing.
QString SalesReturnsModel::setRowQty(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return text;
    QString shown = text;
    const double x = js::numberJs(js::Value(js::latinDigits(text)));
    if (!std::isnan(x) && x > rows_.at(row).returnable)
        shown = numText(rows_.at(row).returnable);
    rows_[row].qty = shown;
    return shown;
}

// Serves the live totals, so half-typed text counts as 0 here instead of raising an error;
// buildReturn is where unreadable text is refused.
double SalesReturnsModel::rowQty(int row) const
{
    if (row < 0 || row >= rows_.size())
        return 0;
    const double x = js::numberJs(js::Value(js::latinDigits(rows_.at(row).qty)));
    if (std::isnan(x) || x < 0)
        return 0;
    return std::min(x, rows_.at(row).returnable);
}

QList<double> SalesReturnsModel::rowQtys() const
{
    QList<double> qty;
    qty.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i)
        qty.append(rowQty(i));
    return qty;
}

// The calculator needs every row's quantity at once, because the rows share one limit on what the
// sale may still refund. Editing one row can thus change another's refund. An index outside the
// rows gives 0.
double SalesReturnsModel::rowRefund(int row) const
{
    return refunds_ ? refunds_->refunds(rowQtys()).value(row) : 0;
}

double SalesReturnsModel::total() const
{
    double sum = 0;
    if (refunds_)
        for (const double refund : refunds_->refunds(rowQtys()))
            sum += refund;
    // Adding amounts as doubles can leave a residue, as 0.1 + 0.2 gives 0.30000000000000004, so
    // the sum is rounded once more.
    return js::roundMoney(sum);
}

QStringList SalesReturnsModel::tableColumns()
{
    return {u"الصنف"_s, u"مباع"_s, u"مرتجع سابقًا"_s, u"مرتجع الآن"_s, u"سعر الوحدة"_s, u"إجمالي المرتجع"_s};
}

QString SalesReturnsModel::itemDetails(int row) const
{
    if (!sale_)
        return {};
    const js::List lines = SaleView(*sale_).items();
    if (row < 0 || row >= lines.size())
        return {};
    const SaleLineView line(lines.at(row).toMap());
    if (!line.hasStockId())
        return {};
    // The lookup goes by id alone, hence the pharmacy check below: an item of another pharmacy
    // gives the same empty text as a missing one.
    const auto item = acc::storeCore().findById(acc::CollectionKeys::kStock(), line.stockIdValue());
    const acc::StockItemView stock(item.value_or(js::Record()));
    if (!item || stock.pharmacyIdValue() != pid_)
        return {};
    QStringList parts;
    for (const QString &part : {stock.givenManufacturer(), stock.givenStrength(), stock.givenForm()})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(u" · "_s);
}

QString SalesReturnsModel::overReturnMessage(const QString &name, double left)
{
    return u"الكمية المرتجعة من \""_s + name + u"\" أكبر من المتبقي القابل للإرجاع ("_s + numText(left) +
           u")"_s;
}

// Changes neither the model nor the books; it either returns a complete record or the first
// refusal it meets. The quantities are judged before the date, so a form with both problems
// reports the quantity.
acc::OpResult<js::Record> SalesReturnsModel::buildReturn() const
{
    using Result = acc::OpResult<js::Record>;
    if (!sale_)
        return Result::refused(noSaleMessage());
    const js::Record &sale = *sale_;
    const SaleView view(sale);
    const js::List lines = view.items();
    // The books as they are now: a return recorded since the rows were
    // built (another device) lowers what may still come back, and what it
    // refunded lowers what this one may refund.
    const js::List returns = ReturnableQty::returnsOfSale(pid_, view.idValue());
    const QList<double> left = ReturnableQty::remaining(sale, returns);
    const QList<double> refunds = SaleRefunds(sale, returns).refunds(rowQtys());
    js::List items;
    double total = 0;
    for (qsizetype i = 0; i < rows_.size() && i < lines.size(); ++i) {
        const js::Record line = lines.at(i).toMap();
        // Every row must read as a number, even though the live total counts unreadable text as 0.
        // An untouched row holds "0" and passes.
        const auto typed = NumberReader::finite(rows_.at(i).qty);
        if (!typed)
            return Result::refused(NumberReader::notANumberMessage());
        // Taken from rowQty rather than from the typed number, so a negative entry becomes 0 and
        // the line is skipped.
        const double q = rowQty(int(i));
        if (!(q > 0))
            continue;
        // q was capped when the rows were built, while left is fresh: if 3 were returnable then
        // and another return has since taken 1, q = 3 exceeds 2 and is refused. The small margin
        // absorbs rounding of fractional quantities, such as 1 - 0.9 giving 0.09999999999999998.
        if (q > left.at(i) + 1e-9)
            return Result::refused(overReturnMessage(SaleLineView(line).name(), left.at(i)));
        const double refund = refunds.at(i);
        js::Record item = ReturnableQty::returnItem(line, q, refund);
        // Two lines of a sale can carry the same stock item, so the item also records which line
        // it gives back.
        item.insert(acc::ReturnLineView::kSaleLine, qint64(i));
        items.append(item);
        total += refund;
    }
    if (items.isEmpty())
        return Result::refused(noQtyMessage());
    const acc::OpResult<QString> date = ReturnDay::dateFor(day_, view.date());
    if (!date)
        return Result::refused(date.msg());

    js::Record ret;
    ret.insert(ReturnView::kPharmacyId, pid_);
    ret.insert(ReturnView::kSaleId, view.idValue());
    // Copied as stored, without conversion to text, and left out entirely when the sale has no
    // such field.
    if (const js::Value no = view.raw(SaleView::kInvoiceNo); !no.isUndefined())
        ret.insert(ReturnView::kInvoiceNo, no);
    // A sale without a customer gets an explicit null here, while its name below falls back to the
    // cash customer's.
    ret.insert(ReturnView::kCustomerId, view.hasCustomerId() ? view.customerIdValue() : js::Value(nullptr));
    const QString name = view.customerName();
    ret.insert(ReturnView::kCustomerName, name.isEmpty() ? SaleDocs::cashCustomer() : name);
    ret.insert(ReturnView::kItems, items);
    ret.insert(ReturnView::kTotalAmount, acc::jn(js::roundMoney(total)));
    ret.insert(ReturnView::kReason, u"مرتجع من عميل"_s);
    ret.insert(ReturnView::kDate, date.value());
    return Result::ok(ret);
}

// A refusal at either step leaves the sale, rows and typed quantities in place, so the user can
// correct them and save again.
acc::OpResult<QString> SalesReturnsModel::save()
{
    using Result = acc::OpResult<QString>;
    const acc::OpResult<js::Record> built = buildReturn();
    if (!built)
        return Result::refused(built.msg());
    const acc::OpResult<js::Record> added =
        acc::refusingOnError([&] { return acc::salesBook().addSalesReturn(built.value()); });
    if (!added)
        return Result::refused(added.msg());
    // Besides emptying the fields, this drops the refund snapshot, which does not include the
    // return just added.
    clearForm();
    return Result::ok(savedMessage());
}

// Leaves the customer filter, the period and the return day as they were.
void SalesReturnsModel::clearForm()
{
    saleNumber_.clear();
    customerText_ = u"—"_s;
    sale_.reset();
    picked_.reset();
    resetRows(u"أدخل رقم فاتورة البيع لعرض أصنافها"_s);
}

namespace {

// The log's search: customer name and invoice number, lower-cased.
QString logSearchOf(const js::Record &params)
{
    const js::Value qv = params.value(ListPage::kQuery);
    // A missing query, or one that is not text, becomes empty, and logShows then lets every return
    // through.
    return (qv.isString() ? qv.toString() : QString()).toLower();
}

// Expects q already lower-cased by logSearchOf. fetchLog and logBooksRows share this test, so a
// row that is read again obeys the same search as the page it is on.
bool logShows(const js::Record &ret, const QString &q)
{
    if (q.isEmpty())
        return true;
    const ReturnView view(ret);
    return view.customerName().toLower().contains(q) || view.invoiceNo().toLower().contains(q);
}

// The return a log item shows, and its number in the log.
js::Record logRecordOf(const js::Value &item)
{
    return item.toMap().value(kLogRecord).toMap();
}

js::Value logNumberOf(const js::Value &item)
{
    return item.toMap().value(kLogNumber);
}

js::Record logItem(const js::Value &no, const js::Record &ret)
{
    js::Record item;
    item.insert(kLogNumber, no);
    item.insert(kLogRecord, ret);
    return item;
}

} // namespace

ListPage SalesReturnsModel::fetchLog(const js::Record &params) const
{
    const js::List records = acc::salesBook().getSalesReturns(pid_);
    const QString q = logSearchOf(params);
    const qsizetype n = records.size();
    js::List rows;
    for (qsizetype i = 0; i < n; ++i) {
        const js::Record r = records.at(i).toMap();
        // The number comes from the place in the full list, before the search applies. With 5
        // returns the first gets 5 and the last gets 1; a search that matches only the fourth
        // still shows it as 2.
        if (logShows(r, q))
            rows.append(logItem(qint64(n - i), r));
    }
    return ListPage::local(rows, params);
}

// The functions capture nothing from the model; they work from the item, the parameters and the
// store.
ListBooksRows SalesReturnsModel::logBooksRows() const
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kSalesReturns();
    rows.idOf = [](const js::Value &item) { return ReturnView(logRecordOf(item)).id(); };
    rows.itemOf = [](const js::Value &shown, const js::Record &params) -> std::optional<js::Value> {
        const std::optional<js::Record> ret = acc::storeCore().findById(
            acc::CollectionKeys::kSalesReturns(), ReturnView(logRecordOf(shown)).idValue());
        // The search is applied again because an edit may have changed the fields it looks at. A
        // return that is gone or no longer matches gives nullopt.
        if (!ret || !logShows(*ret, logSearchOf(params)))
            return std::nullopt;
        // A changed return keeps its place, and so its number.
        return js::Value(logItem(logNumberOf(shown), *ret));
    };
    return rows;
}

SalesReturnsModel::LogRow SalesReturnsModel::logRowOf(const js::Value &item)
{
    const ReturnView r(logRecordOf(item));
    LogRow row;
    row.number = js::jsStr(logNumberOf(item));
    row.date = js::shortDate(r.date());
    row.customer = js::orDash(js::Value(r.customerName()));
    row.invoice = r.invoiceNo().isEmpty() ? u"—"_s : u"#"_s + r.invoiceNo();
    row.items = QString::number(r.items().size());
    row.amount = js::toFixed(2, r.totalAmount()) + u" ل.س"_s;
    row.edited = r.isEdited();
    row.badge = row.edited ? u"معدَّل"_s : u"مكتمل"_s;
    // The tip exists only for an edited return; otherwise it stays empty and the update time is
    // not read.
    row.badgeTip = row.edited ? u"عُدِّل في "_s + js::shortDate(r.updatedAt()) : QString();
    row.record = r.record();
    row.id = r.id();
    return row;
}

// The order follows the fields of LogRow from number to badge. The last column is for actions,
// which work from the row's record and id.
QStringList SalesReturnsModel::logColumns()
{
    return {u"#"_s,     u"التاريخ"_s,        u"العميل"_s,       u"فاتورة"_s,
            u"أصناف"_s, u"المبلغ المرتجع"_s, u"حالة الإرجاع"_s, u"إجراءات"_s};
}

QString SalesReturnsModel::editTitle(const js::Record &ret)
{
    const QString no = ReturnView(ret).invoiceNo();
    return u"تعديل مرتجع من عميل — فاتورة #"_s + (no.isEmpty() ? u"—"_s : no);
}

} // namespace vamlor::models
