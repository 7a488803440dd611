/*
 * Runs the expenses page: it sums the tiles, builds the searchable register, and checks and writes
 * new, edited and deleted expenses through the journal book. Reads go to the book at every call,
 * so nothing here has to be refreshed after a write. The public form fields are the input of add,
 * which resets part of them on success. Editing goes through a separate Draft: openEdit fills it
 * and saveEdit takes it back with the same id, so an open dialog does not disturb the entry form.
 */
#include "models/journal/expenses_model.h"

#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/views/expense_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/journal/plain_day.h"
#include "models/kit/number_reader.h"

#include <QDate>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::ExpenseView;

namespace {

// The keys of a register item (a row of the page, not a stored record).
constexpr QLatin1StringView kItemPosition{"position"};
// Holds the whole stored expense inside the register item, so the page can get back to the record
// and its id through expenseOf and idOf.
constexpr QLatin1StringView kItemExpense{"expense"};

QString dashIfEmpty(const QString &text)
{
    return text.isEmpty() ? u"—"_s : text;
}

} // namespace

// The day is left empty, which stands for today, so a form kept open past midnight does not hold
// on to an old date.
ExpensesModel::ExpensesModel(js::Value pharmacyId)
    : category(categories().first()), amount(u"0.00"_s), pharmacyId_(std::move(pharmacyId))
{
}

const QStringList &ExpensesModel::categories()
{
    static const QStringList list{u"إيجار"_s, u"رواتب"_s, u"فواتير (كهرباء/ماء/إنترنت)"_s, u"صيانة"_s,
                                  u"نقل وشحن"_s, u"تسويق"_s, u"أخرى"_s};
    return list;
}

// Only the first sum is limited to the current month; rent, bills and salaries cover all dates.
QStringList ExpensesModel::tileTexts() const
{
    const QDate today = platform::Clock::instance().nowLocal().date();
    double month = 0;
    double rent = 0;
    double bills = 0;
    double salaries = 0;
    for (const js::Value &v : acc::journalBook().getExpenses(pharmacyId_)) {
        const ExpenseView e(v.toMap());
        const double a = e.amount();
        // The stored moment is compared by its local date. At UTC+3, an expense of 22:30 UTC on 31
        // January counts for February. One with an unreadable date is left out of the month but
        // still counts in its category below.
        const std::optional<QDateTime> d = js::jsDate(e.date());
        if (d && d->isValid() && d->toLocalTime().date().year() == today.year() &&
            d->toLocalTime().date().month() == today.month())
            month += a;
        // Categories are matched by a contained word, so a longer one such as the bills category
        // with its bracketed list is found too. The tests are independent: a category holding two
        // of the words adds to both sums.
        const QString c = e.givenCategory();
        if (c.contains(u"إيجار"_s))
            rent += a;
        if (c.contains(u"فواتير"_s))
            bills += a;
        if (c.contains(u"رواتب"_s))
            salaries += a;
    }
    return {js::toFixed(2, month), js::toFixed(2, rent), js::toFixed(2, bills), js::toFixed(2, salaries)};
}

QString ExpensesModel::totalText() const
{
    return format::money(js::Value(acc::journalBook().totalExpenses(pharmacyId_)));
}

ListPage ExpensesModel::load(const js::Record &params) const
{
    // The query is trimmed and lowercased once, and the texts are lowercased to match, so the
    // search ignores case. A blank query keeps every expense.
    const QString q = js::escStr(params.value(ListPage::kQuery)).trimmed().toLower();
    js::List kept;
    int position = 0;
    for (const js::Value &v : acc::journalBook().getExpenses(pharmacyId_)) {
        // Counted before the filter, so a search does not renumber: if only the third and seventh
        // expenses match, they are shown as 3 and 7.
        ++position;
        const ExpenseView e(v.toMap());
        if (!q.isEmpty() && !e.givenCategory().toLower().contains(q) && !e.givenNote().toLower().contains(q))
            continue;
        js::Record item;
        item.insert(kItemPosition, position);
        item.insert(kItemExpense, v);
        kept.append(item);
    }
    return ListPage::local(kept, params);
}

js::Record ExpensesModel::expenseOf(const js::Value &item)
{
    return item.toMap().value(kItemExpense).toMap();
}

js::Value ExpensesModel::idOf(const js::Record &expense)
{
    return ExpenseView(expense).idValue();
}

