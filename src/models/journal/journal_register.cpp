#include "models/journal/journal_register.h"

#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/time_order.h"
#include "acc/views/journal_entry_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QHash>

#include <cmath>
#include <optional>
#include <vector>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::JournalEntryView;
using acc::JournalLineView;

namespace {

// Account names lower-cased once per load: the chart is small, the journal
// is not.
class LowerNames
{
public:
    const QString &of(const QString &code)
    {
        auto it = names_.find(code);
        if (it == names_.end())
            it = names_.insert(code, acc::JournalBook::accountName(code).toLower());
        return it.value();
    }

private:
    QHash<QString, QString> names_;
};

bool matches(const JournalEntryView &e, const QString &q, LowerNames &names)
{
    if (e.givenDescription().toLower().contains(q) || e.ref().toLower().contains(q))
        return true;
    for (const JournalLineView &l : e.lines())
        if (names.of(l.account()).contains(q))
            return true;
    return false;
}

QString amountCell(bool written, double amount)
{
    return written ? js::toFixed(2, amount) : QString();
}

} // namespace

JournalRegister::JournalRegister(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

const QList<QPair<QString, QString>> &JournalRegister::types()
{
    static const QList<QPair<QString, QString>> table{
        {u"sale"_s, u"بيع"_s},
        {u"cogs"_s, u"تكلفة بضاعة مباعة"_s},
        {u"sales_return"_s, u"مرتجع بيع"_s},
        {u"cogs_reversal"_s, u"عكس تكلفة بضاعة"_s},
        {u"purchase"_s, u"شراء"_s},
        {u"purchase_return"_s, u"مرتجع مورّد"_s},
        {u"expense"_s, u"مصروف"_s},
        {u"customer_payment"_s, u"دفعة من عميل"_s},
        {u"supplier_payment"_s, u"دفعة لمورّد"_s},
        {u"stock_count"_s, u"تسوية جرد"_s},
        {u"fx_settlement"_s, u"فروقات سعر صرف"_s},
        {u"receipt_voucher"_s, u"سند قبض"_s},
        {u"payment_voucher"_s, u"سند صرف"_s},
    };
    return table;
}

QString JournalRegister::typeLabel(const QString &key)
{
    for (const auto &[k, label] : types())
        if (k == key)
            return label;
    return key;
}

js::List JournalRegister::kept(const QString &query, Totals *totals) const
{
    const QString q = query.toLower();
    std::optional<qint64> start;
    std::optional<qint64> end;
    if (!from.isEmpty())
        start = js::localDayStartMs(from);
    if (!to.isEmpty())
        end = js::localNextDayStartMs(to);
    LowerNames names;
    Totals sums;
    // Filtered in stored order first and only what is kept is put in date
    // order: the journal holds every posting of the books' life, a filter
    // keeps a small part of it.
    js::List keptEntries;
    std::vector<double> times;
    // The pharmacy, type and period are read without decoding an entry; only
    // the entries they keep are decoded.
    const QList<QLatin1StringView> fields{JournalEntryView::kPharmacyId, JournalEntryView::kType,
                                          JournalEntryView::kDate};
    const auto wanted = [&](const QList<js::Value> &f) {
        if (f.at(0) != pharmacyId_ || (!type.isEmpty() && js::jsStr(f.at(1)) != type))
            return false;
        if (!start && !end)
            return true;
        // An entry whose date cannot be read has no place in a period.
        const double t = js::jsTime(f.at(2));
        return !std::isnan(t) && !(start && t < double(*start)) && !(end && !(t < double(*end)));
    };
    const auto visit = [&](const js::Record &r) {
        const JournalEntryView e(r);
        if (!q.isEmpty() && !matches(e, q, names))
            return;
        ++sums.count;
        for (const JournalLineView &l : e.lines()) {
            sums.debit += l.debit();
            sums.credit += l.credit();
        }
        keptEntries.append(r);
        times.push_back(js::jsTime(e.date()));
    };
    acc::journalBook().accForEachWhere(acc::CollectionKeys::kJournal(), fields, wanted, visit);
    if (totals)
        *totals = sums;
    js::List out;
    for (const qsizetype i : acc::stableTimeOrder(times, true))
        out.append(keptEntries.at(i));
    return out;
}

ListPage JournalRegister::load(const js::Record &params, Totals *totals) const
{
    return ListPage::local(kept(js::escStr(params.value(ListPage::kQuery)).trimmed(), totals), params);
}

QList<QStringList> JournalRegister::entryRows(const js::Value &entry)
{
    const JournalEntryView e(entry.toMap());
    QList<QStringList> rows;
    for (const JournalLineView &l : e.lines()) {
        const bool first = rows.isEmpty();
        rows.append({first ? js::shortDate(e.date()) : QString(), first ? typeLabel(e.type()) : QString(),
                     first ? js::orDash(js::Value(e.ref())) : QString(), first ? e.description() : QString(),
                     acc::JournalBook::accountName(l.account()), amountCell(l.hasDebit(), l.debit()),
                     amountCell(l.hasCredit(), l.credit())});
    }
    return rows;
}

bool JournalRegister::balanced(const Totals &totals)
{
    return std::fabs(totals.debit - totals.credit) < 0.01;
}

QStringList JournalRegister::tileTexts(const Totals &totals, bool loaded)
{
    return {QString::number(totals.count), js::toFixed(2, totals.debit), js::toFixed(2, totals.credit),
            !loaded ? u"—"_s : (balanced(totals) ? balancedText() : unbalancedText())};
}

QString JournalRegister::balancedText()
{
    return u"متوازن ✓"_s;
}

QString JournalRegister::unbalancedText()
{
    return u"غير متوازن ✗"_s;
}

QString JournalRegister::emptyText()
{
    return u"لا توجد قيود ضمن هذه الفلترة"_s;
}

QString JournalRegister::searchHint()
{
    return u"🔍 بحث بالبيان أو المرجع أو الحساب..."_s;
}

} // namespace vamlor::models
