// What the journal pages cost as the books grow, beside the same work on
// small books (2,000 entries; large: 200,000, three lines in every fifth):
//   JournalFirstPage the register's first page with a type and a text filter
//                    (an account's name), with the totals of every kept
//                    entry;
//   TrialBalance     the balance of every account up to a day.
// Goal on the large books: JournalFirstPage at most 150 ms, TrialBalance at
// most 100 ms.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "core/js/packed_record.h"
#include "models/journal/journal_register.h"
#include "models/journal/trial_balance_model.h"
#include "fresh_books.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

const js::Value kPid(u"ph1"_s);

const char *const kTypes[] = {"sale", "cogs", "purchase", "expense", "customer_payment", "receipt_voucher"};

js::Record line(const QString &account, double debit, double credit)
{
    js::Record l;
    l.insert("account"_L1, account);
    l.insert("debit"_L1, debit);
    l.insert("credit"_L1, credit);
    return l;
}

struct JournalBooks
{
    explicit JournalBooks(int entries)
    {
        AccountingDB &store = bench::freshBooks();
        const QString accounts[] = {u"1010"_s, u"1020"_s, u"1030"_s, u"2010"_s, u"4010"_s, u"5010"_s, u"5020"_s};
        QList<js::PackedRecord> journal;
        journal.reserve(entries);
        for (int n = 0; n < entries; ++n) {
            const double amount = 100 + n % 997;
            js::List lines{line(accounts[n % 7], amount, 0), line(accounts[(n + 3) % 7], 0, amount)};
            if (n % 5 == 0) {
                lines[0] = line(accounts[n % 7], amount + 10, 0);
                lines.append(line(accounts[(n + 5) % 7], 0, 10));
            }
            js::Record e;
            e.insert("id"_L1, u"je%1"_s.arg(n));
            e.insert("pharmacyId"_L1, kPid);
            e.insert("date"_L1, u"2026-%1-%2T%3:15:00.000Z"_s.arg(1 + n % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                                    .arg(n % 24, 2, 10, QLatin1Char('0')));
            e.insert("ref"_L1, u"R-%1"_s.arg(n));
            e.insert("type"_L1, QString::fromLatin1(kTypes[n % 6]));
            e.insert("description"_L1, u"قيد رقم %1"_s.arg(n));
            e.insert("lines"_L1, lines);
            journal.append(js::packedOf(e));
        }
        store.loadAll({}, {}, {}, {{AccountingDB::kJournal(), std::move(journal)}});
    }
    ~JournalBooks() { bench::endBooks(); }
};

int entriesOf(const benchmark::State &state) { return state.range(0) == 0 ? 2'000 : 200'000; }

void BM_JournalFirstPage(benchmark::State &state)
{
    JournalBooks books(entriesOf(state));
    models::JournalRegister reg(kPid);
    reg.type = u"sale"_s;
    js::Record params;
    params.insert(models::ListPage::kQuery, u"الصندوق"_s);
    params.insert(models::ListPage::kPage, 1);
    params.insert(models::ListPage::kPerPage, 20);
    for (auto _ : state) {
        models::JournalRegister::Totals totals;
        benchmark::DoNotOptimize(reg.load(params, &totals));
        benchmark::DoNotOptimize(totals.debit);
    }
}
BENCHMARK(BM_JournalFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TrialBalance(benchmark::State &state)
{
    JournalBooks books(entriesOf(state));
    models::TrialBalanceModel model(kPid);
    model.picked = u"2026-10-31"_s;
    model.apply();
    for (auto _ : state)
        benchmark::DoNotOptimize(model.compute());
}
BENCHMARK(BM_TrialBalance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN();
