/*
 * Builds the backup section and runs its actions as coroutines. A button detaches a static
 * coroutine that holds the section by QPointer, works through copies_ or the DriveClient instance
 * and reports by toast; where the stored status may have changed it calls refresh() to read the
 * lines again. The section can be destroyed while a task waits, so self is tested after a wait
 * before the section is used again. Only a finished restore also emits restored().
 */
#include "ui/screens/settings/settings_backup.h"

#include "core/async/detach.h"
#include "core/backup/drive_client.h"
#include "core/js/js_values.h"
#include "models/backup/backup_status.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_toast.h"
#include "ui/platform/file_picker.h"
#include "ui/screens/settings/drive_address_dialog.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/screens/settings/settings_parts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

#include <optional>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::BackupStatus;
namespace pw = purchasing;
namespace sp = settings_parts;

namespace {

QLabel *blockTitle(const QString &text)
{
    auto *title = new QLabel(text);
    title->setTextFormat(Qt::PlainText);
    title->setFont(appFont(13, QFont::Bold));
    return title;
}

// An action's own message after "خطأ: ", as every backup action reports it.
void toastFailure(QWidget *page, const QString &prefix, const QString &message)
{
    // Does nothing for a page that has closed, so a coroutine may report a failure before it has
    // tested its own pointer.
    if (page)
        kvToast(page, prefix + message, ToastKind::error);
}

// With no browser on the computer, the sign-in page's address is shown to be
// opened by hand while the sign-in waits.
std::function<void(const QUrl &)> byHand(QPointer<SettingsBackupSection> page)
{
    // The address may arrive well after the press that began the sign-in, so the section is held
    // weakly and no dialog opens once it is gone.
    return [page](const QUrl &address) {
        if (page)
            showDriveSignInAddress(page, address);
    };
}

} // namespace

SettingsBackupSection::SettingsBackupSection(models::BackupCopies copies, QWidget *parent)
    : QWidget(parent), copies_(std::move(copies))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = sp::column(body, 12);

    // The button handlers copy this weak pointer, and each coroutine keeps its own copy as a
    // parameter. The actions use self before their first wait, so they must be started while the
    // section exists, as a press on one of its own buttons does.
    QPointer<SettingsBackupSection> self(this);
    download_ = pw::button(u"📥 تنزيل نسخة احتياطية"_s, KvBtnColor::blue, [self] { async::detach(download(self)); });
    restore_ = pw::button(u"📤 استعادة نسخة"_s, KvBtnColor::ghost, [self] { async::detach(restore(self)); });
    manualLine_ = sp::note(QString());
    column->addWidget(sp::flow({download_, restore_, manualLine_}, 10));

    auto *local = new QWidget;
    local->setMinimumWidth(px(220));
    auto *localColumn = sp::column(local, 6);
    localColumn->setContentsMargins(0, 0, 0, 0);
    localColumn->addWidget(blockTitle(u"📁 مجلد نسخ احتياطي تلقائي (محلي)"_s));
    folder_ = pw::button(u"اختيار مجلد"_s, KvBtnColor::ghost, [self] { async::detach(chooseFolder(self)); }, true);
    localColumn->addWidget(folder_, 0, Qt::AlignLeading);
    folderLine_ = sp::note(QString());
    localColumn->addWidget(folderLine_);

    auto *drive = new QWidget;
    drive->setMinimumWidth(px(260));
    auto *driveColumn = sp::column(drive, 6);
    driveColumn->setContentsMargins(0, 0, 0, 0);
    driveColumn->addWidget(blockTitle(u"☁ Google Drive"_s));
    clientId_ = new KvInput;
    clientId_->setHint(u"Google Client ID"_s);
    clientId_->setFixedWidth(px(220));
    auto *saveId = pw::button(u"حفظ المعرّف"_s, KvBtnColor::ghost, [self] { async::detach(saveClientId(self)); }, true);
    driveColumn->addWidget(sp::flow({clientId_, saveId}, 6));
    auto *connect = pw::button(u"ربط الحساب"_s, KvBtnColor::blue, [self] { async::detach(connectDrive(self)); }, true);
    auto *upload = pw::button(u"نسخ الآن إلى Drive"_s, KvBtnColor::green, [self] { async::detach(uploadNow(self)); },
                              true);
    driveColumn->addWidget(sp::flow({connect, upload}, 6));
    driveLine_ = sp::note(QString());
    driveColumn->addWidget(driveLine_);

    column->addWidget(sp::flow({local, drive}, 12));
    auto *section = new KvSection(body, u"💾 النسخ الاحتياطي والاستعادة"_s);
    section->setBodyPadding(QMarginsF(8, 8, 8, 8));
    section->setHeaderColor(QColor::fromRgba(AppTheme::kError));
    outer->addWidget(section);
    // Has to come last: refresh() writes to the three status lines and the id field, which are
    // null until the code above has created them.
    refresh();
}

