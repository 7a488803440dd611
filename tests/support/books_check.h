#pragma once

// Whether a pharmacy's books agree with themselves: the journal balances,
// each item's stock follows from its documents, and each party's balance
// from its statement. Shared by the tests that drive the store through many
// operations (in process, or in a child process that is killed). Header-only:
// the tests that include it link the store library.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>

namespace vamlor::test::books {

// What the test knows besides the store.
struct Known
{
    js::Value pharmacyId;
    // Items to check, and per item the packs it held when it came into the
    // books plus the changes of operations that are not ledger documents
    // (counts and write-offs), in packs (loose units as the fraction of a
    // pack).
    QStringList itemIds;
    QHash<QString, double> base;
    // Every registered customer and supplier of the pharmacy: together they
    // must owe, and be owed, what receivables and payables hold.
    QList<js::Value> customers;
    QList<js::Value> suppliers;
    // Other pharmacies of the same store whose trial balance must balance too.
    QList<js::Value> otherPharmacies;
};

// Empty when the books agree, else what disagrees, one problem a line.
inline QString checkBooks(const acc::AccountingDB &db, const Known &known)
{
    using acc::AccountingDB;
    using js::List;
    using js::Record;
    using js::Value;
    using namespace Qt::StringLiterals;
    const auto num = [](const Value &v) { return js::pf(v); };
    const Value &pid = known.pharmacyId;
    QStringList problems;

    // 1. The trial balance balances, and so does the journal line by line.
    const Record tb = db.trialBalance(pid);
    const double dr = num(tb.value("totalDebitBal"_L1));
    const double cr = num(tb.value("totalCreditBal"_L1));
    if (!tb.value("balanced"_L1).toBool() || std::abs(dr - cr) > 0.01)
        problems << u"trial balance: debits %1, credits %2, balanced %3"_s.arg(dr, 0, 'f', 4)
                        .arg(cr, 0, 'f', 4)
                        .arg(tb.value("balanced"_L1).toBool());
    for (const Value &other : known.otherPharmacies)
        if (!db.trialBalance(other).value("balanced"_L1).toBool())
            problems << u"the trial balance of pharmacy %1 does not balance"_s.arg(js::jsStr(other));
    double ar = 0; // receivables, debit side up
    double ap = 0; // payables, credit side up
    const QString arCode = AccountingDB::acc("AR"_L1);
    const QString apCode = AccountingDB::acc("AP"_L1);
    for (const Value &e : db.getJournalEntries(pid)) {
        double d = 0;
        double c = 0;
        for (const Value &l : e.toMap().value("lines"_L1).toArray()) {
            const Record line = l.toMap();
            d += num(line.value("debit"_L1));
            c += num(line.value("credit"_L1));
            const QString account = js::jsStr(line.value("account"_L1));
            if (account == arCode)
                ar += num(line.value("debit"_L1)) - num(line.value("credit"_L1));
            if (account == apCode)
                ap += num(line.value("credit"_L1)) - num(line.value("debit"_L1));
        }
        if (std::abs(d - c) > 0.01)
            problems << u"unbalanced entry %1 (%2): %3 / %4"_s.arg(js::jsStr(e.toMap().value("ref"_L1)),
                                                                     js::jsStr(e.toMap().value("type"_L1)))
                            .arg(d)
                            .arg(c);
    }

    // 2. Each item's stock, in packs with loose units as the fraction of a
    // pack (qty + looseQty / unitsPerPack), equals its base plus the net
    // in − out of its ledger rows (purchases with their free packs, sales,
    // sales returns, purchase returns: a loose line counts as
    // qty / unitsPerPack packs; write-offs and applied counts from the
    // movement log). The ledger's own `opening` is worked back
    // from the current packs, so it cannot serve here; the rows can. The
    // callers never ask for more packs than are on hand where the store would
    // clamp at zero.
    for (const QString &id : known.itemIds) {
        const std::optional<Record> it = db.findById(AccountingDB::kStock(), Value(id));
        if (!it) {
            problems << u"item %1 vanished"_s.arg(id);
            continue;
        }
        const double per = AccountingDB::unitsPerPack(*it);
        const double held = num(it->value("qty"_L1)) + num(it->value("looseQty"_L1)) / per;
        const std::optional<Record> ledger = db.itemLedger(pid, Value(id));
        if (!ledger) {
            problems << u"no ledger for %1"_s.arg(id);
            continue;
        }
        const double net = num(ledger->value("totalIn"_L1)) - num(ledger->value("totalOut"_L1));
        const double expected = known.base.value(id) + net;
        if (std::abs(held - expected) > 1e-6)
            problems << u"item %1 (%2, %3/pack): holds qty %4 + loose %5 = %6 packs, ledger says %7 "
                        u"(base %8, in %9, out %10)"_s.arg(id, js::escStr(it->value("name"_L1)))
                            .arg(per)
                            .arg(num(it->value("qty"_L1)))
                            .arg(num(it->value("looseQty"_L1)))
                            .arg(held)
                            .arg(expected)
                            .arg(known.base.value(id))
                            .arg(num(ledger->value("totalIn"_L1)))
                            .arg(num(ledger->value("totalOut"_L1)));
        // The ledger's balance counts loose units as the fraction of a pack,
        // to the hundredth.
        if (num(ledger->value("closing"_L1)) != num(ledger->value("current"_L1)) ||
            std::abs(num(ledger->value("current"_L1)) - held) > 0.005)
            problems << u"item %1: ledger closing %2, current %3, holds %4"_s.arg(id)
                            .arg(num(ledger->value("closing"_L1)))
                            .arg(num(ledger->value("current"_L1)))
                            .arg(held);
    }

    // 3. Each party's balance is the last running balance of its statement,
    // and all customers together owe what receivables hold (every receivable
    // posting belongs to a registered customer); the same for suppliers and
    // payables.
    const auto lastBalance = [&num](const List &rows) {
        return rows.isEmpty() ? 0.0 : num(rows.last().toMap().value("balance"_L1));
    };
    double owedByCustomers = 0;
    for (const Value &c : known.customers) {
        const double balance = db.customerBalance(pid, c);
        const double statement = lastBalance(db.customerStatement(pid, c));
        if (std::abs(balance - statement) > 1e-9)
            problems << u"customer %1: balance %2, statement %3"_s.arg(js::jsStr(c)).arg(balance).arg(statement);
        owedByCustomers += balance;
    }
    if (std::abs(owedByCustomers - ar) > 0.01 * (1 + known.customers.size()))
        problems << u"customers owe %1, receivables hold %2"_s.arg(owedByCustomers, 0, 'f', 4).arg(ar, 0, 'f', 4);
    double owedToSuppliers = 0;
    for (const Value &s : known.suppliers) {
        const double balance = db.supplierBalance(pid, s);
        const double statement = lastBalance(db.supplierStatement(pid, s));
        if (std::abs(balance - statement) > 1e-9)
            problems << u"supplier %1: balance %2, statement %3"_s.arg(js::jsStr(s)).arg(balance).arg(statement);
        owedToSuppliers += balance;
    }
    if (std::abs(owedToSuppliers - ap) > 0.01 * (1 + known.suppliers.size()))
        problems << u"suppliers are owed %1, payables hold %2"_s.arg(owedToSuppliers, 0, 'f', 4).arg(ap, 0, 'f', 4);
    return problems.join(u"\n"_s);
}

} // namespace vamlor::test::books
