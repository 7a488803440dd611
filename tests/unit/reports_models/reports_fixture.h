/*
 * Supplies the report tests with books to compute from. The add helpers build records field by
 * field and append them to a collection by reading it whole and writing it back, so records keep
 * the order of the calls. ReportsTest fixes the clock and makes contexts from it, and waitFor lets
 * a test wait for work that reports back through the event loop. Records and contexts share one
 * pharmacy id, which is what ties the books to the computation.
 */
#pragma once

// Books of pharmacy 7 for the report computations: a clean store, a fixed
// local clock and helpers that put stock and sales in their collections.

#include "acc/accounting_db.h"
#include "models/reports/report_context.h"
#include "models/reports/report_figures.h"
#include "support/acc_store_test.h"

#include <QEventLoop>
#include <QTimer>

namespace vamlor::test::reports {

using namespace vamlor::test::accstore;
using js::List;
using js::Record;
using js::Value;
namespace rep = models::reports;

inline const Value kPid{7};

// Filled by position in brace lists, so the order of the fields is part of its use: id, name,
// quantity, unit price, line total, unit cost.
struct Line
{
    QString stockId;
    QString name;
    double qty = 1;
    double unitPrice = 0;
    double lineTotal = 0;
    // Unset leaves the field out of the record, while 0.0 is stored as a real cost of zero; the
    // two are computed differently.
    std::optional<double> unitCost = std::nullopt;
};

inline Record lineRecord(const Line &l)
{
    Record r;
    // An empty id or name is left out rather than stored as an empty text, so a test can have a
    // line without that field.
    if (!l.stockId.isEmpty())
        r.insert(QStringLiteral("stockId"), l.stockId);
    if (!l.name.isEmpty())
        r.insert(QStringLiteral("name"), l.name);
    r.insert(QStringLiteral("qty"), l.qty);
    r.insert(QStringLiteral("unitPrice"), l.unitPrice);
    r.insert(QStringLiteral("lineTotal"), l.lineTotal);
    if (l.unitCost)
        r.insert(QStringLiteral("unitCost"), *l.unitCost);
    return r;
}

// A document of the sales or returns collection, put at the end.
inline void addDocument(const QString &key, const QString &id, const QString &date, const QList<Line> &lines,
                        double total, const QString &payment = {})
{
    Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("date"), date);
    r.insert(QStringLiteral("totalAmount"), total);
    if (!payment.isEmpty())
        r.insert(QStringLiteral("paymentMethod"), payment);
    List items;
    for (const Line &l : lines)
        items.append(lineRecord(l));
    r.insert(QStringLiteral("items"), items);
    List all = db().accReadAll(key);
    all.append(r);
    db().accWriteAll(key, all);
}

inline void addSale(const QString &id, const QString &date, const QList<Line> &lines, double total,
                    const QString &payment = {})
{
    addDocument(acc::AccountingDB::kSales(), id, date, lines, total, payment);
}

inline void addReturn(const QString &id, const QString &date, const QList<Line> &lines, double total)
{
    addDocument(acc::AccountingDB::kSalesReturns(), id, date, lines, total);
}

inline void addStock(const QString &id, const QString &name, double qty, double cost, const QString &category = {},
                     const QString &expiry = {})
{
    Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("name"), name);
    r.insert(QStringLiteral("qty"), qty);
    r.insert(QStringLiteral("unitCostPrice"), cost);
    if (!category.isEmpty())
        r.insert(QStringLiteral("category"), category);
    if (!expiry.isEmpty())
        r.insert(QStringLiteral("expiryDate"), expiry);
    List all = db().accReadAll(acc::AccountingDB::kStock());
    all.append(r);
    db().accWriteAll(acc::AccountingDB::kStock(), all);
}

inline rep::ReportContext contextOf(const QString &from, const QString &to, qint64 nowMs)
{
    rep::ReportContext ctx;
    ctx.pharmacyId = kPid;
    // An empty bound stays unset, which means open on that side, not a date that is empty.
    if (!from.isEmpty())
        ctx.range.from = from;
    if (!to.isEmpty())
        ctx.range.to = to;
    ctx.nowMs = nowMs;
    return ctx;
}

// Runs the event loop until the condition holds or five seconds pass.
template<typename Condition>
bool waitFor(Condition done)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    tick.start();
    // Tested before the loop starts, so a condition that already holds costs no wait. Afterwards
    // it is asked again, which makes a timeout return false unless the condition came true at the
    // last moment.
    if (!done())
        loop.exec();
    return done();
}

// Wednesday 18 November 2026, 10:00 local.
template<class Base = ::testing::Test>
class ReportsTest : public StoreTest<Base>
{
protected:
    ReportsTest() : StoreTest<Base>(localMs(2026, 11, 18, 10), 5) {}
    rep::ReportContext ctx(const QString &from = {}, const QString &to = {}) const
    {
        // The base class depends on a template argument, so clock_ is found only through this->.
        return contextOf(from, to, this->clock_.nowMs());
    }
};

} // namespace vamlor::test::reports
