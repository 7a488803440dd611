#include "models/customers/customers_list_model.h"

#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_figures.h"
#include "models/shell/contact_rows.h"

#include <QUrl>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

namespace {

// The keys of a debtors item (a row of the page, not a stored record).
constexpr QLatin1StringView kItemCustomer{"c"};
constexpr QLatin1StringView kItemDebt{"debt"};
constexpr QLatin1StringView kItemLastDate{"lastDate"};
constexpr QLatin1StringView kItemOldestUnpaid{"oldestUnpaidDate"};
constexpr QLatin1StringView kItemLoading{"loading"};

QString dateOrDash(const js::Value &v)
{
    return !v.isUndefined() && js::truthy(v) ? js::shortDate(v) : u"—"_s;
}

} // namespace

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

CustomersListModel::View CustomersListModel::view()
{
    const acc::PartiesBook &db = acc::partiesBook();
    if (!books_)
        books_ = CustomerFigures::instance().keptBooks(pharmacyId_);
    const QString q = search.toLower();
    js::List customers;
    for (const js::Value &v : db.getCustomers(pharmacyId_)) {
        const CustomerView c(v.toMap());
        if (q.isEmpty() || c.name().toLower().contains(q) || c.phone().contains(q))
            customers.append(v);
    }
    View out;
    if (!books_) {
        // Names and phones at once; whom a debt filter keeps waits for the
        // figures.
        out.loading = true;
        if (filter == u"all")
            out.shown = CustomerBooks::bareRowsOf(customers);
        return out;
    }
    const QList<CustomerRow> rows = books_->rowsOf(customers);
    out.tiles = CustomerRows::stats(rows, customers.size());
    double remaining = 0;
    for (const CustomerRow &r : rows) {
        if (filter != u"all" && !(r.debt > 0))
            continue;
        out.shown.append(r);
        remaining += r.debt;
    }
    out.remaining = format::money(js::Value(remaining));
    return out;
}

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

bool CustomerDebtsModel::figuresKept() const
{
    return CustomerFigures::instance().keptBooks(pharmacyId_) != nullptr;
}

QList<StatTile> CustomerDebtsModel::tiles() const
{
    const acc::PartiesBook &db = acc::partiesBook();
    const js::List customers = db.getCustomers(pharmacyId_);
    return CustomerRows::stats(CustomerFigures::instance().books(pharmacyId_)->rowsOf(customers), customers.size());
}

js::List CustomerDebtsModel::debtors(const QString &query) const
{
    const acc::PartiesBook &db = acc::partiesBook();
    js::List out;
    for (const CustomerRow &r :
         CustomerRows::debtors(CustomerFigures::instance().books(pharmacyId_)->rowsOf(db.getCustomers(pharmacyId_)),
                               query)) {
        js::Record item;
        item.insert(kItemCustomer, r.c);
        item.insert(kItemDebt, r.debt);
        item.insert(kItemLastDate, r.lastDate);
        item.insert(kItemOldestUnpaid, r.oldestUnpaidDate);
        out.append(item);
    }
    return out;
}

js::List CustomerDebtsModel::loadingItems(const QString &query) const
{
    const QString q = query.toLower();
    js::List out;
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const js::Record c = v.toMap();
        if (!CustomerRows::matchesNameOrPhone(c, q, true))
            continue;
        js::Record item;
        item.insert(kItemCustomer, c);
        item.insert(kItemLoading, true);
        out.append(item);
    }
    return out;
}

bool CustomerDebtsModel::isLoading(const js::Record &item)
{
    return item.value(kItemLoading).isBool();
}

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
