#include "models/returns/sales_returns_model.h"

#include "models/sales/doc_values.h"

#include "acc/accounting_db.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/returns/returnable_qty.h"
#include "models/returns/sale_refunds.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_docs.h"
#include "models/kit/given_text.h"

#include <QHash>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

// Returns of the pharmacy grouped by their sale id, store order kept.
QHash<QString, js::List> returnsBySale(const js::Value &pid)
{
    QHash<QString, js::List> out;
    for (const js::Value &v : acc::AccountingDB::instance().getSalesReturns(pid)) {
        const js::Value saleId = v.toMap().value("saleId"_L1);
        if (given(saleId))
            out[js::jsStr(saleId)].append(v);
    }
    return out;
}

QString numText(double x)
{
    return acc::AccountingDB::jsNumStr(x);
}

} // namespace

SalesReturnsModel::SalesReturnsModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)), day_(js::dateISO())
{
}

QList<QPair<QString, QString>> SalesReturnsModel::customerOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), u"كل العملاء"_s},
                                       {cashFilter(), u"عميل نقدي (بدون عميل)"_s}};
    for (const js::Value &v : acc::AccountingDB::instance().getCustomers(pid_)) {
        const js::Record c = v.toMap();
        out.append({js::jsStr(c.value("id"_L1)), givenText(c.value("name"_L1))});
    }
    return out;
}

QList<QPair<QString, QString>> SalesReturnsModel::periodOptions()
{
    return {{u"7"_s, u"آخر 7 أيام"_s},
            {u"30"_s, u"آخر 30 يومًا"_s},
            {u"90"_s, u"آخر 90 يومًا"_s},
            {u"365"_s, u"آخر سنة"_s},
            {QString(), u"كل الفترات"_s}};
}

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
    const double since = double(platform::Clock::instance().nowMs()) - double(days) * 86400000.0;
    js::List out;
    for (const js::Value &v : acc::AccountingDB::instance().getSales(pid_)) {
        const js::Record sale = v.toMap();
        if (limited) {
            const double t = js::jsTime(sale.value("date"_L1));
            if (!std::isnan(t) && t < since)
                continue;
        }
        const js::Value customerId = sale.value("customerId"_L1);
        if (customer_ == cashFilter()) {
            if (given(customerId))
                continue;
        } else if (!customer_.isEmpty()) {
            if (!js::sameId(customerId, js::Value(customer_)))
                continue;
        }
        out.append(v);
    }
    return out;
}

QString SalesReturnsModel::lineKey(const js::Record &line)
{
    const js::Value stockId = line.value("stockId"_L1);
    if (given(stockId))
        return js::jsStr(stockId);
    return u"n:"_s + givenText(line.value("name"_L1));
}

