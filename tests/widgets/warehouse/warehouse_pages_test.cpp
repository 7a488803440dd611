// The warehouse page and the staff portal, offscreen, against the cloud
// stand-in: panes made at their first visit, the reload tick, the bell's
// pop-up closed by a press outside it, a tier tap that adds at once and is
// counted in the cart tab's pill, the cutoff box leaving room under the page
// and closed for the run, the portal's role tabs, its single toast and a skip
// that a cancelled prompt does not send; a refresh that brings the same orders
// leaves the portal's list as it is; the portal's dialogs leave it whole to be
// closed; a send button pressed twice sends once and tells once.

#include "core/api/api_client.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/settings/local_prefs.h"
#include "models/warehouse/delivery_cutoff.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"
#include "support/signal_count.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/warehouse_screen.h"
#include "ui/screens/warehouse/wh_item_card.h"
#include "ui/screens/warehouse/wh_promotions.h"
#include "ui/screens/warehouse_staff/staff_portal_screen.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::ui;
using cloudsim::CloudSim;
using cloudsim::FaultRule;
using vamlor::test::settle;
using vamlor::test::spinUntil;

namespace {

class WarehousePages : public test::CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        Start start;
        start.limits = api::ApiClient::Timeouts();
        startProgram(start);
        sim_.seedDemo();
        pharmacy_ = sim_.addPharmacy(QStringLiteral("wh-page"), QStringLiteral("secret123"));
        token_ = sim_.issueToken(pharmacy_);
        models::WhCutoffDismissal::resetForTests();
    }

    void TearDown() override
    {
        CloudProgramFixture::TearDown();
        auth::WarehouseStaffAuth::resetForTests();
        models::WhCutoffDismissal::resetForTests();
    }

    std::unique_ptr<WarehouseScreen> openPage()
    {
        auto page = std::make_unique<WarehouseScreen>(pharmacy_, token_);
        page->resize(1200, 900);
        page->show();
        EXPECT_TRUE(spinUntil([&] { return page->model()->data().all.has_value(); }));
        return page;
    }

    // Presses the button twice while its request is held at the stand-in:
    // the first press is out when the second comes. Then lets it in.
    void pressTwiceWhileHeld(KvButton *button, const QString &path)
    {
        ASSERT_TRUE(button);
        sim_.addFault(FaultRule::hold().on("POST", path));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return sim_.requestCount("POST", path) >= 1; }));
        EXPECT_FALSE(button->isEnabled()) << path.toStdString();
        sim_.openHolds();
    }

    static int alertsOn(QWidget *page)
    {
        int shown = 0;
        for (KvDialogOverlay *d : page->findChildren<KvDialogOverlay *>())
            shown += d->isVisible();
        return shown;
    }

    QString pharmacy_;
    QString token_;
};

TEST_F(WarehousePages, PanesAreMadeAtTheirFirstVisitAndReloadOnLaterOnes)
{
    auto page = openPage();
    EXPECT_NE(page->pane(QStringLiteral("browse")), nullptr);
    EXPECT_NE(page->pane(QStringLiteral("cart")), nullptr);
    EXPECT_EQ(page->pane(QStringLiteral("orders")), nullptr);
    QTest::mouseClick(page->tabButton(QStringLiteral("orders")), Qt::LeftButton);
    QWidget *orders = page->pane(QStringLiteral("orders"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(page->model()->tick(QStringLiteral("orders")), 0);
    QTest::mouseClick(page->tabButton(QStringLiteral("browse")), Qt::LeftButton);
    EXPECT_FALSE(orders->isVisible());
    QTest::mouseClick(page->tabButton(QStringLiteral("orders")), Qt::LeftButton);
    EXPECT_EQ(page->pane(QStringLiteral("orders")), orders); // kept, not made again
    EXPECT_EQ(page->model()->tick(QStringLiteral("orders")), 1);
    // The empty cart shows its total too.
    QStringList texts;
    for (QLabel *l : page->pane(QStringLiteral("cart"))->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.filter(QStringLiteral("الإجمالي: ")).size() == 1) << texts.join(u'|').toStdString();
    // The item takes what the price, quantity, total and remove columns leave.
    auto *lines = page->pane(QStringLiteral("cart"))->findChild<KvGrid *>(QStringLiteral("whCartLines"));
    ASSERT_NE(lines, nullptr);
    QList<std::optional<double>> widths;
    for (const models::KvColumn &c : lines->columns())
        widths << c.width;
    EXPECT_EQ(widths, (QList<std::optional<double>>{std::nullopt, 90, 90, 100, 60}));
}

TEST_F(WarehousePages, TheBellPopUpClosesOnAPressOutsideIt)
{
    auto page = openPage();
    QTest::mouseClick(page->bell(), Qt::LeftButton);
    ASSERT_TRUE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->bellPopup(), Qt::LeftButton, {}, QPoint(4, 4)); // inside: stays
    EXPECT_TRUE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->tabButton(QStringLiteral("cart")), Qt::LeftButton);
    EXPECT_FALSE(page->bellPopup()->isVisible());
    QTest::mouseClick(page->bell(), Qt::LeftButton);
    QTest::mouseClick(page->bell(), Qt::LeftButton); // the bell itself toggles it shut
    EXPECT_FALSE(page->bellPopup()->isVisible());
}

