#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace vamlor::ui {

// Asks the user for one existing local file (a data file to import, a backup
// to restore) or folder (where backups go) without a nested event loop. Tests replace it with a fake that
// answers a path of their own.
class FilePicker
{
public:
    virtual ~FilePicker() = default;

    // The chosen file's local path; none when the dialog was cancelled, gave
    // nothing, or named no local file.
    virtual QCoro::Task<std::optional<QString>> openFile(QPointer<QWidget> context, QString title) = 0;
    // The chosen existing local folder; none as for openFile. A picker that
    // offers no folders answers none.
    virtual QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QWidget> context, QString title);

    static FilePicker &instance();
    // Replaces the process picker; nullptr restores the system one. Not owned.
    static void setInstance(FilePicker *picker);
    static std::unique_ptr<FilePicker> createSystem();
};

} // namespace vamlor::ui
