// The stock pages in the program's real window on an X server: signed in
// against the cloud stand-in, an item is added through its card, found by
// name and barcode, sorted and filtered, repriced in bulk, counted by typing
// barcodes and approved, followed in its ledger, written off on the expiry
// page and exported; fields are reached by Tab and typed into, their focus
// frames checked, dialogs saved by Tab and Enter. Screenshots of each page land in
// <build>/tests/screenshots/xvfb/stock_*.png for a person to look at; every
// shown label and button text must fit its widget.

#include "acc/accounting_db.h"
#include "core/files/downloads.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_job.h"
#include "ui/print/print_layout.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/expiry/expiry_routes.h"
#include "ui/screens/expiry/expiry_screen.h"
#include "ui/screens/stock/item_ledger_screen.h"
#include "ui/screens/stock/stock_count_screen.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/screens/stock/stock_screen.h"
#include "ui/shell/acc_shell.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

// The walk's pictures are stock_*.png.
void stockShot(QWidget *window, const QString &name)
{
    test::shoot(window, u"stock_"_s + name);
}

void clickAndWait(QWidget *target)
{
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::qWait(100);
}

class StockWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
        test::WindowWalk::SetUp();
    }
    void TearDown() override
    {
        test::WindowWalk::TearDown();
        files::setDownloadFolderOverride(QString());
    }
    QTemporaryDir downloads_;
};

