/*
 * Frames the pharmacy pages with the ribbon, toolbar, tab row and status bar, and decides whether
 * the page or a blocked notice is shown. Clicks on the frame ask the router for an address, and
 * the router's change signal comes back through onLocation(), which picks the ribbon tab, the
 * toolbar and the access view. snapshot_ holds what the current staff member may not see;
 * reloadAccess() replaces it and then redraws what depends on it. Timers start background pulls
 * and rate refreshes. Coroutines that use the frame after a wait hold it by QPointer, as it may be
 * gone by then.
 */
#include "ui/shell/acc_shell.h"

#include "acc/acc_notifiers.h"
#include "acc/books_loading.h"
#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "core/sync/session_sync.h"
#include "models/access/staff_access_scope.h"
#include "models/access/staff_access_store.h"
#include "models/access/staff_switch.h"
#include "models/providers/pharmacy_session_provider.h"
#include "models/providers/sync_status_provider.h"
#include "models/router/route_location.h"
#include "models/shell/open_tabs.h"
#include "models/shell/shell_config.h"
#include "models/shell/shell_session.h"
#include "models/shell/shell_texts.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/announce_bar.h"
#include "ui/shell/blocked_page.h"
#include "ui/shell/command_search.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/page_tabs_bar.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/shell/set_aside_prompt.h"
#include "ui/shell/shell_status_bar.h"
#include "ui/shell/staff_picker_panel.h"
#include "ui/shell/warehouse_tile.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

using models::ShellConfig;

// The session provider's value comes first; PharmacyAuth is asked only when the provider has none.
// Empty means a visitor.
std::optional<auth::Pharmacy> signedIn()
{
    std::optional<auth::Pharmacy> p = models::pharmacySessionProvider().value();
    return p ? p : auth::PharmacyAuth::instance().pharmacy();
}

