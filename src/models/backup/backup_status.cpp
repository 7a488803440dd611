/*
 * Reads the backup status from its stored JSON text, writes changes back and words the times for
 * display. Both stored() and merge() start from storedObject(), so missing or malformed text
 * counts as an empty status for either. stampNow() wraps the current time in a one-entry record
 * and hands it to merge(), which rewrites the whole object.
 */
#include "models/backup/backup_status.h"

#include "acc/store_values.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

QString textOf(const js::Record &status, const QString &key)
{
    // A missing entry and falsy values such as null, false or 0 all become the empty string, which
    // the text methods take as never.
    const js::Value v = status.value(key);
    return js::truthy(v) && !v.isUndefined() ? js::jsStr(v) : QString();
}

} // namespace

js::Record BackupStatus::storedObject()
{
    const std::optional<QString> text = settings::LocalPrefs::instance().readNow(prefKey());
    if (!text)
        return {};
    // Valid JSON that is not an object, such as an array, is dropped too, because callers look
    // entries up by name.
    const js::JsonParseResult parsed = js::parseJson(text->toUtf8());
    return parsed.ok() && parsed.value.isMap() ? parsed.value.toMap() : js::Record();
}

BackupStatus BackupStatus::stored()
{
    const js::Record o = storedObject();
    BackupStatus s;
    s.localFolderConnected = o.value(kLocalFolderConnected()).isTrue();
    s.lastLocalBackupAt = textOf(o, kLastLocalBackupAt());
    s.driveConnectedAt = textOf(o, kDriveConnectedAt());
    s.lastDriveBackupAt = textOf(o, kLastDriveBackupAt());
    s.lastManualBackupAt = textOf(o, kLastManualBackupAt());
    s.lastRestoreAt = textOf(o, kLastRestoreAt());
    return s;
}

QCoro::Task<> BackupStatus::merge(js::Record entries)
{
    // No co_await stands between this read and the call to write, so another merge on the same
    // thread cannot run in between. Given entries replace stored ones of the same name; the rest
    // stay.
    js::Record status = storedObject();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        status.insert(it.key(), it.value());
    auto writing = settings::LocalPrefs::instance().write(prefKey(), QString::fromUtf8(js::toJson(status)));
    co_await writing;
}

QCoro::Task<> BackupStatus::stampNow(QString entry)
{
    js::Record entries;
    entries.insert(entry, acc::iso());
    auto merging = merge(entries);
    co_await merging;
}

QString BackupStatus::whenText(const QString &iso)
{
    if (iso.isEmpty())
        return {};
    return js::shortDate(iso) + u' ' + js::shortTime(iso);
}

QString BackupStatus::manualText() const
{
    if (lastManualBackupAt.isEmpty())
        return u"لم تُنزَّل أي نسخة بعد"_s;
    return u"آخر تنزيل يدوي: "_s + whenText(lastManualBackupAt);
}

QString BackupStatus::folderText() const
{
    // The flag decides first: a stored copy time is not shown while no folder is connected.
    if (!localFolderConnected)
        return u"لم يتم اختيار مجلد بعد"_s;
    QString text = u"مفعّل ✓"_s;
    if (!lastLocalBackupAt.isEmpty())
        text += u" — آخر نسخة: "_s + whenText(lastLocalBackupAt);
    return text;
}

QString BackupStatus::driveText(bool driveConnected) const
{
    if (!driveConnected)
        return u"غير مرتبط بعد"_s;
    QString text = u"مرتبط ✓"_s;
    if (!lastDriveBackupAt.isEmpty())
        text += u" — آخر نسخة: "_s + whenText(lastDriveBackupAt);
    return text;
}

} // namespace vamlor::models