TEST_F(StockWindow, AddFindRepriceCountLedgerWriteOffAndExport)
{
    // Sign in as the demo pharmacy.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerStockRoutes, &registerExpiryRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    acc::AccountingDB &db = acc::AccountingDB::instance();
    const js::Value pid = models::CurrentSession::currentAccPid();
    const QString name = u"كريم مرطب 50 مل"_s;
    const QString barcode = u"6291000000017"_s;

    // 1. The stock list, and a new item through its card.
    router.go(u"/app/stock"_s);
    ASSERT_TRUE(test::reached(u"/app/stock"_s));
    auto *stock = qobject_cast<StockScreen *>(router.currentPage());
    ASSERT_TRUE(stock);
    stockShot(window, u"list_empty"_s);
    clickAndWait(stock->actionButton(u"+ صنف جديد"_s));
    KvDialogOverlay *card = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (card = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    auto field = [&](const char *key) { return card->findChild<KvInput *>(u"card_"_s + QLatin1StringView(key)); };
    ASSERT_TRUE(field("name"));
    ASSERT_TRUE(test::spinUntil([&] { return field("name")->hasFocus(); }, 3000)) << "the card opens unfocused";
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field("name"), name));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field("barcode"), barcode));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field("unitCostPrice"), u"1000"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field("unitSalePrice"), u"1500"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(field("reorderLevel"), u"0"_s));
    stockShot(window, u"card"_s);
    {
        SCOPED_TRACE("item card");
        test::expectTextsFit(card->panel());
        for (QLabel *l : card->panel()->findChildren<QLabel *>())
            if (l->text() == u"الباركود"_s)
                test::expectJoinedInAppFont(l->font(), u"الباركود"_s);
    }
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(card->findChild<KvButton *>(u"cardSave"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs)) << "the card did not close";
    const auto added = db.findStockByNameOrBarcode(pid, QString(), barcode);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->value(u"reorderLevel"_s), js::Value(0));
    const js::Value id = added->value(u"id"_s);

    // 2. Found by name and by barcode among the items without movement.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(stock->statusSelect(), u"بلا حركة (أُضيف ولم يُبَع/يُشترَ)"_s));
    EXPECT_EQ(stock->statusSelect()->shownValue(), u"idle"_s) << "the select does not show the pick";
    ASSERT_NO_FATAL_FAILURE(test::typeInto(stock->searchField(), u"مرطب"_s));
    KvGrid *grid = stock->list()->grid();
    ASSERT_TRUE(test::spinUntil([&] { return grid->rowCount() == 1; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(stock->searchField(), barcode));
    ASSERT_TRUE(test::spinUntil([&] { return stock->model().resultCount() == 1 && grid->rowCount() == 1; }, test::kWalkLimitMs));
    EXPECT_EQ(grid->rows().first().at(2).plainText(), name);
    // 3. Sorted by name (ascending, the arrow shows), then repriced in bulk.
    clickAndWait(stock->headerButton(u"اسم الصنف"_s));
    ASSERT_TRUE(test::spinUntil([&] { return stock->headerButton(u"اسم الصنف"_s)->text().endsWith(u" ▲"_s); }, test::kWalkLimitMs));
    stockShot(window, u"list_found"_s);
    test::expectTextsFit(stock);
    test::expectFramesOnPage(stock);
    clickAndWait(stock->actionButton(u"💲 تحديث الأسعار جماعيًا"_s));
    KvDialogOverlay *bulk = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (bulk = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(bulk->findChild<KvInput *>(u"bulkValue"_s), u"10"_s));
    stockShot(window, u"bulk_price"_s);
    test::expectTextsFit(bulk->panel());
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(bulk->panel(), u"💾 حفظ"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"unitSalePrice"_s), js::Value(1650));

    // 4. A count over the page's item: three scans typed with Enter, the
    // report, and one approval.
    clickAndWait(stock->actionButton(u"📋 جرد المخزون"_s));
    ASSERT_TRUE(test::reached(u"/app/stock-count"_s));
    auto *count = qobject_cast<StockCountScreen *>(router.currentPage());
    ASSERT_TRUE(count);
    // The scan field has the focus as the page shows, while the items the
    // list handed over are still being read: the scans go in at once and
    // stay in the count.
    QCoreApplication::processEvents();
    ASSERT_TRUE(count->scanField()->hasFocus()) << "the scan field has not the focus as the page shows";
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(test::typeHere(barcode));
        test::press(Qt::Key_Return);
        EXPECT_TRUE(count->scanField()->hasFocus());
    }
    ASSERT_EQ(count->model().lines().size(), 1);
    EXPECT_EQ(count->model().lines().first().toMap().value(u"qty"_s), js::Value(3));
    EXPECT_EQ(count->statusLine()->text(), u"✓ "_s + name);
    stockShot(window, u"count_scanning"_s);
    test::expectTextsFit(count);
    clickAndWait(count->button(u"📊 مقارنة مع المخزون"_s));
    ASSERT_TRUE(count->showsReport());
    stockShot(window, u"count_report"_s);
    test::expectTextsFit(count);
    clickAndWait(count->button(u"✔ اعتماد الجرد"_s));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"qty"_s), js::Value(3));
    EXPECT_TRUE(count->model().isApproved());
    EXPECT_FALSE(count->button(u"✔ اعتماد الجرد"_s)) << "an approved count still offers its approval";
    stockShot(window, u"count_approved"_s);

    // 5. Its movements in the item ledger.
    router.go(u"/app/item-ledger?item="_s + QString::fromUtf8(QUrl::toPercentEncoding(name)));
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<ItemLedgerScreen *>(router.currentPage()); }, test::kWalkLimitMs));
    auto *ledger = qobject_cast<ItemLedgerScreen *>(router.currentPage());
    ASSERT_TRUE(test::spinUntil([&] { return ledger->grid()->rowCount() == 2; }, test::kWalkLimitMs));
    EXPECT_EQ(ledger->grid()->rows().at(0).at(5).plainText(), u"0"_s);
    EXPECT_EQ(ledger->grid()->rows().at(1).at(3).plainText(), u"3"_s);
    stockShot(window, u"item_ledger"_s);
    test::expectTextsFit(ledger);
    test::expectFramesOnPage(ledger);

    // 6. The batch has expired: written off on the expiry page.
    js::Record patch;
    patch.insert(u"expiryDate"_s, js::dateISO(js::Value(acc::nowMs() - 3 * 86400000LL)));
    db.updateStockItem(id, patch);
    router.go(u"/app/expiry?bucket=expired"_s);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<ExpiryScreen *>(router.currentPage()); }, test::kWalkLimitMs));
    auto *expiry = qobject_cast<ExpiryScreen *>(router.currentPage());
    ASSERT_TRUE(test::spinUntil([&] { return expiry->grid()->rowCount() >= 1; }, test::kWalkLimitMs));
    stockShot(window, u"expiry"_s);
    test::expectTextsFit(expiry);
    test::expectFramesOnPage(expiry);
    // The list on A4 landscape.
    {
        test::RecordingPrintSink recorder;
        PrintSink::setInstance(&recorder);
        clickAndWait(expiry->button(u"🖨 طباعة"_s));
        ASSERT_TRUE(test::spinUntil([&] { return !recorder.jobs.isEmpty(); }, test::kWalkLimitMs));
        PrintSink::setInstance(nullptr);
        const PrintJob &job = recorder.jobs.first();
        EXPECT_EQ(job.title, u"⏳ الأصناف قريبة/منتهية الصلاحية"_s);
        EXPECT_TRUE(job.pdf.startsWith("%PDF-"));
        ASSERT_TRUE(job.pages);
        EXPECT_NEAR(job.pages->pageSize().width(), 841.89, 0.5);
        EXPECT_NEAR(job.pages->pageSize().height(), 595.28, 0.5);
        // The first page as a picture, to look at.
        QImage page(QSize(842, 595) * 2, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.scale(2, 2);
            job.pages->paintPage(painter, 0);
        }
        EXPECT_TRUE(page.save(QCoreApplication::applicationDirPath() + u"/screenshots/xvfb/stock_expiry_print.png"_s));
    }
    QWidget *writeOff = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (int r = 0; r < expiry->grid()->rowCount(); ++r)
                if (expiry->grid()->rows().at(r).at(2).plainText() == name)
                    if (QWidget *actions = expiry->grid()->cellWidget(r, 12))
                        writeOff = actions->findChild<KvButton *>(u"row_🗑"_s);
            return writeOff != nullptr;
        },
        test::kWalkLimitMs));
    clickAndWait(writeOff);
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    EXPECT_EQ(dialog->findChild<KvInput *>(u"writeOffQty"_s)->text(), u"3"_s);
    stockShot(window, u"write_off"_s);
    test::expectTextsFit(dialog->panel());
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(dialog->panel(), u"💾 حفظ"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    EXPECT_EQ(db.findById(acc::AccountingDB::kStock(), id)->value(u"qty"_s), js::Value(0));

    // 7. The whole stock as CSV in the Downloads folder.
    router.go(u"/app/stock"_s);
    ASSERT_TRUE(test::reached(u"/app/stock"_s));
    stock = qobject_cast<StockScreen *>(router.currentPage());
    clickAndWait(stock->actionButton(u"📤 تصدير Excel"_s));
    QString csv;
    QByteArray bytes;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QStringList files = QDir(downloads_.path()).entryList({u"stock-*.csv"_s}, QDir::Files);
            if (files.isEmpty())
                return false;
            QFile f(QDir(downloads_.path()).filePath(files.first()));
            if (!f.open(QIODevice::ReadOnly))
                return false;
            bytes = f.readAll();
            csv = QString::fromUtf8(bytes);
            return !csv.isEmpty();
        },
        test::kWalkLimitMs));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.contains(u"\""_s + barcode + u"\",\""_s + name + u"\""_s)) << csv.left(400).toStdString();
    stockShot(window, u"list_after_export"_s);

    // A Downloads folder that cannot be written: the page says so and names
    // the file, rather than staying silent.
    QTemporaryDir blocked;
    ASSERT_TRUE(blocked.isValid());
    const QString notAFolder = QDir(blocked.path()).filePath(u"file"_s);
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    files::setDownloadFolderOverride(notAFolder);
    clickAndWait(stock->actionButton(u"📤 تصدير Excel"_s));
    QString failure;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (KvToast *toast : window->findChildren<KvToast *>())
                if (toast->message().startsWith(u"تعذّر حفظ الملف"_s))
                    failure = toast->message();
            return !failure.isEmpty();
        },
        test::kWalkLimitMs));
    EXPECT_TRUE(failure.contains(u"stock-"_s) && failure.contains(u".csv"_s)) << failure.toStdString();
    stockShot(window, u"export_failed"_s);
}

} // namespace
