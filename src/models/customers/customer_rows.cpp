#include "models/customers/customer_rows.h"

#include "acc/accounting_db.h"
#include "acc/party_ledger.h"
#include "core/js/js_values.h"

#include <QUrl>

#include <algorithm>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::PartyLedger;

namespace {

bool nullishId(const js::Value &v)
{
    return v.isNull() || v.isUndefined();
}

QString textOrEmpty(const js::Value &v)
{
    return js::truthy(v) && !v.isUndefined() ? js::escStr(v) : QString();
}

} // namespace

CustomerBooks::CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId)
    : ledger_(std::make_shared<PartyLedger>(db, PartyLedger::Side::Customers, pharmacyId))
{
    for (const js::Value &v : db.getSales(pharmacyId)) {
        const js::Record s = v.toMap();
        const js::Value party = s.value("customerId"_L1);
        if (nullishId(party))
            continue;
        Figures &f = byId_[js::jsStr(party)];
        const js::Value date = s.value("date"_L1);
        if (f.count == 0)
            f.lastDate = date; // the store keeps the most recently recorded sale first
        ++f.count;
        const double total = js::nb(s.value("totalAmount"_L1));
        f.total += total;
        if (js::nb(s.value("paidAmount"_L1)) < total)
            f.oldestUnpaidDate = date; // the last unpaid one in store order is the earliest recorded
    }
}

double CustomerBooks::debtOf(const js::Value &customerId) const
{
    if (nullishId(customerId))
        return 0;
    const double b = ledger_->balance(customerId);
    return b > 0 ? b : 0;
}

CustomerRow CustomerBooks::rowOf(const js::Record &customer) const
{
    CustomerRow row;
    row.c = customer;
    const js::Value id = customer.value("id"_L1);
    row.lastDate = js::jsUndefined();
    row.oldestUnpaidDate = js::jsUndefined();
    if (!nullishId(id)) {
        if (const auto it = byId_.constFind(js::jsStr(id)); it != byId_.cend()) {
            row.lastDate = it->lastDate;
            row.oldestUnpaidDate = it->oldestUnpaidDate;
            row.salesCount = it->count;
            row.salesTotal = it->total;
        }
    }
    row.debt = debtOf(id);
    return row;
}

QList<CustomerRow> CustomerBooks::rowsOf(const js::List &customers) const
{
    QList<CustomerRow> out;
    out.reserve(customers.size());
    for (const js::Value &v : customers)
        out.append(rowOf(v.toMap()));
    return out;
}

QList<StatTile> CustomerRows::stats(const QList<CustomerRow> &rows, qsizetype customerCount)
{
    qsizetype owing = 0;
    double total = 0;
    for (const CustomerRow &r : rows) {
        if (r.debt > 0)
            ++owing;
        total += r.debt;
    }
    return {
        {0xFF1E88E5, u"👥"_s, u"إجمالي العملاء"_s, QString::number(customerCount)},
        {0xFF43A047, u"✅"_s, u"بدون متأخرات"_s, QString::number(customerCount - owing)},
        {0xFFFF9800, u"⏳"_s, u"لديهم آجل"_s, QString::number(owing)},
        // Late means owing anything: the same count as the tile before.
        {0xFFD32F2F, u"⚠"_s, u"متأخرون"_s, QString::number(owing)},
        {0xFF26A69A, u"💰"_s, u"إجمالي الآجل (ل.س)"_s, js::toFixed(2, total)},
    };
}

bool CustomerRows::matchesNameOrPhone(const js::Record &customer, const QString &lowerQuery, bool lowerPhone)
{
    if (lowerQuery.isEmpty())
        return true;
    const QString name = textOrEmpty(customer.value("name"_L1)).toLower();
    QString phone = textOrEmpty(customer.value("phone"_L1));
    if (lowerPhone)
        phone = phone.toLower();
    return name.contains(lowerQuery) || phone.contains(lowerQuery);
}

QList<CustomerRow> CustomerRows::debtors(const QList<CustomerRow> &rows, const QString &query)
{
    QList<CustomerRow> owing;
    for (const CustomerRow &r : rows)
        if (r.debt > 0)
            owing.append(r);
    std::stable_sort(owing.begin(), owing.end(),
                     [](const CustomerRow &a, const CustomerRow &b) { return a.debt > b.debt; });
    const QString q = query.toLower();
    if (q.isEmpty())
        return owing;
    QList<CustomerRow> out;
    for (const CustomerRow &r : std::as_const(owing))
        if (matchesNameOrPhone(r.c, q, true))
            out.append(r);
    return out;
}

QString CustomerRows::profileLocation(const js::Value &customerId)
{
    return u"/app/customer-profile?id="_s + QString::fromLatin1(QUrl::toPercentEncoding(js::jsStr(customerId)));
}

} // namespace vamlor::models
