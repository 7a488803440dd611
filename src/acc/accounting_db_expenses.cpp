#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

const QString &expenseType()
{
    static const QString type = u"expense"_s;
    return type;
}

} // namespace

AccountingDB::Record JournalBook::addExpense(Record expense)
{
    Operation op(self());
    const Value pid = expense.value("pharmacyId"_L1);
    const double amount = round2(js::pf(expense.value("amount"_L1)));
    List lines;
    if (amount > 0) {
        lines.append(journalLine(acc("OPEX"_L1), amount, 0));
        lines.append(journalLine(acc("CASH"_L1), 0, amount));
    }
    checkJournalLines(lines);

    List list = accReadAll(kExpenses());
    expense.insert("id"_L1, newId(u"ex"_s));
    if (!given(expense.value("date"_L1)))
        expense.insert("date"_L1, iso());
    double rate = js::pf(expense.value("exchangeRate"_L1));
    if (rate == 0)
        rate = self().getCurrentRate(pid);
    expense.insert("exchangeRate"_L1, jn(rate));
    list.prepend(cloneRecord(expense));
    accWriteAll(kExpenses(), list);
    if (!(amount > 0))
        return expense;

    const Value category = expense.value("category"_L1);
    Record entry;
    entry.insert("date"_L1, expense.value("date"_L1));
    entry.insert("ref"_L1, expense.value("id"_L1));
    entry.insert("type"_L1, expenseType());
    entry.insert("description"_L1, given(category) ? u"مصروف: "_s + js::jsStr(category) : u"مصروف تشغيلي"_s);
    entry.insert("lines"_L1, lines);
    postJournalEntry(pid, entry);
    return expense;
}

void JournalBook::deleteExpense(const Value &id)
{
    Operation op(self());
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
    double sum = 0;
    for (const Value &v : getExpenses(pharmacyId)) {
        const Record e = v.toMap();
        if (inRange(e.value("date"_L1), range))
            sum += js::pf(e.value("amount"_L1));
    }
    return sum;
}

} // namespace vamlor::acc
