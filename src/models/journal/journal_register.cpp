/*
 * Filters the journal by pharmacy, type, period and search text, totals the debits and credits of
 * what matches and cuts it into pages, newest first. load() answers from the figures JournalDigest
 * keeps when there is no search text and they are at hand; otherwise keep() walks a snapshot,
 * noting the places of the matches so that just the entries asked for are decoded. frontPage()
 * gives a first unfiltered page from the front of the journal alone, without totals. The other
 * functions turn entries and totals into the texts of rows and tiles.
 */
#include "models/journal/journal_register.h"

#include "acc/account_places.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/time_order.h"
#include "acc/views/journal_entry_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/journal/journal_digest.h"
#include "models/kit/lower_match.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::JournalEntryView;
using acc::JournalLineView;

namespace {

QString amountCell(bool written, double amount)
{
    // A side that was not written gives an empty cell, while a written zero is shown as an amount.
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
    // A type missing from the table is shown by its own key, so the row is never without a label
    // for it.
    return key;
}

// Gives a half-open range: the end is the start of the day after the last one. From and to both on
// 5 March cover everything from midnight of the 5th up to, but not including, midnight of the 6th.
// An empty date leaves its side open.
std::pair<std::optional<qint64>, std::optional<qint64>> JournalRegister::period() const
{
    std::optional<qint64> start;
    std::optional<qint64> end;
    if (!from.isEmpty())
        start = js::localDayStartMs(from);
    if (!to.isEmpty())
        end = js::localNextDayStartMs(to);
    return {start, end};
}

JournalRegister::Kept JournalRegister::keep(const QString &query, Totals *totals) const
{
    const QString q = query.toLower();
    const auto [start, end] = period();
    const LowerMatch match(q);
    // Whether an account's name holds the query, kept at the account's place:
    // -1 not asked yet.
    acc::AccountPlaces accounts(JournalLineView::textOf);
    std::vector<signed char> nameHits;
    const auto nameHit = [&](const js::PackedValue &account) {
        const qsizetype place = accounts.placeOf(account);
        // A place equal to the size is an account met for the first time, which rests on places
        // being handed out as 0, 1, 2 and so on. The first line on an account looks up its name
        // and stores 1 or 0; each later line on it reads that flag.
        if (size_t(place) == nameHits.size())
            nameHits.push_back(
                acc::JournalBook::accountName(accounts.codeAt(place)).toLower().contains(q) ? 1 : 0);
        return nameHits[size_t(place)] == 1;
    };
    const auto textHit = [&match](const js::PackedValue &v) {
        // Stored text is searched in its bytes without making a string; other values take the
        // slower way through givenOf().
        if (const std::optional<QByteArrayView> text = v.utf8())
            return match.in(*text);
        return match.in(JournalEntryView::givenOf(v.value()));
    };
    const QByteArray pidText = pharmacyId_.isString() ? pharmacyId_.toString().toUtf8() : QByteArray();
    const QByteArray typeText = type.toUtf8();
    Totals sums;
    // The journal holds every posting of the books' life: one walk over each
    // entry's stored bytes gives the fields it is filtered and summed by, its
    // texts are searched in their stored UTF-8, and only the entries of the
    // page shown are ever decoded whole.
    js::PackedFields entry({JournalEntryView::kPharmacyId, JournalEntryView::kType, JournalEntryView::kDate,
                            JournalEntryView::kDescription, JournalEntryView::kRef, JournalEntryView::kLines});
    js::PackedItems line({JournalLineView::kAccount, JournalLineView::kDebit, JournalLineView::kCredit});
    Kept out{acc::journalBook().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}), {}};
    std::vector<qsizetype> places;
    std::vector<double> times;
    for (qsizetype i = 0; i < out.journal.size(); ++i) {
        out.journal.readAt(i, entry);
        // The pharmacy and the type are tested first, so that entries of others cost neither a
        // reading of the date nor a walk over their lines.
        if (!entry.at(0).equals(pharmacyId_, pidText) || (!type.isEmpty() && !entry.at(1).readsAs(type, typeText)))
            continue;
        const double t = entry.at(2).time();
        // An entry whose date cannot be read has no place in a period.
        if ((start || end) && (std::isnan(t) || (start && t < double(*start)) || (end && !(t < double(*end)))))
            continue;
        bool hit = q.isEmpty() || textHit(entry.at(3)) || textHit(entry.at(4));
        double debit = 0;
        double credit = 0;
        // All lines are walked even after a hit, because the sums need each of them. With an empty
        // query the hit is already set and no account name is looked up.
        for (line.over(entry.at(5)); line.next();) {
            debit += JournalLineView::leadingNumberOf(line.at(1).value());
            credit += JournalLineView::leadingNumberOf(line.at(2).value());
            hit = hit || nameHit(line.at(0));
        }
        if (!hit)
            continue;
        ++sums.count;
        // The whole entry is summed even if the query matched the account of a single line, so an
        // entry that balances does not tip the totals.
        sums.debit += debit;
        sums.credit += credit;
        places.push_back(i);
        times.push_back(t);
    }
    if (totals)
        *totals = sums;
    // The order speaks of positions among the matches, which places turns back into journal
    // indexes: places 2, 5, 9 in the order 1, 0, 2 give 5, 2, 9.
    for (const qsizetype k : acc::stableTimeOrder(times, true))
        out.newestFirst.push_back(places[size_t(k)]);
    // The snapshot travels with the places, since the indexes mean something in that snapshot
    // alone.
    return out;
}

