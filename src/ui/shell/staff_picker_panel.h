#pragma once

#include "core/js/value.h"

#include <QFrame>

#include <functional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vamlor::models {
class StaffSwitch;
}

namespace vamlor::ui {

class KvButton;
class KvInput;

// The staff picker: a view of the frame's StaffSwitch. The list of people
// who can take over, then the chosen person's password.
class StaffPickerPanel : public QFrame
{
    Q_OBJECT

public:
    StaffPickerPanel(models::StaffSwitch &model, QWidget *parent = nullptr);

    KvInput *passwordInput() const { return password_; }
    KvButton *backButton() const { return back_; }
    KvButton *enterButton() const { return enter_; }
    QLabel *errorLine() const { return error_; }
    // The rows of the list view (the owner first).
    QList<QWidget *> rows() const { return rows_; }

private:
    void render();
    void rebuildList();

    models::StaffSwitch &model_;
    QStackedWidget *views_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    QList<QWidget *> rows_;
    QLabel *heading_ = nullptr;
    KvInput *password_ = nullptr;
    QLabel *error_ = nullptr;
    KvButton *back_ = nullptr;
    KvButton *enter_ = nullptr;
    std::function<void()> enterAction_;
    js::List snapshotUsers_;
};

} // namespace vamlor::ui
