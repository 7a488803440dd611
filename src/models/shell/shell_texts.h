#pragma once

#include "core/sync/sync_status.h"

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
    // count, even 0), then connected and synchronised, synchronising, or not
    // connected (with the waiting count when there is one).
    static QString syncBadgeText(const sync::SyncStatus &status);
    static QString syncBadgeTooltip();

    // A download share 0..1 as a whole percentage, halves away from zero.
    static int percent(double progress);
    static QString updateChipText(const QString &version, std::optional<double> progress);
    static QString updateChipTooltip(const QString &current, const QString &version);
    static QString updateConfirmText(const QString &version);
    static QString updateProgressText(std::optional<double> progress);

    static QString staffChipText(const std::optional<QString> &staffName);
    static QString shortcutsText();
    static QString keyHints();
};

} // namespace vamlor::models
