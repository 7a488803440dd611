// The preparations page over a small store: the library shows the stored
// formulas and its search narrows them; every write of the page and of its
// formula dialog goes through the models, and a disk that takes nothing shows
// the disk message and changes nothing.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/preparations/preparations_screen.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

// Drives the preparations screen with simulated clicks and key strokes over a store seeded with
// one stock item and two formulas that use it. SetUp fills the store before the screen is built,
// and the tests compare the library grid's rows with the names they seeded. The delete, import and
// edit tests make the same write twice: first in a block that holds a FullDisk, where the toast
// must appear and the rows must stay, then after the block, where it must succeed. The second pass
// shows that a failed write leaves the page usable.
class PreparationsPage : public StoreTest<>
{
protected:
    PreparationsPage() : StoreTest(localMs(2026, 3, 10, 9), 11) {}

    void SetUp() override
    {
        // The base goes first because the next lines read the session's pid and write to db().
        StoreTest::SetUp();
        const js::Value pid = models::CurrentSession::currentAccPid();
        js::Record zinc = rec(R"({"name":"أكسيد الزنك","qty":1,"unitsPerPack":10,"looseQty":0,"unitCostPrice":20})");
        zinc.insert(QStringLiteral("pharmacyId"), pid);
        // The item is stored before the formulas because their ingredient records carry its id as
        // stockId.
        const js::Record item = *db().addStockItem(zinc);
        for (const char *text : {R"({"name":"معجون الزنك","form":"مرهم","yieldQty":50,"yieldUnit":"غرام",
                                    "shelfLifeDays":90})",
                                 R"({"name":"كريم مرطب","form":"كريم","yieldQty":100,"yieldUnit":"غرام"})"}) {
            js::Record f = rec(text);
            f.insert(QStringLiteral("pharmacyId"), pid);
            js::Record ing = rec(R"({"name":"أكسيد الزنك","qtyPerBatch":4,"unit":"غرام"})");
            ing.insert(QStringLiteral("stockId"), item.value(QStringLiteral("id")));
            f.insert(QStringLiteral("ingredients"), js::List{ing});
            ids_ << js::jsStr(db().addFormula(f).value(QStringLiteral("id")));
        }
        page_ = std::make_unique<PreparationsScreen>();
        page_->resize(1400, 1000);
        page_->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test clicks on a
        // window that was not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    void TearDown() override
    {
        // As a member the page would otherwise live until the fixture is destroyed, which is after
        // the base's TearDown.
        page_.reset();
        StoreTest::TearDown();
    }

    QStringList names() const { return columnTexts(page_->library(), 0); }
    // Gives -1 when the name is not shown. Tests look rows up by name because the newest formula
    // comes first: the paste, seeded first, stands in row 1.
    int rowOf(const QString &name) const { return int(names().indexOf(name)); }

    // Presses the library row's icon with this tooltip.
    void pressRowIcon(int row, const QString &tip)
    {
        KvGrid *grid = page_->library();
        // Column 4 holds the row's buttons as a cell widget, which may not exist yet when the rows
        // do, hence the wait.
        ASSERT_TRUE(spinUntil([&] { return grid->cellWidget(row, 4) != nullptr; }));
        for (KvIconBtn *b : grid->cellWidget(row, 4)->findChildren<KvIconBtn *>())
            if (b->toolTip() == tip) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        // FAIL and ASSERT_TRUE leave a function with a plain return, so this helper has to be
        // void, and the calling test runs on after them.
        FAIL() << "no icon " << tip.toStdString();
    }

    QStringList ids_;
    std::unique_ptr<PreparationsScreen> page_;
};

TEST_F(PreparationsPage, OpensWithTheStoredFormulasAndTheSearchNarrowsThem)
{
    // The newest first, as the store keeps them.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("كريم مرطب"), QStringLiteral("معجون الزنك")}));
    // Form, yield with its unit, and the shelf life ("—" when none was given).
    const KvGridRow &paste = page_->library()->rows().at(1);
    EXPECT_EQ(paste.at(1).plainText(), QStringLiteral("مرهم"));
    EXPECT_EQ(paste.at(2).plainText(), QStringLiteral("50.00 غرام"));
    EXPECT_EQ(paste.at(3).plainText(), QStringLiteral("90 يوم"));
    // Row 0 is the cream, seeded without shelfLifeDays.
    EXPECT_EQ(page_->library()->rows().at(0).at(3).plainText(), QStringLiteral("—"));

    page_->librarySearch()->setFocus();
    typeText(page_->librarySearch(), QStringLiteral("كريم"));
    // The typed word stands in the cream's name and form and in neither of the paste's, so one row
    // remains.
    EXPECT_EQ(names(), QStringList{QStringLiteral("كريم مرطب")});
    // Catches a refilter that clears or rebuilds the field while the user is typing.
    EXPECT_EQ(page_->librarySearch()->text(), QStringLiteral("كريم"));
}

