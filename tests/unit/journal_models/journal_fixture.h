#pragma once

// Books of pharmacy 7 for the journal, vouchers, trial balance and expenses
// models: a clean store, a fixed clock (20 March 2026, 10:00 local) and
// helpers that record through the store's own operations.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "acc/views/journal_entry_view.h"
#include "models/customers/customer_figures.h"
#include "models/suppliers/supplier_figures.h"
#include "support/acc_store_test.h"

#include <tuple>

namespace vamlor::test::journal {

using namespace vamlor::test::accstore;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

inline const Value kPid{7};

// A balanced two-line entry posted for the pharmacy.
inline void post(const QString &date, const QString &type, const QString &ref, const QString &description,
                 const QString &debitAccount, const QString &creditAccount, double amount)
{
    Record entry;
    entry.insert(QStringLiteral("date"), date);
    entry.insert(QStringLiteral("type"), type);
    entry.insert(QStringLiteral("ref"), ref);
    entry.insert(QStringLiteral("description"), description);
    List lines;
    for (const auto &[account, debit, credit] :
         {std::tuple{debitAccount, amount, 0.0}, std::tuple{creditAccount, 0.0, amount}}) {
        Record l;
        l.insert(QStringLiteral("account"), account);
        l.insert(QStringLiteral("debit"), debit);
        l.insert(QStringLiteral("credit"), credit);
        lines.append(l);
    }
    entry.insert(QStringLiteral("lines"), lines);
    db().postJournalEntry(kPid, entry);
}

// The pharmacy's journal entries filed under a reference.
inline QList<acc::JournalEntryView> entriesOf(const Value &ref)
{
    QList<acc::JournalEntryView> out;
    for (const Value &v : db().getJournalEntries(kPid))
        if (v.toMap().value(QStringLiteral("ref")) == ref)
            out.append(acc::JournalEntryView(v.toMap()));
    return out;
}

inline qsizetype journalSize()
{
    return db().getJournalEntries(kPid).size();
}

// A customer or supplier put straight into its collection.
inline void addParty(const QString &key, const Value &id, const QString &name)
{
    Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("name"), name);
    db().accPrepend(key, r);
}

template <class Base = ::testing::Test> class JournalTest : public StoreTest<Base>
{
protected:
    // The parties' balances the vouchers page shows are the figures the
    // customers' and suppliers' pages keep for the process: each test reads
    // its own books.
    JournalTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 11) { forgetPartyFigures(); }
    ~JournalTest() override { forgetPartyFigures(); }

private:
    static void forgetPartyFigures()
    {
        models::CustomerFigures::instance().forget();
        models::SupplierFigures::instance().forget();
    }
};

} // namespace vamlor::test::journal
