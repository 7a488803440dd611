#pragma once

#include "ui/screens/auth/auth_navigate.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QPushButton;
class QToolButton;

namespace vamlor::ui {

// The role page: sign in as a pharmacy or as warehouse staff, and change the
// cloud server's address through the button in the window's top-left corner.
class RoleSelectScreen : public QWidget
{
    Q_OBJECT

public:
    explicit RoleSelectScreen(AuthNavigate navigate, QWidget *parent = nullptr);

    QPushButton *pharmacyButton() const { return pharmacy_; }
    QPushButton *warehouseStaffButton() const { return staff_; }
    QToolButton *serverButton() const { return server_; }

    // Asks for the server's address and stores it; what the server button does.
    static QCoro::Task<> openServerSettings(QPointer<RoleSelectScreen> self);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *roleButton(const QIcon &icon, const QString &label, const QString &location);
    void placeServerButton();

    AuthNavigate navigate_;
    QPushButton *pharmacy_;
    QPushButton *staff_;
    QToolButton *server_;
};

} // namespace vamlor::ui