// Ctrl+K without Shift, Alt or Meta; Alt+H without Ctrl, Shift or Meta.
bool isSearchKey(const QKeyEvent *e)
{
    // Qt adds the keypad flag by the key's place on the keyboard, so it is dropped before the
    // exact comparison.
    return e->key() == Qt::Key_K && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool isHomeKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_H && (e->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

QLabel *chipText(const QString &text, bool bold, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(14, bold ? QFont::Bold : QFont::Normal));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    // Clicks pass through the text to the chip below, which owns the handler.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

constexpr char kCounterPath[] = "/app/pos";

// Waits until the books are read: nullopt when they are whole, otherwise the message that says why
// not. Used by the page gate and by the line above the status bar.
QCoro::Task<std::optional<QString>> booksRefusal()
{
    QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
    const acc::OpResult<> whole = co_await ready;
    co_return whole ? std::nullopt : std::optional<QString>(whole.msg());
}

} // namespace

// Both settings stay in the router: the factory that wraps a navigator in a new frame, and the
// gate that holds pages back. The factory keeps a reference to the router, not a copy.
void AccShell::install(Router &router)
{
    router.setShellFactory([&router](QWidget *navigator) -> QWidget * { return new AccShell(navigator, router); });
    // While start-up still reads the large collections, every page but the
    // counter waits for them here; the counter itself waits only to commit.
    // Books that could not be read open no page, the counter included: each
    // says why instead.
    router.setPageGate({[](const models::RouteEntry &route) {
                            // While the books load, "/app/dashboard" is held because it is not the
                            // counter. "/app/pos" passes the first test only when booksUnread() is
                            // true, so normally it opens at once.
                            return (route.path != QLatin1String(kCounterPath) || acc::booksUnread()) &&
                                   acc::booksLoading();
                        },
                        &booksRefusal, acc::booksLoadingText()});
}

// Builds the widgets first, then connects signals, starts the timers and draws the first state.
// The order matters at the end: onLocation(), refreshTabs() and rebuildChips() use nearly every
// widget made above.
AccShell::AccShell(QWidget *navigator, Router &router, QWidget *parent)
    : QWidget(parent), router_(router), navigator_(navigator)
{
    switch_ = new models::StaffSwitch(models::StaffSwitch::sessionBackend(), this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    announce_ = new AnnounceBar(false, this);
    column->addWidget(announce_);

    // Everything below the announcement bar. The warehouse tile is also a child of this widget but
    // in no layout, so it can lie over the rows.
    stack_ = new QWidget(this);
    auto *frame = new QVBoxLayout(stack_);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    ribbon_ = new RibbonBar(stack_);
    toolbar_ = new IconToolbar(stack_);
    tabsBar_ = new PageTabsBar(stack_);
    pageArea_ = new QStackedWidget(stack_);
    pageArea_->setAutoFillBackground(true);
    QPalette pal = pageArea_->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF0F0F0));
    pageArea_->setPalette(pal);
    // The navigator lives in its own page of the stack. Showing the blocked page only switches the
    // stack, and the navigator with its page stays alive behind it.
    pageHost_ = new QWidget(pageArea_);
    auto *hostLayout = new QVBoxLayout(pageHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    navigator_->setParent(pageHost_);
    hostLayout->addWidget(navigator_);
    // Sections and stat tiles of the page find the scope above them.
    scope_ = new models::StaffAccessScope(pageHost_);
    blocked_ = new BlockedPage(pageArea_);
    pageArea_->addWidget(pageHost_);
    pageArea_->addWidget(blocked_);
    statusBar_ = new ShellStatusBar(stack_);
    frame->addWidget(ribbon_);
    frame->addWidget(toolbar_);
    frame->addWidget(tabsBar_);
    frame->addWidget(pageArea_, 1);
    booksLine_ = new QLabel(acc::booksLoadingText(), stack_);
    booksLine_->setObjectName(QStringLiteral("booksLoadingLine"));
    booksLine_->setAlignment(Qt::AlignCenter);
    frame->addWidget(booksLine_);
    frame->addWidget(statusBar_);
    column->addWidget(stack_, 1);

    chipsHost_ = new QWidget(ribbon_);
    auto *chips = new QHBoxLayout(chipsHost_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(px(6));
    ribbon_->addTrailing(chipsHost_);
    search_ = new CommandSearch(ribbon_);
    ribbon_->addTrailing(search_);
    // Reads snapshot_ at each call, so search follows a change of access without being told.
    search_->setHiddenTest([this](const QString &loc) { return snapshot_.isPageHidden(loc); });
    connect(search_, &CommandSearch::openRequested, this, [this](const QString &route) { router_.go(route); });

    warehouse_ = new WarehouseTile(stack_);
    connect(warehouse_, &WarehouseTile::tapped, this, [this] { router_.go(QStringLiteral("/app/warehouse")); });

    // Selecting a tab only swaps the toolbar and leaves the address alone; tabOpened, connected
    // next, is the one that navigates.
    connect(ribbon_, &RibbonBar::tabSelected, this, [this](const QString &key) {
        activeTab_ = key;
        ribbon_->setActiveTab(key);
        refreshToolbar();
    });
    connect(ribbon_, &RibbonBar::tabOpened, this, [this](const models::RibbonTab &tab) {
        if (tab.route)
            router_.go(*tab.route);
    });
    connect(toolbar_, &IconToolbar::tapped, this,
            [this](const models::ToolbarItem &item) { onToolbar(item.route, item.actionKey); });
    connect(tabsBar_, &PageTabsBar::selectRequested, this, [this](const QString &loc) { router_.go(loc); });
    // close() gets the current address and answers with the one to go to, if any; without an
    // answer the page stays.
    connect(tabsBar_, &PageTabsBar::closeRequested, this, [this](const QString &loc) {
        if (const std::optional<QString> next = models::OpenTabs::instance().close(loc, location()))
            router_.go(*next);
    });
    connect(&models::OpenTabs::instance(), &models::OpenTabs::changed, this, &AccShell::refreshTabs);
    connect(&router_, &Router::locationChanged, this, &AccShell::onLocation);
    models::pharmacySessionProvider().watch(this, [this](const std::optional<auth::Pharmacy> &) { rebuildChips(); });

    // Each refusal is shown once, by the frame that is shown: cleared first.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, this, [this](const QString &message) {
        if (message.isEmpty())
            return;
        acc::AccNotifiers::instance().setSyncRejection(std::nullopt);
        kvToast(this, message, ToastKind::error);
    });
    new SetAsidePrompt(this, statusBar_->badge());
    // Users arriving from the server can change what is hidden.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision, this,
            [this] { async::detach(reloadAccess()); });

    connect(switch_, &models::StaffSwitch::closeRequested, this, &AccShell::hideStaffPanel);
    connect(switch_, &models::StaffSwitch::switched, this, [this] { async::detach(onStaffSwitched()); });

    // The timer only ticks; pullGate_ decides in onPullTick() whether a tick becomes a pull.
    pullTimer_.setInterval(models::PullGate::kTickMs);
    connect(&pullTimer_, &QTimer::timeout, this, &AccShell::onPullTick);
    pullTimer_.start();
    // Half an hour in milliseconds. The first timeout comes only after that time, hence the direct
    // call to refreshRate() below.
    rateTimer_.setInterval(1800 * 1000);
    connect(&rateTimer_, &QTimer::timeout, this, &AccShell::refreshRate);
    refreshRate();
    rateTimer_.start();

    booksLine_->setVisible(acc::booksLoading());
    async::detach(hideBooksLineWhenReady());

    // Installed on the application, because keys and clicks go to whichever widget has the focus
    // or lies under the mouse, not to this frame.
    qApp->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    rebuildChips();
    refreshTabs();
    // The router may have reached its address before the signal was connected, so that address is
    // handled here once.
    if (!router_.location().isEmpty())
        onLocation(router_.location());
}

