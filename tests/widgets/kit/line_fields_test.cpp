/*
 * Types, clicks and presses keys in a real shown window to check how a line's name field and a
 * stock search field suggest, pick and keep or pass on the focus. The fixture seeds three stock
 * items and builds the window; stock suggestions come from that store, while catalogue suggestions
 * arrive only when a test answers a recorded search. A pick in the line field shows up in the
 * shared invoice line, in the field's text and in a counting callback. Events are handled in later
 * turns of the event loop, so the helpers settle after each action before anything is checked.
 */
#include "core/js/js_values.h"
#include "models/kit/invoice_line.h"
#include "support/acc_store_test.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/kit/stock_search_field.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QDir>
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace vamlor::test {
namespace {

using acc::AccountingDB;
using js::Record;
using models::InvoiceLine;
using ui::KvInput;
using ui::KvSuggestItem;
using ui::LineAutocompleteField;
using ui::StockSearchField;
using namespace accstore;

// Five rounds, because handling one event can post another that only a later round delivers. It
// does not wait for time to pass, so whatever hangs on a delayed timer needs qWaitFor instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types text one character at a time as keyboard input (Arabic letters
// included, which QTest's ASCII key table does not know).
void typeInto(QWidget *w, const QString &text)
{
    // The key code says nothing here; the character travels as the event's text, which is what a
    // text input inserts.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    settle();
}

// The click goes to the native window at the target's centre, not straight to the target, so Qt's
// own hit test and focus handling decide who gets it. A target that is covered or outside the
// window would not be clicked.
void clickAt(QWidget *window, QWidget *target)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, target->rect().center()));
    settle();
}

// Catalogue replies handed out by the test.
struct Catalogue
{
    // One promise for each search, in the order asked. Answered ones stay in the list, so an index
    // keeps its meaning through a test.
    QList<std::shared_ptr<QPromise<Record>>> calls;
    // Ignores the query and the limit: a test decides what comes back and when. The task runs at
    // once up to its co_await, so the call is already recorded when the caller gets the task. The
    // coroutine keeps a bare pointer, so the Catalogue must outlive it.
    static QCoro::Task<Record> serve(Catalogue *self, QString, int)
    {
        auto p = std::make_shared<QPromise<Record>>();
        p->start();
        self->calls.append(p);
        co_return co_await p->future();
    }
    // Answers search i, which must have been asked already; tests pass the last index to answer
    // the newest query. The result goes in before finish(), since a finished promise takes no more
    // results, and settling lets the waiting search resume.
    void reply(int i, const char *json)
    {
        calls[i]->addResult(rec(json));
        calls[i]->finish();
        settle();
    }
};

class LineFieldsWidgetTest : public StoreTest<>
{
protected:
    LineFieldsWidgetTest() : StoreTest(localMs(2025, 3, 10, 10), 3) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        js::List l;
        // The data is chosen for the searches below: two names share a first word, their barcodes
        // share the start 629, and only the second barcode contains 1002. The third item has just
        // a loose barcode. Cost and sale prices differ, so a test can tell which one was taken.
        for (const char *r : {
                 R"({"id":"s1","pharmacyId":"p1","name":"بنادول إكسترا","barcode":"6291001","qty":12,"unitCostPrice":1.5,"unitSalePrice":2.25,"manufacturer":"GSK","strength":"500 ملغ","form":"أقراص"})",
                 R"({"id":"s2","pharmacyId":"p1","name":"بنادول نايت","barcode":"6291002","qty":3,"unitCostPrice":2,"unitSalePrice":3})",
                 R"({"id":"s3","pharmacyId":"p1","name":"بروفين 400","looseBarcode":"LB-5","qty":1,"unitCostPrice":4,"unitSalePrice":5})"})
            l.append(json(r));
        db().accWriteAll(AccountingDB::kStock(), l);

