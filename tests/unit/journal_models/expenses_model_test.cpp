// The expenses page's model: amounts refused before anything is stored, the
// edit as one operation that reposts the journal entry, a category from
// elsewhere kept, the day surviving the edit in any time zone, every write
// all or nothing on a disk that cannot take it, and the register and tiles.

#include "journal_fixture.h"

#include "acc/journal_book.h"
#include "acc/views/expense_view.h"
#include "core/js/js_dates.h"
#include "models/journal/expenses_model.h"
#include "support/failing_persistence.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using namespace Qt::StringLiterals;
using acc::ExpenseView;
using models::ExpensesModel;

class ExpensesTest : public JournalTest<::testing::Test>
{
protected:
    // Adds through the page's form; the stored expense.
    static Record add(const QString &amount, const QString &category = u"إيجار"_s, const QString &day = {},
                      const QString &note = {})
    {
        ExpensesModel m(kPid);
        m.amount = amount;
        m.category = category;
        m.day = day;
        m.note = note;
        const acc::OpResult<Record> added = m.add();
        // An ASSERT would not compile in a function that returns a value, so a failed add is
        // recorded here and an empty record goes back to the caller.
        EXPECT_TRUE(added.isOk()) << added.msg().toStdString();
        return added.isOk() ? added.value() : Record();
    }
    static List expenses() { return db().getExpenses(kPid); }
    // The journal's amount of the expense account up to now.
    static double opexPosted()
    {
        for (const Value &row : db().trialBalance(kPid).value(u"rows"_s).toArray())
            if (row.toMap().value(u"code"_s) == u"5020"_s)
                return row.toMap().value(u"debit"_s).toDouble();
        return 0;
    }
};

struct AmountCase
{
    const char *name;
    QString text;
};

class ExpenseAmounts : public JournalTest<::testing::TestWithParam<AmountCase>>
{};

// These go beyond plain nonsense: "1,500" must not be read as 1 or as 1500, and "1e999" overflows
// a double, so it is refused just like a typed infinity.
const AmountCase kRefusedAmounts[] = {
    {"zero", u"0"_s},       {"negative", u"-5"_s},          {"empty", QString()},
    {"letters", u"abc"_s},  {"thousands_separator", u"1,500"_s}, {"beyond_a_double", u"1e999"_s},
    {"infinity", u"Infinity"_s},
};

TEST_P(ExpenseAmounts, AreRefusedOnAddAndOnEditWithNothingWritten)
{
    ExpensesModel m(kPid);
    m.amount = GetParam().text;
    const acc::OpResult<Record> refused = m.add();
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.msg(), u"أدخل مبلغًا صحيحًا"_s);
    EXPECT_TRUE(db().getExpenses(kPid).isEmpty());
    EXPECT_EQ(m.amount, GetParam().text); // the form keeps its input

    // The same model now accepts a valid amount, which gives the edit below something to spoil.
    // The 80 must still stand afterwards, in the expense and in its journal entry.
    m.amount = u"80"_s;
    const Record stored = m.add().value();
    const Value id = ExpensesModel::idOf(stored);
    ExpensesModel::Draft draft = *m.openEdit(id);
    draft.amount = GetParam().text;
    const acc::OpResult<Record> edit = m.saveEdit(id, draft);
    ASSERT_FALSE(edit.isOk());
    EXPECT_EQ(edit.msg(), u"أدخل مبلغًا صحيحًا"_s);
    EXPECT_EQ(ExpenseView(db().getExpenses(kPid).first().toMap()).amount(), 80);
    ASSERT_EQ(entriesOf(id).size(), 1);
    EXPECT_EQ(entriesOf(id).first().lines().first().debit(), 80);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpenseAmounts, ::testing::ValuesIn(kRefusedAmounts), vamlor::test::CaseName());

TEST_F(ExpensesTest, AnAddedExpenseIsPostedAndTheFormKeepsCategoryAndDay)
{
    ExpensesModel m(kPid);
    m.category = u"صيانة"_s;
    m.day = u"2026-03-04"_s;
    m.amount = u"125.5"_s;
    m.note = u"  مكيف "_s;
    const acc::OpResult<Record> added = m.add();
    ASSERT_TRUE(added.isOk());
    // After a successful add the amount and the note are reset for the next expense, while
    // category and day stay. A refused add leaves the form alone.
    EXPECT_EQ(m.amount, u"0.00"_s);
    EXPECT_TRUE(m.note.isEmpty());
    EXPECT_EQ(m.category, u"صيانة"_s);
    EXPECT_EQ(m.day, u"2026-03-04"_s);
    const ExpenseView e(added.value());
    // The note is stored without its outer blanks.
    EXPECT_EQ(e.givenNote(), u"مكيف"_s);
    EXPECT_EQ(opexPosted(), 125.5);
    const QList<acc::JournalEntryView> entries = entriesOf(e.idValue());
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().description(), u"مصروف: صيانة"_s);
}