// The staff panel is made for the window, not for this frame, and refers to switch_, a child of
// the frame. It is therefore deleted here, before the children go. If the window has deleted it
// already, the pointer is null and the delete does nothing.
AccShell::~AccShell()
{
    qApp->removeEventFilter(this);
    delete panel_.data();
}

// The address in one form, path and query only, for comparing with tabs and access rules: an empty
// query gives "/app/pos" without a question mark, the query "a=1" gives "/app/pos?a=1".
QString AccShell::location() const
{
    const models::RouteLocation parsed = models::RouteLocation::parse(router_.location());
    return parsed.query().isEmpty() ? parsed.path() : parsed.path() + u'?' + parsed.query();
}

bool AccShell::showsBlockedPage() const
{
    return pageArea_->currentWidget() == blocked_;
}

// Handles each address change; addresses outside "/app/" leave the frame as it is. Access is
// applied before the page key is compared, because it depends on the full address and may differ
// between two addresses of the same page.
void AccShell::onLocation(const QString &)
{
    const QString loc = location();
    if (!loc.startsWith(QStringLiteral("/app/")))
        return;
    const QString key = ShellConfig::pageKeyOf(models::RouteLocation::parse(loc).path());
    applyAccess();
    refreshTabs();
    // Same page with another address: the ribbon tab the user picked by hand stays, and no new tab
    // registration, reload or pull is started.
    if (pageKey_ && *pageKey_ == key) {
        refreshToolbar();
        return;
    }
    pageKey_ = key;
    activeTab_ = ShellConfig::tabForPage(key);
    ribbon_->setActiveTab(activeTab_);
    refreshToolbar();
    warehouse_->setCurrent(key == u"warehouse");
    // After this frame is drawn.
    QTimer::singleShot(0, this, [this, loc, key] { afterFirstFrame(loc, key); });
}

// The slower work of a newly shown page: it enters the page among the open tabs, rereads access
// and starts a pull.
void AccShell::afterFirstFrame(const QString &loc, const QString &key)
{
    models::OpenTabs::instance().registerTab(loc, ShellConfig::pageTabLabel(key));
    async::detach(reloadAccess());
    startPull();
    if (!loginPopupDone_) {
        // Set before the popup starts, so later pages in this frame do not start it again.
        loginPopupDone_ = true;
        if (const std::optional<auth::Pharmacy> p = signedIn())
            async::detach(maybeShowLoginPopup(this, p->id));
    }
}

// Hides the loading line once the books are whole; on a refusal the same line turns into a lasting
// notice.
QCoro::Task<> AccShell::hideBooksLineWhenReady()
{
    QPointer<AccShell> self(this);
    QCoro::Task<std::optional<QString>> ready = booksRefusal();
    const std::optional<QString> refusal = co_await ready;
    if (!self)
        co_return;
    if (!refusal) {
        booksLine_->hide();
        co_return;
    }
    // Stays, on every page, the counter's too: nothing more is saved.
    booksLine_->setText(*refusal);
    booksLine_->setStyleSheet(QStringLiteral("color: #b91c1c; font-weight: bold;"));
    booksLine_->show();
}

