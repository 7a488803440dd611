/*
 * Turns the journal's trial balance into formatted rows, tile texts and a print layout. A fresh
 * balance is computed over the live books by compute() or over a copy of them by computeAway(),
 * while kept() answers from sums already read or from the last result handed to keep(). A caller
 * takes journalChanges() before its reading begins and passes that count to keep(), which lets
 * kept() tell whether the journal has moved since.
 */
#include "models/journal/trial_balance_model.h"

#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/views/trial_balance_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/journal/journal_balance.h"
#include "models/journal/journal_digest.h"
#include "models/journal/journal_register.h"
#include "models/kit/books_read_away.h"


#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

QString balanceText(double v)
{
    // "—" for a balance that is none, as the grid shows an account whose
    // debits equal its credits.
    return v != 0 ? js::toFixed(2, v) : u"—"_s;
}

} // namespace

TrialBalanceModel::TrialBalanceModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

QString TrialBalanceModel::typeLabel(const QString &type)
{
    static const QList<QPair<QString, QString>> labels{
        {u"asset"_s, u"أصول"_s},          {u"liability"_s, u"خصوم"_s},
        {u"equity"_s, u"حقوق ملكية"_s},   {u"revenue"_s, u"إيرادات"_s},
        {u"contra_revenue"_s, u"مردودات إيرادات"_s}, {u"expense"_s, u"مصروفات"_s},
    };
    for (const auto &[key, label] : labels)
        if (key == type)
            return label;
    return type;
}

namespace {

// No applied day becomes a default js::Value, not an empty text, so the book is asked for a
// balance without a date bound.
js::Value dayOf(const QString &applied)
{
    return applied.isEmpty() ? js::Value() : js::Value(applied);
}

// The last balance computed, for the books, pharmacy, day and count of the
// journal's changes it was computed at.
struct KeptBalance
{
    // Becomes null when the books' guard object is destroyed, so a result can't be taken for one
    // of books opened later.
    QPointer<QObject> store;
    QString pharmacy;
    QString applied;
    quint64 changes = 0;
    TrialBalanceModel::Result result;
};

// One slot for the whole process, shared by every model: keeping a balance for another day or
// pharmacy replaces the one before.
std::optional<KeptBalance> &keptBalance()
{
    static std::optional<KeptBalance> kept;
    return kept;
}

} // namespace

TrialBalanceModel::Result TrialBalanceModel::compute() const
{
    return resultOf(acc::journalBook().trialBalance(pharmacyId_, dayOf(applied)));
}

std::optional<TrialBalanceModel::Result> TrialBalanceModel::kept() const
{
    // The sums have no day bound, so they can answer only when no day is applied. Sums that are
    // missing or not exact fall through to the last computed balance below.
    if (applied.isEmpty())
        if (const acc::AccountSums *sums = JournalBalance::instance().kept(pharmacyId_); sums && sums->exact())
            return resultOf(sums->balance());
    // Every part of the key has to match: the same living books, pharmacy, applied day and change
    // count. One journal change is enough to make the stored result unusable.
    const std::optional<KeptBalance> &k = keptBalance();
    if (!k || !k->store || k->store != acc::journalBook().lifeGuard() || k->pharmacy != js::pidText(pharmacyId_) ||
        k->applied != applied || k->changes != JournalDigest::instance().journalChanges())
        return std::nullopt;
    return k->result;
}

QCoro::Task<> TrialBalanceModel::sumsRead(js::Value pharmacyId, QString applied)
{
    // A balance up to a day is not read from the sums, so there is nothing to wait for.
    if (!applied.isEmpty())
        co_return;
    QCoro::Task<> reading = JournalBalance::instance().ready(pharmacyId);
    co_await reading;
}