js::List JournalRegister::kept(const QString &query, Totals *totals) const
{
    // Every match is decoded here, not just a page of them.
    const Kept k = keep(query, totals);
    js::List out;
    for (const qsizetype i : k.newestFirst)
        out.append(k.journal.recordAt(i));
    return out;
}

std::optional<ListPage> JournalRegister::keptPage(const js::Record &params, Totals *totals) const
{
    const std::shared_ptr<const JournalSums> sums = JournalDigest::instance().kept(pharmacyId_);
    // No answer sends load() to the full walk. For a large journal the call above has also begun
    // the reading, so a later page can come from the figures.
    if (!sums || !sums->usable())
        return std::nullopt;
    const auto [start, end] = period();
    const QByteArray typeText = type.toUtf8();
    const std::vector<JournalSums::Entry> &entries = sums->entries();
    const auto shown = [&](const JournalSums::Entry &e) {
        // The times can be compared without a test for NaN, as usable() has ruled out undated
        // entries.
        return e.mine && (type.isEmpty() || sums->typeText(e.type) == typeText) &&
               !(start && e.time < double(*start)) && !(end && !(e.time < double(*end)));
    };
    // Counted first, then walked again for the page's entries alone: a year
    // of books keeps 200,000 entries, and a list of all their places is
    // fresh memory the system hands over page by page, some milliseconds of
    // the first opening.
    Totals sumsKept;
    for (auto e = entries.crbegin(); e != entries.crend(); ++e) { // newest first, as the page lists them
        if (!shown(*e))
            continue;
        ++sumsKept.count;
        sumsKept.debit += e->debit;
        sumsKept.credit += e->credit;
    }
    if (totals)
        *totals = sumsKept;
    const ListPage::Span span = ListPage::spanOf(sumsKept.count, params);
    std::vector<qsizetype> onPage; // newest first
    qint64 rank = 0;
    // With 120 entries shown and a span from 50 to 100, ranks 0 to 49 are passed over, 50 to 99
    // are noted, and the walk stops without touching the older ones.
    for (qsizetype at = qsizetype(entries.size()) - 1; at >= 0 && rank < span.to; --at) {
        if (!shown(entries[size_t(at)]))
            continue;
        if (rank++ >= span.from)
            onPage.push_back(at);
    }
    const acc::JournalBook &journal = acc::journalBook();
    return ListPage::local(sumsKept.count, [&](qint64 n) {
        // n counts from the start of the whole list while onPage starts at the span: entry 53 of a
        // span from 50 is onPage[3].
        const JournalSums::Entry &e = entries[size_t(onPage[size_t(n - span.from)])];
        // The figures hold no contents, so the entry is fetched from the live journal by its id;
        // one not found there becomes an empty record.
        return js::Value(journal.findById(acc::CollectionKeys::kJournal(), sums->idOf(e)).value_or(js::Record()));
    }, params);
}

