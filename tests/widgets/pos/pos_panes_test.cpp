// The sale screen's editors offscreen: what a commit does, and that an
// editor's commit lands on its own line (or nowhere) after rows moved or the
// ticket changed.

#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "support/acc_store_test.h"
#include "support/offline_pos_backend.h"
#include "support/settle.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/kv_grid.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/pos_dosage_pane.h"
#include "ui/screens/pos/pos_items_pane.h"
#include "ui/screens/pos/pos_pay_radio.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_search_field.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QClipboard>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;
using models::PosController;

TEST(PosCellInput, CommitsChangedTextOnEnterAndFocusLossOnlyAndKeepsTypedTextWhileFocused)
{
    QWidget host;
    auto *input = new CellInput(&host);
    auto *other = new QLineEdit(&host);
    other->move(0, 40);
    input->setNumeric(true);
    QStringList commits;
    input->setOnCommit([&](const QString &t) { commits << t; });
    input->setCellValue(u"2"_s);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    input->setFocus();
    QApplication::processEvents();
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(commits.isEmpty());
    input->selectAll();
    QTest::keyClicks(input, u"1a5"_s);
    EXPECT_EQ(input->text(), u"15"_s); // letters never appear
    input->setCellValue(u"9"_s);       // focused: the typed text stays
    EXPECT_EQ(input->text(), u"15"_s);
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(commits, QStringList{u"15"_s});
    EXPECT_EQ(input->text(), u"9"_s); // consumed: the editor shows the value
    input->selectAll();
    QTest::keyClicks(input, u"7"_s);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(commits, (QStringList{u"15"_s, u"7"_s}));
}

// The payment choices read right to left: آجل, بطاقة, نقدي. The arrows go
// along them in that order and round from either end, whatever their places.
TEST(PosPayRadio, ArrowsGoAlongTheChoicesInReadingOrderAndRound)
{
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    auto *row = new QHBoxLayout(&host);
    QButtonGroup group;
    QList<PosPayRadio *> radios;
    for (const QString &label : {u"آجل"_s, u"بطاقة"_s, u"نقدي"_s}) {
        radios << new PosPayRadio(label, &host);
        group.addButton(radios.last());
        row->addWidget(radios.last());
    }
    radios.last()->setChecked(true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    radios.last()->setFocus(Qt::TabFocusReason);
    QStringList walked;
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down,
                              Qt::Key_Up}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        walked << group.checkedButton()->text() + (group.checkedButton()->hasFocus() ? QString() : u"?"_s);
    }
    EXPECT_EQ(walked, (QStringList{u"آجل"_s, u"بطاقة"_s, u"آجل"_s, u"نقدي"_s, u"بطاقة"_s, u"نقدي"_s, u"بطاقة"_s}));
}

class PosItemsPaneTest : public test::accstore::StoreTest<>
{
protected:
    PosItemsPaneTest() : StoreTest(test::accstore::localMs(2026, 3, 15, 10), 5) {}
    void SetUp() override
    {
        StoreTest::SetUp();
        prefs_ = std::make_unique<settings::LocalPrefs>(dir_.filePath(u"prefs.json"_s));
        settings::LocalPrefs::setInstance(prefs_.get());
        js::List stock;
        for (const char *id : {"a", "b"}) {
            Record item;
            item.insert("id"_L1, QString::fromLatin1(id));
            item.insert("pharmacyId"_L1, 42);
            item.insert("name"_L1, QString(u"صنف "_s + QString::fromLatin1(id)));
            item.insert("qty"_L1, 10);
            item.insert("unitSalePrice"_L1, 100);
            if (QLatin1StringView(id) == "a"_L1)
                item.insert("barcode"_L1, u"6291001"_s);
            stock.append(item);
        }
        AccountingDB::instance().accWriteAllLocal(AccountingDB::kStock(), stock);
        pos_ = std::make_unique<PosController>(Value(42), test::offlinePosBackend());
        pos_->init();
        pos_->addToCart(Value(u"a"_s), u"pack"_s);
        pos_->addToCart(Value(u"b"_s), u"pack"_s);
        pane_ = std::make_unique<PosItemsPane>(pos_.get());
        QObject::connect(pos_.get(), &PosController::changed, pane_.get(), [this] { pane_->refresh(); });
        pane_->resize(1200, 400);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
    }
    void TearDown() override
    {
        pane_.reset();
        pos_.reset();
        settings::LocalPrefs::setInstance(nullptr);
        prefs_.reset();
        StoreTest::TearDown();
    }
    CellInput *qtyEditor(int row)
    {
        CellInput *e = nullptr;
        test::accstore::db(); // keeps the helper namespace in use
        QApplication::processEvents();
        e = qobject_cast<CellInput *>(pane_->grid()->cellWidget(row, 4));
        return e;
    }
    double qtyOf(const QString &stockId)
    {
        for (const Value &v : pos_->cart())
            if (js::escStr(v.toMap().value("stockId"_L1)) == stockId)
                return js::nb(v.toMap().value("qty"_L1));
        return -1;
    }
    QTemporaryDir dir_;
    std::unique_ptr<settings::LocalPrefs> prefs_;
    std::unique_ptr<PosController> pos_;
    std::unique_ptr<PosItemsPane> pane_;
};

