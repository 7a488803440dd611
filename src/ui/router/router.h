#pragma once

#include "models/router/route_match.h"
#include "models/router/route_table.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;
class QWidget;

namespace vamlor::ui {

// Builds a page for a matched location. The page is created without a parent;
// the router takes it over.
using PageFactory = std::function<QWidget *(const models::RouteMatch &)>;
// Builds the application frame around the pages under "/app/". The navigator
// shows the current frame page; the frame puts it in its content area (taking
// it over) and the router keeps filling it.
using ShellFactory = std::function<QWidget *(QWidget *navigator)>;

// The application's one router. Screens move between pages only by going to
// a location, which replaces the current one: at any time there is one
// top-level page, or the frame with one page inside it.
//
// A page is kept while its page key stays the same (constant pages: going to
// the location already shown keeps the page and its state; pages built from
// query arguments: the whole location is the key, so another query builds a
// fresh page). Pages of locations that were left are deleted later, so a page
// may go() from its own event handlers.
//
// Every route of the table starts with a placeholder page showing its title;
// the screens replace them through registerRoute.
//
// UI thread only.
class Router : public QObject
{
    Q_OBJECT

public:
    explicit Router(models::RouteTable table = models::RouteTable::app(), QObject *parent = nullptr);
    ~Router() override;

    static Router &instance();
    // Replaces the process router; nullptr restores the default. Not owned.
    static void setInstance(Router *router);

    // The page for path. A path the table lacks becomes a top-level route
    // without argument (or a frame page when it starts with "/app/").
    void registerRoute(const QString &path, PageFactory factory);
    // The frame around "/app/" pages; unset: a plain placeholder frame.
    void setShellFactory(ShellFactory factory);
    // The one place where a page waits for what it needs: while `waits`
    // holds for a frame page's route, the page is not built and one saying
    // `text` stands in for it; when `ready` completes, the page is built if
    // its location is still the one shown. `ready` answers a text instead
    // when what the pages need will not come: the page then says that, and
    // is not built.
    struct PageGate
    {
        std::function<bool(const models::RouteEntry &route)> waits;
        std::function<QCoro::Task<std::optional<QString>>()> ready;
        QString text;
    };
    void setPageGate(PageGate gate);

    // Where pages are shown. Not owned; a location opened before is shown
    // as soon as the outlet is set.
    void setOutlet(QStackedWidget *outlet);

    // Opens a location. Called while a page is being built (a page that
    // decides where to go at once), it opens right after that build.
    void go(const QString &location);

    // The location last opened, "" before the first.
    QString location() const { return location_; }
    std::optional<models::RouteMatch> currentMatch() const { return match_; }
    const models::RouteTable &table() const { return table_; }

    // The page of the current location (inside the frame for "/app/"
    // pages), null before the first page is shown.
    QWidget *currentPage() const { return page_; }
    // The frame while an "/app/" page is shown, else null.
    QWidget *currentShell() const { return shell_; }

Q_SIGNALS:
    // A location is shown; its page is in place.
    void locationChanged(const QString &location);

private:
    void render();
    void show(const QString &location);
    QWidget *buildPage(const models::RouteMatch &match);
    QWidget *waitingPage();
    QCoro::Task<> buildWhenReady(QPointer<QWidget> waiting);
    void dropTop();
    void dropFramePage();

    models::RouteTable table_;
    QHash<QString, PageFactory> factories_;
    ShellFactory shellFactory_;
    QPointer<QStackedWidget> outlet_;
    QPointer<QStackedWidget> navigator_;
    QPointer<QWidget> shell_;
    QPointer<QWidget> page_;
    QPointer<QWidget> top_; // the shown top-level widget: a page or the frame
    QString topKey_;        // page key of a top-level page; "" while the frame shows
    QString pageKey_;
    QString location_;
    std::optional<models::RouteMatch> match_;
    std::optional<QString> pending_;
    bool rendering_ = false;
    PageGate gate_;
};

} // namespace vamlor::ui