TEST_F(ExpensesTest, AnEditRewritesTheRecordAndRepostsItsEntry)
{
    const Value id = ExpensesModel::idOf(add(u"100"_s, u"إيجار"_s, u"2026-03-02"_s));
    ExpensesModel m(kPid);
    ExpensesModel::Draft d = *m.openEdit(id);
    // The draft shows the amount as it is, "100", and not padded to two decimals.
    EXPECT_EQ(d.amount, u"100"_s);
    d.amount = u"60.40"_s;
    d.category = u"رواتب"_s;
    d.day = u"2026-03-09"_s;
    d.note = u" شهر آذار "_s;
    const acc::OpResult<Record> saved = m.saveEdit(id, d);
    ASSERT_TRUE(saved.isOk()) << saved.msg().toStdString();
    ASSERT_EQ(expenses().size(), 1);
    const ExpenseView e(expenses().first().toMap());
    EXPECT_EQ(e.amount(), 60.4);
    EXPECT_EQ(e.givenCategory(), u"رواتب"_s);
    EXPECT_EQ(e.givenNote(), u"شهر آذار"_s);
    const QList<acc::JournalEntryView> entries = entriesOf(id);
    // Still one entry, because the repost replaces the old one. Had it been added beside it, the
    // account would show 160.4 instead of 60.4.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().description(), u"مصروف: رواتب"_s);
    EXPECT_EQ(entries.first().lines().first().debit(), 60.4);
    EXPECT_EQ(js::dateISO(entries.first().date()), u"2026-03-09"_s);
    EXPECT_EQ(opexPosted(), 60.4);
    EXPECT_EQ(db().totalExpenses(kPid), 60.4);
}

TEST_F(ExpensesTest, ACategoryFromElsewhereIsOfferedAndKeptUnlessChanged)
{
    // This category is not one of the seven the page offers, so the draft lists it as an eighth,
    // at the end. Without it the dialog could not show the current value, and saving another field
    // could change the category.
    const Value id = ExpensesModel::idOf(add(u"30"_s, u"قرطاسية"_s));
    ExpensesModel m(kPid);
    ExpensesModel::Draft d = *m.openEdit(id);
    EXPECT_EQ(d.category, u"قرطاسية"_s);
    EXPECT_EQ(d.categories.size(), 8);
    EXPECT_EQ(d.categories.last(), u"قرطاسية"_s);
    d.amount = u"31"_s;
    ASSERT_TRUE(m.saveEdit(id, d).isOk());
    EXPECT_EQ(ExpenseView(expenses().first().toMap()).givenCategory(), u"قرطاسية"_s);
    // One of the seven is offered once, not twice.
    EXPECT_EQ(m.openEdit(ExpensesModel::idOf(add(u"5"_s, u"تسويق"_s)))->categories.size(), 7);
}

// Run in two zones (east and west of UTC): the dialog shows the day stored
// and saving it unchanged stores the same day again.
TEST_F(ExpensesTest, TheDialogsDaySurvivesTheRoundTrip)
{
    // Stored through the form, as the local day. The record below comes in with a UTC time
    // instead, and west of UTC midnight still falls on the previous local day.
    const Value added = ExpensesModel::idOf(add(u"10"_s, u"إيجار"_s, u"2026-03-05"_s));
    // As another device writes a plain day: UTC midnight.
    Record legacy;
    legacy.insert(ExpenseView::kPharmacyId, kPid);
    legacy.insert(ExpenseView::kCategory, u"أخرى"_s);
    legacy.insert(ExpenseView::kAmount, 20);
    legacy.insert(ExpenseView::kDate, u"2026-03-07T00:00:00.000Z"_s);
    const Value fromElsewhere = ExpensesModel::idOf(*db().addExpense(legacy));
    ExpensesModel m(kPid);
    for (const auto &[id, day] : {std::pair{added, u"2026-03-05"_s}, std::pair{fromElsewhere, u"2026-03-07"_s}}) {
        // Each save feeds the next opening, so a shift of a day would show in the following round.
        for (int round = 0; round < 3; ++round) {
            const ExpensesModel::Draft d = *m.openEdit(id);
            ASSERT_EQ(d.day, day) << "round " << round;
            ASSERT_TRUE(m.saveEdit(id, d).isOk());
        }
        // The list has the newest day first: 7 March sits at 0 and the expense of 5 March at 1.
        const Record item = m.load({}).items.at(id == added ? 1 : 0).toMap();
        EXPECT_EQ(ExpensesModel::cells(item).at(1), QDate::fromString(day, Qt::ISODate).toString(u"dd/MM/yyyy"_s));
    }
}