TEST_F(PosItemsPaneTest, AQuantityTypedBeforeTheRowsMovedReachesItsOwnLineOrNone)
{
    CellInput *b = qtyEditor(1);
    ASSERT_TRUE(b);
    b->setFocus();
    b->selectAll();
    QTest::keyClicks(b, u"4"_s);
    // Line a goes; line b now stands in row 0 and gets an editor of its own.
    // The text typed for b reaches b, never the line now in b's old row.
    pos_->removeCartLine(0);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(pos_->cartSize(), 1);
    EXPECT_DOUBLE_EQ(qtyOf(u"b"_s), 4);
    CellInput *moved = qtyEditor(0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->text(), u"4"_s);
    moved->setFocus();
    moved->selectAll();
    QTest::keyClicks(moved, u"3"_s);
    QTest::keyClick(moved, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(qtyOf(u"b"_s), 3);

    // Typed on one ticket, left by a switch to another whose row 0 holds
    // another line: nothing lands on that line.
    pos_->createTicket();
    pos_->addToCart(Value(u"a"_s), u"pack"_s);
    pos_->switchTicket(0);
    QApplication::processEvents();
    CellInput *typed = qtyEditor(0);
    ASSERT_TRUE(typed);
    typed->setFocus();
    typed->selectAll();
    QTest::keyClicks(typed, u"8"_s);
    pos_->switchTicket(1);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(qtyOf(u"a"_s), 1);
    EXPECT_DOUBLE_EQ(js::nb(pos_->tickets().at(0).value("cart"_L1).toArray().at(0).toMap().value("qty"_L1)), 3);
}

// The stock of a line that asks for more than there is says why it is red,
// and the barcode is the kit's barcode label: read left to right, copied on
// a double click.
// The last line's quantity is the one a cashier corrects after a scan; Enter
// in it commits and hands the keyboard back to the item box.
TEST_F(PosItemsPaneTest, EnterInTheLastQuantityCommitsAndHandsTheKeyboardBack)
{
    CellInput *last = pane_->lastQuantityEditor();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, qtyEditor(1));
    QSignalSpy back(pane_.get(), &PosItemsPane::quantityEntered);
    last->setFocus(Qt::TabFocusReason);
    last->selectAll();
    QTest::keyClicks(last, u"4"_s);
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_TRUE(back.wait(1000));
    EXPECT_EQ(back.size(), 1);
    EXPECT_EQ(qtyOf(u"b"_s), 4);
    pos_->removeCartLine(1);
    pos_->removeCartLine(0);
    QApplication::processEvents();
    EXPECT_EQ(pane_->lastQuantityEditor(), nullptr);
}

// A line's two discounts follow each other in the Tab order: the amount one
// takes the focus while the percent typed is still being committed, and
// shows what it comes to; passing on from it untouched keeps the percent.
TEST_F(PosItemsPaneTest, TabbingOnPastTheAmountDiscountKeepsThePercentTyped)
{
    QApplication::processEvents();
    auto *percent = qobject_cast<CellInput *>(pane_->grid()->cellWidget(1, 8));
    auto *amount = qobject_cast<CellInput *>(pane_->grid()->cellWidget(1, 9));
    ASSERT_TRUE(percent && amount);
    percent->setFocus(Qt::TabFocusReason);
    percent->selectAll();
    QTest::keyClicks(percent, u"10"_s);
    QTest::keyClick(percent, Qt::Key_Tab);
    ASSERT_TRUE(amount->hasFocus());
    EXPECT_EQ(amount->text(), u"10"_s) << "the amount shows what the percent comes to";
    QTest::keyClick(amount, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_FALSE(amount->hasFocus());
    EXPECT_DOUBLE_EQ(js::nb(pos_->cart().at(1).toMap().value("discount"_L1)), 10);
}

TEST_F(PosItemsPaneTest, AShortLineSaysWhyAndTheBarcodeCopies)
{
    (void)pos_->updateCartLine(0, u"qty"_s, u"12"_s);
    QApplication::processEvents();
    QApplication::processEvents();
    KvGrid *grid = pane_->grid();
    const QRect shortStock = grid->cellRect(0, 5);
    ASSERT_FALSE(shortStock.isNull());
    EXPECT_EQ(grid->cellToolTipAt(shortStock.center()), u"الكمية المطلوبة أكبر من المتوفر"_s);
    EXPECT_EQ(grid->cellToolTipAt(grid->cellRect(1, 5).center()), QString()); // line b is not short

    auto *barcode = qobject_cast<BarcodeText *>(grid->cellWidget(0, 2));
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->shownText(), u"6291001"_s);
    auto *none = qobject_cast<BarcodeText *>(grid->cellWidget(1, 2));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->shownText(), QString()); // no placeholder in the cart
    QApplication::clipboard()->clear();
    QTest::mouseDClick(barcode, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), u"6291001"_s);
}