void AccShell::startPull()
{
    // Counts requests to pull, including those that only join a running one.
    ++pulls_;
    // Joins a pull or download already running; reports nothing here.
    sync::SessionSync::instance().pullOnce();
}

void AccShell::onPullTick()
{
    const bool foreground = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // Static, so it runs from the first tick in the process and is shared by all frames, not
    // restarted with each one.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    if (pullGate_.tick(foreground, clock.elapsed()))
        startPull();
}

// Does nothing for a visitor, as the rate is fetched by pharmacy id.
void AccShell::refreshRate()
{
    if (const std::optional<auth::Pharmacy> p = signedIn())
        async::detach(models::ShellSession::refreshRate(p->id));
}

// Puts snapshot_ into effect for the current address: it chooses between page and blocked notice,
// then tells the scope which sections and stat tiles to hide. Must run after every change of the
// snapshot or of the address.
void AccShell::applyAccess()
{
    const QString loc = location();
    const bool hidden = snapshot_.isPageHidden(loc);
    if (hidden) {
        // The notice carries a name only when the snapshot has an active member; a locked one may
        // have none.
        blocked_->setName(snapshot_.active() ? std::optional<QString>(snapshot_.active()->name) : std::nullopt);
        pageArea_->setCurrentWidget(blocked_);
    } else {
        pageArea_->setCurrentWidget(pageHost_);
    }
    const QString base = ShellConfig::baseHref(loc);
    scope_->setHidden(snapshot_.hiddenSectionMatches(base), snapshot_.hiddenStatLabels(base));
}

void AccShell::refreshToolbar()
{
    // Hidden pages are tested against the current snapshot, so this has to run again after access
    // changes. Before the first page the key is empty.
    toolbar_->setItems(ShellConfig::toolbarItems(activeTab_, [this](const QString &l) { return snapshot_.isPageHidden(l); }),
                       pageKey_.value_or(QString()));
}

void AccShell::refreshTabs()
{
    const QString loc = location();
    tabsBar_->setState(models::OpenTabs::instance().tabs(), loc, pageKey_ && *pageKey_ == u"dashboard");
}

// Replaces all chips: a signed-in pharmacy gets the staff chip and the user chip that signs out, a
// visitor gets one chip that leads to the login page. The staff text comes from snapshot_, so each
// reload of access ends here too.
void AccShell::rebuildChips()
{
    QLayout *chips = chipsHost_->layout();
    while (chips->count() > 0) {
        QLayoutItem *it = chips->takeAt(0);
        if (QWidget *w = it->widget()) {
            // Hidden at once, because deleteLater() leaves the old chip alive until the event loop
            // runs.
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    // Cleared so that placeStaffPanel() and eventFilter() do not use a chip about to be deleted;
    // for a visitor it stays null.
    staffChip_ = nullptr;
    const std::optional<auth::Pharmacy> p = signedIn();
    if (p) {
        staffChip_ = new RibbonChip(chipText(models::ShellTexts::staffChipText(snapshot_), false), [this] { toggleStaffPanel(); },
                                    QColor::fromRgba(0xFF37474F), std::nullopt, chipsHost_);
        chips->addWidget(staffChip_);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(6));
        QLabel *icon = chipText(QStringLiteral("👤"), false, content);
        icon->setFont(appFont(9));
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(px(14), px(14));
        icon->setStyleSheet(QStringLiteral("QLabel{background:white;color:#43a047;border-radius:%1px;}").arg(px(7)));
        row->addWidget(icon);
        row->addWidget(chipText(QStringLiteral("المستخدم: ") + p->name, true, content));
        // The icon and the name ignore the mouse together with their holder, so a click anywhere
        // on them reaches the chip.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        userChip_ = new RibbonChip(content, [this] { async::detach(logout()); }, QColor::fromRgba(0xFF43A047),
                                   QColor::fromRgba(0xFF388E3C), chipsHost_);
    } else {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(6));
        row->addWidget(chipText(QStringLiteral("⚠️"), false, content));
        row->addWidget(chipText(QStringLiteral("زائر — سجّل الدخول"), true, content));
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        userChip_ = new RibbonChip(content, [this] { router_.go(QStringLiteral("/pharmacy/login")); },
                                   QColor::fromRgba(0xFFC0392B), std::nullopt, chipsHost_);
    }
    chips->addWidget(userChip_);
}

