// The journal pages in the program's real window on an X server, signed in
// against the cloud stand-in to the demo pharmacy's three months of books, by
// Tab, typing and Enter from each page's opening: an expense added, edited in
// its dialog and deleted; a receipt voucher from the customer who owes most
// (her balance falls) and its deletion; the journal filtered by type and by
// an account's name; the trial balance as of a day picked in the calendar,
// printed and read back. The figures expected are the books' own. Every
// page's texts fit and the Arabic is drawn joined.
// Pictures: <build>/tests/screenshots/xvfb/journal_*.png.

#include "acc/accounting_db.h"
#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/journal_entry_view.h"
#include "acc/views/trial_balance_view.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/journal/expenses_screen.h"
#include "ui/screens/journal/journal_routes.h"
#include "ui/screens/journal/journal_screen.h"
#include "ui/screens/journal/trial_balance_screen.h"
#include "ui/screens/journal/vouchers_screen.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/demo_walk.h"

#include <QComboBox>
#include <QDir>
#include <QPdfDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

// What the journal page must show for a filter: the entries of the books
// it keeps, and their debits.
struct Kept
{
    qint64 count = 0;
    double debit = 0;
};

template<typename Keep>
Kept keptEntries(const js::Value &pid, Keep keep)
{
    Kept out;
    for (const js::Value &v : db().getJournalEntries(pid)) {
        const acc::JournalEntryView entry(v.toMap());
        if (!keep(entry))
            continue;
        ++out.count;
        for (const acc::JournalLineView &line : entry.lines())
            out.debit += line.debit();
    }
    return out;
}

// An account's name, a description or a reference holding the text.
bool mentions(const acc::JournalEntryView &entry, const QString &text)
{
    if (entry.description().contains(text) || entry.ref().contains(text))
        return true;
    for (const acc::JournalLineView &line : entry.lines())
        if (acc::JournalBook::accountName(line.account()).contains(text))
            return true;
    return false;
}

qsizetype trialBalanceRows(const js::Value &pid, const js::Value &to = {})
{
    return acc::TrialBalanceView(db().trialBalance(pid, to)).rows().size();
}

// The customer who owes most, and the option the voucher's party select
// shows for her.
struct Debtor
{
    js::Value id;
    QString name;
    double balance = 0;
};

Debtor topDebtor(const js::Value &pid)
{
    Debtor top;
    for (const js::Value &v : acc::partiesBook().getCustomers(pid)) {
        const acc::CustomerView c(v.toMap());
        const double owed = db().customerBalance(pid, c.idValue());
        if (owed > top.balance)
            top = {c.idValue(), c.name(), owed};
    }
    return top;
}

QString optionStartingWith(QComboBox *select, const QString &start)
{
    for (int i = 0; i < select->count(); ++i)
        if (select->itemText(i).startsWith(start))
            return select->itemText(i);
    return {};
}

QString monthExpenses(const js::Value &pid)
{
    const QDate today = QDate::currentDate();
    return js::toFixed(2, db().totalExpenses(pid, test::dayRange(QDate(today.year(), today.month(), 1), today)));
}

int rowWith(KvGrid *grid, int column, const QString &text)
{
    const QList<KvGridRow> &rows = grid->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).value(column).plainText() == text)
            return i;
    return -1;
}

KvButton *rowButton(KvGrid *grid, int row, int column, const QString &label)
{
    QWidget *cell = row < 0 ? nullptr : grid->cellWidget(row, column);
    if (auto *button = qobject_cast<KvButton *>(cell); button && button->text() == label)
        return button;
    return cell ? test::buttonIn(cell, label) : nullptr;
}

void confirmByKeys(QWidget *window)
{
    KvDialogOverlay *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)) != nullptr; }, 3000));
    KvButton *ok = test::buttonIn(question, u"موافق"_s);
    ASSERT_TRUE(ok);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(ok));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
}

class JournalWindow : public test::DemoBooksWalk
{};