void SettingsBackupSection::refresh()
{
    const BackupStatus status = BackupStatus::stored();
    manualLine_->setText(status.manualText());
    folderLine_->setText(status.folderText());
    // The drive line is made from two sources: the stored status, and whether an account is
    // connected, which is asked anew at each refresh.
    driveLine_->setText(status.driveText(models::BackupCopies::isDriveConnected()));
    if (clientId_->text().isEmpty())
        clientId_->setValue(backup::DriveClient::instance().clientId());
}

QCoro::Task<> SettingsBackupSection::download(QPointer<SettingsBackupSection> self)
{
    QCoro::Task<acc::OpResult<QString>> saving = self->copies_.downloadBackupNow();
    const acc::OpResult<QString> saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (saved)
        kvToast(self, u"تم تنزيل النسخة الاحتياطية"_s, ToastKind::ok);
    else
        toastFailure(self, u"تعذّر إنشاء النسخة الاحتياطية: "_s, saved.msg());
    // Runs after a failure as well as a success, so the line shows whatever status is stored after
    // the attempt.
    self->refresh();
}

QCoro::Task<> SettingsBackupSection::restore(QPointer<SettingsBackupSection> self)
{
    // Access is asked before the warning and the file picker, so a person who may not restore is
    // told at once and not after confirming and choosing a file.
    if (const acc::OpResult<> allowed = self->copies_.access(); !allowed) {
        toastFailure(self, u"خطأ: "_s, allowed.msg());
        co_return;
    }
    QCoro::Task<bool> asking =
        kvConfirm(self, u"تحذير: سيتم استبدال كل البيانات الحالية بمحتوى النسخة المستوردة! متابعة؟"_s);
    const bool yes = co_await std::move(asking);
    if (!yes || !self)
        co_return;
    QCoro::Task<std::optional<QString>> picking = FilePicker::instance().openFile(self.data(), u"استعادة نسخة"_s);
    const std::optional<QString> path = co_await std::move(picking);
    // An empty optional means that no file was chosen. Up to this point nothing has been replaced,
    // so leaving here has no effect on the books.
    if (!path || !self)
        co_return;
    // The file is read and checked first, which takes a while with years
    // of books: the button says so and takes no second restore meanwhile.
    std::optional<KvBusyButton> busy(std::in_place, self->restore_, u"⏳ جارٍ الاستعادة..."_s);
    QCoro::Task<acc::OpResult<>> restoring = self->copies_.restoreFromFile(*path);
    const acc::OpResult<> restored = co_await std::move(restoring);
    // The busy state ends as soon as the wait is over and before the result is reported, on
    // success and failure alike.
    busy.reset();
    if (!self)
        co_return;
    if (!restored) {
        toastFailure(self, u"خطأ: "_s, restored.msg());
        co_return;
    }
    kvToast(self, u"تمت الاستعادة! سيتم إعادة التحميل..."_s, ToastKind::ok);
    self->refresh();
    // Emitted last, when the section's own lines are already up to date; self is not used
    // afterwards, so a slot may even close the section.
    emit self->restored();
}