// The count must be the one from before the reading. If it began at 7 and an entry posted
// meanwhile makes it 8, the result is stored under 7 and kept() passes over it.
void TrialBalanceModel::keep(const Result &result, quint64 changes) const
{
    keptBalance() = KeptBalance{acc::journalBook().lifeGuard(), js::pidText(pharmacyId_), applied, changes, result};
}

quint64 TrialBalanceModel::journalChanges()
{
    return JournalDigest::instance().journalChanges();
}

bool TrialBalanceModel::quickToCompute()
{
    // The count takes no pharmacy, so the size of the journal collection decides, not one
    // pharmacy's share of it.
    return acc::journalBook().accCount(acc::CollectionKeys::kJournal()) <= JournalDigest::kReadHere;
}

QCoro::Task<std::optional<TrialBalanceModel::Result>> TrialBalanceModel::computeAway(js::Value pharmacyId,
                                                                                     QString applied)
{
    // The id and day are captured by value because the work runs on another thread. It must read
    // through the `books` it is given, not through acc::journalBook(), which is the interface
    // thread's.
    QCoro::Task<std::optional<Result>> reading = readOverCopy([pharmacyId, applied](const acc::AccountingDB &books) {
        return resultOf(acc::journalOf(books).trialBalance(pharmacyId, dayOf(applied)));
    });
    co_return co_await reading;
}

TrialBalanceModel::Result TrialBalanceModel::resultOf(const js::Record &balance)
{
    const acc::TrialBalanceView tb(balance);
    Result out;
    for (const acc::TrialBalanceRowView &r : tb.rows()) {
        Row row;
        row.code = r.code();
        row.name = r.name();
        row.typeLabel = typeLabel(r.type());
        row.debit = js::toFixed(2, r.debit());
        row.credit = js::toFixed(2, r.credit());
        row.debitBalance = balanceText(r.debitBalance());
        row.creditBalance = balanceText(r.creditBalance());
        // Taken from the number, not from its text: a balance of 0.004 reads "0.00" rather than
        // the dash, and still counts as a balance.
        row.hasDebitBalance = r.debitBalance() != 0;
        row.hasCreditBalance = r.creditBalance() != 0;
        out.rows.append(row);
    }
    // The totals add up the balance columns, not the debit and credit movement columns, and are
    // taken as the view gives them rather than summed from the rounded row texts.
    out.totalDebit = tb.totalDebitBal();
    out.totalCredit = tb.totalCreditBal();
    out.balanced = tb.balanced();
    return out;
}

QStringList TrialBalanceModel::tileTexts(const Result &result)
{
    return {QString::number(result.rows.size()), js::toFixed(2, result.totalDebit),
            js::toFixed(2, result.totalCredit),
            result.balanced ? JournalRegister::balancedText() : JournalRegister::unbalancedText()};
}

TrialBalanceModel::Print TrialBalanceModel::print(const Result &result) const
{
    Print p;
    p.title = u"ميزان المراجعة"_s;
    p.heading = u"⚖ ميزان المراجعة"_s;
    if (!applied.isEmpty())
        // Isolated left to right, so that the day reads as typed in the
        // right-to-left heading.
        p.heading += u" — كما في "_s + QChar(0x2066) + applied + QChar(0x2069);
    p.header = {u"الكود"_s, u"اسم الحساب"_s, u"مدين"_s, u"دائن"_s, u"رصيد مدين"_s, u"رصيد دائن"_s};
    // The six cells follow the order of the header above; the type has no column of its own and
    // joins the name in brackets.
    for (const Row &r : result.rows)
        p.rows.append({r.code, r.name + u" ("_s + r.typeLabel + u")"_s, r.debit, r.credit, r.debitBalance,
                       r.creditBalance});
    p.totalLine = u"الإجمالي: "_s + format::money(js::Value(result.totalDebit)) + u" — "_s +
                  format::money(js::Value(result.totalCredit));
    return p;
}

QString TrialBalanceModel::emptyText()
{
    return u"لا توجد أرصدة بعد"_s;
}

} // namespace vamlor::models