TEST_F(ExpensesTest, AnEditOfAGoneExpenseOrWithoutADayWritesNothing)
{
    const Value id = ExpensesModel::idOf(add(u"10"_s));
    ExpensesModel m(kPid);
    ExpensesModel::Draft d = *m.openEdit(id);
    // A draft without a day is refused with an empty message, so the caller has nothing to
    // display.
    d.day.clear();
    const acc::OpResult<Record> noDay = m.saveEdit(id, d);
    ASSERT_FALSE(noDay.isOk());
    EXPECT_TRUE(noDay.msg().isEmpty());
    // The day is put back so that the second refusal can come from nothing but the missing
    // expense.
    d.day = u"2026-03-01"_s;
    ASSERT_TRUE(m.remove(id).isOk());
    const acc::OpResult<Record> gone = m.saveEdit(id, d);
    ASSERT_FALSE(gone.isOk());
    EXPECT_TRUE(gone.msg().isEmpty());
    EXPECT_TRUE(expenses().isEmpty());
    EXPECT_FALSE(m.openEdit(id).has_value());
}

TEST_F(ExpensesTest, DeletingAnExpenseTakesItsEntryWithIt)
{
    const Value id = ExpensesModel::idOf(add(u"45"_s));
    ASSERT_TRUE(ExpensesModel(kPid).remove(id).isOk());
    EXPECT_TRUE(expenses().isEmpty());
    // Both sides are checked, since an entry left behind would keep the cost in the ledger with no
    // expense to explain it.
    EXPECT_TRUE(entriesOf(id).isEmpty());
    EXPECT_EQ(opexPosted(), 0);
}

TEST_F(ExpensesTest, EveryWriteOnAFullDiskIsRefusedAndLeavesNothing)
{
    const Value id = ExpensesModel::idOf(add(u"50"_s));
    // Counted before the disk fills up, so that an entry left by one of the three refused writes
    // would show as a difference.
    const qsizetype entries = journalSize();
    ExpensesModel m(kPid);
    // The draft is opened while the disk still works, so the refused edit below is down to the
    // write.
    ExpensesModel::Draft d = *m.openEdit(id);
    d.amount = u"75"_s;
    {
        test::FullDisk disk;
        m.amount = u"12"_s;
        const acc::OpResult<Record> added = m.add();
        ASSERT_FALSE(added.isOk());
        EXPECT_EQ(added.msg(), AccountingDB::saveFailedMessage());
        // The form keeps its input after a failed save too, so the user can try again without
        // typing it in anew.
        EXPECT_EQ(m.amount, u"12"_s);
        const acc::OpResult<Record> edited = m.saveEdit(id, d);
        ASSERT_FALSE(edited.isOk());
        EXPECT_EQ(edited.msg(), AccountingDB::saveFailedMessage());
        const acc::OpResult<> removed = m.remove(id);
        ASSERT_FALSE(removed.isOk());
        EXPECT_EQ(removed.msg(), AccountingDB::saveFailedMessage());
    }
    // Read back after the disk works again: one expense of 50, so neither the 12 was added nor the
    // 75 saved, and the deletion did not go through.
    ASSERT_EQ(expenses().size(), 1);
    EXPECT_EQ(ExpenseView(expenses().first().toMap()).amount(), 50);
    EXPECT_EQ(journalSize(), entries);
    EXPECT_EQ(entriesOf(id).first().lines().first().debit(), 50);
}

TEST_F(ExpensesTest, TilesCountTheMonthAndTheCategories)
{
    add(u"100"_s, u"إيجار"_s, u"2026-03-01"_s);
    add(u"40"_s, u"فواتير (كهرباء/ماء/إنترنت)"_s, u"2026-03-19"_s);
    add(u"900"_s, u"رواتب"_s, u"2026-02-28"_s);
    ExpensesModel m(kPid);
    // The first tile counts March alone, 100 + 40 = 140. The salaries tile shows 900 although that
    // expense is from February, so it is not limited to the month. The total below covers
    // everything: 100 + 40 + 900 = 1040.
    EXPECT_EQ(m.tileTexts(), (QStringList{u"140.00"_s, u"100.00"_s, u"40.00"_s, u"900.00"_s}));
    EXPECT_TRUE(m.totalText().startsWith(u"1040.00"_s));
}

TEST_F(ExpensesTest, SearchKeepsEachExpensesPlaceInTheWholeList)
{
    add(u"1"_s, u"إيجار"_s, {}, u"المحل الرئيسي"_s);
    add(u"2"_s, u"تسويق"_s, {}, u"Flyers"_s);
    add(u"3"_s, u"صيانة"_s);
    ExpensesModel m(kPid);
    Record params;
    // The query is in lower case while the note says "Flyers", so the search ignores case.
    params.insert(models::ListPage::kQuery, u"flyers"_s);
    const models::ListPage page = m.load(params);
    ASSERT_EQ(page.items.size(), 1);
    // The match is the middle one of three expenses and keeps number 2, although it is the first
    // row on the filtered page.
    EXPECT_EQ(ExpensesModel::cells(page.items.first()).at(0), u"2"_s);
    EXPECT_EQ(ExpensesModel::cells(page.items.first()).at(3), u"Flyers"_s);
    // Without a search, the list starts with the expense added last. It has no note, and a dash
    // stands in for it.
    EXPECT_EQ(ExpensesModel::cells(m.load({}).items.first()).at(3), u"—"_s);
}

} // namespace
