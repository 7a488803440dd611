/*
 * Builds the data export of one pharmacy as a single record and names the file for it. exportMaps
 * picks the pharmacy's settings and counters out of this object's members, then exportWith joins
 * them with the records read from the store it is given. The collection names used as keys are the
 * ones prepareImport looks up.
 */
#include "acc/accounting_db.h"

#include "acc/acc_collections.h"
#include "core/files/downloads.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

AccountingDB::Record AdminBook::exportBackup(const Value &pharmacyId) const
{
    return exportWith(self(), exportMaps(pharmacyId), pharmacyId);
}

AccountingDB::Record AdminBook::exportMaps(const Value &pharmacyId) const
{
    const QString p = pidText(pharmacyId);
    // The underscore closes the id: for pharmacy 7 the prefix 7_ takes a counter 7_x and leaves
    // out 70_x.
    const QString counterPrefix = p + u'_';
    Record settings;
    const Value mine = settingsByPharmacy.value(p);
    if (mine.isMap())
        settings.insert(p, cloneRecord(mine.toMap()));
    Record counted;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (it.key().isString() && it.key().toString().startsWith(counterPrefix))
            counted.insert(it.key(), it.value());
    Record maps;
    maps.insert(kSettings(), settings);
    maps.insert(kCounters(), counted);
    return maps;
}

AccountingDB::Record AdminBook::exportWith(const AccountingDB &books, const Record &maps, const Value &pharmacyId)
{
    Record out;
    // In the table's order, the maps in their places: the file reads as it
    // always has.
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        if (key == kSettings() || key == kCounters())
            out.insert(QString(c.name), maps.value(key));
        else
            out.insert(QString(c.name), recordsOfPharmacy(books.accReadAll(key), pharmacyId));
    }
    out.insert(u"exportedAt"_s, iso());
    // prepareImport refuses a file that lacks this id or carries another pharmacy's, so the export
    // cannot be read back without it.
    out.insert(u"pharmacyId"_s, pharmacyId);
    return out;
}

QString AdminBook::exportFileName(const Value &pharmacyId)
{
    // The id comes from the server: it must not steer the file elsewhere.
    return files::safeFileName(u"صيدلية-"_s + pidText(pharmacyId) + u'-' + js::dateISO() + u".json"_s);
}

QString AdminBook::otherPharmacyFileMessage()
{
    return u"هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"_s;
}

} // namespace vamlor::acc
