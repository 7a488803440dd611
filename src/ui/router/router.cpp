/*
 * Maps locations to widgets and swaps them in a stacked outlet, either directly or inside a frame
 * with its own stacked navigator. A call to go() only stores the location in pending_; render()
 * drains it, and show() matches it, compares page keys and builds or keeps the page. Frame pages
 * may first pass the gate, which puts a waiting label in place and later re-enters through go().
 * The widget pointers are guarded, since the widgets belong to the Qt parents that hold them.
 */
#include "ui/router/router.h"

#include "ui/router/placeholder_page.h"
#include "ui/router/placeholder_shell.h"

#include "core/async/detach.h"

#include <QLabel>
#include <QStackedWidget>

namespace vamlor::ui {
namespace {

Router *g_instance = nullptr;

constexpr auto kFramePrefix = "/app/";

} // namespace

Router::Router(models::RouteTable table, QObject *parent) : QObject(parent), table_(std::move(table)) {}

Router::~Router() = default;

Router &Router::instance()
{
    if (g_instance)
        return *g_instance;
    // Never destroyed: the pages it built belong to the window, which goes
    // first; the router only keeps guarded pointers to them.
    static auto *router = new Router;
    return *router;
}

void Router::setInstance(Router *router)
{
    g_instance = router;
}

void Router::registerRoute(const QString &path, PageFactory factory)
{
    // A path the table already has keeps its title and other route data; only the factory changes.
    // Registering a path twice keeps the last factory, and a page already shown is not rebuilt.
    if (!table_.find(path)) {
        models::RouteEntry route;
        route.path = path;
        route.page = path;
        route.title = path;
        route.inShell = path.startsWith(QLatin1String(kFramePrefix));
        table_.add(route);
    }
    factories_.insert(path, std::move(factory));
}

void Router::setShellFactory(ShellFactory factory)
{
    shellFactory_ = std::move(factory);
}

void Router::setPageGate(PageGate gate)
{
    gate_ = std::move(gate);
}

void Router::setOutlet(QStackedWidget *outlet)
{
    // The old outlet's widgets are forgotten, not deleted, as they belong to that outlet. With the
    // pointers and keys cleared, the queued location is built anew in the new one.
    outlet_ = outlet;
    top_ = nullptr;
    shell_ = nullptr;
    navigator_ = nullptr;
    page_ = nullptr;
    topKey_.clear();
    pageKey_.clear();
    if (outlet_ && !location_.isEmpty())
        pending_ = location_;
    render();
}

void Router::go(const QString &location)
{
    pending_ = location;
    render();
}

void Router::render()
{
    // A page built during a render may go() at once; its location then
    // follows when the current one is in place.
    if (rendering_)
        return;
    rendering_ = true;
    // A loop instead of recursion: go() called during a build only fills pending_, and the next
    // turn opens it. There is one slot, so of several calls during one build the last wins.
    while (pending_) {
        const QString next = *pending_;
        pending_.reset();
        // Without an outlet the location is only recorded and no signal is emitted; setOutlet()
        // queues it again.
        if (!outlet_) {
            location_ = next;
            match_ = table_.match(next);
            break;
        }
        show(next);
    }
    rendering_ = false;
}

void Router::show(const QString &location)
{
    std::optional<models::RouteMatch> match = table_.match(location);
    const QString shownLocation = match ? match->location.text() : location;

    if (match && match->route.inShell) {
        // An existing frame is reused, so moving between frame pages keeps the frame's state.
        // Otherwise the old top-level widget goes first, because dropTop() also clears the frame
        // pointers that are set below.
        if (!shell_ || !navigator_) {
            dropTop();
            auto *navigator = new QStackedWidget;
            QWidget *shell = shellFactory_ ? shellFactory_(navigator) : new PlaceholderShell(navigator, *this);
            navigator_ = navigator;
            shell_ = shell;
            top_ = shell;
            topKey_.clear();
            outlet_->addWidget(shell);
            outlet_->setCurrentWidget(shell);
        }
        if (!page_ || pageKey_ != match->pageKey) {
            dropFramePage();
            QWidget *page = buildPage(*match);
            navigator_->addWidget(page);
            navigator_->setCurrentWidget(page);
            page_ = page;
            pageKey_ = match->pageKey;
        }
    } else {
        // A location without a route gets a page of its own per location.
        const QString key = match ? match->pageKey : QStringLiteral("?") + location;
        // A non-null shell_ means the frame is on top, so it is replaced whatever the key. The new
        // page is built before dropTop(), which would otherwise clear the pointers and key set
        // after it.
        if (!top_ || shell_ || topKey_ != key) {
            QWidget *page = match ? buildPage(*match) : new PlaceholderPage(std::nullopt, location);
            dropTop();
            outlet_->addWidget(page);
            outlet_->setCurrentWidget(page);
            top_ = page;
            page_ = page;
            topKey_ = key;
        }
    }
    location_ = shownLocation;
    match_ = std::move(match);
    // Emitted last, when location_, match_ and page_ agree. A slot that calls go() here only
    // queues its location, as rendering_ is still true.
    Q_EMIT locationChanged(location_);
}

QWidget *Router::buildPage(const models::RouteMatch &match)
{
    if (match.route.inShell && gate_.waits && gate_.ready && gate_.waits(match.route))
        return waitingPage();
    const auto factory = factories_.constFind(match.route.path);
    QWidget *page = factory != factories_.constEnd() && *factory ? (*factory)(match) : nullptr;
    // A missing factory, an empty one and one that returns null all end in the placeholder, so
    // callers get a widget in each case.
    return page ? page : new PlaceholderPage(match, match.location.text());
}

QWidget *Router::waitingPage()
{
    auto *page = new QLabel(gate_.text);
    page->setObjectName(QStringLiteral("pageWaiting"));
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    async::detach(buildWhenReady(QPointer<QWidget>(page)));
    return page;
}

QCoro::Task<> Router::buildWhenReady(QPointer<QWidget> waiting)
{
    // The router may be destroyed while the coroutine is suspended, so its members are touched
    // afterwards only once this pointer has been checked.
    QPointer<Router> self(this);
    // Named before it is awaited (g++ 12).
    QCoro::Task<std::optional<QString>> ready = gate_.ready();
    const std::optional<QString> never = co_await ready;
    if (never) {
        if (auto *label = qobject_cast<QLabel *>(waiting.data())) {
            label->setObjectName(QStringLiteral("pageRefused"));
            label->setText(*never);
        }
        co_return;
    }
    // Gone when another location was opened meanwhile.
    if (!self || !waiting || waiting != page_ || !navigator_)
        co_return;
    // Dropping the waiting label also clears pageKey_. Without that, show() would find the same
    // key for the same location and keep the label. The new build asks the gate again.
    dropFramePage();
    go(location_);
}

void Router::dropTop()
{
    // Taken out and hidden at once but deleted later, since the call may come from one of the old
    // page's own handlers. Dropping a frame takes the navigator and page inside it along, so those
    // pointers are just cleared.
    if (QWidget *old = top_) {
        if (outlet_)
            outlet_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    top_ = nullptr;
    shell_ = nullptr;
    navigator_ = nullptr;
    page_ = nullptr;
    topKey_.clear();
    pageKey_.clear();
}

void Router::dropFramePage()
{
    if (QWidget *old = page_) {
        if (navigator_)
            navigator_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    page_ = nullptr;
    pageKey_.clear();
}

} // namespace vamlor::ui
