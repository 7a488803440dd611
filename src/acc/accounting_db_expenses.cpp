/*
 * Keeps expense records and their journal postings in step. Adding, editing and deleting each open
 * an Operation, change the kExpenses() collection, then post, replace or reverse the matching
 * entry. The two are linked by the expense id, carried as the entry's ref, together with the type
 * text "expense". An add or edit is refused unless its amount passes centsAboveZero, and the total
 * is summed from the records, not from the journal.
 */
#include "acc/accounting_db.h"
#include "acc/date_range.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

#include <optional>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;
using js::List;
using js::Record;
using js::Value;

const QString &expenseType()
{
    static const QString type = u"expense"_s;
    return type;
}

// An amount of 50 gives OPEX (50, 0) and CASH (0, 50): it stands once in each column, so the entry
// balances.
List expenseLines(double amount)
{
    return {journalLine(JournalBook::acc("OPEX"_L1), amount, 0),
            journalLine(JournalBook::acc("CASH"_L1), 0, amount)};
}

// The expense must already hold its id and date, since both are copied here; a later edit or
// delete finds the posting by this ref and type.
Record expenseEntry(const Record &expense, const List &lines)
{
    const Value category = expense.value("category"_L1);
    Record entry;
    entry.insert("date"_L1, expense.value("date"_L1));
    entry.insert("ref"_L1, expense.value("id"_L1));
    entry.insert("type"_L1, expenseType());
    entry.insert("description"_L1, given(category) ? u"مصروف: "_s + js::jsStr(category) : u"مصروف تشغيلي"_s);
    entry.insert("lines"_L1, lines);
    return entry;
}

} // namespace

OpResult<AccountingDB::Record> JournalBook::addExpense(Record expense)
{
    const std::optional<double> amount = centsAboveZero(js::pf(expense.value("amount"_L1)));
    if (!amount)
        return OpResult<Record>::refused(amountMessage());
    Operation op(self());
    const Value pid = expense.value("pharmacyId"_L1);
    const List lines = expenseLines(*amount);
    checkJournalLines(lines);

    // Replaces any id the caller sent, and must come before expenseEntry, which copies it as the
    // ref.
    expense.insert("id"_L1, newId(u"ex"_s));
    if (!given(expense.value("date"_L1)))
        expense.insert("date"_L1, iso());
    expense.insert("amount"_L1, jn(*amount));
    double rate = js::pf(expense.value("exchangeRate"_L1));
    if (rate == 0)
        rate = self().getCurrentRate(pid);
    expense.insert("exchangeRate"_L1, jn(rate));
    accPrepend(kExpenses(), cloneRecord(expense));
    postJournalEntry(pid, expenseEntry(expense, lines));
    return OpResult<Record>::ok(expense);
}

OpResult<AccountingDB::Record> JournalBook::updateExpense(const Value &pharmacyId, const Value &id,
                                                          const Record &patch)
{
    const std::optional<double> amount = centsAboveZero(js::numberJs(patch.value("amount"_L1)));
    if (!amount)
        return OpResult<Record>::refused(amountMessage());
    Operation op(self());
    List list = accReadAll(kExpenses());
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Record e = list.at(i).toMap();
        if (e.value("id"_L1) == id && e.value("pharmacyId"_L1) == pharmacyId) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return OpResult<Record>::refused(QString());
    Record next = list.at(at).toMap();
    // Besides the amount, only these fields can change; id, pharmacyId and exchangeRate stay as
    // stored, whatever the patch holds.
    for (QLatin1StringView key : {"category"_L1, "date"_L1, "note"_L1})
        if (patch.contains(key))
            next.insert(key, patch.value(key));
    next.insert("amount"_L1, jn(*amount));
    const List lines = expenseLines(*amount);
    checkJournalLines(lines);
    list[at] = cloneRecord(next);
    accWriteAll(kExpenses(), list);
    // The posting follows the record: the books and the expenses list never
    // tell two amounts, dates or categories for one expense.
    replaceJournalByRef(pharmacyId, id, {expenseType()}, {expenseEntry(next, lines)});
    return OpResult<Record>::ok(next);
}

QString JournalBook::amountMessage()
{
    return u"أدخل مبلغًا صحيحًا"_s;
}

void JournalBook::deleteExpense(const Value &id)
{
    Operation op(self());
    // Records match on id alone, so several pharmacies may turn up; each is noted once and gets
    // one reversal. With no match the list is written back unchanged and nothing is reversed.
    QList<Value> owners;
    List kept;
    for (const Value &v : accReadAll(kExpenses())) {
        const Record e = v.toMap();
        if (e.value("id"_L1) == id) {
            if (!owners.contains(e.value("pharmacyId"_L1)))
                owners.append(e.value("pharmacyId"_L1));
            continue;
        }
        kept.append(v);
    }
    accWriteAll(kExpenses(), kept);
    // The expense's posting goes with it; a paid-out expense that no longer
    // exists must not keep reducing the cash in the trial balance.
    for (const Value &pid : owners)
        reverseJournalByRef(pid, id, expenseType());
}

double JournalBook::totalExpenses(const Value &pharmacyId, const Value &range) const
{
    const DateRange within(range);
    // Rounding comes before adding: two old amounts of 10.004 give 10 + 10 = 20, where rounding
    // their sum of 20.008 would give 20.01.
    double sum = 0;
    for (const Value &v : getExpenses(pharmacyId)) {
        const Record e = v.toMap();
        // In cents, as each was posted: a record kept from before amounts
        // were stored in cents adds what the journal holds for it.
        if (within.contains(e.value("date"_L1)))
            sum += round2(js::pf(e.value("amount"_L1)));
    }
    return sum;
}

} // namespace vamlor::acc
