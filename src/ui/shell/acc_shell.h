#pragma once

#include "models/access/staff_access_snapshot.h"
#include "models/shell/pull_gate.h"
#include "ui/shell/staff_picker_panel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace vamlor::models {
class StaffAccessScope;
class StaffSwitch;
}

namespace vamlor::ui {

class AnnounceBar;
class BlockedPage;
class CommandSearch;
class IconToolbar;
class PageTabsBar;
class RibbonBar;
class RibbonChip;
class Router;
class ShellStatusBar;
class StaffPickerPanel;
class WarehouseTile;

// The frame of every "/app/" page of a signed-in pharmacy: announcement bar,
// ribbon with the staff and user chips and the quick search, the toolbar of
// the selected ribbon tab, the open-page tabs, the page (or the blocked page
// when it is hidden from the person at the controls) under the staff access
// scope, the status bar and the floating warehouse tile. It follows the
// router's locations, pulls other devices' changes every 3 s (30 s while the
// window is in the background), refreshes the exchange rate every 30 min,
// shows refused synchronisations as toasts and what downloads set aside
// (SetAsidePrompt), binds Ctrl+K and Alt+H, signs out and switches the staff
// member.
class AccShell : public QWidget
{
    Q_OBJECT

public:
    // Takes over the navigator that shows the routed page.
    AccShell(QWidget *navigator, Router &router, QWidget *parent = nullptr);
    ~AccShell() override;

    // Makes the router build this frame around "/app/" pages.
    static void install(Router &router);

    const models::StaffAccessSnapshot &snapshot() const { return snapshot_; }
    QString activeRibbonTab() const { return activeTab_; }
    std::optional<QString> currentPageKey() const { return pageKey_; }

    RibbonBar *ribbon() const { return ribbon_; }
    IconToolbar *toolbar() const { return toolbar_; }
    PageTabsBar *tabsBar() const { return tabsBar_; }
    CommandSearch *search() const { return search_; }
    ShellStatusBar *statusBar() const { return statusBar_; }
    BlockedPage *blockedPage() const { return blocked_; }
    bool showsBlockedPage() const;
    RibbonChip *staffChip() const { return staffChip_; }
    RibbonChip *userChip() const { return userChip_; }
    StaffPickerPanel *staffPanel() const { return panel_; }
    models::StaffSwitch &staffSwitch() const { return *switch_; }
    AnnounceBar *announceBar() const { return announce_; }
    int pullsStarted() const { return pulls_; }

    // Runs a toolbar button's action or opens its route.
    void onToolbar(const QString &route, const std::optional<QString> &actionKey);
    void toggleStaffPanel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLocation(const QString &location);
    void afterFirstFrame(const QString &location, const QString &pageKey);
    void applyAccess();
    void refreshToolbar();
    void refreshTabs();
    void rebuildChips();
    void startPull();
    void onPullTick();
    void refreshRate();
    QCoro::Task<> reloadAccess();
    QCoro::Task<> logout();
    QCoro::Task<> onStaffSwitched();
    QCoro::Task<> openStaffPanel();
    QCoro::Task<> hideBooksLineWhenReady();
    void hideStaffPanel();
    void placeStaffPanel();
    QString location() const;

    Router &router_;
    QWidget *navigator_;
    AnnounceBar *announce_ = nullptr;
    RibbonBar *ribbon_ = nullptr;
    IconToolbar *toolbar_ = nullptr;
    PageTabsBar *tabsBar_ = nullptr;
    QStackedWidget *pageArea_ = nullptr;
    QWidget *pageHost_ = nullptr;
    models::StaffAccessScope *scope_ = nullptr;
    BlockedPage *blocked_ = nullptr;
    ShellStatusBar *statusBar_ = nullptr;
    QLabel *booksLine_ = nullptr; // says the books are loading while they are
    CommandSearch *search_ = nullptr;
    WarehouseTile *warehouse_ = nullptr;
    QWidget *stack_ = nullptr;
    QWidget *chipsHost_ = nullptr;
    RibbonChip *staffChip_ = nullptr;
    RibbonChip *userChip_ = nullptr;
    QPointer<StaffPickerPanel> panel_;
    models::StaffSwitch *switch_ = nullptr;

    models::StaffAccessSnapshot snapshot_;
    std::optional<QString> pageKey_;
    QString activeTab_ = QStringLiteral("home");
    bool loginPopupDone_ = false;
    quint64 accessGeneration_ = 0;
    QTimer pullTimer_;
    QTimer rateTimer_;
    models::PullGate pullGate_;
    int pulls_ = 0;
};

} // namespace vamlor::ui