TEST_F(JournalWindow, ExpensesVouchersJournalAndTrialBalanceByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startOnDemoBooks({&registerJournalRoutes}));
    VamlorApp *window = window_;
    const js::Value pid = models::CurrentSession::currentAccPid();
    const qsizetype expensesBefore = db().getExpenses(pid).size();
    const double expensesTotalBefore = db().totalExpenses(pid);
    ASSERT_GT(expensesBefore, 0) << "the demo pays rent, salaries and bills";

    // 1. Expenses: added, edited in its dialog, deleted.
    auto *expenses = test::openPage<ExpensesScreen>(u"/app/expenses"_s);
    ASSERT_TRUE(expenses);
    ASSERT_TRUE(test::spinUntil([&] { return expenses->amountField()->hasFocus(); }, test::kWalkLimitMs))
        << "the expenses page opens with no field focused";
    // As on the vouchers page: the register in first, then the keys.
    ASSERT_TRUE(test::spinUntil([&] { return !expenses->list()->controller()->items().isEmpty(); }, test::kWalkLimitMs));
    QTest::qWait(100);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(expenses->categorySelect(), u"صيانة"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(expenses->amountField(), u"150"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(expenses->noteField(), u"إصلاح البراد"_s));
    test::press(Qt::Key_Return);
    KvGrid *expenseGrid = expenses->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(expenseGrid, 3, u"إصلاح البراد"_s) >= 0; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"أُضيف المصروف"_s));
    EXPECT_EQ(expenses->tiles().at(0)->value(), monthExpenses(pid));
    EXPECT_NEAR(db().totalExpenses(pid), expensesTotalBefore + 150, 1e-6);
    test::shoot(window, u"journal_expenses_added"_s);
    {
        SCOPED_TRACE("expenses page");
        test::expectTextsFit(expenses);
        test::expectGridFiguresFit(expenses);
    }
    KvButton *edit = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (edit = rowButton(expenseGrid, rowWith(expenseGrid, 3, u"إصلاح البراد"_s), 5, u"✎"_s)); },
        3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(edit));
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    auto *amount = dialog->findChild<KvInput *>(u"editExpenseAmount"_s);
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->text(), u"150"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(amount, u"175.5"_s));
    test::shoot(window, u"journal_expense_edit"_s);
    {
        SCOPED_TRACE("edit dialog");
        test::expectTextsFit(dialog);
    }
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil(
        [&] { return std::abs(db().totalExpenses(pid) - expensesTotalBefore - 175.5) < 1e-6; }, 3000));
    ASSERT_TRUE(test::spinUntil([&] { return expenses->tiles().at(0)->value() == monthExpenses(pid); }, 3000));
    KvButton *del = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (del = rowButton(expenseGrid, rowWith(expenseGrid, 3, u"إصلاح البراد"_s), 5, u"🗑"_s)); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(del));
    ASSERT_NO_FATAL_FAILURE(confirmByKeys(window));
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(expenseGrid, 3, u"إصلاح البراد"_s) < 0; }, test::kWalkLimitMs));
    EXPECT_EQ(db().getExpenses(pid).size(), expensesBefore);
    EXPECT_NEAR(db().totalExpenses(pid), expensesTotalBefore, 1e-6);

    // 2. A receipt voucher from the customer, then its deletion.
    auto *vouchers = test::openPage<VouchersScreen>(u"/app/vouchers"_s);
    ASSERT_TRUE(vouchers);
    const VouchersScreen::Form &receipt = vouchers->form(true);
    ASSERT_TRUE(test::spinUntil([&] { return receipt.amount->hasFocus(); }, test::kWalkLimitMs));
    // The demo's registers fill the page below the forms: once they are in,
    // the page scrolls and its fields have the width they keep.
    ASSERT_TRUE(test::spinUntil(
        [&] { return !vouchers->controller(true)->items().isEmpty() && !vouchers->controller(false)->items().isEmpty(); },
        test::kWalkLimitMs));
    QTest::qWait(100);
    const Debtor debtor = topDebtor(pid);
    ASSERT_GT(debtor.balance, 90) << "the demo sells on credit";
    const double before = debtor.balance;
    const qsizetype entriesBefore = db().getJournalEntries(pid).size();
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(receipt.account, u"تحصيل من عميل (ذمم عملاء)"_s));
    ASSERT_TRUE(test::spinUntil([&] { return receipt.partyField->isVisible(); }, 3000));
    const QString option = optionStartingWith(receipt.party, debtor.name + u" — الدين: "_s);
    ASSERT_FALSE(option.isEmpty()) << debtor.name.toStdString();
    EXPECT_TRUE(option.startsWith(debtor.name + u" — الدين: "_s + js::toFixed(2, before)))
        << option.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(receipt.party, option));
    EXPECT_EQ(receipt.partyName->text(), debtor.name);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(receipt.amount, u"90"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(receipt.note, u"تسديد دفعة"_s));
    test::shoot(window, u"journal_voucher_typed"_s);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(receipt.save));
    KvGrid *receipts = vouchers->list(true)->grid();
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(receipts, 3, u"تسديد دفعة"_s) >= 0; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"تم حفظ سند القبض"_s));
    EXPECT_NEAR(db().customerBalance(pid, debtor.id), before - 90, 1e-9);
    test::shoot(window, u"journal_voucher_saved"_s);
    {
        SCOPED_TRACE("vouchers page");
        test::expectTextsFit(vouchers);
        test::expectGridFiguresFit(vouchers);
    }

    // 3. The journal by type, then by the cash account's name.
    auto *journal = test::openPage<JournalScreen>(u"/app/journal"_s);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(test::spinUntil([&] { return journal->searchField()->hasFocus(); }, test::kWalkLimitMs));
    KvGrid *lines = journal->list()->grid();
    const Kept all = keptEntries(pid, [](const acc::JournalEntryView &) { return true; });
    ASSERT_TRUE(test::spinUntil([&] { return journal->tiles().at(0)->value() == QString::number(all.count); },
                                test::kWalkLimitMs))
        << journal->tiles().at(0)->value().toStdString() << " entries, the books have " << all.count;
    EXPECT_GT(lines->rowCount(), 0);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(journal->typeSelect(), u"سند قبض"_s));
    const Kept receiptsKept =
        keptEntries(pid, [](const acc::JournalEntryView &e) { return e.type() == u"receipt_voucher"; });
    ASSERT_GT(receiptsKept.count, 1) << "the demo's receipts and the one just saved";
    ASSERT_TRUE(test::spinUntil(
        [&] { return journal->tiles().at(0)->value() == QString::number(receiptsKept.count); }, test::kWalkLimitMs))
        << journal->tiles().at(0)->value().toStdString();
    EXPECT_EQ(journal->tiles().at(1)->value(), js::toFixed(2, receiptsKept.debit));
    // Each receipt is a line of cash and one of the customers' account.
    EXPECT_EQ(lines->rowCount() % 2, 0);
    // The newest first: the one just saved, named after the customer.
    const QString newest = test::gridColumn(lines, 3).value(0);
    EXPECT_TRUE(newest.contains(debtor.name) && newest.endsWith(u"تسديد دفعة"_s)) << newest.toStdString();
    test::shoot(window, u"journal_by_type"_s);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(journal->typeSelect(), u"كل أنواع القيود"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(journal->searchField(), u"الصندوق"_s));
    const Kept cash = keptEntries(pid, [](const acc::JournalEntryView &e) { return mentions(e, u"الصندوق"_s); });
    ASSERT_GT(cash.count, 0);
    ASSERT_LT(cash.count, all.count) << "credit sales and purchases on account have no cash line";
    ASSERT_TRUE(test::spinUntil([&] { return journal->tiles().at(0)->value() == QString::number(cash.count); },
                                test::kWalkLimitMs))
        << journal->tiles().at(0)->value().toStdString() << ", the books have " << cash.count;
    EXPECT_EQ(journal->tiles().at(1)->value(), js::toFixed(2, cash.debit));
    EXPECT_EQ(journal->tiles().at(3)->value(), u"متوازن ✓"_s);
    test::shoot(window, u"journal_by_account"_s);
    {
        SCOPED_TRACE("journal page");
        test::expectTextsFit(journal);
        EXPECT_FALSE(test::expectGridFiguresFit(journal).isEmpty());
    }

    // 4. The trial balance as of ten days ago, picked in the calendar, printed.
    test::RecordingPrintSink sink;
    PrintSink::setInstance(&sink);
    auto *balance = test::openPage<TrialBalanceScreen>(u"/app/trial-balance"_s);
    ASSERT_TRUE(balance);
    ASSERT_TRUE(test::spinUntil([&] { return balance->dateField()->hasFocus(); }, test::kWalkLimitMs));
    const qsizetype accounts = trialBalanceRows(pid);
    ASSERT_GT(accounts, 4);
    EXPECT_EQ(balance->grid()->rowCount(), accounts);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return balance->dateField()->picker() != nullptr; }, 3000));
    // Ten days away (earlier on a right-to-left calendar).
    for (int i = 0; i < 10; ++i)
        test::press(Qt::Key_Right);
    test::shoot(window, u"journal_trial_balance_picker"_s);
    const QString shownBefore = balance->dateField()->value();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return balance->dateField()->value() != shownBefore; }, 3000));
    const QString day = balance->dateField()->value();
    EXPECT_EQ(balance->grid()->rowCount(), accounts); // picked, not applied
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(balance, u"تطبيق"_s)));
    const acc::TrialBalanceView asOf(db().trialBalance(pid, js::Value(day)));
    ASSERT_TRUE(test::spinUntil([&] { return balance->grid()->rowCount() == asOf.rows().size(); }, 3000))
        << day.toStdString();
    EXPECT_EQ(balance->tiles().at(1)->value(), js::toFixed(2, asOf.totalDebitBal()));
    EXPECT_TRUE(asOf.balanced());
    test::shoot(window, u"journal_trial_balance"_s);
    {
        SCOPED_TRACE("trial balance page");
        test::expectTextsFit(balance);
        EXPECT_FALSE(test::expectGridFiguresFit(balance).isEmpty());
    }
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(balance, u"🖨 طباعة"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs));
    PrintSink::setInstance(nullptr);
    QPdfDocument pdf;
    ASSERT_NO_FATAL_FAILURE(test::readPdf(
        sink.jobs.first().pdf, QDir(test::screenshotFolder()).filePath(u"journal_trial_balance.pdf"_s), pdf));
    const QString text = test::pdfText(pdf);
    // The reader gives the page's text in drawing order; the heading's day
    // and the figures in order are checked on the print itself elsewhere.
    for (const QString &piece : {u"كما في"_s, u"الكود"_s, u"1010"_s, u"الإجمالي"_s})
        EXPECT_TRUE(text.contains(piece)) << piece.toStdString() << " in " << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2).toSize(), u"journal_trial_balance_pdf"_s));

    // 5. Back to the vouchers: the receipt deleted takes its entry with it.
    vouchers = test::openPage<VouchersScreen>(u"/app/vouchers"_s);
    ASSERT_TRUE(vouchers);
    receipts = vouchers->list(true)->grid();
    // The register is below the forms: reached by Tab, it scrolls into view.
    ASSERT_TRUE(test::reach(vouchers->findChild<KvInput *>(u"receiptSearch"_s)));
    KvButton *remove = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (remove = rowButton(receipts, rowWith(receipts, 3, u"تسديد دفعة"_s), 5, u"🗑"_s)); },
        test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(remove));
    ASSERT_NO_FATAL_FAILURE(confirmByKeys(window));
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(receipts, 3, u"تسديد دفعة"_s) < 0; }, test::kWalkLimitMs));
    EXPECT_NEAR(db().customerBalance(pid, debtor.id), before, 1e-9);
    EXPECT_EQ(db().getJournalEntries(pid).size(), entriesBefore);
    test::shoot(window, u"journal_voucher_deleted"_s);
}

} // namespace