QList<SalesReturnsModel::Group> SalesReturnsModel::search(const QString &typed) const
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QString query = text.toLower();
    const QHash<QString, js::List> returns = returnsBySale(pid_);
    QList<Group> groups;
    QHash<QString, qsizetype> at;
    for (const js::Value &v : filteredSales()) {
        const js::Record sale = v.toMap();
        const js::List lines = documentItems(sale);
        std::optional<QList<double>> left;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const js::Record line = lines.at(i).toMap();
            const QString name = givenText(line.value("name"_L1));
            const QString barcode = givenText(line.value("barcode"_L1));
            if (!name.toLower().contains(query) && !barcode.contains(text))
                continue;
            if (!left)
                left = ReturnableQty::remaining(sale, returns.value(js::jsStr(sale.value("id"_L1))));
            if (!(left->at(i) > 0))
                continue;
            const QString key = lineKey(line);
            const auto found = at.constFind(key);
            if (found == at.cend()) {
                at.insert(key, groups.size());
                groups.append(Group{key, name, barcode, 1, sale.value("date"_L1)});
            } else {
                Group &g = groups[*found];
                ++g.invoices;
                const double now = js::jsTime(sale.value("date"_L1));
                const double before = js::jsTime(g.lastDate);
                if (!std::isnan(now) && !std::isnan(before) && now > before)
                    g.lastDate = sale.value("date"_L1);
            }
        }
    }
    js::List order;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        js::Record r;
        r.insert("i"_L1, i);
        r.insert("exact"_L1, groups.at(i).barcode == text);
        r.insert("date"_L1, groups.at(i).lastDate);
        order.append(r);
    }
    const js::List sorted = acc::AccountingDB::sorted(order, [](const js::Value &a, const js::Value &b) {
        const bool ea = a.toMap().value("exact"_L1).toBool();
        const bool eb = b.toMap().value("exact"_L1).toBool();
        if (ea != eb)
            return ea ? -1 : 1;
        return acc::AccountingDB::compareDateDesc(a, b, u"date"_s);
    });
    QList<Group> out;
    for (const js::Value &v : sorted) {
        if (out.size() == 10)
            break;
        out.append(groups.at(v.toMap().value("i"_L1).toInteger()));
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

QList<SalesReturnsModel::Candidate> SalesReturnsModel::candidatesFor(const QString &key) const
{
    const QHash<QString, js::List> returns = returnsBySale(pid_);
    js::List found;
    QList<Candidate> list;
    for (const js::Value &v : filteredSales()) {
        const js::Record sale = v.toMap();
        const js::List lines = documentItems(sale);
        std::optional<QList<double>> left;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lineKey(lines.at(i).toMap()) != key)
                continue;
            if (!left)
                left = ReturnableQty::remaining(sale, returns.value(js::jsStr(sale.value("id"_L1))));
            if (!(left->at(i) > 0))
                continue;
            js::Record r;
            r.insert("i"_L1, list.size());
            r.insert("date"_L1, sale.value("date"_L1));
            found.append(r);
            list.append(Candidate{sale, int(i), left->at(i)});
        }
    }
    const js::List sorted = acc::AccountingDB::sorted(found, [](const js::Value &a, const js::Value &b) {
        return acc::AccountingDB::compareDateDesc(a, b, u"date"_s);
    });
    QList<Candidate> out;
    out.reserve(list.size());
    for (const js::Value &v : sorted)
        out.append(list.at(v.toMap().value("i"_L1).toInteger()));
    return out;
}

std::optional<int> SalesReturnsModel::pickGroup(const Group &group)
{
    const QList<Candidate> candidates = candidatesFor(group.key);
    if (candidates.size() == 1)
        return selectCandidate(candidates.first());
    picked_ = QPair<QString, QString>(group.key, group.name);
    shown_ = 10;
    return std::nullopt;
}

std::optional<int> SalesReturnsModel::selectCandidate(const Candidate &candidate)
{
    applySale(candidate.sale);
    picked_.reset();
    const int i = candidate.line;
    if (i < 0 || i >= rows_.size() || !(rows_.at(i).returnable > 0))
        return std::nullopt;
    rows_[i].qty = numText(std::min(1.0, rows_.at(i).returnable));
    return i;
}

bool SalesReturnsModel::lookupSale(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return true;
    for (const js::Value &v : acc::AccountingDB::instance().getSales(pid_)) {
        const js::Record sale = v.toMap();
        if (js::jsStr(js::jget(sale, "invoiceNo"_L1)) == text || js::jsStr(sale.value("id"_L1)) == text) {
            applySale(sale);
            return true;
        }
    }
    sale_.reset();
    customerText_ = u"—"_s;
    resetRows(u"لم توجد فاتورة بهذا الرقم"_s);
    return false;
}

void SalesReturnsModel::applySale(const js::Record &sale)
{
    sale_ = sale;
    const js::Value no = sale.value("invoiceNo"_L1);
    saleNumber_ = given(no) ? js::jsStr(no) : js::jsStr(sale.value("id"_L1));
    const js::Value name = sale.value("customerName"_L1);
    customerText_ = given(name) ? js::jsStr(name) : SaleDocs::cashCustomer();
    renderRows();
}

