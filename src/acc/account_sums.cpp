/*
 * Sums journal debits and credits by account and turns them into a trial balance. An account is
 * first given a place, which indexes its pair of sums, and the line's amounts are then added
 * there. Whole journals are read through packed fields and single entries through decoded records,
 * but both end in the same add(). Amounts are held as 128-bit integers, so rounding to a double
 * waits until balance() reads the sums.
 */
#include "acc/account_sums.h"

#include "acc/chart_of_accounts.h"
#include "core/js/record_numbers.h"
#include "core/js/js_values.h"
#include "core/js/packed_fields.h"

#include <QHash>

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// An amount below 2^40 scales to less than 2^104, and 2^20 of them stay below 2^124, within the
// 127 bits a signed 128-bit integer has for its magnitude.
constexpr int kFractionBits = 64;
// Beyond it an amount is no money; below it a sum of a million lines
// stays far inside 128 bits.
constexpr double kLargest = 1099511627776.0; // 2^40

} // namespace

void ExactSum::add(double amount)
{
    // Converting a NaN or an infinity to an integer is undefined, so these go to the double sum,
    // where they carry through to value().
    if (!std::isfinite(amount) || std::fabs(amount) >= kLargest) {
        looseSum_ += amount;
        ++loose_;
        return;
    }
    // Scaling by a power of two is exact; the conversion drops only the bits
    // below 2^-64, which only an amount under a thousandth of a unit has.
    units_ += Units(std::ldexp(amount, kFractionBits));
}

double ExactSum::value() const
{
    // The total is rounded to a double here, once, not at each addition; that is what makes the
    // order of the amounts irrelevant.
    const double exactPart = std::ldexp(double(units_), -kFractionBits);
    return loose_ == 0 ? exactPart : exactPart + looseSum_;
}

AccountSums::AccountSums() : places_(js::jsStr) {}

AccountSums AccountSums::ofJournal(const StoreCore::FieldsSnapshot &journal, const js::Value &pharmacyId,
                                   std::optional<qint64> end)
{
    // One walk over each entry's bytes gives its fields and its lines'
    // bytes; a line's account is found by the stored code's bytes.
    AccountSums sums;
    // Encoded once for the whole walk, not again for each entry.
    const QByteArray pidText = pharmacyId.isString() ? pharmacyId.toString().toUtf8() : QByteArray();
    js::PackedFields entry({"pharmacyId"_L1, "date"_L1, "lines"_L1});
    js::PackedItems line({"account"_L1, "debit"_L1, "credit"_L1});
    for (qsizetype i = 0; i < journal.size(); ++i) {
        journal.readAt(i, entry);
        if (!entry.at(0).equals(pharmacyId, pidText))
            continue;
        if (end) {
            // With a cut-off, an entry whose date cannot be read is left out, as is one dated
            // exactly at `end`. Without one, dates are not looked at.
            const double t = entry.at(1).time();
            if (std::isnan(t) || !(t < double(*end)))
                continue;
        }
        for (line.over(entry.at(2)); line.next();)
            sums.add(sums.placeOf(line.at(0)), js::pf(line.at(1).value()), js::pf(line.at(2).value()));
    }
    return sums;
}

void AccountSums::addEntry(const js::Record &entry)
{
    const js::Value lines = entry.value("lines"_L1);
    if (!lines.isArray())
        return;
    for (const js::Value &l : lines.toArray()) {
        // An element that is no map is read as an empty record, so it still takes the place of an
        // absent account.
        const js::Record line = l.isMap() ? l.toMap() : js::Record();
        add(placeOfValue(line.value("account"_L1)), js::pf(line.value("debit"_L1)), js::pf(line.value("credit"_L1)));
    }
}

qsizetype AccountSums::placeOf(const js::PackedValue &account)
{
    const qsizetype place = places_.placeOf(account);
    // Places are handed out in sequence, so a new account lies just past the end; its sums start
    // at zero. Without this step add() would index outside the vector.
    if (size_t(place) >= sums_.size())
        sums_.resize(size_t(place) + 1);
    return place;
}

qsizetype AccountSums::placeOfValue(const js::Value &account)
{
    const qsizetype place = places_.placeOfValue(account);
    if (size_t(place) >= sums_.size())
        sums_.resize(size_t(place) + 1);
    return place;
}

// The place must come from placeOf or placeOfValue of this same object: it is not checked against
// the size.
void AccountSums::add(qsizetype place, double debit, double credit)
{
    sums_[size_t(place)].first.add(debit);
    sums_[size_t(place)].second.add(credit);
}

bool AccountSums::exact() const
{
    for (const auto &[debit, credit] : sums_)
        if (!debit.exact() || !credit.exact())
            return false;
    return true;
}

// Walks the chart, not the sums, so a code the chart lacks gets no row and does not count in the
// totals or in `balanced`.
js::Record AccountSums::balance() const
{
    QHash<QString, qsizetype> byCode;
    for (qsizetype p = 0; p < places_.size(); ++p)
        byCode.insert(places_.codeAt(p), p);

    js::List rows;
    double totalDebitBal = 0;
    double totalCreditBal = 0;
    for (const Account &a : ChartOfAccounts::rows()) {
        const auto at = byCode.constFind(QString(a.code));
        if (at == byCode.cend())
            continue;
        const double debit = sums_[size_t(*at)].first.value();
        const double credit = sums_[size_t(*at)].second.value();
        // Only an account with both sums at zero is passed over. One with 50 on each side keeps
        // its row, with both balances 0.
        if (debit == 0 && credit == 0)
            continue;
        // At most one side is above zero: debit 120 and credit 50 give a debit balance of 70 and a
        // credit balance of 0.
        const double debitBalance = debit - credit > 0 ? debit - credit : 0;
        const double creditBalance = credit - debit > 0 ? credit - debit : 0;
        js::Record row;
        row.insert("code"_L1, QString(a.code));
        row.insert("name"_L1, QString::fromUtf8(a.name));
        row.insert("type"_L1, QString(a.type));
        row.insert("debit"_L1, js::jn(debit));
        row.insert("credit"_L1, js::jn(credit));
        row.insert("debitBalance"_L1, js::jn(debitBalance));
        row.insert("creditBalance"_L1, js::jn(creditBalance));
        rows.append(row);
        totalDebitBal += debitBalance;
        totalCreditBal += creditBalance;
    }
    js::Record out;
    out.insert("rows"_L1, rows);
    out.insert("totalDebitBal"_L1, js::jn(totalDebitBal));
    out.insert("totalCreditBal"_L1, js::jn(totalCreditBal));
    // Totals of 100.004 and 100 count as balanced, 100.02 and 100 do not.
    out.insert("balanced"_L1, std::fabs(totalDebitBal - totalCreditBal) < 0.01);
    return out;
}

} // namespace vamlor::acc