// The dosage takes several lines: its editor shows every line and its row
// grows with them.
TEST_F(PosItemsPaneTest, TheDosageEditorTakesSeveralLines)
{
    PosDosagePane dosage(pos_.get());
    QObject::connect(pos_.get(), &PosController::changed, &dosage, [&dosage] { dosage.refresh(); });
    dosage.resize(1200, 400);
    dosage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dosage));
    pos_->updateCartDosage(0, u"dosageText"_s, u"كل 1 يوم - 1 جرعة x 1 مرات\nكل 8 ساعة - 2 جرعة x 3 مرات"_s);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    KvGrid *grid = dosage.grid();
    auto *editor = qobject_cast<CellTextArea *>(grid->cellWidget(0, 3));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->toPlainText(), u"كل 1 يوم - 1 جرعة x 1 مرات\nكل 8 ساعة - 2 جرعة x 3 مرات"_s);
    EXPECT_GE(editor->lineCount(), 2);
    const int twoLines = grid->rowRect(0).height();
    EXPECT_GT(twoLines, grid->rowRect(1).height());

    // A line typed in the editor: the row grows while typing, and the text
    // is committed with the rest when the editor is left.
    editor->setFocus();
    QApplication::processEvents();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    // QTest types ASCII only: Arabic letters go in as the key events a
    // keyboard layout would send.
    for (const QChar ch : u"بعد الأكل"_s) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &press);
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_GT(grid->rowRect(0).height(), twoLines);
    editor->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(js::jsStr(pos_->cart().at(0).toMap().value("dosageText"_L1)),
              u"كل 1 يوم - 1 جرعة x 1 مرات\nكل 8 ساعة - 2 جرعة x 3 مرات\nبعد الأكل"_s);
}

} // namespace

// Shown as a window of its own (as a benchmark or a test holds it), the page
// is the parent of the item box's list of hits, which the box deletes itself.
TEST_F(PosItemsPaneTest, ThePageClosesWhenItIsAWindowOfItsOwnAfterASearch)
{
    auto *page = new PosScreen(Value(42), std::make_unique<PosController>(Value(42), test::offlinePosBackend()));
    page->resize(1280, 800);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    QTest::keyClicks(page->searchField(), u"629"_s);
    QApplication::processEvents();
    delete page; // the list of hits was deleted twice here
    SUCCEED();
}

// Right after start-up on large books the stock's search lookups are still
// being built away from the interface: a code scanned then (its digits and
// Enter at once) is neither lost nor a pause of the counter. The list says
// it is preparing, and the item is picked once the lookups are ready.
TEST_F(PosItemsPaneTest, AScanBeforeTheSearchIsReadyIsPickedOnceItIs)
{
    js::List stock = AccountingDB::instance().accReadAll(AccountingDB::kStock());
    for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i) {
        Record item;
        item.insert("id"_L1, u"bulk%1"_s.arg(i));
        item.insert("pharmacyId"_L1, 42);
        item.insert("name"_L1, u"صنف رقم %1"_s.arg(i));
        item.insert("barcode"_L1, u"7%1"_s.arg(i, 6, 10, QLatin1Char('0')));
        stock.append(item);
    }
    AccountingDB::instance().accWriteAllLocal(AccountingDB::kStock(), stock);
    QStringList picked;
    PosSearchField box(
        Value(42), [&picked](const Value &id, const QString &) { picked.append(js::jsStr(id)); },
        [](const Value &) {}, models::PosSearchModel::Backend{});
    box.resize(400, 40);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.setFocus();
    QTest::keyClicks(&box, u"7000042"_s);
    EXPECT_TRUE(box.model().preparing());
    EXPECT_EQ(box.rowCount(), 1); // the preparing row
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(picked.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QStringList{u"bulk42"_s});
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_FALSE(box.model().preparing());
}
