#pragma once

#include "core/js/value.h"
#include "models/access/active_staff.h"
#include "models/access/staff_access_snapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::models {

// The staff picker's rules, without widgets: who may be picked, the password
// step, one verification at a time, and what a successful verification does.
//
// A verification that the server accepted is always completed (the member
// saved, the store bound to the new session) even when the panel was closed
// meanwhile: the server's token and the identity on screen must never
// disagree. "رجوع" is refused while a verification runs, so a second one
// cannot start beside it.
//
// The frame owns one for its life; the panel is a view of it. UI thread only.
class StaffSwitch : public QObject
{
    Q_OBJECT

public:
    struct StaffReply
    {
        bool ok = false;
        std::optional<QString> message;
        std::optional<js::Record> staff;
    };
    // What the switch calls; the defaults use the pharmacy session.
    struct Backend
    {
        // The owner's sign-in with the signed-in pharmacy's user name; true
        // when the password was accepted (false, or an exception, otherwise).
        std::function<QCoro::Task<bool>(QString password)> ownerLogin;
        std::function<QCoro::Task<StaffReply>(QString userId, QString password)> staffSession;
        // Saves the member (none: the owner) and binds the store to the
        // session now in force. Never throws.
        std::function<QCoro::Task<>(std::optional<ActiveStaff> member)> complete;
    };
    static Backend sessionBackend();

    explicit StaffSwitch(Backend backend = sessionBackend(), QObject *parent = nullptr);

    // The panel: opened with the snapshot of the moment (list view, no
    // error, empty password), closed by the frame. Opening while a
    // verification runs keeps its password view.
    void open(StaffAccessSnapshot snapshot);
    void close();
    bool isOpen() const { return open_; }

    const StaffAccessSnapshot &snapshot() const { return snapshot_; }
    bool passwordView() const { return passwordView_; }
    const std::optional<ActiveStaff> &chosen() const { return chosen_; }
    const QString &error() const { return error_; }
    bool running() const { return running_; }
    bool canGoBack() const { return !running_; }
    QString heading() const;
    static QString ownerRowText();
    static QString noStaffText();

    // A row of the list: the person now active closes the panel (true);
    // anyone else opens the password view.
    bool pick(std::optional<ActiveStaff> person);
    // Back to the list; does nothing while a verification runs.
    void back();
    // Verifies the password (taken as typed) for the chosen person. Does
    // nothing while one runs.
    QCoro::Task<> attempt(QString password);

Q_SIGNALS:
    void changed();
    // The password was refused: the view empties and focuses its input.
    void passwordRefused();
    // The password view opened: the view focuses its input.
    void passwordViewOpened();
    // The panel should close (the active person was picked).
    void closeRequested();
    // A switch completed: the frame reloads access and shows the page again.
    void switched(const std::optional<vamlor::models::ActiveStaff> &member);

private:
    Backend backend_;
    StaffAccessSnapshot snapshot_;
    bool open_ = false;
    bool passwordView_ = false;
    std::optional<ActiveStaff> chosen_;
    QString error_;
    bool running_ = false;
};

} // namespace vamlor::models
