#pragma once

#include "acc/account_places.h"
#include "acc/store_core.h"
#include "core/js/value.h"

#include <optional>
#include <utility>
#include <vector>

namespace vamlor::acc {

// A sum of amounts that does not depend on their order: each amount is held
// as a whole number of 2^-64ths, so that sums kept and followed entry by
// entry give to the last bit what one walk over the same entries gives.
// Doubles added in another order differ in the last bit, which can show as
// a balance of "0.00" where "—" belongs.
class ExactSum
{
public:
    void add(double amount);
    double value() const;
    // Whether every amount was held exactly: one that is not finite or is
    // beyond any money (2^40) is summed as a double, in the order met.
    bool exact() const { return loose_ == 0; }

private:
    __extension__ typedef __int128 Units;
    Units units_ = 0;
    double looseSum_ = 0;
    qsizetype loose_ = 0;
};

// The debits and credits of journal lines by account, and the trial balance
// they make.
class AccountSums
{
public:
    AccountSums();

    // The lines of the pharmacy's entries of the journal as taken (on any
    // thread), those dated before `end` (ms) only when given.
    static AccountSums ofJournal(const StoreCore::FieldsSnapshot &journal, const js::Value &pharmacyId,
                                 std::optional<qint64> end = std::nullopt);
    // Adds the lines of one stored entry, whoever's it is.
    void addEntry(const js::Record &entry);

    // The place of a line's account (see AccountPlaces).
    qsizetype placeOf(const js::PackedValue &account);
    qsizetype placeOfValue(const js::Value &account);
    void add(qsizetype place, double debit, double credit);
    // Whether every sum was held exactly (ExactSum::exact).
    bool exact() const;

    // {rows, totalDebitBal, totalCreditBal, balanced}: a row for each chart
    // account with a debit or a credit, in the chart's order.
    js::Record balance() const;

private:
    AccountPlaces places_;
    std::vector<std::pair<ExactSum, ExactSum>> sums_; // debit, credit by place
};

} // namespace vamlor::acc