std::optional<ListPage> JournalRegister::frontPage(const js::Record &params) const
{
    // Any filter could match entries far from the front, so this way is open to the plain list
    // alone.
    if (!from.isEmpty() || !to.isEmpty() || !type.isEmpty() ||
        !js::escStr(params.value(ListPage::kQuery)).trimmed().isEmpty())
        return std::nullopt;
    // Postings go to the front of the journal, so its newest entries sit
    // there; some more than a page are read so that entries posted a little
    // out of their dates' order still come in order.
    const qint64 perPage = ListPage::local(0, {}, params).perPage;
    // A page of 20 reads up to 100 entries, a page of 50 up to 200.
    const qsizetype wanted = qsizetype(std::max<qint64>(perPage * 4, 100));
    // Bounds the walk when the front of the journal is filled with other pharmacies' entries.
    constexpr qsizetype kFrontLimit = 4'096;
    const acc::StoreCore::FieldsSnapshot journal =
        acc::journalBook().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {});
    const QByteArray pidText = pharmacyId_.isString() ? pharmacyId_.toString().toUtf8() : QByteArray();
    js::PackedFields entry({JournalEntryView::kPharmacyId, JournalEntryView::kDate});
    std::vector<qsizetype> places;
    std::vector<double> times;
    qsizetype i = 0;
    for (; i < journal.size() && i < kFrontLimit && qsizetype(places.size()) < wanted; ++i) {
        journal.readAt(i, entry);
        if (!entry.at(0).equals(pharmacyId_, pidText))
            continue;
        places.push_back(i);
        times.push_back(entry.at(1).time());
    }
    // Too few entries before the end of the journal was reached means the page cannot be filled
    // from here. At the end a short page is right, since there are no more entries to show.
    if (i < journal.size() && qsizetype(places.size()) < perPage)
        return std::nullopt;
    const QList<qsizetype> order = acc::stableTimeOrder(times, true);
    js::Record first = params;
    // What was read is the front, so the page is the first one whatever page the parameters name.
    first.insert(ListPage::kPage, 1);
    ListPage page = ListPage::local(qint64(order.size()), [&](qint64 n) {
        return js::Value(journal.recordAt(places[size_t(order.at(n))]));
    }, first);
    // The number of entries read here says nothing of the whole journal, so it is not handed out
    // as the total.
    page.total = -1;
    page.lastPage = 1;
    return page;
}

ListPage JournalRegister::load(const js::Record &params, Totals *totals) const
{
    // Trimmed, so that a query of spaces alone counts as none and can still be answered from the
    // kept figures.
    const QString query = js::escStr(params.value(ListPage::kQuery)).trimmed();
    // Without a text to search, the kept figures answer: the register then
    // costs the entries of its page, not the journal.
    if (query.isEmpty())
        if (std::optional<ListPage> page = keptPage(params, totals))
            return std::move(*page);
    const Kept k = keep(query, totals);
    return ListPage::local(qint64(k.newestFirst.size()),
                           [&k](qint64 n) { return js::Value(k.journal.recordAt(k.newestFirst[size_t(n)])); },
                           params);
}

QList<QStringList> JournalRegister::entryRows(const js::Value &entry)
{
    const JournalEntryView e(entry.toMap());
    QList<QStringList> rows;
    for (const JournalLineView &l : e.lines()) {
        // The date, type, reference and description stand on the entry's first row and stay empty
        // on the others; an entry without lines gives no rows.
        const bool first = rows.isEmpty();
        rows.append({first ? js::shortDate(e.date()) : QString(), first ? typeLabel(e.type()) : QString(),
                     first ? js::orDash(js::Value(e.ref())) : QString(), first ? e.description() : QString(),
                     acc::JournalBook::accountName(l.account()), amountCell(l.hasDebit(), l.debit()),
                     amountCell(l.hasCredit(), l.credit())});
    }
    return rows;
}

QStringList JournalRegister::busyTileTexts()
{
    // The four texts stand in the order of tileTexts(): count, debit, credit, balance.
    return {u"…"_s, u"…"_s, u"…"_s, u"—"_s};
}

bool JournalRegister::balanced(const Totals &totals)
{
    // Sums of binary fractions seldom meet exactly, so a gap below 0.01 passes: 100.00 against
    // 100.004 is balanced, against 100.02 it is not.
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
