#pragma once

#include "core/sync/sync_status.h"
#include "models/access/staff_access_snapshot.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// The frame's texts that follow a state: the sync badge, the update chip and
// the update progress, the staff chip, the shortcuts list.
class ShellTexts
{
public:
    ShellTexts() = delete;

    // One line for the sync engine's status: expired session first (with the
    // count, even 0), then a server out of reach, connected and synchronised,
    // synchronising, or not connected (with the waiting count when there is
    // one).
    static QString syncBadgeText(const sync::SyncStatus &status);
    static QString syncBadgeTooltip();
    // The sign-out question; with operations not yet sent it says how many
    // wait and that they stay on this machine.
    static QString logoutQuestion(int pendingCount);

    // A download share 0..1 as a whole percentage, halves away from zero.
    static int percent(double progress);
    static QString updateChipText(const QString &version, std::optional<double> progress);
    static QString updateChipTooltip(const QString &current, const QString &version);
    static QString updateConfirmText(const QString &version);
    static QString updateProgressText(std::optional<double> progress);

    // Who is at the controls: the owner, the staff member by name, or, when
    // access failed closed, that it is locked until someone signs in through
    // the picker (never the owner's "all permissions").
    static QString staffChipText(const StaffAccessSnapshot &snapshot);
    static QString shortcutsText();
    static QString keyHints();
};

} // namespace vamlor::models