// Works out the new snapshot in a local variable and touches the frame only after the wait. A
// readable staff member gives that member's view, and an unreadable one gives a locked view.
QCoro::Task<> AccShell::reloadAccess()
{
    const QPointer<AccShell> self(this);
    // Taken before the wait. If reload 4 is still waiting when reload 5 starts, it finds
    // accessGeneration_ at 5 and drops its result.
    const quint64 generation = ++accessGeneration_;
    const std::optional<auth::Pharmacy> p = signedIn();
    // Stays in its default state when nobody is signed in, or when the store names no staff member
    // and hides no secrets.
    models::StaffAccessSnapshot next;
    if (p) {
        const models::StaffAccessStore::Stored stored = co_await models::StaffAccessStore::instance().loadStored(p->id);
        const js::List users = models::StaffAccessStore::usersOf(p->id);
        if (stored.kind == models::StaffAccessStore::Stored::Kind::staff)
            next = models::StaffAccessSnapshot(stored.staff, users);
        else if (stored.kind == models::StaffAccessStore::Stored::Kind::unreadable ||
                 models::StaffAccessStore::secretsHidden())
            // A staff session without a readable member: fail closed.
            next = models::StaffAccessSnapshot::locked(users);
    }
    // Only the newest reload applies: an older one finishing late would
    // bring back a stale view.
    if (!self || generation != accessGeneration_)
        co_return;
    // Stored first, since the three redraws below all read it.
    snapshot_ = next;
    applyAccess();
    refreshToolbar();
    rebuildChips();
}

// A known action key wins over the route. A missing or unknown key matches none of the tests and
// falls through to navigation.
void AccShell::onToolbar(const QString &route, const std::optional<QString> &actionKey)
{
    if (actionKey == u"logout")
        async::detach(logout());
    else if (actionKey == u"shortcuts")
        async::detach(kvAlert(this, models::ShellTexts::shortcutsText()));
    else if (actionKey == u"about")
        async::detach(showAboutDialogVamlor(this));
    else
        router_.go(route);
}

// Asks first, stating how many uploads are still pending, then signs out. The sign-out does not
// depend on the frame; only the move to the login page needs it, so self is tested just there.
QCoro::Task<> AccShell::logout()
{
    const QPointer<AccShell> self(this);
    // Signing out loses nothing that waits in the outbox, but the user
    // should know it has not reached the server yet.
    const int pending = models::ShellSession::pendingUploads();
    const bool yes = co_await kvConfirm(this, models::ShellTexts::logoutQuestion(pending));
    if (!yes)
        co_return;
    co_await models::ShellSession::signOut();
    if (self)
        self->router_.go(QStringLiteral("/pharmacy/login"));
}

// Relies on eventFilter() leaving the panel open when the press lands on the chip; otherwise the
// press would hide it and the click would open it again.
void AccShell::toggleStaffPanel()
{
    if (panel_ && panel_->isVisible())
        hideStaffPanel();
    else
        async::detach(openStaffPanel());
}

// Opens the switch with a fresh list of users. A snapshot that is locked without an active member
// is rebuilt as locked, so opening the panel does not lift the lock.
QCoro::Task<> AccShell::openStaffPanel()
{
    const QPointer<AccShell> self(this);
    const std::optional<auth::Pharmacy> p = signedIn();
    const js::List users = p ? models::StaffAccessStore::usersOf(p->id) : js::List();
    if (!self)
        co_return;
    // The same person at the controls, with every user of the pharmacy.
    models::StaffAccessSnapshot withUsers = snapshot_.isLocked() && !snapshot_.active()
                                                ? models::StaffAccessSnapshot::locked(users)
                                                : models::StaffAccessSnapshot(snapshot_.active(), users);
    switch_->open(withUsers);
    // Made at the first opening and reused afterwards. Its parent is the window, so the frame's
    // rows do not clip it.
    if (!panel_)
        panel_ = new StaffPickerPanel(*switch_, window());
    panel_->show();
    panel_->raise();
    placeStaffPanel();
}

// Closes the switch as well as the panel, so the two do not disagree; the panel may not exist yet.
void AccShell::hideStaffPanel()
{
    switch_->close();
    if (panel_)
        panel_->hide();
}

