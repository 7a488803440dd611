// The journal pages in the program's real window on an X server, signed in
// against the cloud stand-in, by Tab, typing and Enter from each page's
// opening: an expense added, edited in its dialog and deleted; a receipt
// voucher from a customer (her balance falls) and its deletion; the journal
// filtered by type and by an account's name; the trial balance as of a day
// picked in the calendar, printed and read back. Every page's texts fit and
// the Arabic is drawn joined.
// Pictures: <build>/tests/screenshots/xvfb/journal_*.png.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "core/js/js_dates.h"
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
#include "xvfb/walk_support.h"

#include <QDir>
#include <QPdfDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

// A balanced entry dated days ago at 10:00 local.
void post(const js::Value &pid, int daysAgo, const QString &type, const QString &description, const QString &debit,
          const QString &credit, double amount)
{
    js::Record entry;
    entry.insert(u"date"_s, js::toIsoJs(QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(10, 0))));
    entry.insert(u"type"_s, type);
    entry.insert(u"ref"_s, QString(u"W-"_s + QString::number(daysAgo)));
    entry.insert(u"description"_s, description);
    js::List lines;
    lines.append(js::Record{{u"account"_s, debit}, {u"debit"_s, amount}, {u"credit"_s, 0}});
    lines.append(js::Record{{u"account"_s, credit}, {u"debit"_s, 0}, {u"credit"_s, amount}});
    entry.insert(u"lines"_s, lines);
    db().postJournalEntry(pid, entry);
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

class JournalWindow : public test::WindowWalk
{};

