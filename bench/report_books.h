#pragma once

// The books the reports benchmarks measure against, shared by the model
// and the print benchmarks (large: 100,000 sales of three lines over a year,
// 20,000 stock items, 200,000 journal entries; small: a hundredth of each),
// loaded straight into books of their own.

#include "acc/accounting_db.h"
#include "core/js/packed_record.h"
#include "fresh_books.h"
#include "models/reports/report_context.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace vamlor::bench {

using namespace Qt::StringLiterals;

inline const js::Value kPid(7);
// Wednesday 16 December 2026, noon UTC.
inline constexpr qint64 kNowMs = 1797422400000;

struct Sizes
{
    int sales;
    int stock;
    int entries;
};

inline Sizes sizesOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? Sizes{1'000, 200, 2'000} : Sizes{100'000, 20'000, 200'000};
}

inline QString dayIso(int daysBack, int hour)
{
    return QDateTime::fromMSecsSinceEpoch(kNowMs - qint64(daysBack) * 86'400'000 + qint64(hour) * 3'600'000, Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

struct ReportBooks
{
    explicit ReportBooks(Sizes n)
    {
        acc::AccountingDB &store = bench::freshBooks();
        js::List stock;
        for (int i = 0; i < n.stock; ++i) {
            js::Record s;
            s.insert("id"_L1, u"st%1"_s.arg(i));
            s.insert("pharmacyId"_L1, kPid);
            s.insert("name"_L1, u"دواء رقم %1"_s.arg(i));
            s.insert("qty"_L1, i % 40);
            s.insert("reorderLevel"_L1, 5);
            s.insert("unitCostPrice"_L1, 100 + i % 900);
            s.insert("category"_L1, u"فئة %1"_s.arg(i % 12));
            s.insert("expiryDate"_L1, dayIso(-(i % 400) + 30, 0).left(10));
            stock.append(s);
        }
        js::List sales;
        for (int i = 0; i < n.sales; ++i) {
            js::List items;
            double total = 0;
            for (int k = 0; k < 3; ++k) {
                const int item = (i * 7 + k * 13) % n.stock;
                js::Record l;
                l.insert("stockId"_L1, u"st%1"_s.arg(item));
                l.insert("name"_L1, u"دواء رقم %1"_s.arg(item));
                l.insert("qty"_L1, 1 + k);
                l.insert("unitPrice"_L1, 500);
                l.insert("lineTotal"_L1, 500 * (1 + k));
                l.insert("unitCost"_L1, 300);
                items.append(l);
                total += 500 * (1 + k);
            }
            js::Record s;
            s.insert("id"_L1, u"sa%1"_s.arg(i));
            s.insert("pharmacyId"_L1, kPid);
            s.insert("date"_L1, dayIso(i % 365, i % 12 + 8));
            s.insert("totalAmount"_L1, total);
            s.insert("paymentMethod"_L1, i % 3 == 0 ? u"card"_s : u"cash"_s);
            s.insert("items"_L1, items);
            sales.append(s);
        }
        QList<js::PackedRecord> journal;
        for (int i = 0; i < n.entries; ++i) {
            js::Record e;
            e.insert("id"_L1, u"je%1"_s.arg(i));
            e.insert("pharmacyId"_L1, kPid);
            e.insert("date"_L1, dayIso(i % 365, 9));
            e.insert("type"_L1, u"sale"_s);
            js::Record d{{u"account"_s, u"1010"_s}, {u"debit"_s, 1000}, {u"credit"_s, 0}};
            js::Record c{{u"account"_s, u"4010"_s}, {u"debit"_s, 0}, {u"credit"_s, 1000}};
            e.insert("lines"_L1, js::List{d, c});
            journal.append(js::packedOf(e));
        }
        store.loadAll({}, {{acc::AccountingDB::kStock(), stock}, {acc::AccountingDB::kSales(), sales}}, {},
                      {{acc::AccountingDB::kJournal(), std::move(journal)}});
        // The lookup by day is built on its first use and kept.
        (void)store.salesDatedWithin(kPid, double(kNowMs), double(kNowMs));
    }
    ~ReportBooks() { bench::endBooks(); }
};

// The month the benchmarks report on: 1 to 16 December 2026.
inline models::reports::ReportContext monthContext()
{
    models::reports::ReportContext ctx;
    ctx.pharmacyId = kPid;
    ctx.range = {u"2026-12-01"_s, u"2026-12-16"_s};
    ctx.nowMs = kNowMs;
    return ctx;
}

} // namespace vamlor::bench