// Places the panel under the staff chip, in window coordinates, and does nothing while either is
// missing.
void AccShell::placeStaffPanel()
{
    if (!panel_ || !staffChip_)
        return;
    panel_->adjustSize();
    const QPoint bottomLeft = staffChip_->mapTo(window(), QPoint(0, staffChip_->height()));
    // Keeps the panel inside the window: with a window 1000 wide, a panel 300 wide and a chip at
    // 850, x becomes 700. A panel wider than the window starts at 0.
    const int x = qBound(0, bottomLeft.x(), qMax(0, window()->width() - panel_->width()));
    panel_->move(x, bottomLeft.y() + px(4));
}

QCoro::Task<> AccShell::onStaffSwitched()
{
    // The member is saved and the store bound to the new session already
    // (the switch completes that even without a frame); here the frame
    // shows the same address again under the new access.
    const QPointer<AccShell> self(this);
    hideStaffPanel();
    // Forgetting the page makes onLocation() treat the same address as a new page, with its tab,
    // reload and pull.
    pageKey_.reset();
    // Read before the wait, so the frame returns to the page on which the switch was made. The new
    // snapshot is in place before the router shows it.
    const QString address = router_.location();
    co_await reloadAccess();
    if (self)
        self->router_.go(address);
}

// Sees events of the whole application and acts only on widgets in this frame's window while the
// frame is visible. Handled keys are swallowed; mouse presses are passed on.
bool AccShell::eventFilter(QObject *watched, QEvent *event)
{
    // Null for objects that are not widgets, such as the native window object, which then go
    // straight to the base class.
    const auto *widget = qobject_cast<QWidget *>(watched);
    const bool inMyWindow = widget && widget->window() == window() && isVisible();
    if (inMyWindow && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isSearchKey(key) || isHomeKey(key)) {
            // Claimed before a focused input takes Ctrl+K for itself.
            if (event->type() == QEvent::ShortcutOverride) {
                // Accepting the override makes Qt send the key as an ordinary KeyPress, which
                // comes through this filter again and does the work below.
                event->accept();
                return true;
            }
            if (isSearchKey(key)) {
                search_->setFocus(Qt::ShortcutFocusReason);
                // Also when it had the focus already: what is typed next is a
                // new search, not more of the old one.
                search_->selectAll();
            } else {
                router_.go(QStringLiteral("/app/dashboard"));
            }
            return true;
        }
    }
    // A press outside closes the panel but is not consumed, so the same click still acts on what
    // it hit. The chip is excepted because its own handler toggles the panel.
    if (inMyWindow && event->type() == QEvent::MouseButtonPress && panel_ && panel_->isVisible()) {
        const bool inPanel = widget == panel_ || panel_->isAncestorOf(widget);
        const bool onChip = staffChip_ && (widget == staffChip_ || staffChip_->isAncestorOf(widget));
        if (!inPanel && !onChip)
            hideStaffPanel();
    }
    return QWidget::eventFilter(watched, event);
}

void AccShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // 6 units from the window's left edge, 35 below the top of the frame.
    warehouse_->move(px(6), px(35));
    warehouse_->raise();
    // The tile lies over the left end of the tab row: the tabs keep clear of
    // it, so the newest (active) tab and its close mark stay reachable. Once
    // the frame's layout has placed the row.
    QTimer::singleShot(0, this, [self = QPointer<AccShell>(this)] {
        if (!self)
            return;
        // isHidden() is true only for a tile hidden explicitly, whereas isVisible() would also be
        // false while the window is not shown. An empty rectangle intersects nothing and gives a
        // cover of 0.
        const QRect tile = self->warehouse_->isHidden() ? QRect() : self->warehouse_->geometry();
        const QRect bar = self->tabsBar_->geometry();
        // Both rectangles are in the coordinates of stack_. QRect::right() is the last column
        // inside, hence the 1: a tile from 6 to 65 over a row starting at 0 covers 66.
        self->tabsBar_->setCoveredLeft(tile.intersects(bar) ? tile.right() + 1 - bar.left() : 0);
    });
    // The chip may have moved with the new width, so an existing panel is put below it again.
    placeStaffPanel();
}

} // namespace vamlor::ui