        window = std::make_unique<QWidget>();
        window->setLayoutDirection(Qt::RightToLeft);
        window->resize(640, 420);
        auto *column = new QVBoxLayout(window.get());
        // The field works on the fixture's own line through a pointer, so the line must live
        // longer than the window that owns the field.
        field = new LineAutocompleteField(QStringLiteral("p1"), LineAutocompleteField::Mode::Purchase, &line);
        field->setSubmitOnEnter(true);
        field->model()->setCatalogueSearch([this](QString q, int n) { return Catalogue::serve(&catalogue, q, n); });
        qty = new KvInput;
        // Moving the focus on makes a pick visible in two ways: the counter rises and the quantity
        // input has the keyboard.
        field->setOnPicked([this] { ++picks; qty->setFocus(Qt::OtherFocusReason); });
        column->addWidget(field);
        column->addWidget(qty);
        column->addStretch(1);
        window->show();
        window->activateWindow();
        // A widget has the keyboard focus only in an active window, so the focus checks mean
        // nothing before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->input()->setFocus(Qt::OtherFocusReason);
        settle();
    }
    void TearDown() override
    {
        // The widgets go first, while the store, the line and the catalogue they were given are
        // still there; the base tears down last.
        window.reset();
        settle();
        StoreTest::TearDown();
    }
    // Null when there is no row i, because value() then gives an empty pointer and the cast passes
    // null through.
    KvSuggestItem *row(int i) const
    {
        return qobject_cast<KvSuggestItem *>(field->anchor()->items().value(i).data());
    }
    void type(const QString &text)
    {
        typeInto(field->input(), text);
    }

    InvoiceLine line{InvoiceLine::Init{true}};
    Catalogue catalogue;
    std::unique_ptr<QWidget> window;
    LineAutocompleteField *field = nullptr;
    KvInput *qty = nullptr;
    int picks = 0;
};

// Nothing is lit at first, so two presses of Down reach the second row, s2. The catalogue is never
// answered here, which leaves the two stock matches alone in the list.
TEST_F(LineFieldsWidgetTest, TypingSuggestsAndArrowKeysWithEnterPick)
{
    type(QString::fromUtf8("بنادول"));
    ASSERT_TRUE(field->anchor()->isListShowing());
    ASSERT_EQ(field->anchor()->items().size(), 2);
    EXPECT_EQ(line.name(), QString::fromUtf8("بنادول"));
    QTest::keyClick(field->input(), Qt::Key_Down);
    QTest::keyClick(field->input(), Qt::Key_Down);
    QTest::keyClick(field->input(), Qt::Key_Return);
    settle();
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s2"));
    EXPECT_EQ(field->input()->text(), QString::fromUtf8("بنادول نايت"));
    // The field is in purchase mode, so the price is the item's cost of 2 and not its sale price
    // of 3.
    EXPECT_EQ(line.price(), QStringLiteral("2.00"));
    EXPECT_FALSE(field->anchor()->isListShowing());
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(qty->hasFocus());
}

TEST_F(LineFieldsWidgetTest, ClickOnARowKeepsTheKeyboardInTheField)
{
    // Replaces the fixture's callback, which would move the focus to the quantity and hide where
    // the click itself left it.
    field->setOnPicked([this] { ++picks; });
    type(QString::fromUtf8("بنادول"));
    catalogue.reply(catalogue.calls.size() - 1,
                    R"({"results":[{"id":7,"name":"بنادول كولد","type":"drug","default_cost_price":3}]})");
    ASSERT_EQ(field->anchor()->items().size(), 3);
    // Rows 0 and 1 are the stock matches, so row 2 is the catalogue's. Its id lands in materialId
    // instead of stockId, and its default cost of 3 becomes the price.
    clickAt(window.get(), row(2));
    EXPECT_TRUE(field->input()->hasFocus());
    EXPECT_EQ(line.data().value(QStringLiteral("materialId")), 7);
    EXPECT_EQ(line.price(), QStringLiteral("3.00"));
    EXPECT_EQ(picks, 1);
}