// The pop-up floats under the bell at its end side (the left in this
// right-to-left page) over the tabs, at most 340 high with many rows; read
// rows are faded and the unread count stands in a pill on the bell.
TEST_F(WarehousePages, TheBellPopUpFloatsUnderTheBell)
{
    QByteArray rows;
    for (int i = 1; i <= 30; ++i)
        rows += (i > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(i) + R"(,"title":"إشعار رقم )"
                + QByteArray::number(i) + R"(","created_at":"2026-06-10T08:00:00Z","read_at":)"
                + (i % 2 ? "null" : R"("2026-06-10T09:00:00Z")") + "}";
    cloudsim::FaultRule list = cloudsim::FaultRule::answer(200, R"({"unread_count":15,"results":[)" + rows + "]}");
    list.method = "GET";
    list.pathPrefix = QStringLiteral("/notifications");
    list.remaining = -1;
    sim_.addFault(list);
    auto page = openPage();
    ASSERT_TRUE(spinUntil([&] { return page->model()->notifications().size() == 30; }));
    ASSERT_TRUE(page->bellCount()->isVisible());
    EXPECT_EQ(page->bellCount()->text(), QStringLiteral("15"));
    const QPoint tabsAt = page->tabButton(QStringLiteral("browse"))->mapToGlobal(QPoint());
    QTest::mouseClick(page->bell(), Qt::LeftButton);
    ASSERT_TRUE(page->bellPopup()->isVisible());
    const QRect bell(page->bell()->mapToGlobal(QPoint()), page->bell()->size());
    const QRect popup(page->bellPopup()->mapToGlobal(QPoint()), page->bellPopup()->size());
    EXPECT_EQ(popup.left(), bell.left());
    EXPECT_GE(popup.top(), bell.bottom());
    EXPECT_LE(popup.height(), px(340));
    EXPECT_EQ(page->tabButton(QStringLiteral("browse"))->mapToGlobal(QPoint()), tabsAt) << "the tabs were pushed down";
    int faded = 0;
    for (QGraphicsOpacityEffect *e : page->bellPopup()->findChildren<QGraphicsOpacityEffect *>())
        faded += qFuzzyCompare(e->opacity(), 0.55);
    EXPECT_EQ(faded, 15);
}

TEST_F(WarehousePages, ATierTapAddsThatTierAtOnceCountedInTheCartTab)
{
    auto page = openPage();
    // The card is made when the view comes near it.
    WhItemCard *card = nullptr;
    QScrollBar *bar = page->findChild<KvWorkspace *>()->verticalScrollBar();
    ASSERT_TRUE(spinUntil([&] {
        for (WhItemCard *c : page->findChildren<WhItemCard *>())
            if (c->objectName() == u"all-501-1")
                card = c;
        bar->setValue(bar->value() + bar->pageStep());
        return card != nullptr;
    }));
    ASSERT_GE(card->tierPills().size(), 2);
    KvButton *cartTab = page->tabButton(QStringLiteral("cart"));
    const auto pill = [cartTab] { return cartTab->findChild<KvBadge *>(QStringLiteral("kvCountBadge")); };
    ASSERT_TRUE(pill());
    EXPECT_EQ(pill()->text(), QStringLiteral("0"));
    card->chooseTier(0);
    ASSERT_EQ(page->model()->cart()->cart().size(), 1);
    // The cart's tab counts its lines in the pill after its label.
    EXPECT_EQ(pill()->text(), QStringLiteral("1"));
    EXPECT_TRUE(pill()->isVisible());
    EXPECT_TRUE(cartTab->rect().contains(pill()->geometry()));
    EXPECT_EQ(cartTab->accessibleName(), QStringLiteral("🧺 السلة 1"));
    const js::Record line = page->model()->cart()->cart().lines().first();
    EXPECT_EQ(line.value(QStringLiteral("qty")).toInteger(), 12);
    EXPECT_EQ(line.value(QStringLiteral("unit_price")).toInteger(), 3750);
    EXPECT_TRUE(card->quantity()->isReadOnly());
    card->chooseTier(-1);
    EXPECT_FALSE(card->quantity()->isReadOnly());
    EXPECT_EQ(card->quantity()->text(), QStringLiteral("12"));
}

