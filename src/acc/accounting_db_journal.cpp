#include "acc/accounting_db.h"
#include "acc/time_order.h"
#include "acc/store_indexes.h"

#include "acc/chart_of_accounts.h"
#include "acc/journal_lines.h"
#include "acc/record_helpers.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The entry as it is stored: fields in a fixed order (the order is part of
// the record's comparison text), lines already reduced to those with amounts.
js::Record buildEntry(const js::Value &pharmacyId, const js::Record &entry, const js::List &lines)
{
    auto textOr = [&entry](QLatin1StringView key) {
        const js::Value v = entry.value(key);
        return js::truthy(v) && !v.isUndefined() ? v : js::Value(QString());
    };
    js::Record out;
    out.insert("id"_L1, acc::newIdRand3(u"je"_s));
    out.insert("pharmacyId"_L1, pharmacyId);
    const js::Value date = entry.value("date"_L1);
    out.insert("date"_L1, js::truthy(date) && !date.isUndefined() ? date : js::Value(acc::iso()));
    out.insert("ref"_L1, textOr("ref"_L1));
    out.insert("type"_L1, textOr("type"_L1));
    out.insert("description"_L1, textOr("description"_L1));
    out.insert("lines"_L1, lines);
    return out;
}

} // namespace

QString JournalBook::acc(QLatin1StringView key)
{
    return ChartOfAccounts::code(key);
}

QString JournalBook::accountName(const QString &code)
{
    return ChartOfAccounts::name(code);
}

QString JournalBook::unbalancedPostingMessage()
{
    return u"تعذّر حفظ العملية: القيد المحاسبي غير متوازن (مجموع المدين لا يساوي مجموع الدائن)."_s;
}

bool JournalBook::journalLinesBalance(const Value &lines)
{
    return JournalLines::balanced(JournalLines::kept(lines));
}

void JournalBook::checkJournalLines(const Value &lines)
{
    // An unbalanced entry would silently corrupt the trial balance, and the
    // document it belongs to would stay stored without its posting; refusing
    // the whole operation before anything is written keeps both consistent.
    if (!journalLinesBalance(lines))
        throw AccError(unbalancedPostingMessage());
}

std::optional<AccountingDB::Record> JournalBook::postJournalEntry(const Value &pharmacyId, const Record &entry)
{
    Operation op(self());
    const List lines = JournalLines::kept(entry.value("lines"_L1));
    if (lines.isEmpty())
        return std::nullopt;
    if (!JournalLines::balanced(lines))
        throw AccError(unbalancedPostingMessage());

    const Record stored = buildEntry(pharmacyId, entry, lines);
    // The journal holds the books themselves, so it is never cut.
    accPrepend(kJournal(), stored);
    return stored;
}

AccountingDB::List JournalBook::getJournalEntries(const Value &pharmacyId) const
{
    // Each date is read once: the journal holds every posting of the books'
    // life, and reading both dates at every comparison of the sort cost
    // seconds on a busy pharmacy's journal.
    const List entries = recordsOf(kJournal(), pharmacyId);
    std::vector<double> times;
    times.reserve(size_t(entries.size()));
    for (const Value &e : entries)
        times.push_back(js::jsTime(e.toMap().value("date"_L1)));
    List out;
    for (const qsizetype i : stableTimeOrder(times, true))
        out.append(entries.at(i));
    return out;
}

namespace {

// Entries are found by reference through an index, so that editing or
// deleting one document costs what its own entries cost, not the journal.
const QString &journalRefIndex()
{
    static const QString name = u"journal.ref"_s;
    return name;
}

} // namespace

void defineJournalIndexes(StoreCore &db)
{
    db.accDefineIndex(AccountingDB::kJournal(), journalRefIndex(), records::fieldTextKeys(u"ref"_s), {"ref"_L1});
}

QList<AccountingDB::Value> JournalBook::journalIdsByRef(const Value &pharmacyId, const Value &ref,
                                                         const QStringList &types)
{
    QList<Value> ids;
    if (ref.isUndefined() || ref.isNull())
        return ids;
    for (const Value &v : accLookup(kJournal(), journalRefIndex(), js::jsStr(ref))) {
        const Record e = v.toMap();
        const Value type = e.value("type"_L1);
        if (e.value("pharmacyId"_L1) == pharmacyId && e.value("ref"_L1) == ref && type.isString() &&
            types.contains(type.toString()) && !ids.contains(e.value("id"_L1)))
            ids.append(e.value("id"_L1));
    }
    return ids;
}

void JournalBook::reverseJournalByRef(const Value &pharmacyId, const Value &ref, const QString &type)
{
    Operation op(self());
    for (const Value &id : journalIdsByRef(pharmacyId, ref, {type}))
        accRemove(kJournal(), id);
}

void JournalBook::replaceJournalByRef(const Value &pharmacyId, const Value &ref, const QStringList &types,
                                       const QList<Record> &entries)
{
    Operation op(self());
    QList<Record> built;
    for (const Record &entry : entries) {
        const List lines = JournalLines::kept(entry.value("lines"_L1));
        if (lines.isEmpty())
            continue;
        if (!JournalLines::balanced(lines))
            throw AccError(unbalancedPostingMessage());
        built.append(buildEntry(pharmacyId, entry, lines));
    }
    // Every new entry was checked above, so from here nothing can refuse.
    for (const Value &id : journalIdsByRef(pharmacyId, ref, types))
        accRemove(kJournal(), id);
    // New entries go to the front in posting order, as separate postings would.
    for (const Record &entry : std::as_const(built))
        accPrepend(kJournal(), entry);
}

QString JournalBook::refOf(const Record &document)
{
    const Value invoiceNo = document.value("invoiceNo"_L1);
    return js::truthy(invoiceNo) && !invoiceNo.isUndefined() ? js::jsStr(invoiceNo)
                                                               : js::jsStr(document.value("id"_L1));
}

QString JournalBook::short4(const Record &document)
{
    const Value invoiceNo = document.value("invoiceNo"_L1);
    return js::truthy(invoiceNo) && !invoiceNo.isUndefined() ? js::jsStr(invoiceNo)
                                                               : last4(js::jsStr(document.value("id"_L1)));
}

QString JournalBook::last4(const QString &text)
{
    return text.size() > 4 ? text.right(4) : text;
}

} // namespace vamlor::acc
