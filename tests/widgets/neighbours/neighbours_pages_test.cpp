// The neighbour card, the current account and the dose calculator as pages
// over small stores: a card made by typing its name and Enter with the phone
// typed first, a staged line removed by its ✖, the send button following the
// staged list, a partial send that keeps what stayed, a full disk that says
// so; the current account without a token; doses following the typing.

#include "acc/collection_keys.h"
#include "models/access/current_session.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/screens/current_account/current_account_screen.h"
#include "ui/screens/dose/dose_calculator_screen.h"
#include "ui/screens/neighbours/takas_profile_screen.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;

namespace {

// Types and clicks through the neighbour, account and dose pages, then compares what they show
// with what the store holds. The fixture puts one stock item in the store, ten pieces at a unit
// cost of 4, and the neighbour tests open their page over that same store. The two sending tests
// make a card first, stage lines through stage() and press send. The last two tests use no
// fixture, since their pages are built without a pharmacy or a card.
class NeighbourPage : public StoreTest<>
{
protected:
    NeighbourPage() : StoreTest(localMs(2026, 3, 20, 10), 4) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // Read only after the base SetUp has run. The item, the cards and the pages are all tied
        // to this one id, so a page sees just what the test stored.
        pid_ = models::CurrentSession::currentAccPid();
        js::Record item;
        item.insert(u"pharmacyId"_s, pid_);
        item.insert(u"name"_s, u"أموكسيل"_s);
        item.insert(u"qty"_s, 10);
        // Sent goods are valued at this cost: three pieces come to the 12.00 expected after the
        // send.
        item.insert(u"unitCostPrice"_s, 4);
        itemId_ = js::jsStr(db().addStockItem(item)->value(u"id"_s));
    }
    // The ASSERT ends only this helper, not the test that called it, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    static void open(QWidget &page)
    {
        page.resize(1300, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Picks the item, types the quantity and presses Enter in it.
    void stage(TakasProfileScreen &page, const QString &qty)
    {
        page.card().chooseSend(itemId_);
        page.sendQtyInput()->setFocus();
        typeText(page.sendQtyInput(), qty);
        QTest::keyClick(page.sendQtyInput(), Qt::Key_Return);
    }
    QString newCard()
    {
        js::Record card;
        card.insert(u"pharmacyId"_s, pid_);
        card.insert(u"name"_s, u"الشفاء"_s);
        return js::jsStr(db().addNeighbor(card).value(u"id"_s));
    }

    js::Value pid_;
    QString itemId_;
};

TEST_F(NeighbourPage, ANameTypedAfterThePhoneMakesOneCardWithBoth)
{
    // The empty id opens the page with no card chosen; the card comes into being only through the
    // typing below.
    TakasProfileScreen page(pid_, QString());
    ASSERT_NO_FATAL_FAILURE(open(page));
    EXPECT_EQ(page.tallyGrid()->rowCount(), 0);
    EXPECT_FALSE(page.sendButton()->isEnabled());
    page.phoneInput()->setFocus();
    typeText(page.phoneInput(), u"0944"_s);
    page.nameInput()->input()->setFocus();
    // Waits until the focus has really moved, so the phone field is already left, with its text in
    // it, before the name is typed.
    ASSERT_TRUE(spinUntil([&] { return page.nameInput()->input()->hasFocus(); }));
    typeText(page.nameInput()->input(), u"صيدلية الرحمة"_s);
    QTest::keyClick(page.nameInput()->input(), Qt::Key_Return);
    ASSERT_TRUE(waitForToast(&page, u"تم إنشاء بطاقة صيدلية جديدة"_s)) << toastTexts(&page).join(u'|').toStdString();
    // One card, not two: leaving the phone field must not make a card of its own, and the phone
    // typed earlier must end up on the card the name makes.
    const js::List cards = db().getNeighbors(pid_);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.first().toMap().value(u"phone"_s), js::Value(u"0944"_s));
    EXPECT_EQ(page.balanceField()->text(), u"0.00"_s);
}

TEST_F(NeighbourPage, StagedLinesAreRemovedByTheirCrossAndEnableTheSend)
{
    const QString id = newCard();
    TakasProfileScreen page(pid_, id);
    ASSERT_NO_FATAL_FAILURE(open(page));
    stage(page, u"2"_s);
    stage(page, u"3"_s);
    // Staging the same item twice keeps two lines; the quantities are not added up to 5.
    ASSERT_EQ(page.card().sendLines().size(), 2);
    EXPECT_TRUE(page.sendButton()->isEnabled());
    KvButton *cross = nullptr;
    // The predicate both looks for the button and keeps it, because the staged list may be drawn a
    // few turns after the line is added.
    ASSERT_TRUE(spinUntil([&] { return (cross = buttonNamed(page.sendStaged(), u"✖"_s)) != nullptr; }));
    QTest::mouseClick(cross, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return page.card().sendLines().size() == 1; }));
    // The 3 is left, so the first cross found belonged to the line of 2.
    EXPECT_DOUBLE_EQ(page.card().sendLines().first().qty, 3);
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, u"تم إرسال الأصناف وتسجيلها كدَين"_s));
    EXPECT_FALSE(page.sendButton()->isEnabled());
    // 3 pieces at 4 make 12.00, and the word in brackets says the debt is owed to us.
    EXPECT_EQ(page.balanceField()->text(), u"12.00 (لنا)"_s);
    EXPECT_EQ(page.openItemsTile()->value(), u"1"_s);
    EXPECT_EQ(columnTexts(page.tallyGrid(), 3), (QStringList{u"3.00"_s}));
    EXPECT_EQ(columnTexts(page.statementGrid(), 4), (QStringList{u"12.00"_s}));
    // After the send the item select is back on its empty choice.
    EXPECT_EQ(page.sendSelect()->currentValue().toString(), QString());
}

