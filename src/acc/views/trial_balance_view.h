/*
 * Reads a computed trial balance: TrialBalanceView holds the totals, the balanced flag and the
 * list of rows, and its rows() wraps each list element in a TrialBalanceRowView. Nothing is summed
 * or checked here; the figures are those already in the record.
 */
#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// One account row of JournalBook::trialBalance.
class TrialBalanceRowView : public RecordView
{
public:
    static constexpr QLatin1StringView kCode{"code"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kDebit{"debit"};
    static constexpr QLatin1StringView kCredit{"credit"};
    static constexpr QLatin1StringView kDebitBalance{"debitBalance"};
    static constexpr QLatin1StringView kCreditBalance{"creditBalance"};

    explicit TrialBalanceRowView(js::Record record) : RecordView(std::move(record)) {}

    QString code() const { return text(kCode); }
    QString name() const { return text(kName); }
    QString type() const { return text(kType); }
    // The row figures use the leading-number reader, so a text such as "12 x" reads 12, where
    // number() would read it as 0.
    double debit() const { return leadingNumber(kDebit); }
    double credit() const { return leadingNumber(kCredit); }
    double debitBalance() const { return leadingNumber(kDebitBalance); }
    double creditBalance() const { return leadingNumber(kCreditBalance); }
};

// The result of JournalBook::trialBalance.
class TrialBalanceView : public RecordView
{
public:
    static constexpr QLatin1StringView kRows{"rows"};
    static constexpr QLatin1StringView kTotalDebitBal{"totalDebitBal"};
    static constexpr QLatin1StringView kTotalCreditBal{"totalCreditBal"};
    static constexpr QLatin1StringView kBalanced{"balanced"};

    explicit TrialBalanceView(js::Record record) : RecordView(std::move(record)) {}

    QList<TrialBalanceRowView> rows() const
    {
        // Built afresh on each call, in stored order and with no element skipped, so row i matches
        // element i of the list. Keep the result when looping by index.
        QList<TrialBalanceRowView> out;
        for (const js::Value &v : list(kRows))
            out.append(TrialBalanceRowView(v.toMap()));
        return out;
    }
    double totalDebitBal() const { return number(kTotalDebitBal); }
    double totalCreditBal() const { return number(kTotalCreditBal); }
    // The stored flag, not a comparison of the two totals.
    bool balanced() const { return flag(kBalanced); }
};

} // namespace vamlor::acc
