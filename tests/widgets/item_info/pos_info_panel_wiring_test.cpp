// The item information panel of the sale screen with its catalogue tabs:
// the loads start when another stock item is selected (even with the
// overview showing, whose last lines carry the catalogue identity), a tab
// click asks the catalogue nothing, an available alternative goes into the
// controller's cart, and each tab shows its own content or the note.

#include "unit/item_info_models/item_info_fixture.h"

#include "core/settings/local_prefs.h"
#include "models/pos/item_medical_info.h"
#include "models/pos/pos_controller.h"
#include "support/offline_pos_backend.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/screens/pos/item_alternatives_panel.h"
#include "ui/screens/pos/item_medical_panel.h"
#include "ui/screens/pos/item_quick_info_dialog.h"
#include "ui/screens/pos/pos_info_panel.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test::iteminfo;
using namespace vamlor::ui;

namespace {

KvButton *infoPanelButton(QWidget *root, const QString &start)
{
    for (KvButton *b : root->findChildren<KvButton *>())
        if (b->text().startsWith(start) && b->isVisibleTo(root))
            return b;
    return nullptr;
}

class PosInfoPanelWiring : public ItemInfoTest
{
protected:
    void SetUp() override
    {
        ItemInfoTest::SetUp();
        prefs = std::make_unique<settings::LocalPrefs>(dir.filePath(QStringLiteral("prefs.json")));
        settings::LocalPrefs::setInstance(prefs.get());
    }
    void TearDown() override
    {
        settings::LocalPrefs::setInstance(nullptr);
        prefs.reset();
        ItemInfoTest::TearDown();
    }
    QTemporaryDir dir;
    std::unique_ptr<settings::LocalPrefs> prefs;
};

TEST_F(PosInfoPanelWiring, TheCatalogueTabsFollowTheSelectedItemAndAddToTheCart)
{
    const Record sold = addItem(R"({"name":"Ibuprofen Teva","materialId":"1","qty":5,"unitSalePrice":900,
        "priceHistory":[{"date":"2026-03-01T10:00:00.000Z","from":800,"to":900}]})");
    const Record other = addItem(R"({"name":"Brufen","materialId":"2","qty":4,"unitSalePrice":1500})");
    catalogue.materials.insert(QStringLiteral("1"), jrec(R"({"name":"Ibuprofen 400","active_ingredient":"ibuprofen",
        "atc_code":"M01AE01","active_ingredients":[{"ingredient_name_en":"Ibuprofen","atc_code":"M01AE01"}]})"));
    catalogue.alternatives.insert(QStringLiteral("1"), jrec(R"({"match_type":"atc","exact":[{"id":2,"name":"Brufen"}]})"));
    Record monograph = jrec(R"({"code":"M01AE01","source":"ai","lang":"ar"})");
    monograph.insert(QStringLiteral("sections"), jrec(R"({"indications":"الألم والحمى"})"));
    catalogue.monographs.insert(QStringLiteral("M01AE01"), monograph);

    models::PosController pos(kItemPid, test::offlinePosBackend());
    pos.init();
    PosInfoPanel panel(&pos, &catalogue);
    QObject::connect(&pos, &models::PosController::changed, &panel, [&panel] { panel.refresh(); });
    panel.resize(300, 700);
    panel.show();

    // Selected with the overview showing: the three loads run and the
    // overview ends with the catalogue identity.
    ASSERT_FALSE(pos.addToCart(sold.value(QStringLiteral("id")), QStringLiteral("pack")));
    ASSERT_TRUE(test::spinUntil([&] {
        return panel.overviewTexts().contains(QStringLiteral("🔗 مرتبط بشجرة المواد: Ibuprofen 400"));
    }));
    EXPECT_TRUE(panel.overviewTexts().contains(QStringLiteral("المادة الفعّالة: ibuprofen")));
    EXPECT_TRUE(panel.overviewTexts().contains(QStringLiteral("كود ATC: M01AE01")));
    ASSERT_TRUE(test::spinUntil([&] { return panel.medicalPanel()->model().monograph().has_value(); }));
    EXPECT_TRUE(catalogue.calls.contains(QStringLiteral("alternatives:1")));

