#pragma once

#include "core/js/value.h"

#include <QList>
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
    js::Value pharmacyId_;
};

} // namespace vamlor::models