TEST_F(NeighbourPage, AFullDiskIsToldAndTheLinesStayStaged)
{
    const QString id = newCard();
    TakasProfileScreen page(pid_, id);
    ASSERT_NO_FATAL_FAILURE(open(page));
    stage(page, u"2"_s);
    {
        // Lives until a toast is up, so the whole attempt to save runs while the disk counts as
        // full.
        FullDisk disk;
        QTest::mouseClick(page.sendButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !toastTexts(&page).isEmpty(); }));
    }
    EXPECT_FALSE(toastTexts(&page).contains(u"تم إرسال الأصناف وتسجيلها كدَين"_s));
    EXPECT_EQ(page.card().sendLines().size(), 1);
    EXPECT_TRUE(page.sendButton()->isEnabled());
    // Nothing half saved: the store has no transaction, the statement has no row and the line can
    // be sent again.
    EXPECT_TRUE(db().accReadAll(acc::CollectionKeys::kNeighborTx()).isEmpty());
    EXPECT_EQ(page.statementGrid()->rowCount(), 0);
}

TEST(CurrentAccountPage, WithoutATokenAsksToSignInAndAsksNothing)
{
    // The braces matter: with round brackets around QString() this would declare a function, not a
    // page.
    CurrentAccountScreen page{QString()};
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.list(), nullptr);
    ASSERT_NE(page.emptyGrid(), nullptr);
    EXPECT_EQ(page.emptyGrid()->rowCount(), 0);
    // A dash rather than 0, so an unknown figure is not read as a real one.
    for (KvStat *tile : page.tiles())
        EXPECT_EQ(tile->value(), u"—"_s);
}

TEST(DoseCalculatorPage, ResultsFollowTheTyping)
{
    using Field = models::DoseCalculator::Field;
    DoseCalculatorScreen page;
    page.resize(1000, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.input(Field::dosesPerDay)->text(), u"3"_s);
    EXPECT_FALSE(page.resultGrid()->isVisible());
    typeText(page.input(Field::weight), u"15"_s);
    // The weight alone gives nothing; the grid appears once the dose per kilogram is there too.
    EXPECT_FALSE(page.resultGrid()->isVisible());
    typeText(page.input(Field::dosePerKg), u"10"_s);
    ASSERT_TRUE(page.resultGrid()->isVisible());
    // 15 kg at 10 per kg is 150 a day, and the default 3 doses a day make 50 each.
    EXPECT_EQ(columnTexts(page.resultGrid(), 1), (QStringList{u"150.0 مجم/يوم"_s, u"50.0 مجم/جرعة"_s}));
    typeText(page.input(Field::strength), u"125"_s);
    // value(2) gives an empty text when the third row is missing, so that shows as a mismatch. A
    // dose of 50 in 2.0 ml means the 125 is counted per 5 ml.
    EXPECT_EQ(columnTexts(page.resultGrid(), 1).value(2), u"2.0 مل"_s);
    EXPECT_FALSE(page.weightWarning()->isVisible());
    // The typing is added to the 15 already in the field.
    typeText(page.input(Field::weight), u"0"_s); // 150 kg
    EXPECT_TRUE(page.weightWarning()->isVisible());
}

} // namespace
