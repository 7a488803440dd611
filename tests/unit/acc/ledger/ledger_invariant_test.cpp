/*
 * Drives the ledger with random but repeatable operations and recomputes the books by hand after
 * each one. Every step moves the clock, picks one kind of work and calls checkBooks, which adds up
 * the journal lines and compares them with the trial balance, the expenses and the vouchers.
 * Documents posted earlier are remembered in a list that later edits and removals draw from. All
 * choices in this code come from one generator, so adding, dropping or reordering a draw changes
 * the rest of the run for a given seed.
 */
#include "ledger_fixture.h"

#include "acc/acc_error.h"
#include "acc/chart_of_accounts.h"
#include "core/js/js_values.h"

#include <QHash>

#include <cmath>
#include <random>

using namespace vamlor;
using namespace vamlor::test::ledger;
using acc::AccError;
using acc::AccountingDB;

namespace {

// A seeded random day of work for two pharmacies: postings filed under
// document references, edits and removals of those documents, vouchers and
// expenses added and deleted, and now and then an unbalanced posting that
// must be refused. After every step the books must agree with themselves.
class LedgerInvariant : public LedgerTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    // The standard fixes the output of mt19937 for a given seed. Reducing it by plain modulo,
    // rather than with a library distribution whose results may differ between implementations,
    // lets a failing seed replay the same choices.
    std::mt19937 gen_{GetParam()};

    // Gives 0 to n - 1. n must be above zero because it is the divisor, so callers that draw from
    // a stored list first check that it is not empty.
    int pick(int n) { return int(gen_() % unsigned(n)); }
    // Whole cents, so that every sum here is exact enough to compare to 1e-6.
    double amount() { return double(1 + pick(2000000)) / 100.0; }
    QString account()
    {
        const auto &rows = acc::ChartOfAccounts::rows();
        return QString(rows[size_t(pick(int(rows.size())))].code);
    }

    // Balanced lines: one side split into up to three parts.
    List balancedLines()
    {
        // Ranges from 0.01 to 20000.00.
        const double total = amount();
        List lines;
        // The temporary byte array lives until the end of the full statement and line() copies the
        // text into a QString, so the pointer is not used after it dies.
        lines.append(line(account().toLatin1().constData(), total, 0));
        double left = total;
        const int parts = 1 + pick(3);
        for (int i = 0; i < parts; ++i) {
            // Takes 5 to 94 percent of what is left, rounded to whole cents; the last part takes
            // the rest, so the parts add up to the total. With 10.00 left and 30 percent, the part
            // is 3.00 and 7.00 remains. With 0.01 left, a part can round to zero, and such a line
            // is dropped on posting.
            const double part = i == parts - 1 ? left : std::round(left * 100 * (pick(90) + 5) / 100.0) / 100.0;
            // Rounding again keeps the binary residue of the subtraction from building up in the
            // last part.
            left = std::round((left - part) * 100) / 100.0;
            lines.append(line(account().toLatin1().constData(), 0, part));
        }
        if (pick(4) == 0)
            lines.append(line("1020", 0, 0)); // an empty line is dropped
        return lines;
    }

    Record docEntry(const QString &ref, const QString &type)
    {
        Record e;
        e.insert(QStringLiteral("date"), acc::iso());
        e.insert(QStringLiteral("ref"), ref);
        e.insert(QStringLiteral("type"), type);
        e.insert(QStringLiteral("lines"), balancedLines());
        return e;
    }

    // About one draw in three goes to pharmacy 8, so both have books that could leak into each
    // other.
    Value pid() { return pick(3) == 0 ? Value(8) : Value(7); }