QCoro::Task<> SettingsBackupSection::chooseFolder(QPointer<SettingsBackupSection> self)
{
    if (const acc::OpResult<> allowed = self->copies_.access(); !allowed) {
        toastFailure(self, u"خطأ: "_s, allowed.msg());
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking =
        FilePicker::instance().chooseFolder(self.data(), u"مجلد النسخ الاحتياطي"_s);
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self)
        co_return;
    // Unlike restore(), a choice left empty is not dropped here: the optional is passed on as it
    // is, and the model's result decides what the user is told.
    QCoro::Task<acc::OpResult<QString>> choosing = self->copies_.chooseLocalBackupFolder(chosen);
    const acc::OpResult<QString> kept = co_await std::move(choosing);
    // Comes before the test of self because toastFailure skips a closed page by itself.
    if (!kept) {
        toastFailure(self, u"خطأ: "_s, kept.msg());
        co_return;
    }
    // The choice makes a first copy at once.
    if (!self)
        co_return;
    // Made only after the folder has been accepted. If this copy fails, its message is shown in
    // place of the success toast, and nothing here takes back the choice of folder.
    QCoro::Task<acc::OpResult<bool>> copying = self->copies_.runLocalFolderBackup();
    const acc::OpResult<bool> copied = co_await std::move(copying);
    if (!self)
        co_return;
    if (!copied) {
        toastFailure(self, u"خطأ: "_s, copied.msg());
        co_return;
    }
    kvToast(self, u"تم ربط مجلد النسخ الاحتياطي التلقائي"_s, ToastKind::ok);
    self->refresh();
}

QCoro::Task<> SettingsBackupSection::saveClientId(QPointer<SettingsBackupSection> self)
{
    // Spaces around the id are cut off before it is tested and stored: "  abc " is saved as "abc",
    // and an entry of spaces alone counts as empty and leaves the stored id unchanged.
    const QString text = js::jsTrim(self->clientId_->text());
    if (text.isEmpty()) {
        kvToast(self, u"أدخل معرّف Client ID أولًا"_s, ToastKind::error);
        co_return;
    }
    QCoro::Task<> saving = backup::DriveClient::instance().setClientId(text);
    co_await std::move(saving);
    // No refresh() is needed: the field already holds the typed id, and refresh() leaves a filled
    // field alone.
    if (self)
        kvToast(self, u"تم حفظ المعرّف"_s, ToastKind::ok);
}

QCoro::Task<> SettingsBackupSection::connectDrive(QPointer<SettingsBackupSection> self)
{
    // Signing in can wait on the user for a long time, and byHand(self) gives the model a way to
    // show the address meanwhile.
    QCoro::Task<acc::OpResult<>> signingIn = self->copies_.connectGoogleDrive(byHand(self));
    const acc::OpResult<> connected = co_await std::move(signingIn);
    if (!self)
        co_return;
    if (!connected) {
        toastFailure(self, u"خطأ: "_s, connected.msg());
        co_return;
    }
    kvToast(self, u"تم الربط بحساب Google Drive"_s, ToastKind::ok);
    // The drive line depends on whether an account is connected, which the sign-in has just
    // changed.
    self->refresh();
}

QCoro::Task<> SettingsBackupSection::uploadNow(QPointer<SettingsBackupSection> self)
{
    QCoro::Task<acc::OpResult<bool>> uploading = self->copies_.runGoogleDriveBackup(true, byHand(self));
    const acc::OpResult<bool> uploaded = co_await std::move(uploading);
    if (!self)
        co_return;
    if (!uploaded) {
        toastFailure(self, u"خطأ: "_s, uploaded.msg());
        self->refresh(); // a refused token reads "not connected" now
        co_return;
    }
    // The result answers two questions: whether the run failed, handled above, and, inside a
    // success, whether it reports an upload. A success that carries false ends quietly, with no
    // toast and no new reading of the lines.
    if (uploaded.value()) {
        kvToast(self, u"تم رفع النسخة الاحتياطية إلى Google Drive"_s, ToastKind::ok);
        self->refresh();
    }
}

} // namespace vamlor::ui