TEST_F(LineFieldsWidgetTest, EnterOnAnExactCodePicksAndEscapeClosesTheList)
{
    type(QStringLiteral("LB-5"));
    // No row is lit by an arrow key: the exact code alone makes Enter pick.
    QTest::keyClick(field->input(), Qt::Key_Return);
    settle();
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s3"));
    EXPECT_TRUE(qty->hasFocus());

    field->input()->setFocus(Qt::OtherFocusReason);
    field->input()->clear();
    type(QStringLiteral("629"));
    ASSERT_TRUE(field->anchor()->isListShowing());
    QTest::keyClick(field->input(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(field->anchor()->isListShowing());
    // The answer to a search asked before Escape arrives late and must not open the list again.
    catalogue.reply(catalogue.calls.size() - 1, R"({"results":[{"id":8,"name":"x"}]})");
    EXPECT_FALSE(field->anchor()->isListShowing());
}

TEST_F(LineFieldsWidgetTest, LeavingTheFieldHidesTheListShortly)
{
    type(QString::fromUtf8("بنادول"));
    ASSERT_TRUE(field->anchor()->isListShowing());
    clickAt(window.get(), qty);
    EXPECT_TRUE(qty->hasFocus());
    // The list goes after a short delay, not with the click, so this waits up to three seconds for
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !field->anchor()->isListShowing(); }, 3000));
}

TEST_F(LineFieldsWidgetTest, ListIsAtLeast300WideAndAtMost200High)
{
    js::List l;
    // arg() fills both places marked %1, so item 4 has the id m4 and a name ending in 4. All
    // thirty match the typed word, yet ten rows are expected.
    for (int i = 0; i < 30; ++i)
        l.append(json(QStringLiteral(R"({"id":"m%1","pharmacyId":"p1","name":"شراب %1","qty":1})").arg(i).toUtf8().constData()));
    db().accWriteAll(AccountingDB::kStock(), l);
    // Narrower than the list's least width of 300, so the width check cannot pass merely because
    // the list copies the field.
    field->setFixedWidth(ui::px(200));
    settle();
    type(QString::fromUtf8("شراب"));
    QWidget *box = field->anchor()->listBox();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(field->anchor()->items().size(), 10);
    EXPECT_GE(box->width(), ui::px(300));
    EXPECT_LE(box->height(), ui::px(200));
    // Hangs from the field's bottom left corner.
    EXPECT_EQ(box->mapTo(window.get(), QPoint(0, 0)).x(), field->input()->mapTo(window.get(), QPoint(0, 0)).x());
}

TEST_F(LineFieldsWidgetTest, StockFieldSuggestsCodesAndLeavesTheTextToItsOwner)
{
    auto *stockField = new StockSearchField(QStringLiteral("p1"));
    qobject_cast<QVBoxLayout *>(window->layout())->insertWidget(0, stockField);
    settle();
    QList<Record> picked;
    int changes = 0;
    stockField->setOnPicked([&](const Record &r) { picked.append(r); });
    stockField->setOnChanged([&] { ++changes; });
    stockField->input()->setFocus(Qt::OtherFocusReason);
    typeInto(stockField->input(), QStringLiteral("1002"));
    ASSERT_EQ(stockField->anchor()->items().size(), 1);
    EXPECT_GE(stockField->anchor()->listBox()->width(), ui::px(260));
    clickAt(window.get(), stockField->anchor()->items().first());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].value(QStringLiteral("id")), QStringLiteral("s2"));
    EXPECT_EQ(stockField->input()->text(), QStringLiteral("1002"));
    EXPECT_TRUE(stockField->input()->hasFocus());
    EXPECT_FALSE(stockField->anchor()->isListShowing());
    // One change for each of the four typed characters; the pick adds none, as it leaves the text
    // alone.
    EXPECT_EQ(changes, 4);
}

