#include "acc/acc_bootstrap.h"
#include "acc/books_loading.h"
#include "core/async/detach.h"
#include "core/backup/backup_engine.h"
#include "core/backup/drive_client.h"
#include "core/catalogue/monograph_pack.h"
#include "core/platform/data_folder_lock.h"
#include "core/platform/local_zone.h"
#include "core/services/services.h"
#include "models/backup/backup_copies.h"
#include "models/journal/journal_digest.h"
#include "ui/app/console_log.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/app/vamlor_application.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/text_warmup.h"
#include "ui/platform/url_launcher.h"
#include "ui/router/router.h"
#include "ui/theme/app_fonts.h"
#include "ui/screens/dashboard/dashboard_routes.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/catalogue/catalogue_routes.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/expiry/expiry_routes.h"
#include "ui/screens/market/market_routes.h"
#include "ui/screens/neighbours/neighbours_routes.h"
#include "ui/screens/on_duty/on_duty_routes.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/preparations/preparations_routes.h"
#include "ui/screens/purchases/purchasing_routes.h"
#include "ui/screens/sales/sales_routes.h"
#include "ui/screens/settings/settings_routes.h"
#include "ui/screens/startup/startup_routes.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/screens/till/till_routes.h"
#include "ui/screens/reports/reports_routes.h"
#include "ui/screens/users/users_routes.h"
#include "ui/screens/journal/journal_routes.h"
#include "ui/screens/warehouse/warehouse_routes.h"
#include "ui/shell/acc_shell.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace {

// The first page shown, reported once the books are whole.
QCoro::Task<> reportWhenWhole(QString location)
{
    QCoro::Task<vamlor::acc::OpResult<>> ready = vamlor::acc::booksReady();
    const vamlor::acc::OpResult<> whole = co_await ready;
    if (!whole) {
        vamlor::ui::ConsoleLog::print(QStringLiteral("SMOKE TEST: ") + whole.msg());
        QCoreApplication::exit(1);
        co_return;
    }
    QString title;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<vamlor::ui::VamlorApp *>(window) && window->isVisible())
            title = window->windowTitle();
    }
    vamlor::ui::ConsoleLog::print(QStringLiteral("SMOKE TEST: ") + title + QLatin1Char(' ') + location);
    QCoreApplication::exit(title.isEmpty() ? 1 : 0);
}

// --smoke-test: start as usual, report the first page shown and quit. Lets a
// test run the real start-up on the offscreen platform.
void quitAfterFirstPage()
{
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(&vamlor::ui::Router::instance(), &vamlor::ui::Router::locationChanged,
                                   qApp, [connection](const QString &location) {
        QObject::disconnect(*connection);
        delete connection;
        // Let the window show the page, and start-up read the rest of the
        // books, before quitting: the smoke run covers the whole start-up.
        QTimer::singleShot(0, qApp, [location] { vamlor::async::detach(reportWhenWhole(location)); });
    });
}

// Another copy of the program has the data folder: this one says so and
// ends, having read and written nothing of it. --smoke-test only prints it.
int refuseSecondCopy(bool smokeTest)
{
    const QString message = QStringLiteral("البرنامج مفتوح بالفعل على هذا الحاسوب. استخدم نافذته المفتوحة.");
    vamlor::ui::ConsoleLog::print(message);
    if (smokeTest)
        return 1;
    vamlor::ui::registerAppFonts();
    vamlor::ui::Startup::applyTheme();
    QMessageBox box(QMessageBox::Information, QStringLiteral("VAMLOR"), message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
}

// A signed-in pharmacy brings its offline monograph pack up to date.
void refreshMonographPack()
{
    vamlor::async::detach(vamlor::catalogue::MonographPack::instance().refresh());
}

// Parts that live above or beside the start-up library join here.
void connectParts()
{
    using vamlor::ui::Startup;
    Startup::hooks().loadTextSymbolFont = &vamlor::ui::loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &vamlor::acc::AccBootstrap::load;
    vamlor::acc::AccBootstrap::refreshMonographs = &refreshMonographPack;
    // What one automatic backup does; the engine only schedules it.
    vamlor::backup::BackupEngine::instance().setRunHook(&vamlor::models::BackupCopies::autoBackupPass);
    // The journal register's first opening finds its figures read.
    vamlor::models::JournalDigest::readAfterStartUp();
    // The Google sign-in opens the system browser.
    vamlor::backup::DriveClient::instance().setUrlOpener(
        [](const QUrl &url) { return vamlor::ui::UrlLauncher::instance().openUrl(url); });
    vamlor::ui::registerAuthRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerStartupRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerPurchasingRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerCatalogueRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerPreparationsRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerPosRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerTillRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerSalesRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerCustomersRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerStockRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerExpiryRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerWarehouseRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerMarketRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerOnDutyRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerUsersRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerReportsRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerJournalRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerNeighbourRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerSettingsRoutes(vamlor::ui::Router::instance());
    vamlor::ui::registerDashboardRoutes(vamlor::ui::Router::instance());
    vamlor::ui::AccShell::install(vamlor::ui::Router::instance());
}

// Start-up in dependency order: the theme needs the fonts, the background
// work (sync, backups) needs the local store, and the window opens last so
// that its first page finds everything in place.
QCoro::Task<> startUp()
{
    using vamlor::ui::Startup;
    Startup::bindToolkit();
    co_await Startup::loadFonts();
    Startup::applyTheme();
    // Done while the books load.
    vamlor::ui::TextWarmup::start();
    co_await Startup::openLocalStore();
    // Books that cannot be opened start no sync and no automatic backup.
    if (Startup::booksProblem())
        Startup::openBooksPage();
    else
        Startup::startBackgroundWork();
    Startup::startUpdater();
    Startup::installSelectAll();
    Startup::showRootWindow();
}

} // namespace

int main(int argc, char **argv)
{
    vamlor::platform::pinLocalZone();
    vamlor::ui::VamlorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vamlor"));
    QApplication::setApplicationVersion(QString::fromLatin1(vamlor::ui::Startup::kVersion));
    const bool smokeTest = QCoreApplication::arguments().contains(QStringLiteral("--smoke-test"));
    // The data folder is this program's before any of it is read, until it ends.
    const vamlor::platform::DataFolderLock folderLock;
    if (folderLock.heldElsewhere())
        return refuseSecondCopy(smokeTest);
    // The program's services, built here and living until the event loop ends.
    const auto services = vamlor::services::Services::forProgram();

    connectParts();
    if (smokeTest)
        quitAfterFirstPage();

    // Start-up runs on the event loop; main does not wait for it.
    vamlor::async::detach(vamlor::ui::Startup::guard(startUp()));
    return QApplication::exec();
}
