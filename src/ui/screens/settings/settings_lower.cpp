// The lower sections of the settings page: the sync status with "مزامنة الآن",
// and the pharmacy data export and import.

#include "ui/screens/settings/settings_screen.h"

#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/platform/clock.h"
#include "models/settings/pharmacy_data.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/platform/file_picker.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/screens/settings/settings_parts.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::PharmacyData;
using models::SyncSection;
namespace pw = purchasing;
namespace sp = settings_parts;

// The status line and the frame start without content: renderSync() fills them. The frame around
// the grid is hidden from the start so that an empty table takes no room before the first refresh.
QWidget *SettingsScreen::buildSync()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 8);
    syncLine_ = new QLabel;
    syncLine_->setTextFormat(Qt::PlainText);
    syncNow_ = pw::button(u"مزامنة الآن"_s, KvBtnColor::blue, [this] { async::detach(syncNow(this)); }, true);
    column->addWidget(sp::flow({syncLine_, syncNow_}, 12));
    pending_ = new KvGrid;
    pending_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // The two columns take the cells in the order in which renderSync() appends them: the
    // operation, then the time it was saved.
    pending_->setColumns({{u"العملية"_s, 1, false, false, std::nullopt}, {u"وقت الحفظ"_s, 1, true, false, 140}});
    pendingFrame_ = new KvTableWrap(pending_);
    pendingFrame_->hide();
    column->addWidget(pendingFrame_);
    return sp::section(body, u"🔄 حالة المزامنة"_s);
}

QWidget *SettingsScreen::buildData()
{
    auto *body = new QWidget;
    auto *column = sp::column(body, 8);
    column->addWidget(sp::note(u"تصدير كل بيانات هذه الصيدلية (مبيعات/مشتريات/مخزون/عملاء...) كملف واحد، أو استيراد ملف "
                               u"سابق ودمجه مع البيانات الحالية."_s));
    export_ = pw::button(u"📤 تصدير بيانات الصيدلية"_s, KvBtnColor::blue, [this] { async::detach(exportData(this)); },
                         true);
    import_ = pw::button(u"📥 استيراد ودمج"_s, KvBtnColor::ghost, [this] { async::detach(importData(this)); }, true);
    column->addWidget(sp::flow({export_, import_}, 10));
    exportLine_ = sp::note(u"—"_s);
    column->addWidget(exportLine_);
    return sp::section(body, u"📦 تصدير/استيراد بيانات الصيدلية"_s);
}

// Reads the sync state anew, then draws it. The constructor, the page's timer, the status port and
// syncNow() all come through here, while render() calls renderSync() alone and draws the state as
// last read.
void SettingsScreen::refreshSync()
{
    sync_.refresh();
    renderSync();
}

void SettingsScreen::renderSync()
{
    // The label is null on a page that was refused to the user and so never built.
    if (!syncLine_)
        return;
    syncLine_->setText(sync_.statusText());
    QList<KvGridRow> rows;
    for (const SyncSection::Row &r : sync_.rows())
        rows.append({r.operation, r.savedAt});
    pending_->setRows(rows);
    pendingFrame_->setVisible(!rows.isEmpty());
}