// The search field holds its magnifier and its camera inside it, the camera
// at its end and next after the field for Tab; a card's barcode follows its
// manufacturer, strength and form as the barcode widget, which copies it.
TEST_F(WarehousePages, SearchIconsInsideTheFieldAndTheCardBarcode)
{
    auto page = openPage();
    WhSearchBox *search = page->searchBox();
    KvIconBtn *camera = search->cameraButton();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->parentWidget(), search);
    EXPECT_TRUE(search->rect().contains(camera->geometry()));
    const bool rtl = search->isRightToLeft();
    EXPECT_LT(rtl ? camera->geometry().center().x() : search->width() - camera->geometry().center().x(),
              search->width() / 4) << "the camera is not at the field's end";
    // Typed text keeps clear of both icons.
    EXPECT_GE(search->textMargins().left(), camera->width());
    EXPECT_GE(search->textMargins().right(), camera->width());
    EXPECT_EQ(camera->toolTip(), QStringLiteral("مسح الباركود بالكاميرا"));
    EXPECT_NE(camera->focusPolicy() & Qt::TabFocus, 0);
    QWidget *next = search->nextInFocusChain();
    while (next && next != camera && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, camera) << "Tab from the search does not reach the camera";
    QTest::keyClick(camera, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return alertsOn(page.get()) == 1; }));
    bool told = false;
    for (QLabel *l : page->findChildren<QLabel *>())
        told = told || (l->isVisible() && l->text() == u"مسح الباركود غير مدعوم في هذا المتصفح");
    EXPECT_TRUE(told);

    search->setText(QStringLiteral("وارفارين"));
    WhItemCard *card = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        for (WhItemCard *c : page->findChildren<WhItemCard *>())
            if (c->objectName().startsWith(u"all-504"))
                card = c;
        return card != nullptr;
    }));
    ItemDetailsWithBarcode *spec = card->specLine();
    ASSERT_TRUE(spec);
    // Read right to left, though it opens with a Latin name: " · " leads
    // into the barcode.
    EXPECT_EQ(spec->textLabel()->leadText().remove(QChar(0x200F)), QStringLiteral("🏭 Taro · 5mg · أقراص · "));
    EXPECT_TRUE(spec->textLabel()->text().isRightToLeft());
    EXPECT_EQ(spec->barcodeText()->shownText(), QStringLiteral("#6281086010046"));
    EXPECT_TRUE(spec->barcodeText()->isVisible());
}

