#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <optional>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The trial balance page: a picked day that only "تطبيق" applies, the
// balance of every chart account up to the applied day, its tiles and what
// its print holds. Widget-free; UI thread.
class TrialBalanceModel
{
public:
    explicit TrialBalanceModel(js::Value pharmacyId);

    // The day in the date field (yyyy-MM-dd, "" none) and the day the
    // balance is computed for.
    QString picked;
    QString applied;
    void apply() { applied = picked; }

    struct Row
    {
        QString code;
        QString name;      // the account's chart name
        QString typeLabel; // "أصول", ...; the raw type when unknown
        QString debit;     // two decimals
        QString credit;
        QString debitBalance; // two decimals, "—" when none
        QString creditBalance;
        bool hasDebitBalance = false;
        bool hasCreditBalance = false;
    };
    struct Result
    {
        QList<Row> rows;
        double totalDebit = 0;
        double totalCredit = 0;
        bool balanced = true;
    };
    // The balance up to the applied day, computed afresh.
    Result compute() const;
    // The balance without a day from the journal's sums kept for the process
    // (JournalBalance); otherwise the balance up to the applied day as last
    // computed, while the journal has not changed since (the page opened
    // again, a tab come back to).
    std::optional<Result> kept() const;
    // Resumes once the journal's sums that kept() reads a balance without a
    // day from are read (at once when they are kept or not being read).
    static QCoro::Task<> sumsRead(js::Value pharmacyId, QString applied);
    // Keeps a balance of the journal as it stood at `changes`
    // (journalChanges() when its reading began).
    void keep(const Result &result, quint64 changes) const;
    static quint64 journalChanges();
    // Whether the journal is small enough to be summed on the interface
    // thread without a pause felt.
    static bool quickToCompute();
    // The balance up to the day, summed on the thread pool over a copy of
    // the books (none when that failed).
    static QCoro::Task<std::optional<Result>> computeAway(js::Value pharmacyId, QString applied);

    static QString typeLabel(const QString &type);
    // count, total debit balances, total credit balances, state.
    static QStringList tileTexts(const Result &result);

    // What the print holds: the heading (with the applied day when there is
    // one), the header row, one row per account and the total line.
    struct Print
    {
        QString title; // the job's name
        QString heading;
        QStringList header;
        QList<QStringList> rows;
        QString totalLine;
    };
    Print print(const Result &result) const;

    static QString emptyText();

private:
    static Result resultOf(const js::Record &balance);

    js::Value pharmacyId_;
};

} // namespace vamlor::models
