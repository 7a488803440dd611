#include "ui/app/startup.h"

#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/backup/backup_engine.h"
#include "core/db/local_db.h"
#include "core/platform/stack_trace.h"
#include "core/sync/outbox.h"
#include "core/sync/sync_engine.h"
#include "core/update/app_updater.h"
#include "ui/app/console_log.h"
#include "ui/app/toolkit_error_handler.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/select_all_on_focus.h"
#include "ui/router/router.h"
#include "ui/screens/startup/books_rewrite_notice.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/toolkit_texts.h"
#include <QDebug>

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>

#include <memory>

namespace vamlor::ui {

StartupHooks &Startup::hooks()
{
    static StartupHooks value;
    return value;
}

void Startup::bindToolkit()
{
    ToolkitErrorHandler::install();
}

QCoro::Task<> Startup::loadFonts()
{
    registerAppFonts();
    if (const auto load = hooks().loadTextSymbolFont) {
        try {
            co_await load();
        } catch (...) {
            // The family simply stays unregistered; the fallback list goes on.
            qWarning().noquote() << "text symbol font not loaded:" << async::describe(std::current_exception());
        }
    }
}

void Startup::applyTheme()
{
    // The toolkit's number forms stay US English (Western digits, the
    // point as decimal mark); its own texts (the print dialog, the standard
    // buttons) are Arabic; the direction of the interface is set on its own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installToolkitTranslations();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*app);
}

std::optional<models::BooksUnavailableModel::Facts> &Startup::booksProblem()
{
    static std::optional<models::BooksUnavailableModel::Facts> problem;
    return problem;
}

QCoro::Task<> Startup::openLocalStore()
{
    booksProblem().reset();
    bool opening = true;
    // Shown from when an older file starts its one-time rewrite until the
    // file is open: the program's window does not exist yet.
    struct Notice
    {
        QPointer<BooksRewriteNotice> window;
        bool over = false;
    };
    auto notice = std::make_shared<Notice>();
    const auto endNotice = [notice] {
        notice->over = true;
        delete notice->window.data();
    };
    const auto closeNotice = qScopeGuard(endNotice);
    try {
        auto rewriting = [notice] {
            if (notice->over || notice->window)
                return;
            notice->window = new BooksRewriteNotice;
            notice->window->show();
        };
        co_await db::LocalDb::instance().openAside(rewriting);
        endNotice();
        sync::Outbox::current().open();
        opening = false;
        if (const auto load = hooks().accBootstrapLoad)
            co_await load();
    } catch (...) {
        ConsoleLog::print(QLatin1String(ConsoleLog::kLocalDbFailed) + async::describe(std::current_exception())
                          + QLatin1Char('\n') + platform::StackTrace::current());
        booksProblem() = models::BooksUnavailableModel::factsOf(std::current_exception(), opening);
    }
}

void Startup::openBooksPage()
{
    // Opened before the window exists: the window shows it instead of the
    // first location.
    Router::instance().go(models::BooksUnavailableModel::location());
}

QCoro::Task<std::optional<models::BooksUnavailableModel::Facts>> Startup::resumeLocalStore(bool setAside)
{
    if (setAside) {
        try {
            db::LocalDb::instance().setAsideDatabase();
        } catch (...) {
            ConsoleLog::print(QLatin1String(ConsoleLog::kLocalDbFailed) + async::describe(std::current_exception()));
            booksProblem() = models::BooksUnavailableModel::factsOf(std::current_exception(), true);
            co_return booksProblem();
        }
    }
    co_await openLocalStore();
    if (booksProblem())
        co_return booksProblem();
    startBackgroundWork();
    co_return std::nullopt;
}

void Startup::startBackgroundWork()
{
    try {
        // The sessions exist before the engine's first pass, which asks them
        // which token a queued write may use.
        auth::PharmacyAuth::instance();
        auth::WarehouseStaffAuth::instance();
        sync::SyncEngine::instance().start();
        backup::BackupEngine::instance().start();
    } catch (...) {
        ConsoleLog::print(QLatin1String(ConsoleLog::kSyncStartFailed) + async::describe(std::current_exception()));
    }
}

void Startup::startUpdater()
{
    update::AppUpdater &updater = update::AppUpdater::instance();
    updater.setCurrentVersion(QString::fromLatin1(kVersion));
    updater.start();
}

void Startup::installSelectAll()
{
    SelectAllOnFocus::install();
}

VamlorApp *Startup::showRootWindow()
{
    auto *window = new VamlorApp;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

QCoro::Task<> Startup::guard(QCoro::Task<> body)
{
    try {
        co_await body;
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

void Startup::reportUncaught(const std::exception_ptr &error)
{
    ConsoleLog::print(QLatin1String(ConsoleLog::kUncaught) + async::describe(error) + QLatin1Char('\n')
                      + platform::StackTrace::current());
}

} // namespace vamlor::ui