// A send button is busy from its press until the answer: pressed twice, it
// sends once and shows one alert.
TEST_F(WarehousePages, ASendPressedTwiceSendsOnceAndShowsOneAlert)
{
    struct Case
    {
        const char *tab;
        const char *button;
        const char *path;
        std::function<void(WarehouseScreen &)> fill;
    };
    const Case cases[] = {
        {"cart", "whCheckout", "/warehouse/orders",
         [](WarehouseScreen &page) {
             const js::Record item = js::parseJson(R"({"id":501,"name":"بنادول 500 ملغ","unit":"علبة","material_id":1001,
                                                      "qty_available":300,"effective_unit_price":4500})").value.toMap();
             ASSERT_TRUE(page.model()->cart()->add(item, QStringLiteral("2"), std::nullopt));
         }},
        {"ledger", "whPaymentSend", "/warehouse/payments",
         [](WarehouseScreen &page) { page.findChild<KvInput *>(QStringLiteral("whAmount"))->setText(QStringLiteral("5000")); }},
    };
    auto page = openPage();
    for (const Case &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        QTest::mouseClick(page->tabButton(QString::fromLatin1(c.tab)), Qt::LeftButton);
        c.fill(*page);
        auto *button = page->findChild<KvButton *>(QString::fromLatin1(c.button));
        pressTwiceWhileHeld(button, path);
        ASSERT_TRUE(spinUntil([&] { return alertsOn(page.get()) > 0; })) << c.tab;
        EXPECT_EQ(alertsOn(page.get()), 1) << c.tab;
        EXPECT_EQ(sim_.requestCount("POST", path), 1) << c.tab;
        EXPECT_TRUE(button->isEnabled()) << c.tab;
        page->findChild<KvDialogOverlay *>()->dismiss();
        ASSERT_TRUE(spinUntil([&] { return page->findChild<KvDialogOverlay *>() == nullptr; }));
    }
}

// The return's manual name and the payment's note take what their row
// leaves, within their bounds; the amount is marked required in red.
TEST_F(WarehousePages, FormFieldsTakeTheWidthTheirRowLeaves)
{
    auto page = openPage();
    QTest::mouseClick(page->tabButton(QStringLiteral("returns")), Qt::LeftButton);
    QTest::mouseClick(page->tabButton(QStringLiteral("ledger")), Qt::LeftButton);
    const struct
    {
        const char *field;
        double taken, least, most;
    } cases[] = {{"whManualName", 392, 160, 2000}, {"whPaymentNote", 524, 180, 4000}};
    for (const int pageWidth : {1200, 1600}) {
        page->resize(pageWidth, 900);
        QCoreApplication::processEvents();
        for (const auto &c : cases) {
            auto *field = page->findChild<QWidget *>(QString::fromLatin1(c.field));
            ASSERT_NE(field, nullptr) << c.field;
            const double row = unitsFromPx(field->parentWidget()->width());
            EXPECT_GT(row - c.taken, c.least) << c.field; // the row's width decides, not a bound
            EXPECT_EQ(field->width(), px(std::clamp(row - c.taken, c.least, c.most))) << c.field << " at " << pageWidth;
        }
    }
    auto *required = page->findChild<QLabel *>(QStringLiteral("whRequired"));
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(required->text(), QStringLiteral(" *"));
    EXPECT_EQ(required->palette().color(QPalette::WindowText), QColor(0xC6, 0x28, 0x28));
}

TEST_F(WarehousePages, ClosedCutoffBoxStaysClosedForTheRun)
{
    platform::FixedClock clock(QDateTime(QDate(2026, 6, 10), QTime(7, 30)).toMSecsSinceEpoch());
    platform::Clock::setInstance(&clock);
    auto page = openPage();
    ASSERT_TRUE(spinUntil([&] { return page->model()->showCutoff(); }));
    EXPECT_EQ(page->model()->countdown(), QStringLiteral("00:30:00"));
    // The page leaves room under its content for the box (and its gap to
    // the edge): scrolled to its end, the last rows stand above it.
    QWidget *body = page->findChild<KvWorkspace *>()->body();
    ASSERT_TRUE(spinUntil([&] { return page->cutoffBox()->isVisible(); }));
    EXPECT_GE(body->layout()->contentsMargins().bottom(), page->cutoffBox()->height() + 18);
    page->model()->dismissCutoff();
    EXPECT_FALSE(page->cutoffBox()->isVisible());
    page.reset();
    auto again = openPage();
    QTest::qWait(200);
    EXPECT_FALSE(again->model()->showCutoff());
    platform::Clock::setInstance(nullptr);
}

