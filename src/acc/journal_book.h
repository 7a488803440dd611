#pragma once

// The journal and chart of accounts, vouchers, expenses and the financial
// totals over them.

#include "acc/op_result.h"
#include "acc/store_core.h"

namespace vamlor::acc {

class JournalBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getExpenses(const Value &pharmacyId) const;
    List getReceiptVouchers(const Value &pharmacyId) const;
    List getPaymentVouchers(const Value &pharmacyId) const;
    // Chart code of a key ("CASH" -> "1010"); keys are constants (acc/chart_of_accounts.h).
    static QString acc(QLatin1StringView key);
    // Chart name of a code, the code itself when the chart lacks it.
    static QString accountName(const QString &code);
    // Whether the lines that carry an amount have debits equal to credits
    // within a cent. An operation whose entry a user's input can unbalance
    // refuses (unbalancedPostingMessage) when they do not.
    static bool journalLinesBalance(const Value &lines);
    // The same as a guard on entries the program builds itself, where an
    // unbalanced one is a fault: throws AccError (unbalancedPostingMessage).
    // Operations call it on the lines they will post before they store
    // anything.
    static void checkJournalLines(const Value &lines);
    static QString unbalancedPostingMessage();
    // Posts {date, ref, type, description, lines} for the pharmacy and returns
    // the stored entry; none when no line carries an amount. An unbalanced
    // entry throws AccError and stores nothing.
    std::optional<Record> postJournalEntry(const Value &pharmacyId, const Record &entry);
    // The pharmacy's entries, newest date first (stable).
    List getJournalEntries(const Value &pharmacyId) const;
    // Removes the pharmacy's entries filed under this ref and type (stored
    // values compared as they are). No reversing entry is written.
    void reverseJournalByRef(const Value &pharmacyId, const Value &ref, const QString &type);
    // An edited document: its entries of the given types under ref are
    // replaced by the new entries in one write. Every new entry is checked
    // first, so an unbalanced one leaves the journal untouched (AccError).
    void replaceJournalByRef(const Value &pharmacyId, const Value &ref, const QStringList &types,
                             const QList<Record> &entries);
    // invoiceNo when truthy, else id; short4 uses the last 4 of the id.
    static QString refOf(const Record &document);
    static QString short4(const Record &document);
    static QString last4(const QString &text);
    // Complete the voucher (id, voucherNo, date, exchangeRate), store it with
    // its amountSYP in cents and post it against the cash account. An amount
    // that is not a number above 0 once in cents is refused
    // (amountMessage), with nothing written.
    OpResult<Record> addReceiptVoucher(Record voucher);
    OpResult<Record> addPaymentVoucher(Record voucher);
    // Remove the voucher (any pharmacy) and its journal entry.
    void deleteReceiptVoucher(const Value &id);
    void deletePaymentVoucher(const Value &id);
    // Completes id, date and exchangeRate, stores the expense with its amount
    // in cents and posts it (operating expense paid in cash). An amount that
    // is not a number above 0 once in cents is refused (amountMessage), with
    // nothing written: the record and its posting never tell two amounts.
    OpResult<Record> addExpense(Record expense);
    // Rewrites the pharmacy's expense with this id (category, date, amount in
    // cents, note from the patch; the rest kept) and posts its journal entry
    // again from the edited record, in one operation. Refuses an amount as
    // addExpense does; an expense that is gone is refused with an empty
    // message (nothing to say: the list shows it).
    OpResult<Record> updateExpense(const Value &pharmacyId, const Value &id, const Record &patch);
    static QString amountMessage();
    // Removes the expense (any pharmacy) together with its journal entry.
    void deleteExpense(const Value &id);
    // Sum of the amounts of the pharmacy's expenses dated in the range.
    double totalExpenses(const Value &pharmacyId, const Value &range = {}) const;
    // Period figures over the pharmacy's records dated in the range
    // ({from, to} plain local dates; absent means all time): all of them in
    // one pass over the range's sales (found through the lookup by day) and
    // returns. The single totals below are read from it.
    struct PeriodSums
    {
        double sales = 0;
        double salesReturns = 0;
        double cogs = 0; // of the sales, less that of the returns
        double expenses = 0;
        qsizetype saleCount = 0;
    };
    PeriodSums periodSums(const Value &pharmacyId, const Value &range = {}) const;
    double totalSales(const Value &pharmacyId, const Value &range = {}) const;
    double totalSalesReturns(const Value &pharmacyId, const Value &range = {}) const;
    double totalCOGS(const Value &pharmacyId, const Value &range = {}) const;
    double grossProfit(const Value &pharmacyId, const Value &range = {}) const;
    double netProfit(const Value &pharmacyId, const Value &range = {}) const;
    // Cost of a sale's or a return's lines: qty times the line's unitCost,
    // else its stock item's unitCostPrice, else 0.
    double saleItemsCOGS(const Value &pharmacyId, const Record &document) const;
    // The cost the journal posts for a sale or a return: saleItemsCOGS to
    // the cent, 0 when that is not above 0. The period totals sum it, so the
    // income statement's cost of goods is the journal's to the cent.
    double postedCOGS(const Value &pharmacyId, const Record &document) const;
    double lineCost(const Value &pharmacyId, const Record &line) const;
    // {rows, totalDebitBal, totalCreditBal, balanced} over the pharmacy's
    // entries dated up to the end of the local day `to` (none or "": all).
    Record trialBalance(const Value &pharmacyId, const Value &to = {}) const;
    // {gain, loss, net} of the "fx_settlement" entries dated within the days.
    Record fxGainLossForPeriod(const Value &pharmacyId, const Value &from, const Value &to) const;
    // Profit in SYP and USD with the exchange differences (keys in fixed order).
    Record fxAwareProfitReport(const Value &pharmacyId, const Value &range = {});
    // The five best-selling item names (quantity) of sales after sinceMs.
    QList<std::pair<QString, double>> topSellingProducts(const Value &pharmacyId, qint64 sinceMs) const;

protected:
    // Ids of the pharmacy's entries filed under ref with one of the types.
    QList<Value> journalIdsByRef(const Value &pharmacyId, const Value &ref, const QStringList &types);
};

// The store, seen through this face.
JournalBook &journalBook();

} // namespace vamlor::acc
