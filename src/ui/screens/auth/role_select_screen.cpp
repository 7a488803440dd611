/*
 * Builds the page where the user picks a role, and runs the change of server address. Each role
 * button carries its own location and hands it to the navigate callback given at construction. The
 * server button floats over the shell outside the layout, so the constructor and each resize place
 * it by hand. Its click starts a detached coroutine that can outlast the page: it holds the page
 * through a QPointer and tests it before touching the page again.
 */
#include "ui/screens/auth/role_select_screen.h"

#include "core/async/detach.h"
#include "core/settings/invalid_api_base_url.h"
#include "models/auth/auth_locations.h"
#include "models/auth/role_select_model.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/vamlor_logo.h"
#include "ui/screens/auth/auth_icons.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/server_settings_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::AuthLocations;
using models::RoleSelectModel;

RoleSelectScreen::RoleSelectScreen(AuthNavigate navigate, QWidget *parent)
    : QWidget(parent), navigate_(std::move(navigate))
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(16));
    layout->addWidget(new VamlorLogo(26), 0, Qt::AlignHCenter);

    auto *prompt = new QLabel(RoleSelectModel::prompt());
    // Plain text, because a QLabel otherwise guesses the format and may read a text as markup.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    prompt->setFont(appFont(15));
    prompt->setStyleSheet(QStringLiteral("color: #666666;"));
    layout->addWidget(prompt);

    const QColor blue = QColor::fromRgba(AppTheme::kDarkBlue);
    pharmacy_ = roleButton(AuthIcons::shopFront(blue, px(26)), RoleSelectModel::pharmacyLabel(),
                           AuthLocations::pharmacyLogin());
    staff_ = roleButton(AuthIcons::deliveryTruck(blue, px(26)), RoleSelectModel::warehouseStaffLabel(),
                        AuthLocations::warehouseStaffLogin());
    layout->addWidget(pharmacy_);
    layout->addWidget(staff_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AuthShell(column, 420));

    server_ = new QToolButton(this);
    server_->setIcon(AuthIcons::networkSettings(Qt::white, px(26)));
    server_->setIconSize(QSize(px(26), px(26)));
    server_->setToolTip(RoleSelectModel::serverButtonTip());
    server_->setAutoRaise(true);
    server_->setCursor(Qt::PointingHandCursor);
    // The keyboard-focus rule adds a 2px border and takes 2 off the padding, so the icon does not
    // shift: with px(8) equal to 8, border 2 plus padding 6 fills the same 8 pixels.
    server_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; padding: %2px; }"
                                          "QToolButton:hover { background: rgba(255,255,255,40); }"
                                          "QToolButton[kvKeyboardFocus=\"true\"]:focus {"
                                          " border: 2px solid #ffffff; padding: %3px; }")
                               .arg(px(20))
                               .arg(px(8))
                               .arg(px(8) - 2));
    KvFocusRing::install(server_);
    const QPointer<RoleSelectScreen> self(this);
    connect(server_, &QToolButton::clicked, this, [self] { async::detach(openServerSettings(self)); });
    placeServerButton();
}

QPushButton *RoleSelectScreen::roleButton(const QIcon &icon, const QString &label, const QString &location)
{
    // Icon and label side by side in the middle of the full-width button.
    auto *button = new QPushButton;
    AppTheme::setRole(button, AppTheme::Role::outlined);
    // The button has no text of its own, since the label is a child widget, so its name for
    // assistive tools is set here.
    button->setAccessibleName(label);
    // Both %1 marks take the one argument, which pins the height to px(56) by making minimum and
    // maximum equal.
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; }").arg(px(56)));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(px(16), 0, px(16), 0);
    row->setSpacing(px(10));
    row->addStretch(1);
    auto *iconLabel = new QLabel(button);
    iconLabel->setPixmap(icon.pixmap(QSize(px(26), px(26))));
    auto *text = new QLabel(label, button);
    text->setTextFormat(Qt::PlainText);
    text->setFont(appFont(17, QFont::Bold));
    text->setStyleSheet(QStringLiteral("color: #1f5fa3; background: transparent; border: none;"));
    // The two labels cover part of the button; letting mouse events through keeps hover and clicks
    // on the button itself.
    for (QLabel *part : {iconLabel, text})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(iconLabel);
    row->addWidget(text);
    row->addStretch(1);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    KvFocusRing::install(button);
    connect(button, &QPushButton::clicked, this, [this, location] {
        // The callback may remove this page and navigate_ with it, so a local copy is called,
        // which stays alive until the call returns.
        const AuthNavigate navigate = navigate_;
        if (navigate)
            navigate(location);
    });
    return button;
}

void RoleSelectScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeServerButton();
}

// Sizes the button by hand because no layout does it, then lifts it above the shell that fills the
// page.
void RoleSelectScreen::placeServerButton()
{
    // The window's top-left corner whatever the text direction.
    server_->adjustSize();
    server_->move(px(12), px(12));
    server_->raise();
}

// Static with a guarded pointer taken by value, so the coroutine frame holds its own copy across
// each wait.
QCoro::Task<> RoleSelectScreen::openServerSettings(QPointer<RoleSelectScreen> self)
{
    const QString current = RoleSelectModel::currentServerAddress();
    if (!self)
        co_return;
    const std::optional<QString> answer = co_await ServerSettingsDialog::ask(self, current);
    if (!answer)
        co_return;

    // A handler cannot contain co_await, so the refusal's text is carried out of the catch block
    // and shown afterwards. At most one of the two is set, as a throw skips the assignment to
    // notice.
    std::optional<QString> notice;
    std::optional<QString> refusal;
    try {
        // The save needs nothing from the page, so it goes ahead even if the page went away while
        // the dialog was open; only the message afterwards needs it.
        notice = co_await RoleSelectModel::saveServerAddress(*answer);
    } catch (const settings::InvalidApiBaseUrl &e) {
        refusal = e.message();
    }
    if (!self)
        co_return;
    if (refusal)
        co_await kvAlert(self, *refusal);
    else if (notice)
        kvToast(self, *notice, ToastKind::ok);
}

} // namespace vamlor::ui
