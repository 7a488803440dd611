#pragma once

// Books of pharmacy 7 for the report tabs: a clean store, a fixed clock
// (20 March 2026, 10:00 local), records made through the store's own
// operations, and a report context over them.

#include "models/reports/period_totals.h"
#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"
#include "support/acc_store_test.h"

#include <QStringList>

namespace vamlor::test::reports {

using namespace vamlor::test::accstore;
using namespace vamlor::models::reports;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

using namespace Qt::StringLiterals;

inline const Value kPid{7};

// A local hour of the day `days` before the fixture's today (20 March 2026,
// 10:00): at 9:00 the whole days elapsed are `days`.
inline QString daysAgo(int days, int hour = 9)
{
    const QDate d = QDate(2026, 3, 20).addDays(-days);
    return localIso(d.year(), d.month(), d.day(), hour);
}

inline Record withFields(Record r, std::initializer_list<std::pair<const char *, Value>> fields)
{
    for (const auto &[k, v] : fields)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// A registered customer or supplier of the pharmacy, put straight into its collection.
inline void addParty(const QString &key, const Value &id, const QString &name)
{
    db().accPrepend(key, withFields(Record(), {{"id", id}, {"pharmacyId", kPid}, {"name", name}}));
}

// One item of everything: the report tabs read totals, not stock.
inline void addGoods()
{
    db().accWriteAll(AccountingDB::kStock(),
                     List{rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol","qty":100000,"unitCostPrice":4,
                                  "unitSalePrice":6})")});
}

// A sale of one line of st1 at the given total, its cost `cost`.
inline Value sale(const QString &date, double total, double paid, const Value &customerId = {},
                  const QString &customerName = {}, double cost = 0)
{
    Record line = rec(R"({"stockId":"st1","name":"Panadol","qty":1})");
    line.insert("unitPrice"_L1, total);
    line.insert("lineTotal"_L1, total);
    line.insert("unitCost"_L1, cost);
    Record s = withFields(Record(), {{"pharmacyId", kPid}, {"date", date}, {"totalAmount", total},
                                      {"paidAmount", paid}, {"items", List{line}}});
    if (!customerId.isUndefined())
        s.insert("customerId"_L1, customerId);
    if (!customerName.isEmpty())
        s.insert("customerName"_L1, customerName);
    const acc::OpResult<Record> r = db().addSale(s);
    EXPECT_TRUE(r.isOk()) << r.msg().toStdString();
    return r.isOk() ? r.value().value("id"_L1) : Value();
}

inline void expense(const QString &date, const Value &amount, const Value &category = {})
{
    Record e = withFields(Record(), {{"pharmacyId", kPid}, {"date", date}, {"amount", amount}});
    if (!category.isUndefined())
        e.insert("category"_L1, category);
    db().addExpense(e);
}

inline void purchase(const QString &date, double total, double paid, const Value &supplierId = {},
                     const QString &supplierName = {})
{
    Record line = rec(R"({"name":"Panadol","qty":1})");
    line.insert("unitCost"_L1, total);
    Record p = withFields(Record(), {{"pharmacyId", kPid}, {"date", date}, {"totalAmount", total},
                                      {"paidAmount", paid}, {"items", List{line}}});
    if (!supplierId.isUndefined())
        p.insert("supplierId"_L1, supplierId);
    if (!supplierName.isEmpty())
        p.insert("supplierName"_L1, supplierName);
    const acc::OpResult<Record> r = db().addPurchase(p);
    EXPECT_TRUE(r.isOk()) << r.msg().toStdString();
}

// The texts of a table's rows, one list per row.
inline QList<QStringList> texts(const ReportTable &t)
{
    QList<QStringList> out;
    for (const QList<ReportCell> &row : t.rows) {
        QStringList r;
        for (const ReportCell &c : row)
            r << c.text;
        out << r;
    }
    return out;
}

inline QStringList footTexts(const ReportTable &t)
{
    QStringList r;
    if (t.foot)
        for (const ReportCell &c : *t.foot)
            r << c.text;
    return r;
}

// Every block of a body, sections and columns opened, in layout order.
inline void flatten(const ReportBlocks &blocks, std::vector<const ReportBlock *> &out)
{
    for (const ReportBlock &b : blocks) {
        out.push_back(&b);
        if (const auto *s = std::get_if<ReportSection>(&b.content))
            flatten(s->children, out);
        if (const auto *c = std::get_if<ReportColumns>(&b.content)) {
            flatten(c->left, out);
            flatten(c->right, out);
        }
    }
}

template <class T> QList<T> blocksOf(const ReportTab &tab)
{
    std::vector<const ReportBlock *> all;
    flatten(tab.body, all);
    QList<T> out;
    for (const ReportBlock *b : all)
        if (const auto *x = std::get_if<T>(&b->content))
            out.append(*x);
    return out;
}

inline QList<StatTile> tiles(const ReportTab &tab)
{
    QList<StatTile> out;
    for (const QList<StatTile> &group : blocksOf<QList<StatTile>>(tab))
        out += group;
    return out;
}

inline QStringList tileValues(const ReportTab &tab)
{
    QStringList out;
    for (const StatTile &t : tiles(tab))
        out << t.value;
    return out;
}

template <class Base = ::testing::Test> class ReportTest : public StoreTest<Base>
{
protected:
    ReportTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 28) {}

    void SetUp() override
    {
        StoreTest<Base>::SetUp();
        addGoods();
    }

    ReportContext context(std::optional<QString> from = std::nullopt, std::optional<QString> to = std::nullopt)
    {
        ReportContext ctx;
        ctx.pharmacyId = kPid;
        ctx.range.from = std::move(from);
        ctx.range.to = std::move(to);
        ctx.nowMs = this->clock_.nowMs();
        return ctx;
    }
};

} // namespace vamlor::test::reports