    // The tabs show what was loaded; clicking them asks nothing.
    const qsizetype asked = catalogue.calls.size();
    panel.setTab(QStringLiteral("medinfo"));
    EXPECT_EQ(panel.shownTab(), panel.medicalPanel());
    panel.setTab(QStringLiteral("pricehistory"));
    EXPECT_TRUE(qobject_cast<PriceHistoryListView *>(panel.shownTab()));
    panel.setTab(QStringLiteral("alternatives"));
    EXPECT_EQ(panel.shownTab(), panel.alternativesPanel());
    EXPECT_EQ(catalogue.calls.size(), asked);

    // An alternative on the shelf goes into the controller's cart.
    KvButton *brufen = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (brufen = infoPanelButton(&panel, QStringLiteral("Brufen"))); }));
    brufen->setFocus();
    QTest::keyClick(brufen, Qt::Key_Space);
    ASSERT_EQ(pos.cartSize(), 2);
    EXPECT_EQ(js::jsStr(pos.cart().at(1).toMap().value(QStringLiteral("stockId"))),
              js::jsStr(other.value(QStringLiteral("id"))));

    // Without a line every catalogue tab shows the note instead.
    pos.clearCart();
    for (const char *tab : {"alternatives", "pricehistory", "medinfo"}) {
        panel.setTab(QString::fromLatin1(tab));
        SCOPED_TRACE(tab);
        EXPECT_NE(panel.shownTab(), panel.alternativesPanel());
        EXPECT_NE(panel.shownTab(), panel.medicalPanel());
        EXPECT_FALSE(qobject_cast<PriceHistoryListView *>(panel.shownTab()));
        EXPECT_TRUE(panel.shownTab()->isVisible());
    }
    // The kept tabs still belong to the panel.
    EXPECT_EQ(panel.alternativesPanel()->parent(), &panel);
    EXPECT_EQ(panel.medicalPanel()->parent(), &panel);
}

// A substitute with a long name, its maker, strength and barcode is wider
// than the panel: its row wraps, so the price at its end stays in sight and
// the panel does not scroll sideways.
TEST_F(PosInfoPanelWiring, ALongAlternativeWrapsInsideThePanel)
{
    const Record sold = addItem(R"({"name":"Amoxicillin","materialId":"5","qty":5,"unitSalePrice":900})");
    addItem(R"({"name":"Amoxicillin Clavulanate Forte Suspension","materialId":"6","barcode":"6281086010015",
        "qty":3,"unitSalePrice":2500})");
    catalogue.materials.insert(QStringLiteral("5"), jrec(R"({"name":"Amoxicillin"})"));
    catalogue.alternatives.insert(QStringLiteral("5"), jrec(R"({"match_type":"atc","exact":[{"id":6,
        "name":"Amoxicillin Clavulanate Forte Suspension","manufacturer":"Pharma International Laboratories",
        "strength":"457 mg / 5 ml"}]})"));
    models::PosController pos(kItemPid, test::offlinePosBackend());
    pos.init();
    PosInfoPanel panel(&pos, &catalogue);
    QObject::connect(&pos, &models::PosController::changed, &panel, [&panel] { panel.refresh(); });
    panel.resize(300, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_FALSE(pos.addToCart(sold.value(QStringLiteral("id")), QStringLiteral("pack")));
    panel.setTab(QStringLiteral("alternatives"));
    KvButton *row = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        return (row = infoPanelButton(&panel, QStringLiteral("Amoxicillin Clavulanate"))) != nullptr;
    }));
    QApplication::processEvents();
    auto *scroll = panel.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(row->mapTo(scroll->viewport(), QPoint(row->width(), 0)).x(), scroll->viewport()->width());
    EXPECT_GE(row->mapTo(scroll->viewport(), QPoint(0, 0)).x(), 0);
    // All of its text fits the wrapped lines it is given.
    EXPECT_GE(row->height(), row->heightForWidth(row->width()));
    EXPECT_GT(row->height(), row->minimumSizeHint().height());
}

} // namespace
