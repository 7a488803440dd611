#include "acc/accounting_db.h"

#include "acc/backup_file.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

void AdminBook::restoreBackup(const Value &pharmacyId, const BackupFile::Restorable &file, const QString &userName)
{
    Operation op(self());
    const QString p = pidText(pharmacyId);
    int restored = 0;
    for (const BackupFile::Restorable::Rows &c : file.collections) {
        // Other pharmacies' rows stay as they are; a packed collection is
        // decoded only for them, not for the rows being replaced.
        List list;
        accForEachWhere(
            c.key, {"pharmacyId"_L1}, [&](const QList<Value> &fields) { return pidText(fields.at(0)) != p; },
            [&](const Record &r) { list.append(r); });
        for (const Value &v : c.rows)
            list.append(v);
        restored += int(c.rows.size());
        accWriteAll(c.key, list);
        opChange_.collections[c.key].replaced = true; // pages read a restored collection whole
    }
    if (file.settings)
        saveSettings(pharmacyId, *file.settings);
    if (file.counters)
        restoreCounters(pharmacyId, *file.counters);
    // Written last so that the restored log keeps it at its top.
    logActivity(pharmacyId, userName, u"استعادة نسخة احتياطية"_s,
                Value(u"%1 سجلًا في %2 مجموعة"_s.arg(restored).arg(file.collections.size())));
}

} // namespace vamlor::acc
