/*
 * Shows Qt's file dialog and gives the answer through a coroutine. Opening a file and choosing a
 * folder share pick(), which opens the dialog, suspends until finished() and turns the outcome
 * into a local path or nothing. Callers reach a picker through instance(), which prefers the
 * override over the system one.
 */
#include "ui/platform/file_picker.h"

#include "core/files/downloads.h"
#include "ui/platform/file_dialog_columns.h"

#include <QFileDialog>
#include <QUrl>

#include <QCoro/QCoroSignal>

namespace vamlor::ui {
namespace {
// instance() dereferences this as it is, so whoever sets a picker must reset it before destroying
// that picker.
FilePicker *g_filePickerOverride = nullptr;

class DialogFilePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QPointer<QWidget> context, QString title) override
    {
        // The files a user opens here (a backup to restore, a data file to
        // import) are the ones the program wrote to the downloads folder.
        QCoro::Task<std::optional<QString>> picking =
            pick(context, title, QFileDialog::ExistingFile, files::downloadFolder());
        co_return co_await std::move(picking);
    }

    QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QWidget> context, QString title) override
    {
        QCoro::Task<std::optional<QString>> picking = pick(context, title, QFileDialog::Directory, QString());
        co_return co_await std::move(picking);
    }

private:
    // The parameters are taken by value because the coroutine runs on after its caller has moved
    // on; references could dangle by then.
    static QCoro::Task<std::optional<QString>> pick(QPointer<QWidget> context, QString title,
                                                    QFileDialog::FileMode mode, QString folder)
    {
        // The context's window is the parent and may delete the dialog during the wait, hence the
        // QPointer.
        QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, title, folder);
        FileDialogColumns::applyTo(dialog);
        // Closing must not delete the dialog, because its selection is read after finished().
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setFileMode(mode);
        if (mode == QFileDialog::Directory)
            dialog->setOption(QFileDialog::ShowDirsOnly, true);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->open();
        const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
        // The keyboard goes back to the window the dialog came from, also
        // where no window manager hands it back.
        if (context)
            context->window()->activateWindow();
        if (!dialog)
            co_return std::nullopt;
        const QList<QUrl> urls = dialog->selectedUrls();
        // Deleted later rather than at once, since this may still run inside the dialog's own
        // finished() signal. It comes before the checks so that a cancelled dialog is freed too.
        dialog->deleteLater();
        if (result != QDialog::Accepted || urls.isEmpty() || !urls.first().isLocalFile())
            co_return std::nullopt;
        const QString path = urls.first().toLocalFile();
        if (path.isEmpty())
            co_return std::nullopt;
        co_return path;
    }
};
} // namespace

QCoro::Task<std::optional<QString>> FilePicker::chooseFolder(QPointer<QWidget>, QString)
{
    co_return std::nullopt;
}

FilePicker &FilePicker::instance()
{
    // Built at the first call, even when an override is set, and kept until the process ends.
    static const std::unique_ptr<FilePicker> system = createSystem();
    return g_filePickerOverride ? *g_filePickerOverride : *system;
}

void FilePicker::setInstance(FilePicker *picker) { g_filePickerOverride = picker; }

std::unique_ptr<FilePicker> FilePicker::createSystem() { return std::make_unique<DialogFilePicker>(); }

} // namespace vamlor::ui
