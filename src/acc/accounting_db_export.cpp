#include "acc/accounting_db.h"

#include "acc/acc_collections.h"
#include "acc/journal_lines.h"
#include "acc/posted_documents.h"
#include "acc/record_helpers.h"
#include "acc/server_record_check.h"
#include "core/files/downloads.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QSet>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

QString importRefusal(const QString &what)
{
    return u"تعذّر استيراد الملف — لم يُغيَّر شيء: "_s + what;
}

// The collection an import leaves: the pharmacy's records the file has
// replaced by the file's (an equal one stays the stored one, so a re-import
// of our own export changes nothing), the file's new ones after the rest.
// `written`, when given, gets the ids of the records the file adds or changes.
AccountingDB::List importedList(const StoreCore &books, const QString &key, const QString &p,
                                const AccountingDB::List &taken, QSet<QString> *written = nullptr)
{
    AccountingDB::List list = books.accReadAll(key);
    // id text -> position of this pharmacy's first record with that id.
    QHash<QString, qsizetype> position;
    // Walked from the end so that the first record of each id wins.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const AccountingDB::Record r = list.at(i).toMap();
        const js::Value id = r.value("id"_L1);
        if (!id.isUndefined() && !id.isNull() && pidText(r.value("pharmacyId"_L1)) == p)
            position.insert(js::jsStr(id), i);
    }
    for (const js::Value &v : taken) {
        const AccountingDB::Record r = v.toMap();
        const QString id = js::jsStr(r.value("id"_L1));
        if (auto it = position.constFind(id); it != position.cend()) {
            if (syncJson(list.at(*it).toMap()) == syncJson(r))
                continue;
            list[*it] = r;
        } else {
            position.insert(id, list.size());
            list.append(r);
        }
        if (written)
            written->insert(id);
    }
    return list;
}

// Whether the file's records change the collection: one the books lack,
// one whose stored form (the pharmacy's first record with its id) differs,
// or an id the file repeats. Read a record at a time: a collection the file
// leaves as it is (a year of journal entries imported again) is never
// decoded whole, nor made again.
bool changesCollection(const StoreCore &books, const QString &key, const QString &p, const AccountingDB::List &taken)
{
    QHash<QString, qsizetype> byId;
    byId.reserve(taken.size());
    for (qsizetype i = 0; i < taken.size(); ++i) {
        const QString id = js::jsStr(taken.at(i).toMap().value("id"_L1));
        if (byId.contains(id))
            return true;
        byId.insert(id, i);
    }
    QSet<QString> found;
    bool differs = false;
    QString id;
    books.accForEachWhere(
        key, {"id"_L1, "pharmacyId"_L1},
        [&](const QList<js::Value> &f) {
            if (differs || f.at(0).isUndefined() || f.at(0).isNull() || pidText(f.at(1)) != p)
                return false;
            id = js::jsStr(f.at(0));
            return byId.contains(id) && !found.contains(id);
        },
        [&](const AccountingDB::Record &stored) {
            found.insert(id);
            differs = syncJson(stored) != syncJson(taken.at(byId.value(id)).toMap());
        });
    return differs || found.size() != byId.size();
}

// A new sale, return or purchase of the file.
struct NewDocument
{
    QString key;
    QString name;
    AccountingDB::Record record;
};

// Each new document must come with the entries the books post when they
// record it, and every entry of those kinds the file writes must be one of
// them: otherwise the ledger and the documents tell two stories. `books`: as
// the import leaves them; `written`: the journal entries the file writes.
std::optional<QString> postingRefusal(const AccountingDB &books, const QString &p, const js::Value &pharmacyId,
                                      const QList<NewDocument> &documents, const QSet<QString> &written)
{
    PostedDocuments::Journal journal;
    books.accForEachFields(AccountingDB::kJournal(),
                           {"id"_L1, "pharmacyId"_L1, "type"_L1, "ref"_L1, "lines"_L1},
                           [&](const QList<js::Value> &f) {
                               if (pidText(f.at(1)) == p)
                                   journal.add(f.at(0), f.at(2), f.at(3), f.at(4), written.contains(js::jsStr(f.at(0))));
                           });
    for (const NewDocument &d : documents)
        if (const auto why = journal.take(books, d.key, pharmacyId, d.record))
            return importRefusal(u"في «%1» السجل %2: %3"_s.arg(d.name, js::jsStr(d.record.value("id"_L1)), *why));
    if (const auto stray = journal.stray())
        return importRefusal(u"في «%1» السجل %2: %3"_s.arg(QString(collectionOfKey(AccountingDB::kJournal())->name),
                                                          stray->id, stray->why));
    return std::nullopt;
}

} // namespace

AccountingDB::Record AdminBook::exportBackup(const Value &pharmacyId) const
{
    return exportWith(self(), exportMaps(pharmacyId), pharmacyId);
}