// Static, and handed a QPointer instead of using this, because the page may be closed while the
// sync runs. After the wait the pointer has to be tested again before any member is touched.
QCoro::Task<> SettingsScreen::syncNow(QPointer<SettingsScreen> page)
{
    if (!page)
        co_return;
    // A refusal ends here, before the toast that says the sync has started.
    if (const acc::OpResult<> allowed = page->sync_.canSync(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    kvToast(page, SyncSection::startedMessage(), ToastKind::ok);
    QCoro::Task<acc::OpResult<QString>> syncing = SyncSection::syncNow(page->sync_.ports());
    const acc::OpResult<QString> done = co_await std::move(syncing);
    if (!page)
        co_return;
    // Done before the result is looked at, so that the status line and the pending rows are up to
    // date after a failed run too.
    page->refreshSync();
    if (!done) {
        kvToast(page, u"خطأ: "_s + done.msg(), ToastKind::error);
        co_return;
    }
    kvToast(page, done.value(), ToastKind::ok);
}

// Checks access, writes the file out, then reports. The page is held by QPointer across the wait,
// as in syncNow().
QCoro::Task<> SettingsScreen::exportData(QPointer<SettingsScreen> page)
{
    if (!page)
        co_return;
    if (const acc::OpResult<> allowed = page->model_.access(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    // A year of books takes seconds to write out: the button says so and
    // takes no second export meanwhile.
    std::optional<KvBusyButton> busy(std::in_place, page->export_, u"⏳ جارٍ التصدير..."_s);
    QCoro::Task<acc::OpResult<QString>> exporting = PharmacyData::exportData(page->model_.pharmacyId());
    const acc::OpResult<QString> saved = co_await std::move(exporting);
    // Ends the busy state as soon as the wait is over, ahead of every return below, so that the
    // button is free again before the result is shown.
    busy.reset();
    if (!page)
        co_return;
    if (!saved) {
        kvToast(page, u"خطأ: "_s + saved.msg(), ToastKind::error);
        co_return;
    }
    // Changed on success alone: after a failed export the line keeps what it showed before.
    page->exportLine_->setText(PharmacyData::exportedLine(platform::Clock::instance().nowMs()));
    kvToast(page, PharmacyData::exportedMessage(), ToastKind::ok);
}

// Runs in a fixed order: access, confirmation, choice of file, access again, import, delayed
// reload. Nothing is written before the second access check, and each wait is followed by a test
// that the page still exists.
QCoro::Task<> SettingsScreen::importData(QPointer<SettingsScreen> page)
{
    if (!page)
        co_return;
    if (const acc::OpResult<> allowed = page->model_.access(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    QCoro::Task<bool> asking =
        kvConfirm(page, u"سيُدمَج محتوى الملف مع بيانات هذه الصيدلية الحالية على هذا الجهاز. متابعة؟"_s);
    const bool yes = co_await std::move(asking);
    if (!yes || !page)
        co_return;
    QCoro::Task<std::optional<QString>> picking = FilePicker::instance().openFile(page.data(), u"اختر ملف البيانات"_s);
    const std::optional<QString> path = co_await std::move(picking);
    // Without a chosen path the import ends quietly, with no toast.
    if (!path || !page)
        co_return;
    // Asked again: the one at the controls may have changed while the
    // dialogs were open.
    if (const acc::OpResult<> allowed = page->model_.access(); !allowed) {
        kvToast(page, allowed.msg(), ToastKind::error);
        co_return;
    }
    // The file is read first, which takes a while with years of books: the
    // button says so and takes no second import meanwhile.
    std::optional<KvBusyButton> busy(std::in_place, page->import_, u"⏳ جارٍ الاستيراد..."_s);
    QCoro::Task<acc::OpResult<QString>> importing = PharmacyData::importFile(page->model_.pharmacyId(), *path);
    const acc::OpResult<QString> imported = co_await std::move(importing);
    busy.reset();
    if (!page)
        co_return;
    if (!imported) {
        kvToast(page, imported.msg(), ToastKind::error);
        co_return;
    }
    kvToast(page, PharmacyData::importedMessage(), ToastKind::ok);
    // A successful import can bring a text of its own, which follows the fixed message as a second
    // toast. An empty text adds none.
    if (!imported.value().isEmpty())
        kvToast(page, imported.value(), ToastKind::info);
    page->reloadAfter(timing().reloadAfterImportMs);
}

// Each call sets its own single shot, so two calls within the delay reload twice. Until it fires
// the inputs still show the old values, and what is typed in that time is overwritten wherever the
// books hold a value.
void SettingsScreen::reloadAfter(int ms)
{
    // The page is the timer's context: gone, it reloads nothing.
    QTimer::singleShot(ms, this, [this] { reloadPage(); });
}

// Unlike render() alone, this also replaces the contents of the inputs. The currency symbol is set
// before render(), so that whatever is formatted from then on carries the one now in the books.
void SettingsScreen::reloadPage()
{
    loadGeneral();
    format::setCurrentCurrencySymbol(model_.storedCurrencySymbol());
    render();
}

} // namespace vamlor::ui
