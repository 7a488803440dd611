#pragma once

#include "sim_warehouse.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The stand-in warehouse's data rules, shared by the pharmacy side
// (cloud_sim_warehouse.cpp) and the staff side (cloud_sim_warehouse_staff.cpp).
// They run under the server's state lock.
namespace vamlor::cloudsim::warehouse {

QString isoNow();
void seedWarehouseCatalogue(WarehouseSim &wh);
void seedPharmacyWarehouse(WarehouseSim &wh, const QString &pharmacyId, const js::Record &profile);

js::Record results(const QList<js::Record> &rows);
js::Record okAnswer();
QList<js::Record> searchItems(const WarehouseSim &wh, const QString &q, const QString &manufacturer);
QList<js::Record> pickItems(const WarehouseSim &wh, std::initializer_list<int> ids);
const js::Record *findItem(const WarehouseSim &wh, const QString &id);
js::Record *findOrder(WarehouseSim &wh, const QString &id);

// A page of rows: "page" and "per_page" of the query, with its meta.
js::Record paged(const QList<js::Record> &rows, const QString &listKey, const QHash<QString, QString> &query);
// The pharmacy's rows, newest first, by one filter key (empty: none) and a
// search text over the given keys.
QList<js::Record> filtered(const QList<js::Record> &rows, const QString &pharmacyId,
                           const QHash<QString, QString> &query, const QString &filterKey,
                           const QStringList &searchKeys);

struct Made
{
    js::Record order;
    QString error;
};
Made placeOrder(WarehouseSim &wh, const QString &pharmacyId, const js::Record &profile, const js::Record &body,
                const QDateTime &now);
// The order as its pharmacy sees it: the delivery code only while it is out
// for delivery.
js::Record pharmacyView(const js::Record &order);
bool cancelOrder(WarehouseSim &wh, js::Record &order, const js::Value &note);

struct MadeRecord
{
    js::Record record;
    QString error;
};
MadeRecord submitReturn(WarehouseSim &wh, const QString &pharmacyId, const js::Record &body);
MadeRecord submitPayment(WarehouseSim &wh, const QString &pharmacyId, const js::Record &body);
double balanceOf(const WarehouseSim &wh, const QString &pharmacyId);
// What the account has charged (debit) and received (credit) over all time.
struct LedgerTotals
{
    double debit = 0;
    double credit = 0;
};
LedgerTotals ledgerTotalsOf(const WarehouseSim &wh, const QString &pharmacyId);

// The staff side's moves of an order.
void moveOrder(js::Record &order, const QString &status, const QString &note = {});
// Delivered against its code: the stop is visited, the pharmacy is charged
// and invoiced. An error text when the code does not match or the order is
// not on its way.
QString deliverOrder(WarehouseSim &wh, js::Record &order, const QString &code, const js::Value &recipient);
// The order ready for delivery: a stop of today's planned route when there is
// one, else a direct delivery.
void orderReady(WarehouseSim &wh, js::Record &order);
// A route with each stop's order embedded, as the courier sees it.
js::Record routeView(WarehouseSim &wh, const js::Record &route);
js::Record staffOrderView(const js::Record &order);
bool onRoute(const WarehouseSim &wh, const QString &orderId);

} // namespace vamlor::cloudsim::warehouse