    // Returns void because the ASSERT macros need it. They leave only this function, so the caller
    // has to look for a fatal failure itself.
    void checkBooks(int step)
    {
        for (const Value &p : {Value(7), Value(8)}) {
            // Every account's figure is the sum of its lines, straight from the journal.
            QHash<QString, std::pair<double, double>> sums;
            double debits = 0;
            double credits = 0;
            for (const Value &v : db().getJournalEntries(p)) {
                const List lines = v.toMap().value(QStringLiteral("lines")).toArray();
                // Empty lines are dropped and an entry left with none is not stored, so a stored
                // entry has at least one line.
                ASSERT_FALSE(lines.isEmpty());
                for (const Value &l : lines) {
                    const Record r = l.toMap();
                    // The first use of an account creates a pair of zeros, so no separate setup is
                    // needed.
                    auto &s = sums[r.value(QStringLiteral("account")).toString()];
                    s.first += js::pf(r.value(QStringLiteral("debit")));
                    s.second += js::pf(r.value(QStringLiteral("credit")));
                    debits += js::pf(r.value(QStringLiteral("debit")));
                    credits += js::pf(r.value(QStringLiteral("credit")));
                }
            }
            // Posting tolerates a small gap, but the generated lines balance to the cent, so only
            // floating-point noise is allowed for here.
            ASSERT_NEAR(debits, credits, 1e-6) << "step " << step;
            const Record tb = db().trialBalance(p);
            ASSERT_EQ(tb.value(QStringLiteral("balanced")), Value(true)) << "step " << step;
            const List rows = tb.value(QStringLiteral("rows")).toArray();
            int withMovement = 0;
            for (auto it = sums.cbegin(); it != sums.cend(); ++it)
                withMovement += (it->first != 0 || it->second != 0) ? 1 : 0;
            // An account whose debits and credits cancel out has still moved and needs its row;
            // only one with both sums at zero is left out.
            ASSERT_EQ(rows.size(), withMovement) << "step " << step;
            for (const Value &v : rows) {
                const Record r = v.toMap();
                // A code with no lines gives a pair of zeros here, so a stray row with figures
                // fails below instead of being skipped.
                const auto s = sums.value(r.value(QStringLiteral("code")).toString());
                ASSERT_NEAR(js::pf(r.value(QStringLiteral("debit"))), s.first, 1e-6) << "step " << step;
                ASSERT_NEAR(js::pf(r.value(QStringLiteral("credit"))), s.second, 1e-6) << "step " << step;
                // Comparing the net works whichever side the balance is on: debits of 30 and
                // credits of 50 give -20, matching a credit balance of 20.
                ASSERT_NEAR(js::pf(r.value(QStringLiteral("debitBalance"))) -
                                js::pf(r.value(QStringLiteral("creditBalance"))),
                            s.first - s.second, 1e-6);
            }
            // Operating expenses in the books are exactly the expenses that exist.
            double expenses = 0;
            for (const Value &v : db().getExpenses(p))
                expenses += std::max(0.0, js::pf(v.toMap().value(QStringLiteral("amount"))));
            // Only 5020 lines in entries of type expense count, because random documents and
            // vouchers can land on 5020 too.
            double booked = 0;
            for (const Value &v : db().getJournalEntries(p)) {
                if (v.toMap().value(QStringLiteral("type")).toString() != u"expense")
                    continue;
                for (const Value &l : v.toMap().value(QStringLiteral("lines")).toArray())
                    if (l.toMap().value(QStringLiteral("account")).toString() == u"5020")
                        booked += js::pf(l.toMap().value(QStringLiteral("debit")));
            }
            ASSERT_NEAR(booked, expenses, 1e-6) << "step " << step;
            // Every voucher with an amount has exactly one entry, and no entry outlives its voucher.
            int vouchers = 0;
            for (const Value &v : db().getReceiptVouchers(p))
                vouchers += js::pf(v.toMap().value(QStringLiteral("amountSYP"))) > 0 ? 1 : 0;
            for (const Value &v : db().getPaymentVouchers(p))
                vouchers += js::pf(v.toMap().value(QStringLiteral("amountSYP"))) > 0 ? 1 : 0;
            int voucherEntries = 0;
            for (const Value &v : db().getJournalEntries(p)) {
                const QString type = v.toMap().value(QStringLiteral("type")).toString();
                voucherEntries += (type == u"receipt_voucher" || type == u"payment_voucher") ? 1 : 0;
            }
            ASSERT_EQ(voucherEntries, vouchers) << "step " << step;
        }
    }
};

