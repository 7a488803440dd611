/*
 * Prepares the customers list and the debtors list for their pages, as rows or items and as texts
 * for the cells. Both draw on the figures that CustomerFigures keeps per pharmacy, and both have a
 * waiting form with names and phones alone for when those are not ready. CustomersListModel::view
 * holds on to the rows once it has them and applies search and filter on each call.
 * CustomerDebtsModel turns rows into small records, which its own cells and customerOf read back,
 * so the item keys tie these methods together.
 */
#include "models/customers/customers_list_model.h"

#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_figures.h"
#include "models/shell/contact_rows.h"

#include <QUrl>

#include <memory>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

namespace {

// The keys of a debtors item (a row of the page, not a stored record).
constexpr QLatin1StringView kItemCustomer{"c"};
constexpr QLatin1StringView kItemDebt{"debt"};
constexpr QLatin1StringView kItemLastDate{"lastDate"};
constexpr QLatin1StringView kItemOldestUnpaid{"oldestUnpaidDate"};
// Set on waiting items alone; its presence is what isLoading goes by.
constexpr QLatin1StringView kItemLoading{"loading"};

// Undefined and other falsy dates give the dash, so shortDate is called only with a real value.
QString dateOrDash(const js::Value &v)
{
    return !v.isUndefined() && js::truthy(v) ? js::shortDate(v) : u"—"_s;
}

} // namespace

// A requested filter other than the two debt ones, an empty one included, falls back to all
// customers.
CustomersListModel::CustomersListModel(js::Value pharmacyId, const QString &requestedFilter)
    : filter(u"all"_s), pharmacyId_(std::move(pharmacyId))
{
    if (requestedFilter == u"debt" || requestedFilter == u"overdue")
        filter = requestedFilter;
}

QList<QPair<QString, QString>> CustomersListModel::filterOptions()
{
    return {{u"all"_s, u"كل العملاء"_s}, {u"debt"_s, u"لديهم آجل"_s}, {u"overdue"_s, u"متأخرون"_s}};
}

// While there are no rows, each call asks CustomerFigures again, so a later call can move from the
// waiting form to the full one. Once rows_ is set, this method does not replace it.
CustomersListModel::View CustomersListModel::view(bool readFigures)
{
    if (!rows_)
        rows_ = CustomerFigures::instance().keptRows(pharmacyId_, readFigures);
    const QString q = search.toLower();
    // An empty search keeps everyone. The name is compared in lower case, the phone as it is
    // stored.
    const auto found = [&q](const js::Record &customer) {
        const CustomerView c(customer);
        return q.isEmpty() || c.name().toLower().contains(q) || c.phone().contains(q);
    };
    View out;
    if (!rows_) {
        // Names and phones at once; whom a debt filter keeps waits for the
        // figures.
        out.loading = true;
        // With a debt filter the list stays empty and loading tells why; showing everyone would
        // name customers who may owe nothing.
        if (filter == u"all") {
            js::List customers;
            for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_))
                if (found(v.toMap()))
                    customers.append(v);
            out.shown = CustomerBooks::bareRowsOf(customers);
        }
        return out;
    }
    // The kept rows: a keystroke or an opening makes none of them.
    QList<CustomerRow> rows;
    if (q.isEmpty()) {
        rows = *rows_;
    } else {
        for (const CustomerRow &r : *rows_)
            if (found(r.c))
                rows.append(r);
    }
    // The tiles count the rows left by the search but before the debt filter, so switching the
    // filter does not change them.
    out.tiles = CustomerRows::stats(rows, rows.size());
    double remaining = 0;
    // The sum is the same under each filter, since rows without debt add 0. Debts of 300, 0 and 50
    // give 350, with three rows shown for "all" and two otherwise. "debt" and "overdue" keep the
    // same rows.
    if (filter == u"all") {
        for (const CustomerRow &r : std::as_const(rows))
            remaining += r.debt;
        // The rows are moved out, so this comes after the sum and after the tiles.
        out.shown = std::move(rows);
    } else {
        for (const CustomerRow &r : std::as_const(rows)) {
            if (!(r.debt > 0))
                continue;
            out.shown.append(r);
            remaining += r.debt;
        }
    }
    out.remaining = format::money(js::Value(remaining));
    return out;
}

// Both forms give seven cells in the same order: position, name, phone, last date, number of
// sales, total and debt. A change to one has to be made in the other, or the columns shift while
// loading.
QStringList CustomersListModel::cells(const CustomerRow &row, int position, bool loading)
{
    const CustomerView c(row.c);
    if (loading)
        return {QString::number(position), c.name(), js::orDash(c.phone()), u"…"_s, u"…"_s, u"…"_s,
                loadingText()};
    return {QString::number(position),
            c.name(),
            js::orDash(c.phone()),
            dateOrDash(row.lastDate),
            QString::number(row.salesCount),
            format::money(js::Value(row.salesTotal)),
            format::money(js::Value(row.debt))};
}