AccountingDB::Record AdminBook::exportMaps(const Value &pharmacyId) const
{
    const QString p = pidText(pharmacyId);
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

OpResult<AccountingDB::ImportResult> AdminBook::importBackup(const Value &pharmacyId, const Record &data)
{
    OpResult<ImportPlan> plan = prepareImport(copyForImport(), pharmacyId, data);
    if (!plan)
        return OpResult<ImportResult>::refusalOf(plan);
    return importPrepared(pharmacyId, data, plan.value());
}

std::vector<AdminBook::PreparedList> AdminBook::copyForImport() const
{
    std::vector<PreparedList> lists;
    for (const CollectionDef &c : collectionTable())
        if (c.key != kSettings() && c.key != kCounters())
            lists.push_back(copyForWrite(QString(c.key)));
    return lists;
}

OpResult<AdminBook::ImportPlan> AdminBook::prepareImport(std::vector<PreparedList> copies, const Value &pharmacyId,
                                                         const Record &data)
{
    // The checks read a store of their own over the copies.
    AccountingDB books;
    for (const PreparedList &c : copies)
        if (c.existed)
            books.collections_.insert(c.key, c.collection);
    const QString p = pidText(pharmacyId);
    const Value filePid = data.value("pharmacyId"_L1);
    // A file that names no pharmacy could be anyone's books; taking it would
    // stamp every record in it as ours.
    if (filePid.isUndefined() || filePid.isNull())
        return OpResult<ImportPlan>::refused(u"هذا الملف لا يذكر الصيدلية التي صدر منها — لا يمكن استيراده"_s);
    if (js::jsStr(filePid) != p)
        return OpResult<ImportPlan>::refused(otherPharmacyFileMessage());

    // Everything is checked before anything is written: a file refused for
    // its last collection must not leave its first ones imported.
    ImportPlan plan;
    QList<ImportPlan::Step> &steps = plan.steps;
    ImportResult &result = plan.result;
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        const QString name(c.name);
        const Value value = data.value(name);
        if (!js::truthy(value) || value.isUndefined())
            continue;
        if (key == kSettings()) {
            if (value.isMap() && value.toMap().value(p).isMap())
                steps.append({key, cloneRecord(value.toMap().value(p).toMap()), {}, name});
            continue;
        }
        if (key == kCounters()) {
            if (!value.isMap())
                continue;
            const Record given = value.toMap();
            for (auto it = given.cbegin(); it != given.cend(); ++it) {
                if (!it.key().isString() || !it.key().toString().startsWith(p + u'_'))
                    continue;
                // Numbering counts on from a whole number and reads anything
                // else (a text, an infinity) as 0: it would start again and
                // hand out invoice numbers that already exist.
                if (!records::isWholeNumber(it.value()))
                    return OpResult<ImportPlan>::refused(importRefusal(u"قيمة العدّاد «%1» ليست رقمًا صحيحًا صالحًا"_s
                                                     .arg(it.key().toString())));
            }
            steps.append({key, cloneRecord(given), {}, name});
            continue;
        }
        if (!value.isArray())
            continue;

        List taken;
        const List elements = value.toArray();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            if (!elements.at(i).isMap())
                continue;
            const Record r = elements.at(i).toMap();
            const Value id = r.value("id"_L1);
            if (id.isUndefined() || id.isNull())
                continue;
            const Value recPid = r.value("pharmacyId"_L1);
            if (!recPid.isUndefined() && !recPid.isNull() && js::jsStr(recPid) != p)
                continue;
            Record copy = cloneRecord(r);
            // A record that already names the pharmacy as the books do stays
            // the file's own: a year of books copied beside the file's would
            // be held twice.
            if (copy.value("pharmacyId"_L1) != pharmacyId)
                copy.insert(u"pharmacyId"_s, pharmacyId);
            // Checked as a server's record is: an id the books can file it
            // under (not a list, an object or blank text) and numbers they
            // can add up.
            if (const auto why = ServerRecordCheck::refusalOf(key, pharmacyId, copy)) {
                const QString named = id.isString() || id.isInteger() || id.isDouble() ? js::jsStr(id)
                                                                                       : u"رقم %1"_s.arg(i + 1);
                return OpResult<ImportPlan>::refused(importRefusal(u"في «%1» السجل %2: %3"_s.arg(name, named, *why)));
            }
            if (key == kJournal() && !JournalLines::balanced(JournalLines::kept(r.value("lines"_L1))))
                return OpResult<ImportPlan>::refused(importRefusal(
                    u"القيد %1 في «%2» غير متوازن (مجموع المدين لا يساوي مجموع الدائن)"_s.arg(js::jsStr(id), name)));
            if (key == kUsers())
                records::hashPlainPassword(copy);
            taken.append(copy);
        }
        if (taken.isEmpty())
            continue;
        if (key == kCustomers()) {
            // Customers live on the server's customer calls: a customer made
            // only here would vanish with the next full download.
            result.skippedCustomers = int(taken.size());
            continue;
        }
        steps.append({key, {}, taken, name});
    }

    // Sales, returns and purchases moved stock and posted entries when they
    // were recorded; the import does neither. A stored one comes back only
    // as it was posted; a new one is checked against the journal the import
    // leaves, once that is made.
    QList<NewDocument> newDocuments;
    QHash<QString, qsizetype> newAt; // a file that repeats an id leaves its last record
    for (const ImportPlan::Step &step : std::as_const(steps)) {
        if (!PostedDocuments::isPostedKey(step.key))
            continue;
        QHash<QString, Record> stored;
        books.accForEach(step.key, [&](const Record &r) {
            const Value id = r.value("id"_L1);
            if (!id.isUndefined() && !id.isNull() && pidText(r.value("pharmacyId"_L1)) == p &&
                !stored.contains(js::jsStr(id)))
                stored.insert(js::jsStr(id), r);
        });
        for (const Value &v : step.taken) {
            const Record r = v.toMap();
            const QString id = js::jsStr(r.value("id"_L1));
            const auto found = stored.constFind(id);
            if (found == stored.cend()) {
                const QString at = step.key + QChar(0x1F) + id;
                if (const auto it = newAt.constFind(at); it != newAt.cend()) {
                    newDocuments[*it].record = r;
                } else {
                    newAt.insert(at, newDocuments.size());
                    newDocuments.append({step.key, step.name, r});
                }
                continue;
            }
            if (syncJson(*found) == syncJson(r))
                continue;
            if (const auto why = PostedDocuments::changeRefusalOf(step.key, *found, r))
                return OpResult<ImportPlan>::refused(importRefusal(u"في «%1» السجل %2: %3"_s.arg(step.name, id, *why)));
        }
    }

    // The collections the import leaves, made over the copies one after
    // another: each list holds its collection decoded, and a year of books
    // decoded whole at once would be held together.
    QHash<QString, List> takenOf;
    QSet<QString> unchanged;
    for (PreparedList &c : copies) {
        for (const ImportPlan::Step &step : std::as_const(steps)) {
            if (step.key != c.key || step.taken.isEmpty())
                continue;
            if (!changesCollection(books, c.key, p, step.taken)) {
                unchanged.insert(c.key);
                continue;
            }
            takenOf.insert(c.key, step.taken);
            plan.lists.push_back(c);
        }
        plan.copied.insert(c.key, c.writesBefore);
    }
    steps.removeIf([&](const ImportPlan::Step &step) { return unchanged.contains(step.key); });
    QSet<QString> writtenEntries;
    prepareLists(plan.lists, [&](const StoreCore &made, const PreparedList &list) {
        return importedList(made, list.key, p, takenOf.value(list.key),
                            list.key == kJournal() ? &writtenEntries : nullptr);
    });
    if (!newDocuments.isEmpty() || !writtenEntries.isEmpty()) {
        for (const PreparedList &list : plan.lists)
            books.collections_.insert(list.key, list.collection);
        if (const auto why = postingRefusal(books, p, pharmacyId, newDocuments, writtenEntries))
            return OpResult<ImportPlan>::refused(*why);
    }
    return OpResult<ImportPlan>::ok(std::move(plan));
}