// A search reloads the all-items list only: the cards above it keep what
// was typed into them, the carousel its banner and the strip its scroll.
TEST_F(WarehousePages, ASearchKeepsTheSectionsAboveAllItems)
{
    auto page = openPage();
    const models::WhBrowseData &d = page->model()->data();
    ASSERT_TRUE(spinUntil([&] {
        return !d.offers.isEmpty() && !d.bestSelling.isEmpty() && !d.recent.isEmpty() && !d.banners.isEmpty();
    }));
    QList<QPointer<WhItemCard>> typed;
    ASSERT_TRUE(spinUntil([&] {
        typed.clear();
        for (WhItemCard *c : page->findChildren<WhItemCard *>())
            if (!c->objectName().startsWith(u"all-"))
                typed.append(c);
        return typed.size() >= 3;
    }));
    for (WhItemCard *c : typed)
        c->quantity()->setText(QStringLiteral("7"));
    QPointer<WhCarousel> carousel = page->findChild<WhCarousel *>();
    QPointer<WhOffersStrip> strip = page->findChild<WhOffersStrip *>();
    ASSERT_TRUE(carousel && strip);
    carousel->showBanner(1);
    QScrollBar *stripBar = strip->area()->horizontalScrollBar();
    stripBar->setValue(stripBar->maximum());
    const int stripAt = stripBar->value();

    const int version = d.version;
    page->searchBox()->setText(QStringLiteral("بار"));
    ASSERT_TRUE(spinUntil([&] { return d.version > version; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<WhItemCard> &c : typed) {
        ASSERT_TRUE(c) << "a card above all items was made again";
        EXPECT_EQ(c->quantity()->text(), QStringLiteral("7")) << c->objectName().toStdString();
    }
    ASSERT_TRUE(carousel && strip);
    EXPECT_EQ(carousel->index(), 1);
    EXPECT_EQ(strip->area()->horizontalScrollBar()->value(), stripAt);

    // A manufacturer chosen reloads all items too, and only them.
    page->model()->setManufacturer(d.manufacturers.value(0));
    ASSERT_TRUE(spinUntil([&] { return d.version > version + 1; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(carousel && strip && typed.first());
}

// A lead long enough to leave no cutoff ahead in the evening shows
// "--:--:--"; after midnight the next one lies ahead and the countdown goes on.
TEST_F(WarehousePages, TheCountdownStartsAgainAfterMidnight)
{
    sim_.addFault([] {
        cloudsim::FaultRule r = cloudsim::FaultRule::answer(
            200, R"({"settings":{"cutoff_minutes":900,"slot1_start":"09:00","slot1_end":"12:00",)"
                 R"("slot2_start":"16:00","slot2_end":"20:00"}})");
        r.pathPrefix = QStringLiteral("/warehouse/delivery-settings");
        return r;
    }());
    platform::FixedClock clock(QDateTime(QDate(2026, 6, 10), QTime(20, 0)).toMSecsSinceEpoch());
    platform::Clock::setInstance(&clock);
    auto page = openPage();
    ASSERT_TRUE(spinUntil([&] { return page->model()->showCutoff(); }));
    EXPECT_EQ(page->model()->countdown(), QStringLiteral("--:--:--"));
    // 00:30: this evening's slot less 15 hours is 01:00.
    clock.setMs(QDateTime(QDate(2026, 6, 11), QTime(0, 30)).toMSecsSinceEpoch());
    ASSERT_TRUE(spinUntil([&] { return page->model()->countdown() == u"00:30:00"; }));
    clock.advanceMs(1000);
    EXPECT_TRUE(spinUntil([&] { return page->model()->countdown() == u"00:29:59"; }));
    platform::Clock::setInstance(nullptr);
}

TEST_F(WarehousePages, PortalOfAnEmployeeWhoBothPicksAndDelivers)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    QStringList went;
    StaffPortalScreen portal([&](const QString &path) { went << path; });
    portal.resize(800, 900);
    portal.show();
    ASSERT_TRUE(spinUntil([&] { return portal.roleTab(QStringLiteral("picker")) != nullptr; }));
    EXPECT_TRUE(portal.roleTab(QStringLiteral("picker"))->isChecked());
    ASSERT_TRUE(spinUntil([&] { return portal.model()->orders().has_value(); }));
    QTest::mouseClick(portal.roleTab(QStringLiteral("courier")), Qt::LeftButton);
    EXPECT_EQ(portal.model()->tab(), QStringLiteral("courier"));
    ASSERT_TRUE(spinUntil([&] { return portal.model()->routes().has_value(); }));

    // A blank code sends nothing and shows nothing.
    sim_.clearRequestLog();
    portal.codeField()->setText(QStringLiteral("   "));
    QTest::keyClick(portal.codeField(), Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/warehouse-staff/attendance/scan")), 0);
    EXPECT_FALSE(portal.toastLabel()->isVisible());

    // A cancelled skip prompt sends nothing.
    const js::Record route = portal.model()->routes()->first();
    const QString stopId = js::jsStr(route.value(QStringLiteral("stops")).toArray().first().toMap().value(QStringLiteral("id")));
    settle(portal.model()->skipStop(stopId, std::nullopt));
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/warehouse-staff/route-stops/") + stopId + QStringLiteral("/skip")), 0);

    // The scan of the day's code checks in; two toasts leave only the second.
    portal.codeField()->setText(CloudSim::warehouseGateCode(QDate::currentDate()));
    QTest::keyClick(portal.codeField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return portal.toastLabel()->isVisible(); }));
    EXPECT_EQ(portal.toastLabel()->text(), QStringLiteral("تم تسجيل حضورك ✅"));
    EXPECT_TRUE(portal.codeField()->text().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return portal.model()->attendance().state == 1; }));
    Q_EMIT portal.model()->toast(QStringLiteral("ثانٍ"));
    EXPECT_EQ(portal.toastLabel()->text(), QStringLiteral("ثانٍ"));
    EXPECT_EQ(portal.findChildren<QLabel *>(QStringLiteral("wspToast")).size(), 1);
    // A short toast stays on one line.
    const int oneLine = portal.toastLabel()->height();
    Q_EMIT portal.model()->toast(QStringLiteral("تم تخطّي التوقّف"));
    EXPECT_EQ(portal.toastLabel()->height(), oneLine);
    EXPECT_TRUE(went.isEmpty());
}

TEST_F(WarehousePages, PortalRefreshBringingTheSameOrdersKeepsTheList)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    StaffPortalScreen portal([](const QString &) {});
    portal.resize(800, 900);
    portal.show();
    QPointer<QWidget> box;
    ASSERT_TRUE(spinUntil([&] { return (box = portal.findChild<QWidget *>(QStringLiteral("wspOrder"))) != nullptr; }));
    settle(portal.model()->refreshAll());
    QTest::qWait(200);
    EXPECT_FALSE(box.isNull()); // not made again: the scroll and the focus stay
    portal.model()->setTab(QStringLiteral("courier"));
    QTest::qWait(50);
    EXPECT_TRUE(box.isNull());
}