TEST_F(PreparationsPage, ADeleteOnAFullDiskShowsTheDiskMessageAndKeepsTheFormula)
{
    {
        FullDisk disk;
        pressRowIcon(rowOf(QStringLiteral("معجون الزنك")), QStringLiteral("حذف"));
        ASSERT_TRUE(confirmOpenDialog(page_.get()));
        // The toast is awaited while the disk is still full. Were the block to end earlier, a late
        // write could succeed and the test would prove nothing.
        ASSERT_TRUE(waitForToast(page_.get(), AccountingDB::saveFailedMessage()));
    }
    // Store and grid are checked apart: a row removed from the view too early or a record dropped
    // from the store would each show up here.
    EXPECT_EQ(db().getFormulas(models::CurrentSession::currentAccPid()).size(), 2);
    EXPECT_EQ(names().size(), 2);

    pressRowIcon(rowOf(QStringLiteral("معجون الزنك")), QStringLiteral("حذف"));
    ASSERT_TRUE(confirmOpenDialog(page_.get()));
    ASSERT_TRUE(spinUntil([&] { return names() == QStringList{QStringLiteral("كريم مرطب")}; }));
}

TEST_F(PreparationsPage, APresetImportOnAFullDiskShowsTheDiskMessageAndAddsNothing)
{
    {
        FullDisk disk;
        QTest::mouseClick(page_->importButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForToast(page_.get(), AccountingDB::saveFailedMessage()));
    }
    EXPECT_EQ(names().size(), 2);

    QTest::mouseClick(page_->importButton(), Qt::LeftButton);
    // Asks for more than the two seeded rows rather than an exact number, so the test does not
    // depend on how many presets there are.
    ASSERT_TRUE(spinUntil([&] { return names().size() > 2; }));
}

TEST_F(PreparationsPage, AnEditSavedOnAFullDiskShowsTheDiskMessageAndKeepsTheDialogOpen)
{
    pressRowIcon(rowOf(QStringLiteral("معجون الزنك")), QStringLiteral("تعديل"));
    // QPointer turns null when the dialog is destroyed, which lets the checks after saving tell a
    // deleted dialog from an open one.
    const QPointer<KvDialogOverlay> dialog = waitForDialog(page_.get());
    ASSERT_TRUE(dialog);
    // The dialog opens with what is stored.
    KvInput *name = nullptr;
    // The field is recognised by its content, so finding it also proves that the dialog loaded the
    // formula.
    for (KvInput *in : dialog->findChildren<KvInput *>())
        if (in->text() == QStringLiteral("معجون الزنك"))
            name = in;
    ASSERT_TRUE(name) << "the name field shows the stored name";
    // With the old text selected, typing replaces it instead of adding to it.
    name->selectAll();
    typeText(name, QStringLiteral("معجون أكسيد الزنك"));
    KvButton *save = buttonNamed(dialog, QStringLiteral("💾 حفظ"));
    ASSERT_TRUE(save);
    {
        FullDisk disk;
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitForToast(page_->window(), AccountingDB::saveFailedMessage()));
    }
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_TRUE(names().contains(QStringLiteral("معجون الزنك")));

    QTest::mouseClick(save, Qt::LeftButton);
    // The same click now succeeds without retyping. Closed and already deleted both count as gone,
    // and the null check comes first to keep isClosed() off a dead pointer.
    ASSERT_TRUE(spinUntil([&] { return !dialog || dialog->isClosed(); }));
    ASSERT_TRUE(spinUntil([&] { return names().contains(QStringLiteral("معجون أكسيد الزنك")); }));
    EXPECT_FALSE(names().contains(QStringLiteral("معجون الزنك")));
}

} // namespace