QStringList ExpensesModel::cells(const js::Value &item)
{
    const ExpenseView e(expenseOf(item));
    return {js::jsStr(item.toMap().value(kItemPosition)), PlainDay::shown(e.date()), dashIfEmpty(e.givenCategory()),
            dashIfEmpty(e.givenNote()), format::money(js::Value(e.amount()))};
}

std::optional<double> ExpensesModel::amountOf(const QString &text)
{
    // The comparison is negated so that NaN is turned down along with zero and negative amounts.
    // Both add and saveEdit rely on this check.
    const std::optional<double> a = NumberReader::read(text, 0);
    if (!a || !(*a > 0))
        return std::nullopt;
    return a;
}

acc::OpResult<js::Record> ExpensesModel::add()
{
    // The amount is checked before the record is built, so a refusal leaves the form as typed.
    const std::optional<double> a = amountOf(amount);
    if (!a)
        return acc::OpResult<js::Record>::refused(acc::JournalBook::amountMessage());
    js::Record e;
    e.insert(ExpenseView::kPharmacyId, pharmacyId_);
    e.insert(ExpenseView::kDate, PlainDay::stored(day));
    e.insert(ExpenseView::kCategory, category);
    e.insert(ExpenseView::kAmount, *a);
    e.insert(ExpenseView::kNote, note.trimmed());
    const acc::OpResult<js::Record> added = acc::refusingOnError([&] { return acc::journalBook().addExpense(e); });
    // Cleared only after a successful write, so a failed one can be tried again without retyping.
    // Category and day are kept for the next entry.
    if (added) {
        amount = u"0.00"_s;
        note.clear();
    }
    return added;
}

std::optional<ExpensesModel::Draft> ExpensesModel::openEdit(const js::Value &id) const
{
    for (const js::Value &v : acc::journalBook().getExpenses(pharmacyId_)) {
        const ExpenseView e(v.toMap());
        if (e.idValue() != id)
            continue;
        Draft d;
        // A copy of the shared list, so a category added below stays in this draft alone.
        d.categories = categories();
        const QString stored = e.givenCategory();
        // A category from another device or version is offered and kept
        // unless the user picks another one.
        if (!stored.isEmpty() && !d.categories.contains(stored))
            d.categories.append(stored);
        // An expense without a category opens with the first one selected, and saving the draft
        // then stores that one.
        d.category = stored.isEmpty() ? categories().first() : stored;
        d.day = PlainDay::of(e.date());
        // Plain number text, not money format, because saveEdit reads this field back through
        // amountOf.
        d.amount = js::jsStr(js::Value(e.amount()));
        d.note = e.givenNote();
        return d;
    }
    return std::nullopt;
}

acc::OpResult<js::Record> ExpensesModel::saveEdit(const js::Value &id, const Draft &draft) const
{
    // Unlike in add, an empty day does not mean today here: it is refused, as is an impossible
    // date such as 2024-02-30. The refusal carries an empty message, so the caller has no text to
    // show for it.
    if (!QDate::fromString(draft.day, Qt::ISODate).isValid())
        return acc::OpResult<js::Record>::refused(QString());
    const std::optional<double> a = amountOf(draft.amount);
    if (!a)
        return acc::OpResult<js::Record>::refused(acc::JournalBook::amountMessage());
    // Holds just the four fields that the dialog edits; the id and the pharmacy are passed beside
    // it to find the expense.
    js::Record patch;
    patch.insert(ExpenseView::kCategory, draft.category);
    patch.insert(ExpenseView::kDate, PlainDay::stored(draft.day));
    patch.insert(ExpenseView::kAmount, *a);
    patch.insert(ExpenseView::kNote, draft.note.trimmed());
    return acc::refusingOnError([&] { return acc::journalBook().updateExpense(pharmacyId_, id, patch); });
}

acc::OpResult<> ExpensesModel::remove(const js::Value &id) const
{
    return acc::refusingOnError([&] { acc::journalBook().deleteExpense(id); });
}

bool ExpensesModel::concerns(const acc::BooksChange &change)
{
    return change.touches(acc::CollectionKeys::kExpenses());
}

QString ExpensesModel::addedMessage()
{
    return u"أُضيف المصروف"_s;
}

QString ExpensesModel::updatedMessage()
{
    return u"تم التحديث"_s;
}

QString ExpensesModel::deletedMessage()
{
    return u"تم الحذف"_s;
}

QString ExpensesModel::confirmDeleteText()
{
    return u"حذف المصروف؟"_s;
}

QString ExpensesModel::emptyText()
{
    return u"لا توجد مصروفات"_s;
}

} // namespace vamlor::models