QString CustomersListModel::emptyText()
{
    return u"لا يوجد عملاء"_s;
}

QString CustomersListModel::loadingText()
{
    return u"جارٍ التحميل..."_s;
}

CustomerDebtsModel::CustomerDebtsModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

// Only asks whether figures are there. page uses it to choose between waiting items and real ones.
bool CustomerDebtsModel::figuresKept() const
{
    return CustomerFigures::instance().keptBooks(pharmacyId_) != nullptr;
}

QList<StatTile> CustomerDebtsModel::tiles() const
{
    // The local pointer keeps the list alive while it is counted, even if CustomerFigures lets go
    // of it.
    const std::shared_ptr<const QList<CustomerRow>> rows = CustomerFigures::instance().rows(pharmacyId_);
    return CustomerRows::stats(*rows, rows->size());
}

namespace {

js::Record debtorItem(const CustomerRow &r)
{
    js::Record item;
    item.insert(kItemCustomer, r.c);
    item.insert(kItemDebt, r.debt);
    item.insert(kItemLastDate, r.lastDate);
    item.insert(kItemOldestUnpaid, r.oldestUnpaidDate);
    return item;
}

// Carries no debt or dates, so isLoading must be asked before those keys are read, as cells does.
js::Record loadingItem(const js::Record &customer)
{
    js::Record item;
    item.insert(kItemCustomer, customer);
    item.insert(kItemLoading, true);
    return item;
}

} // namespace

// Makes an item for every debtor found; page makes them by index instead.
js::List CustomerDebtsModel::debtors(const QString &query) const
{
    js::List out;
    for (const CustomerRow &r : CustomerRows::debtors(*CustomerFigures::instance().rows(pharmacyId_), query))
        out.append(debtorItem(r));
    return out;
}

js::List CustomerDebtsModel::loadingItems(const QString &query) const
{
    js::List out;
    for (const js::Record &c : loadingCustomers(query))
        out.append(loadingItem(c));
    return out;
}

// Lists customers in store order whether they owe or not, as debts are not known yet. The search
// test is the one the debtors list uses, so a query matches names and phones alike before and
// after the figures arrive.
QList<js::Record> CustomerDebtsModel::loadingCustomers(const QString &query) const
{
    const QString q = query.toLower();
    QList<js::Record> out;
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        js::Record c = v.toMap();
        if (CustomerRows::matchesNameOrPhone(c, q, true))
            out.append(std::move(c));
    }
    return out;
}

ListPage CustomerDebtsModel::page(const js::Record &params) const
{
    // Only the page's items are made: the list holds thousands of customers.
    const QString query = js::jsStr(params.value(ListPage::kQuery));
    if (!figuresKept()) {
        // The lambda shares ownership of the list, so the rows stay valid for as long as the
        // lambda is held, beyond this call too.
        const auto customers = std::make_shared<const QList<js::Record>>(loadingCustomers(query));
        return ListPage::local(customers->size(), [customers](qint64 i) { return js::Value(loadingItem(customers->at(i))); },
                               params);
    }
    // The search and the sort by debt still run over all rows, because a page's place depends on
    // the whole order; what is put off is making the items.
    const auto rows = std::make_shared<const QList<CustomerRow>>(
        CustomerRows::debtors(*CustomerFigures::instance().rows(pharmacyId_), query));
    return ListPage::local(rows->size(), [rows](qint64 i) { return js::Value(debtorItem(rows->at(i))); }, params);
}

bool CustomerDebtsModel::isLoading(const js::Record &item)
{
    // Tests for the type and not the value: a debtor's item lacks the key, and loadingItem writes
    // it as true.
    return item.value(kItemLoading).isBool();
}

// Five cells in either form: name, phone, last sale, oldest unpaid sale and debt. The waiting form
// puts the loading text in the debt column.
QStringList CustomerDebtsModel::cells(const js::Record &item)
{
    const CustomerView c(customerOf(item));
    if (isLoading(item))
        return {c.name(), js::orDash(c.phone()), u"…"_s, u"…"_s, CustomersListModel::loadingText()};
    return {c.name(), js::orDash(c.phone()), dateOrDash(item.value(kItemLastDate)),
            dateOrDash(item.value(kItemOldestUnpaid)), format::money(item.value(kItemDebt))};
}

js::Record CustomerDebtsModel::customerOf(const js::Record &item)
{
    return item.value(kItemCustomer).toMap();
}

// None when the customer has no phone, so the caller can tell that there is nobody to call.
std::optional<QUrl> CustomerDebtsModel::callUrl(const js::Record &customer)
{
    const CustomerView c(customer);
    if (!c.hasPhone())
        return std::nullopt;
    return ContactRows::phoneLink(c.phone());
}

QString CustomerDebtsModel::emptyText()
{
    return u"لا يوجد عملاء متأخرون بالسداد 🎉"_s;
}

} // namespace vamlor::models