// The portal's two dialogs, opened from their buttons and closed; the portal
// then goes away (as when the user leaves it) with its memory whole.
TEST_F(WarehousePages, PortalDialogsLeaveThePortalWholeWhenItCloses)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    auto portal = std::make_unique<StaffPortalScreen>([](const QString &) {});
    portal->resize(800, 900);
    portal->show();
    auto press = [&](const QString &text) {
        KvButton *button = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            for (KvButton *b : portal->findChildren<KvButton *>())
                if (b->isVisible() && b->text() == text)
                    button = b;
            return button != nullptr;
        })) << text.toStdString();
        if (!button)
            return;
        QTest::mouseClick(button, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = portal->findChild<KvDialogOverlay *>()) && dialog->isVisible(); }));
        if (text == QStringLiteral("📋 قائمة التحضير")) {
            // Each item's shelf is a white chip, blue with a shelf and grey "بلا رف" without.
            QList<KvBadge *> shelves;
            EXPECT_TRUE(spinUntil([&] { return !(shelves = dialog->findChildren<KvBadge *>(QStringLiteral("wspShelf"))).isEmpty(); }));
            for (KvBadge *chip : shelves) {
                EXPECT_EQ(chip->foreground(), QColor(Qt::white));
                EXPECT_EQ(chip->background(), chip->text() == QStringLiteral("بلا رف") ? QColor(0x75, 0x75, 0x75) : QColor(0x15, 0x65, 0xC0));
            }
        }
        dialog->dismiss();
        ASSERT_TRUE(spinUntil([&] { return portal->findChild<KvDialogOverlay *>() == nullptr; }));
    };
    press(QStringLiteral("📋 قائمة التحضير"));
    portal->model()->setTab(QStringLiteral("courier"));
    ASSERT_TRUE(spinUntil([&] { return portal->model()->routes() && !portal->model()->routes()->isEmpty(); }));
    settle(portal->model()->startRoute(js::jsStr(portal->model()->routes()->first().value(QStringLiteral("id")))));
    press(QStringLiteral("📬 تسليم"));
    QPointer<StaffPortalScreen> watch(portal.get());
    portal.reset();
    EXPECT_TRUE(watch.isNull());
}