TEST_F(JournalWindow, ExpensesVouchersJournalAndTrialBalanceByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerJournalRoutes}));
    VamlorApp *window = window_;
    const js::Value pid = models::CurrentSession::currentAccPid();
    post(pid, 40, u"sale"_s, u"بيع نقدي"_s, u"1010"_s, u"4010"_s, 1200);
    post(pid, 20, u"purchase"_s, u"شراء بضاعة"_s, u"1030"_s, u"2010"_s, 800);
    post(pid, 3, u"supplier_payment"_s, u"دفعة لمورّد"_s, u"2010"_s, u"1010"_s, 300);
    js::Record customer;
    customer.insert(u"id"_s, u"c-walk"_s);
    customer.insert(u"pharmacyId"_s, pid);
    customer.insert(u"name"_s, u"سلمى"_s);
    db().accPrepend(acc::CollectionKeys::kCustomers(), customer);

    // 1. Expenses: added, edited in its dialog, deleted.
    auto *expenses = test::openPage<ExpensesScreen>(u"/app/expenses"_s);
    ASSERT_TRUE(expenses);
    ASSERT_TRUE(test::spinUntil([&] { return expenses->amountField()->hasFocus(); }, test::kWalkLimitMs))
        << "the expenses page opens with no field focused";
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(expenses->categorySelect(), u"صيانة"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(expenses->amountField(), u"150"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(expenses->noteField(), u"إصلاح البراد"_s));
    test::press(Qt::Key_Return);
    KvGrid *expenseGrid = expenses->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(expenseGrid, 3, u"إصلاح البراد"_s) >= 0; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"أُضيف المصروف"_s));
    EXPECT_EQ(expenses->tiles().at(0)->value(), u"150.00"_s);
    test::shoot(window, u"journal_expenses_added"_s);
    {
        SCOPED_TRACE("expenses page");
        test::expectTextsFit(expenses);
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
    ASSERT_TRUE(test::spinUntil([&] { return expenses->tiles().at(0)->value() == u"175.50"_s; }, 3000));
    EXPECT_EQ(db().totalExpenses(pid), 175.5);
    KvButton *del = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] { return (del = rowButton(expenseGrid, rowWith(expenseGrid, 3, u"إصلاح البراد"_s), 5, u"🗑"_s)); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(del));
    ASSERT_NO_FATAL_FAILURE(confirmByKeys(window));
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(expenseGrid, 3, u"إصلاح البراد"_s) < 0; }, test::kWalkLimitMs));
    EXPECT_TRUE(db().getExpenses(pid).isEmpty());

    // 2. A receipt voucher from the customer, then its deletion.
    auto *vouchers = test::openPage<VouchersScreen>(u"/app/vouchers"_s);
    ASSERT_TRUE(vouchers);
    const VouchersScreen::Form &receipt = vouchers->form(true);
    ASSERT_TRUE(test::spinUntil([&] { return receipt.amount->hasFocus(); }, test::kWalkLimitMs));
    const double before = db().customerBalance(pid, js::Value(u"c-walk"_s));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(receipt.account, u"تحصيل من عميل (ذمم عملاء)"_s));
    ASSERT_TRUE(test::spinUntil([&] { return receipt.partyField->isVisible(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(receipt.party, u"سلمى — الدين: 0.00 ل.س"_s));
    EXPECT_EQ(receipt.partyName->text(), u"سلمى"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(receipt.amount, u"90"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(receipt.note, u"تسديد دفعة"_s));
    test::shoot(window, u"journal_voucher_typed"_s);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(receipt.save));
    KvGrid *receipts = vouchers->list(true)->grid();
    ASSERT_TRUE(test::spinUntil([&] { return rowWith(receipts, 3, u"تسديد دفعة"_s) >= 0; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"تم حفظ سند القبض"_s));
    EXPECT_NEAR(db().customerBalance(pid, js::Value(u"c-walk"_s)), before - 90, 1e-9);
    test::shoot(window, u"journal_voucher_saved"_s);
    {
        SCOPED_TRACE("vouchers page");
        test::expectTextsFit(vouchers);
    }

    // 3. The journal by type, then by the cash account's name.
    auto *journal = test::openPage<JournalScreen>(u"/app/journal"_s);
    ASSERT_TRUE(journal);
    ASSERT_TRUE(test::spinUntil([&] { return journal->searchField()->hasFocus(); }, test::kWalkLimitMs));
    KvGrid *lines = journal->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return lines->rowCount() == 8; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(journal->typeSelect(), u"سند قبض"_s));
    ASSERT_TRUE(test::spinUntil([&] { return lines->rowCount() == 2; }, test::kWalkLimitMs));
    EXPECT_EQ(journal->tiles().at(0)->value(), u"1"_s);
    EXPECT_EQ(journal->tiles().at(1)->value(), u"90.00"_s);
    test::shoot(window, u"journal_by_type"_s);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(journal->typeSelect(), u"كل أنواع القيود"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(journal->searchField(), u"الصندوق"_s));
    // The sale, the supplier's payment and the voucher have a cash line.
    ASSERT_TRUE(test::spinUntil([&] { return journal->tiles().at(0)->value() == u"3"_s; }, test::kWalkLimitMs))
        << journal->tiles().at(0)->value().toStdString();
    EXPECT_EQ(journal->tiles().at(3)->value(), u"متوازن ✓"_s);
    test::shoot(window, u"journal_by_account"_s);
    {
        SCOPED_TRACE("journal page");
        test::expectTextsFit(journal);
    }

    // 4. The trial balance as of ten days ago, picked in the calendar, printed.
    test::RecordingPrintSink sink;
    PrintSink::setInstance(&sink);
    auto *balance = test::openPage<TrialBalanceScreen>(u"/app/trial-balance"_s);
    ASSERT_TRUE(balance);
    ASSERT_TRUE(test::spinUntil([&] { return balance->dateField()->hasFocus(); }, test::kWalkLimitMs));
    EXPECT_EQ(balance->grid()->rowCount(), 5);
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
    EXPECT_EQ(balance->grid()->rowCount(), 5); // picked, not applied
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(balance, u"تطبيق"_s)));
    // Today's voucher adds the customers' account; the purchase 20 days ago
    // stock and suppliers.
    const QDate asOf = QDate::fromString(day, Qt::ISODate);
    const QDate today = QDate::currentDate();
    const int expected = asOf >= today ? 5 : asOf >= today.addDays(-20) ? 4 : 2;
    ASSERT_TRUE(test::spinUntil([&] { return balance->grid()->rowCount() == expected; }, 3000)) << day.toStdString();
    test::shoot(window, u"journal_trial_balance"_s);
    {
        SCOPED_TRACE("trial balance page");
        test::expectTextsFit(balance);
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
    EXPECT_NEAR(db().customerBalance(pid, js::Value(u"c-walk"_s)), before, 1e-9);
    EXPECT_EQ(db().getJournalEntries(pid).size(), 3);
    test::shoot(window, u"journal_voucher_deleted"_s);
}

} // namespace
