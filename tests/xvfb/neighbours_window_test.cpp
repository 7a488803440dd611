// The neighbour card, the current account and the dose calculator in the
// program's real window on an X server, signed in against the cloud
// stand-in to the demo pharmacy's three months of books (with their own
// neighbour): a new neighbour's card made by typing its name, medicines sent
// to it, some taken back and cash received, all by Tab, typing and Enter; the
// current account read from the cloud and filtered; a dose computed while
// typing. Every control reached shows its focus frame, no text is cut and the
// Arabic is drawn joined. Pictures: <build>/tests/screenshots/xvfb/neighbours_*.png.

#include "acc/accounting_db.h"
#include "acc/views/neighbour_views.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/router/router.h"
#include "ui/screens/current_account/current_account_screen.h"
#include "ui/screens/dose/dose_calculator_screen.h"
#include "ui/screens/neighbours/neighbours_routes.h"
#include "ui/screens/neighbours/takas_profile_screen.h"
#include "xvfb/demo_walk.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

void shot(QWidget *window, const QString &name)
{
    test::shoot(window, u"neighbours_"_s + name);
}

class NeighboursWindow : public test::DemoBooksWalk
{
};

TEST_F(NeighboursWindow, ANewCardSendsTakesBackAndIsPaidByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startOnDemoBooks({&registerNeighbourRoutes}));
    VamlorApp *window = window_;
    const js::Value pid = models::CurrentSession::currentAccPid();
    const qsizetype cardsBefore = acc::AccountingDB::instance().getNeighbors(pid).size();
    ASSERT_GT(cardsBefore, 0) << "the demo trades with the pharmacy next door";
    // An item of the walk's own, so the amounts below are known.
    js::Record stocked;
    stocked.insert("pharmacyId"_L1, pid);
    stocked.insert("name"_L1, u"أموكسيسيلين 500"_s);
    stocked.insert("qty"_L1, 20);
    stocked.insert("unitCostPrice"_L1, 80);
    stocked.insert("unitSalePrice"_L1, 120);
    ASSERT_TRUE(acc::AccountingDB::instance().addStockItem(stocked));

    auto *page = test::openPage<TakasProfileScreen>(u"/app/takas-profile"_s);
    ASSERT_TRUE(page);
    // 1. The page opens on the name; a new name and Enter make the card.
    ASSERT_TRUE(test::spinUntil([page] { return page->nameInput()->input()->hasFocus(); }, test::kWalkLimitMs))
        << "the card opens with no field focused";
    QTest::qWait(50);
    shot(window, u"empty_card"_s);
    {
        SCOPED_TRACE("empty card");
        test::expectTextsFit(page);
        test::expectFramesOnPage(page, 6);
    }
    ASSERT_TRUE(test::reach(page->nameInput()->input()));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"صيدلية الرحمة"_s));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::toastShows(window, u"تم إنشاء بطاقة صيدلية جديدة"_s)) << test::toastTexts(window).join(u'|').toStdString();
    ASSERT_TRUE(page->card().hasCard());
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->phoneInput(), u"0944555666"_s));
    test::press(Qt::Key_Return); // leaves the phone, which stores it

    // 2. Ten packs sent as a debt.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->sendSelect(), u"أموكسيسيلين 500 (متاح: 20.00)"_s));
    EXPECT_EQ(page->sendUnitInput()->text(), u"80"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->sendQtyInput(), u"10"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->sendAddButton()));
    ASSERT_TRUE(test::spinUntil([page] { return page->card().sendLines().size() == 1; }, 3000));
    shot(window, u"send_staged"_s);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->sendButton()));
    ASSERT_TRUE(test::toastShows(window, u"تم إرسال الأصناف وتسجيلها كدَين"_s));
    EXPECT_EQ(page->balanceField()->text(), u"800.00 (لنا)"_s);
    EXPECT_EQ(page->openItemsTile()->value(), u"1"_s);

    // 3. Three packs back, valued at what they were sent for.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->returnSelect(), u"أموكسيسيلين 500 (متبقٍّ: 10.00)"_s));
    EXPECT_EQ(page->returnUnitInput()->text(), u"80.00"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->returnQtyInput(), u"3"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->returnAddButton()));
    ASSERT_TRUE(test::spinUntil([page] { return page->card().returnLines().size() == 1; }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->returnButton()));
    ASSERT_TRUE(test::toastShows(window, u"تم استلام الإرجاع وتحديث مخزونك"_s));

    // 4. Cash for part of the rest.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->cashAmountInput(), u"200"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->cashNotesInput(), u"دفعة أولى"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->cashButton()));
    ASSERT_TRUE(test::toastShows(window, u"تم تسجيل التسديد النقدي"_s));
    EXPECT_EQ(page->balanceField()->text(), u"360.00 (لنا)"_s);
    EXPECT_EQ(test::gridColumn(page->statementGrid(), 4), (QStringList{u"800.00"_s, u"560.00"_s, u"360.00"_s}));
    EXPECT_EQ(test::gridColumn(page->tallyGrid(), 3), (QStringList{u"7.00"_s}));
    const js::List cards = acc::AccountingDB::instance().getNeighbors(pid);
    ASSERT_EQ(cards.size(), cardsBefore + 1);
    QStringList phones;
    for (const js::Value &card : cards)
        if (acc::NeighbourView(card.toMap()).name() == u"صيدلية الرحمة")
            phones << acc::NeighbourView(card.toMap()).givenPhone();
    EXPECT_EQ(phones, QStringList{u"0944555666"_s});
    QTest::qWait(300);
    shot(window, u"card_after"_s);
    {
        SCOPED_TRACE("card after the exchange");
        test::expectTextsFit(page);
        EXPECT_FALSE(test::expectGridFiguresFit(page).isEmpty());
        test::expectJoinedInAppFont(page->nameInput()->input()->font(), u"صيدلية الرحمة"_s);
    }

    // 5. The current account from the cloud, then only its credits.
    auto *account = test::openPage<CurrentAccountScreen>(u"/app/current-account"_s);
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->list()) << "signed in, the page has a token";
    models::KvListToolbarController *list = account->list()->controller();
    ASSERT_TRUE(test::spinUntil([&] { return !list->items().isEmpty(); }, test::kWalkLimitMs))
        << list->message().value_or(QString()).toStdString();
    EXPECT_NE(account->tiles().at(0)->value(), u"—"_s);
    QTest::qWait(200);
    shot(window, u"current_account"_s);
    {
        SCOPED_TRACE("current account");
        test::expectTextsFit(account);
        test::expectGridFiguresFit(account);
        test::expectFramesOnPage(account, 4);
    }
    QComboBox *type = nullptr;
    for (QComboBox *s : account->list()->findChildren<QComboBox *>())
        if (s->findText(u"دائن"_s) >= 0)
            type = s;
    ASSERT_TRUE(type);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(type, u"دائن"_s));
    ASSERT_TRUE(test::spinUntil([&] { return list->filterValue(u"type"_s) == u"credit"_s && !list->items().isEmpty() &&
                                             test::gridColumn(account->list()->grid(), 2).value(0) == u"—"_s; },
                                test::kWalkLimitMs));
    shot(window, u"current_account_credits"_s);

    // 6. The dose calculator follows the typing.
    using Field = models::DoseCalculator::Field;
    auto *dose = test::openPage<DoseCalculatorScreen>(u"/app/dose-calculator"_s);
    ASSERT_TRUE(dose);
    ASSERT_TRUE(test::spinUntil([dose] { return dose->input(Field::weight)->hasFocus(); }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"15"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(dose->input(Field::dosePerKg), u"10"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(dose->input(Field::strength), u"125"_s));
    EXPECT_EQ(test::gridColumn(dose->resultGrid(), 1), (QStringList{u"150.0 مجم/يوم"_s, u"50.0 مجم/جرعة"_s, u"2.0 مل"_s}));
    EXPECT_FALSE(dose->weightWarning()->isVisible());
    QTest::qWait(200);
    shot(window, u"dose"_s);
    {
        SCOPED_TRACE("dose calculator");
        test::expectTextsFit(dose);
    }
    ASSERT_NO_FATAL_FAILURE(test::typeInto(dose->input(Field::weight), u"61"_s));
    EXPECT_TRUE(dose->weightWarning()->isVisible());
    QTest::qWait(200);
    shot(window, u"dose_warning"_s);
    {
        SCOPED_TRACE("dose warning");
        test::expectTextsFit(dose);
    }
}

} // namespace