// Enter picks the lit suggestion, or the top one when none is lit, as a
// typed name or code is taken at the counter.
TEST_F(LineFieldsWidgetTest, EnterInTheStockFieldPicksASuggestion)
{
    for (const bool lightFirst : {false, true}) {
        SCOPED_TRACE(lightFirst);
        auto *stockField = new StockSearchField(QStringLiteral("p1"));
        qobject_cast<QVBoxLayout *>(window->layout())->insertWidget(0, stockField);
        settle();
        QList<Record> picked;
        stockField->setOnPicked([&](const Record &r) { picked.append(r); });
        stockField->input()->setFocus(Qt::OtherFocusReason);
        typeInto(stockField->input(), QStringLiteral("1002"));
        ASSERT_TRUE(stockField->anchor()->isListShowing());
        // Only one item matches 1002, so both rounds must pick s2, once lit and once not.
        if (lightFirst)
            QTest::keyClick(stockField->input(), Qt::Key_Down);
        QTest::keyClick(stockField->input(), Qt::Key_Return);
        settle();
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked[0].value(QStringLiteral("id")), QStringLiteral("s2"));
        EXPECT_FALSE(stockField->anchor()->isListShowing());
        // The callback refers to this round's list of picks, so the field must go before that list
        // does, and the next round starts without it.
        delete stockField;
    }
}

// Pixels of the picture inside rect dark enough to be text.
int darkPixels(const QImage &picture, const QRect &rect)
{
    int n = 0;
    // Keeps pixel() within the picture. A rectangle wholly outside gives an empty one, so the
    // loops do not run and the count is 0.
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
    return n;
}

// The open list as a person sees it, saved for looking at and checked: the
// stock items before the catalogue's, each row's whole text laid out and
// drawn from the right, and the list inside the window under the field.
TEST_F(LineFieldsWidgetTest, TheOpenListShowsEverySuggestionRightToLeft)
{
    field->setOnPicked([] {});
    type(QString::fromUtf8("بنادول"));
    // The second result does not contain the typed word but is still expected below: catalogue
    // answers are shown as they come.
    catalogue.reply(catalogue.calls.size() - 1, R"({"results":[{"id":7,"name":"بنادول كولد آند فلو","type":"drug","barcode":"6290099","default_cost_price":3.5,"manufacturer":"GSK"},{"id":9,"name":"كريم مرطب","type":"other"}]})");
    ASSERT_TRUE(field->anchor()->isListShowing());
    settle();
    const QImage shot = window->grab().toImage();
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("line_field_open.png"));
    ASSERT_TRUE(shot.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;

    const QStringList names{QString::fromUtf8("بنادول إكسترا"), QString::fromUtf8("بنادول نايت"),
                            QString::fromUtf8("بنادول كولد آند فلو"), QString::fromUtf8("كريم مرطب")};
    ASSERT_EQ(field->anchor()->items().size(), names.size());
    QWidget *box = field->anchor()->listBox();
    // In window coordinates, so it can be compared with the field and the rows, which are mapped
    // the same way.
    const QRect boxRect(box->mapTo(window.get(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(window->rect().contains(boxRect)) << "the list lies inside the window";
    EXPECT_GE(boxRect.top(), field->input()->mapTo(window.get(), QPoint(0, field->input()->height())).y() - 1)
        << "the list hangs below the field";
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        KvSuggestItem *item = row(i);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->text().contains(names.at(i))) << item->text().toStdString();
        EXPECT_EQ(item->layoutDirection(), Qt::RightToLeft);
        // The whole text fits the row's height: nothing is cut off below.
        EXPECT_GE(item->height(), item->heightForWidth(item->width()));
        const QRect rowRect(item->mapTo(window.get(), QPoint(0, 0)), item->size());
        if (!boxRect.contains(rowRect))
            continue; // scrolled out of the list's view
        EXPECT_GT(darkPixels(shot, rowRect), 0) << "the row's text is drawn";
        // right() is the last column inside a rectangle. A row from x 100 and 200 wide ends at
        // 299, so this strip is 50 wide and covers 249 to 298.
        const QRect rightQuarter(rowRect.right() - rowRect.width() / 4, rowRect.top(), rowRect.width() / 4,
                                 rowRect.height());
        EXPECT_GT(darkPixels(shot, rightQuarter), 0) << "the text starts at the right";
    }
    // Showing suggestions, unlike picking one, leaves what was typed.
    EXPECT_EQ(field->input()->text(), QString::fromUtf8("بنادول"));
}

} // namespace
} // namespace vamlor::test