void SalesReturnsModel::renderRows()
{
    rows_.clear();
    refunds_.reset();
    if (!sale_)
        return;
    const js::List lines = documentItems(*sale_);
    refunds_.emplace(*sale_, ReturnableQty::returnsOfSale(pid_, sale_->value("id"_L1)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        Row row;
        row.sold = ReturnableQty::soldOf(lines.at(i).toMap());
        row.returnedBefore = refunds_->returned(int(i));
        row.returnable = std::max(0.0, row.sold - row.returnedBefore);
        rows_.append(row);
    }
    emptyText_ = u"لا توجد أصناف قابلة للإرجاع في هذه الفاتورة"_s;
}

void SalesReturnsModel::resetRows(const QString &emptyText)
{
    rows_.clear();
    refunds_.reset();
    emptyText_ = emptyText;
}

QString SalesReturnsModel::setRowQty(int row, const QString &text)
{
    if (row < 0 || row >= rows_.size())
        return text;
    QString shown = text;
    const double x = js::numberJs(js::Value(text));
    if (!std::isnan(x) && x > rows_.at(row).returnable)
        shown = numText(rows_.at(row).returnable);
    rows_[row].qty = shown;
    return shown;
}

double SalesReturnsModel::rowQty(int row) const
{
    if (row < 0 || row >= rows_.size())
        return 0;
    const double x = js::numberJs(js::Value(rows_.at(row).qty));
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
    const js::List lines = documentItems(*sale_);
    if (row < 0 || row >= lines.size())
        return {};
    const js::Value stockId = lines.at(row).toMap().value("stockId"_L1);
    if (!given(stockId))
        return {};
    const auto item = acc::AccountingDB::instance().findById(acc::AccountingDB::kStock(), stockId);
    if (!item || item->value("pharmacyId"_L1) != pid_)
        return {};
    QStringList parts;
    for (const char *key : {"manufacturer", "strength", "form"}) {
        const js::Value v = item->value(QLatin1StringView(key));
        if (given(v))
            parts.append(js::jsStr(v));
    }
    return parts.join(u" · "_s);
}

QString SalesReturnsModel::overReturnMessage(const QString &name, double left)
{
    return u"الكمية المرتجعة من \""_s + name + u"\" أكبر من المتبقي القابل للإرجاع ("_s + numText(left) +
           u")"_s;
}

acc::OpResult<js::Record> SalesReturnsModel::buildReturn() const
{
    using Result = acc::OpResult<js::Record>;
    if (!sale_)
        return Result::refused(noSaleMessage());
    const js::Record &sale = *sale_;
    const js::List lines = documentItems(sale);
    // The books as they are now: a return recorded since the rows were
    // built (another device) lowers what may still come back, and what it
    // refunded lowers what this one may refund.
    const js::List returns = ReturnableQty::returnsOfSale(pid_, sale.value("id"_L1));
    const QList<double> left = ReturnableQty::remaining(sale, returns);
    const QList<double> refunds = SaleRefunds(sale, returns).refunds(rowQtys());
    js::List items;
    double total = 0;
    for (qsizetype i = 0; i < rows_.size() && i < lines.size(); ++i) {
        const js::Record line = lines.at(i).toMap();
        const auto typed = NumberReader::finite(rows_.at(i).qty);
        if (!typed)
            return Result::refused(NumberReader::notANumberMessage());
        const double q = rowQty(int(i));
        if (!(q > 0))
            continue;
        if (q > left.at(i) + 1e-9)
            return Result::refused(overReturnMessage(givenText(line.value("name"_L1)), left.at(i)));
        const double refund = refunds.at(i);
        js::Record item = ReturnableQty::returnItem(line, q, refund);
        item.insert(ReturnableQty::saleLineKey(), qint64(i));
        items.append(item);
        total += refund;
    }
    if (items.isEmpty())
        return Result::refused(noQtyMessage());

    js::Record ret;
    ret.insert("pharmacyId"_L1, pid_);
    ret.insert("saleId"_L1, sale.value("id"_L1));
    if (sale.contains("invoiceNo"_L1))
        ret.insert("invoiceNo"_L1, sale.value("invoiceNo"_L1));
    const js::Value customerId = sale.value("customerId"_L1);
    ret.insert("customerId"_L1, given(customerId) ? customerId : js::Value(nullptr));
    const js::Value name = sale.value("customerName"_L1);
    ret.insert("customerName"_L1, given(name) ? name : js::Value(SaleDocs::cashCustomer()));
    ret.insert("items"_L1, items);
    ret.insert("totalAmount"_L1, acc::AccountingDB::jn(js::roundMoney(total)));
    ret.insert("reason"_L1, u"مرتجع من عميل"_s);
    ret.insert("date"_L1, js::documentDate(day_));
    return Result::ok(ret);
}

acc::OpResult<QString> SalesReturnsModel::save()
{
    using Result = acc::OpResult<QString>;
    const acc::OpResult<js::Record> built = buildReturn();
    if (!built)
        return Result::refused(built.msg());
    const acc::OpResult<js::Record> added =
        acc::refusingOnError([&] { return acc::AccountingDB::instance().addSalesReturn(built.value()); });
    if (!added)
        return Result::refused(added.msg());
    clearForm();
    return Result::ok(savedMessage());
}

void SalesReturnsModel::clearForm()
{
    saleNumber_.clear();
    customerText_ = u"—"_s;
    sale_.reset();
    picked_.reset();
    resetRows(u"أدخل رقم فاتورة البيع لعرض أصنافها"_s);
}

ListPage SalesReturnsModel::fetchLog(const js::Record &params) const
{
    const js::List records = acc::AccountingDB::instance().getSalesReturns(pid_);
    const js::Value qv = params.value("q"_L1);
    const QString q = (qv.isString() ? qv.toString() : QString()).toLower();
    const qsizetype n = records.size();
    js::List rows;
    for (qsizetype i = 0; i < n; ++i) {
        const js::Record r = records.at(i).toMap();
        if (!q.isEmpty()) {
            const QString name =
                given(r.value("customerName"_L1)) ? js::escStr(r.value("customerName"_L1)) : QString();
            const QString no = givenText(r.value("invoiceNo"_L1));
            if (!name.toLower().contains(q) && !no.toLower().contains(q))
                continue;
        }
        js::Record item;
        item.insert("no"_L1, qint64(n - i));
        item.insert("record"_L1, r);
        rows.append(item);
    }
    return ListPage::local(rows, params);
}

SalesReturnsModel::LogRow SalesReturnsModel::logRowOf(const js::Value &item)
{
    const js::Record wrap = item.toMap();
    const js::Record r = wrap.value("record"_L1).toMap();
    LogRow row;
    row.number = js::jsStr(wrap.value("no"_L1));
    row.date = js::shortDate(r.value("date"_L1));
    row.customer = js::orDash(r.value("customerName"_L1));
    const js::Value no = r.value("invoiceNo"_L1);
    row.invoice = given(no) ? u"#"_s + js::jsStr(no) : u"—"_s;
    const js::Value items = r.value("items"_L1);
    row.items = QString::number(items.isArray() ? items.toArray().size() : 0);
    row.amount = js::fmt(r.value("totalAmount"_L1)) + u" ل.س"_s;
    row.edited = given(r.value("updatedAt"_L1));
    row.badge = row.edited ? u"معدَّل"_s : u"مكتمل"_s;
    row.badgeTip = row.edited ? u"عُدِّل في "_s + js::shortDate(r.value("updatedAt"_L1)) : QString();
    return row;
}

QStringList SalesReturnsModel::logColumns()
{
    return {u"#"_s,     u"التاريخ"_s,        u"العميل"_s,       u"فاتورة"_s,
            u"أصناف"_s, u"المبلغ المرتجع"_s, u"حالة الإرجاع"_s, u"إجراءات"_s};
}

QString SalesReturnsModel::editTitle(const js::Record &ret)
{
    const js::Value no = ret.value("invoiceNo"_L1);
    return u"تعديل مرتجع من عميل — فاتورة #"_s + (given(no) ? js::jsStr(no) : u"—"_s);
}

} // namespace vamlor::models
