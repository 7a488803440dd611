#pragma once

#include "core/js/value.h"
#include "models/users/users_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvButton;
class KvGrid;
class KvInput;
class KvListToolbar;
class KvSelect;

// "/app/users": the owner adds staff members, lists them, stops, edits
// (with the pages and sections hidden from each) and deletes them, and reads
// the activity log. With a staff member at the controls it shows only that
// the page is the owner's.
class UsersScreen : public QWidget
{
    Q_OBJECT

public:
    explicit UsersScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    const models::UsersModel &model() const { return model_; }
    KvInput *nameInput() const { return name_; }
    KvInput *usernameInput() const { return username_; }
    KvInput *passwordInput() const { return password_; }
    KvSelect *roleSelect() const { return role_; }
    KvButton *addButton() const { return add_; }
    KvGrid *grid() const { return grid_; }
    KvInput *activitySearch() const { return activitySearch_; }
    KvListToolbar *activityList() const { return activityList_; }

    // The table's columns.
    static constexpr int kRoleColumn = 3;
    static constexpr int kStatusColumn = 5;
    static constexpr int kActionsColumn = 6;

    void render();

private:
    QWidget *buildAdd();
    QWidget *buildTeam();
    QWidget *buildActivity();
    void addUser();
    static QCoro::Task<> addUserTask(QPointer<UsersScreen> page, models::UsersModel::NewUser user);
    void onBooksChanged(const acc::BooksChange &change);

    models::UsersModel model_;
    QString chosenRole_;
    KvInput *name_ = nullptr;
    KvInput *username_ = nullptr;
    KvInput *password_ = nullptr;
    KvSelect *role_ = nullptr;
    KvButton *add_ = nullptr;
    // While the new member's password is hashed: a second Enter adds nothing.
    bool adding_ = false;
    KvGrid *grid_ = nullptr;
    KvInput *activitySearch_ = nullptr;
    KvListToolbar *activityList_ = nullptr;
    models::KvListToolbarController *activity_ = nullptr;
};

// The edit dialog of one member; onClosed runs when it closes, saved or not.
QCoro::Task<> editUserDialog(QPointer<QWidget> context, models::UsersModel model, js::Value id,
                             std::function<void()> onClosed);

} // namespace vamlor::ui
