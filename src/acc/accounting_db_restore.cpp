#include "acc/accounting_db.h"

#include "acc/backup_file.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The collection the restore leaves: other pharmacies' rows as they are,
// then the file's. A packed collection is decoded only for the other
// pharmacies' rows, not for the rows being replaced.
AccountingDB::List restoredList(const StoreCore &books, const QString &key, const QString &p,
                                const AccountingDB::List &rows)
{
    AccountingDB::List list;
    books.accForEachWhere(
        key, {"pharmacyId"_L1}, [&](const QList<js::Value> &fields) { return pidText(fields.at(0)) != p; },
        [&](const AccountingDB::Record &r) { list.append(r); });
    for (const js::Value &v : rows)
        list.append(v);
    return list;
}

} // namespace

AdminBook::RestoreLists AdminBook::copyForRestore(const BackupFile::Restorable &file) const
{
    RestoreLists lists;
    for (const BackupFile::Restorable::Rows &c : file.collections) {
        lists.push_back(copyForWrite(c.key));
        lists.back().records = c.rows;
    }
    return lists;
}

void AdminBook::makeRestore(RestoreLists &lists, const Value &pharmacyId)
{
    const QString p = pidText(pharmacyId);
    prepareLists(lists, [&p](const StoreCore &copies, const PreparedList &list) {
        return restoredList(copies, list.key, p, list.records);
    });
}

void AdminBook::restoreBackup(const Value &pharmacyId, const BackupFile::Restorable &file, const QString &userName)
{
    RestoreLists lists = copyForRestore(file);
    makeRestore(lists, pharmacyId);
    restoreBackup(pharmacyId, file, userName, lists);
}

void AdminBook::restoreBackup(const Value &pharmacyId, const BackupFile::Restorable &file, const QString &userName,
                              RestoreLists &lists)
{
    Operation op(self());
    const QString p = pidText(pharmacyId);
    int restored = 0;
    for (qsizetype i = 0; i < file.collections.size(); ++i) {
        const BackupFile::Restorable::Rows &c = file.collections.at(i);
        const bool prepared = size_t(i) < lists.size() && lists[size_t(i)].key == c.key;
        // A collection written since it was copied is made again here, over
        // that write.
        if (!prepared || !putPrepared(lists[size_t(i)]))
            accWriteAll(c.key, restoredList(*this, c.key, p, c.rows));
        restored += int(c.rows.size());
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