TEST_P(LedgerInvariant, BooksBalanceAndAccountsEqualTheirLines)
{
    QList<std::pair<Value, QString>> docs; // (pharmacy, ref) of posted documents
    int refused = 0;
    for (int step = 0; step < 250; ++step) {
        // Adds between one second and just over an hour, so time always moves forward from step to
        // step.
        clock_.advanceMs(1000 + pick(3600000));
        switch (pick(9)) {
        case 0:
        case 1: { // a document posts its entries
            const Value p = pid();
            // The step number makes the reference unique within the run, so a later edit or
            // removal touches this document alone.
            const QString ref = QStringLiteral("DOC-%1").arg(step);
            db().postJournalEntry(p, docEntry(ref, QStringLiteral("sale")));
            if (pick(2))
                db().postJournalEntry(p, docEntry(ref, QStringLiteral("cogs")));
            docs.append({p, ref});
            break;
        }
        case 2: { // a document is edited
            if (docs.isEmpty())
                break;
            const auto d = docs.at(pick(int(docs.size())));
            // The document may have been posted without a cogs entry. Afterwards it has both, so
            // the replacement must also work when one type has nothing to remove.
            db().replaceJournalByRef(d.first, d.second, {QStringLiteral("sale"), QStringLiteral("cogs")},
                                     {docEntry(d.second, QStringLiteral("sale")),
                                      docEntry(d.second, QStringLiteral("cogs"))});
            break;
        }
        case 3: { // a document is deleted
            if (docs.isEmpty())
                break;
            // Taken out of the list as well, so that no later step edits a document that is gone.
            const auto d = docs.takeAt(pick(int(docs.size())));
            db().reverseJournalByRef(d.first, d.second, QStringLiteral("sale"));
            // There may be no cogs entry under this reference; the removal must then change
            // nothing.
            db().reverseJournalByRef(d.first, d.second, QStringLiteral("cogs"));
            break;
        }
        case 4: { // a voucher
            Record v;
            v.insert(QStringLiteral("pharmacyId"), pid());
            // About one voucher in six has a zero amount and must book no entry, which checkBooks
            // allows for when it counts vouchers.
            v.insert(QStringLiteral("amountSYP"), pick(6) == 0 ? 0.0 : amount());
            if (pick(2))
                v.insert(QStringLiteral("account"), account());
            if (pick(2))
                db().addReceiptVoucher(v);
            else
                db().addPaymentVoucher(v);
            break;
        }
        case 5: { // an expense
            Record e;
            e.insert(QStringLiteral("pharmacyId"), pid());
            e.insert(QStringLiteral("amount"), pick(6) == 0 ? 0.0 : amount());
            e.insert(QStringLiteral("category"), QStringLiteral("كهرباء"));
            db().addExpense(e);
            break;
        }
        case 6: { // a voucher or an expense is deleted
            // Each kind is chosen about a third of the time: one in three for expenses, then half
            // of the remaining two thirds for each kind of voucher.
            const QString key = pick(3) == 0   ? AccountingDB::kExpenses()
                                : pick(2) == 0 ? AccountingDB::kReceiptVouchers()
                                               : AccountingDB::kPaymentVouchers();
            // The list mixes both pharmacies, and the record is deleted by its id alone.
            const List all = db().accReadAll(key);
            if (all.isEmpty())
                break;
            const Value id = all.at(pick(int(all.size()))).toMap().value(QStringLiteral("id"));
            if (key == AccountingDB::kExpenses())
                db().deleteExpense(id);
            else if (key == AccountingDB::kReceiptVouchers())
                db().deleteReceiptVoucher(id);
            else
                db().deletePaymentVoucher(id);
            break;
        }
        case 7: { // an unbalanced posting is refused and changes nothing
            const List before = db().accReadAll(AccountingDB::kJournal());
            Record e = docEntry(QStringLiteral("BAD-%1").arg(step), QStringLiteral("sale"));
            List lines = e.value(QStringLiteral("lines")).toArray();
            // Adds between 0.02 and 10.01 of credit. The lower end matters: an extra 0.01 could
            // fall within the tolerance and post.
            lines.append(line("4010", 0, 0.02 + double(pick(1000)) / 100.0));
            e.insert(QStringLiteral("lines"), lines);
            EXPECT_THROW(db().postJournalEntry(pid(), e), AccError);
            ASSERT_EQ(db().accReadAll(AccountingDB::kJournal()), before);
            ++refused;
            break;
        }
        // These entries are not added to docs, so they stay in the books to the end. They carry no
        // date, which posting fills in. 5040 is credited on one branch and debited on the other,
        // so its balance can swing either way.
        default: { // an exchange difference
            const Value p = pid();
            Record e;
            e.insert(QStringLiteral("type"), QStringLiteral("fx_settlement"));
            e.insert(QStringLiteral("ref"), QStringLiteral("pay%1").arg(step));
            const double a = amount();
            List lines;
            if (pick(2)) {
                lines.append(line("1020", a, 0));
                lines.append(line("5040", 0, a));
            } else {
                lines.append(line("5040", a, 0));
                lines.append(line("2010", 0, a));
            }
            e.insert(QStringLiteral("lines"), lines);
            db().postJournalEntry(p, e);
            break;
        }
        }
        checkBooks(step);
        // Without this the loop would carry on after a failed check and report the same broken
        // books at every later step.
        if (HasFatalFailure())
            return;
    }
    // Fails if the refusal case was never drawn, since the run would then have proved nothing
    // about it.
    EXPECT_GT(refused, 0);
}

// The seed becomes part of the test name, so a seed added here must differ from the others.
INSTANTIATE_TEST_SUITE_P(Ledger, LedgerInvariant, ::testing::Values(1u, 20261214u, 777u),
                         [](const auto &i) { return "seed_" + std::to_string(i.param); });

} // namespace