// The portal opens with the gate-code field focused; its hint shows there.
TEST_F(WarehousePages, PortalGateCodeHintShowsInTheFocusedField)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    // A caret that does not blink, so two pictures differ by the hint alone.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    StaffPortalScreen portal([](const QString &) {});
    portal.resize(800, 900);
    portal.show();
    portal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&portal));
    QLineEdit *code = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (code = portal.codeField()) && code->hasFocus(); }));
    const QImage hinted = code->grab().toImage();
    const QString hint = code->placeholderText();
    code->setPlaceholderText(QString());
    EXPECT_NE(code->grab().toImage(), hinted);
    code->setPlaceholderText(hint);
    QApplication::setCursorFlashTime(flash);
}

// The portal's sends are busy from the press until the answer: the gate
// code, an order's preparation and a delivery, each pressed twice, send once
// and toast once.
TEST_F(WarehousePages, PortalSendsPressedTwiceSendOnceAndToastOnce)
{
    ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(
                           QString::fromLatin1(CloudSim::kDemoCourierUsername),
                           QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                    .ok());
    StaffPortalScreen portal([](const QString &) {});
    portal.resize(800, 900);
    portal.show();
    ASSERT_TRUE(spinUntil([&] { return portal.model()->orders() && !portal.model()->orders()->isEmpty(); }));
    const auto shownButton = [&](const QString &text) {
        KvButton *found = nullptr;
        spinUntil([&] {
            for (KvButton *b : portal.findChildren<KvButton *>())
                if (b->isVisible() && b->text() == text)
                    found = b;
            return found != nullptr;
        });
        return found;
    };
    const auto pressedOnce = [&](KvButton *button, const QString &path) {
        test::Count toasts(portal.model(), &models::StaffPortalModel::toast);
        pressTwiceWhileHeld(button, path);
        EXPECT_TRUE(spinUntil([&] { return toasts.size() > 0; })) << path.toStdString();
        EXPECT_EQ(toasts.size(), 1) << path.toStdString();
        EXPECT_EQ(sim_.requestCount("POST", path), 1) << path.toStdString();
    };

    portal.codeField()->setText(CloudSim::warehouseGateCode(QDate::currentDate()));
    pressedOnce(shownButton(QStringLiteral("تسجيل")), QStringLiteral("/warehouse-staff/attendance/scan"));

    const QString orderId = js::jsStr(portal.model()->orders()->first().value(QStringLiteral("id")));
    pressedOnce(shownButton(QStringLiteral("▶ بدء التحضير")),
                QStringLiteral("/warehouse-staff/orders/") + orderId + QStringLiteral("/start-prep"));

    portal.model()->setTab(QStringLiteral("courier"));
    ASSERT_TRUE(spinUntil([&] { return portal.model()->routes() && !portal.model()->routes()->isEmpty(); }));
    const js::Record route = portal.model()->routes()->first();
    settle(portal.model()->startRoute(js::jsStr(route.value(QStringLiteral("id")))));
    const QString stopOrder = js::jsStr(models::routeStops(route).first().value(QStringLiteral("order")).toMap()
                                            .value(QStringLiteral("id")));
    QTest::mouseClick(shownButton(QStringLiteral("📬 تسليم")), Qt::LeftButton);
    KvInput *code = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (code = portal.findChild<KvInput *>(QStringLiteral("wspDeliveryCode"))); }));
    code->setText(QStringLiteral("0000")); // refused: a refusal is told once too
    pressedOnce(portal.findChild<KvButton *>(QStringLiteral("wspConfirmDelivery")),
                QStringLiteral("/warehouse-staff/orders/") + stopOrder + QStringLiteral("/deliver"));
}

TEST_F(WarehousePages, PortalWithoutATokenGoesToTheLogin)
{
    QStringList went;
    StaffPortalScreen portal([&](const QString &path) { went << path; });
    ASSERT_TRUE(spinUntil([&] { return !went.isEmpty(); }));
    EXPECT_EQ(went, QStringList{QStringLiteral("/warehouse-staff/login")});
    EXPECT_EQ(sim_.requestCount("GET", QStringLiteral("/warehouse-staff/me")), 0);
}

} // namespace