OpResult<AccountingDB::ImportResult> AdminBook::importPrepared(const Value &pharmacyId, const Record &data,
                                                               ImportPlan &plan)
{
    // Written since the copies were taken: the checks read books that have
    // changed; the import is worked out again on these.
    for (auto it = plan.copied.cbegin(); it != plan.copied.cend(); ++it)
        if (keyWrites_.value(it.key()) != it.value())
            return importBackup(pharmacyId, data);
    Operation op(self());
    const QString p = pidText(pharmacyId);
    for (const ImportPlan::Step &step : std::as_const(plan.steps)) {
        const QString &key = step.key;
        if (key == kSettings()) {
            saveSettings(pharmacyId, step.map);
            continue;
        }
        if (key == kCounters()) {
            restoreCounters(pharmacyId, step.map);
            continue;
        }
        bool put = false;
        for (PreparedList &list : plan.lists)
            if (list.key == key && !put)
                put = putPrepared(list);
        if (!put)
            accWriteAll(key, importedList(*this, key, p, step.taken));
        opChange_.collections[key].replaced = true; // pages read an imported collection whole
    }
    if (plan.result.skippedCustomers > 0)
        plan.result.notice = u"لم يُستورد %1 من العملاء: بيانات العملاء تُحفظ على الخادم ولا تُستورد من ملف"_s
                                 .arg(plan.result.skippedCustomers);
    return OpResult<ImportResult>::ok(plan.result);
}

} // namespace vamlor::acc
