// The data import: a file of the data export merged into the pharmacy's
// books. The file is read a record at a time and checked as it goes; of its
// records only those that change the books are kept (packed), so that a
// year of books imported back costs what its changes cost, not the file.
// Nothing is written unless the whole file is accepted.

#include "acc/accounting_db.h"

#include "acc/acc_collections.h"
#include "acc/journal_lines.h"
#include "acc/posted_documents.h"
#include "acc/record_helpers.h"
#include "acc/server_record_check.h"
#include "core/js/js_values.h"
#include "core/js/packed_record.h"

#include <QSet>

#include <map>
#include <memory>
#include <unordered_map>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

QString importRefusal(const QString &what)
{
    return u"تعذّر استيراد الملف — لم يُغيَّر شيء: "_s + what;
}

AccountingDB::List unpacked(const QList<QByteArray> &records)
{
    AccountingDB::List out;
    for (const QByteArray &r : records)
        out.append(js::unpackRecord(r));
    return out;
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

// The same for a packed collection (what grows with every sale), made over
// its copy without decoding it: the file's records put in the place of the
// pharmacy's first record of their id, the others added after the last.
// False when the copy cannot take them so; it is then made whole.
bool editedInPlace(StoreCore::PreparedList &list, const QString &p, const QList<QByteArray> &taken,
                   QSet<QString> *written)
{
    if (!list.existed || !list.collection.packed)
        return false;
    QHash<QString, qsizetype> position;
    const QList<QByteArray> &rows = list.collection.rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QList<js::Value> f = js::packedFields(rows.at(i), {"id"_L1, "pharmacyId"_L1});
        if (!f.at(0).isUndefined() && !f.at(0).isNull() && pidText(f.at(1)) == p)
            if (const QString id = js::jsStr(f.at(0)); !position.contains(id))
                position.insert(id, i);
    }
    std::map<qsizetype, AccountingDB::Record> replaced;
    AccountingDB::List added;
    QHash<QString, qsizetype> addedAt;
    QSet<QString> ids;
    // Each record of `taken` differs from what the books hold under its id
    // by then: each one takes the place.
    for (const QByteArray &packed : taken) {
        const AccountingDB::Record r = js::unpackRecord(packed);
        const QString id = js::jsStr(r.value("id"_L1));
        ids.insert(id);
        if (const auto at = position.constFind(id); at != position.cend())
            replaced[*at] = r;
        else if (const auto again = addedAt.constFind(id); again != addedAt.cend())
            added[*again] = r;
        else {
            addedAt.insert(id, added.size());
            added.append(r);
        }
    }
    QList<std::pair<qsizetype, AccountingDB::Record>> edits(replaced.cbegin(), replaced.cend());
    if (!StoreCore::prepareEdits(list, edits, added))
        return false;
    if (written)
        written->unite(ids);
    return true;
}

// A new sale, return or purchase of the file.
struct NewDocument
{
    QString key;
    QString name;
    QByteArray record; // packed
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
    for (const NewDocument &d : documents) {
        const AccountingDB::Record record = js::unpackRecord(d.record);
        if (const auto why = journal.take(books, d.key, pharmacyId, record))
            return importRefusal(u"في «%1» السجل %2: %3"_s.arg(d.name, js::jsStr(record.value("id"_L1)), *why));
    }
    if (const auto stray = journal.stray())
        return importRefusal(u"في «%1» السجل %2: %3"_s.arg(QString(collectionOfKey(AccountingDB::kJournal())->name),
                                                          stray->id, stray->why));
    return std::nullopt;
}

// One list collection of the file as it is read, a record at a time: what
// its checks found and the records that change the books. A record equal to
// the one the books hold under its id is compared and let go.
class FileList
{
public:
    FileList(const AccountingDB &books, const CollectionDef &def, const QString &p, const js::Value &pharmacyId)
        : key_(QString(def.key)), name_(QString(def.name)), p_(p), pharmacyId_(pharmacyId),
          posted_(PostedDocuments::isPostedKey(key_)),
          stored_(books.accFieldsSnapshot(key_, {"id"_L1, "pharmacyId"_L1}))
    {
        // id text -> this pharmacy's first record with that id.
        for (qsizetype i = 0; i < stored_.size(); ++i) {
            const QList<js::Value> f = stored_.fieldsAt(i);
            if (!f.at(0).isUndefined() && !f.at(0).isNull() && pidText(f.at(1)) == p_)
                ids_.try_emplace(js::jsStr(f.at(0)), Id{i});
        }
    }

    void take(qsizetype index, const js::Value &element)
    {
        if (refusal_ || !element.isMap())
            return;
        const AccountingDB::Record r = element.toMap();
        const js::Value id = r.value("id"_L1);
        if (id.isUndefined() || id.isNull())
            return;
        const js::Value recPid = r.value("pharmacyId"_L1);
        if (!recPid.isUndefined() && !recPid.isNull() && js::jsStr(recPid) != p_)
            return;
        AccountingDB::Record copy = cloneRecord(r);
        // A record that already names the pharmacy as the books do stays
        // the file's own.
        if (copy.value("pharmacyId"_L1) != pharmacyId_)
            copy.insert(u"pharmacyId"_s, pharmacyId_);
        // Checked as a server's record is: an id the books can file it
        // under (not a list, an object or blank text) and numbers they
        // can add up.
        if (const auto why = ServerRecordCheck::refusalOf(key_, pharmacyId_, copy)) {
            const QString named =
                id.isString() || id.isInteger() || id.isDouble() ? js::jsStr(id) : u"رقم %1"_s.arg(index + 1);
            refusal_ = importRefusal(u"في «%1» السجل %2: %3"_s.arg(name_, named, *why));
            return;
        }
        if (key_ == AccountingDB::kJournal() && !JournalLines::balanced(JournalLines::kept(r.value("lines"_L1)))) {
            refusal_ = importRefusal(
                u"القيد %1 في «%2» غير متوازن (مجموع المدين لا يساوي مجموع الدائن)"_s.arg(js::jsStr(id), name_));
            return;
        }
        if (key_ == AccountingDB::kUsers())
            records::hashPlainPassword(copy);
        ++taken_;
        // Customers are counted and left out (importPrepared says so).
        if (key_ == AccountingDB::kCustomers())
            return;
        compare(js::jsStr(id), copy);
    }

    const QString &key() const { return key_; }
    const QString &name() const { return name_; }
    int taken() const { return taken_; }
    const std::optional<QString> &refusal() const { return refusal_; }
    const std::optional<QString> &postedRefusal() const { return postedRefusal_; }
    // Whether the file changes the collection: a record the books lack, one
    // whose stored form differs, or an id the file repeats.
    bool changes() const { return repeats_ || !kept_.isEmpty(); }
    // The records that change the collection, in the file's order.
    const QList<QByteArray> &kept() const { return kept_; }
    // The list is read: what was needed to compare its records with the
    // books is let go of before the next list is read.
    void finish()
    {
        for (const QString &id : std::as_const(newIds_))
            newDocuments_.append(ids_.at(id).kept);
        newIds_.clear();
        ids_ = {};
        stored_ = {};
    }
    // The new documents, each id once with its last record, in the order met.
    void addNewDocuments(QList<NewDocument> &out) const
    {
        for (const qsizetype at : newDocuments_)
            out.append({key_, name_, kept_.at(at)});
    }

private:
    struct Id
    {
        qsizetype stored = -1; // place of the books' record; -1 when they lack it
        qsizetype kept = -1;   // its last change in kept_
        bool met = false;
    };

    void compare(const QString &id, const AccountingDB::Record &record)
    {
        auto [at, added] = ids_.try_emplace(id);
        Id &seen = at->second;
        repeats_ = repeats_ || seen.met;
        const bool firstTime = !seen.met;
        seen.met = true;
        const QByteArray mine = syncJson(record);
        std::optional<QByteArray> storedJson;
        if (seen.stored >= 0)
            storedJson = syncJson(stored_.recordAt(seen.stored));
        // A stored document comes back only as it was posted; a new one is
        // checked against the journal the import leaves, once that is made.
        if (posted_) {
            if (seen.stored < 0) {
                if (firstTime)
                    newIds_.append(id);
            } else if (*storedJson != mine && !postedRefusal_) {
                if (const auto why = PostedDocuments::changeRefusalOf(key_, stored_.recordAt(seen.stored), record))
                    postedRefusal_ = importRefusal(u"في «%1» السجل %2: %3"_s.arg(name_, id, *why));
            }
        }
        // What the books hold under the id as the file goes on: its last
        // change, else the stored record.
        const std::optional<QByteArray> before =
            seen.kept >= 0 ? std::optional<QByteArray>(syncJson(js::unpackRecord(kept_.at(seen.kept)))) : storedJson;
        if (before && *before == mine)
            return;
        seen.kept = kept_.size();
        kept_.append(js::packRecord(record));
    }

    QString key_;
    QString name_;
    QString p_;
    js::Value pharmacyId_;
    bool posted_ = false;
    StoreCore::FieldsSnapshot stored_;
    std::unordered_map<QString, Id> ids_;
    QList<QByteArray> kept_;
    QStringList newIds_;
    QList<qsizetype> newDocuments_; // in kept_, once finished
    bool repeats_ = false;
    int taken_ = 0;
    std::optional<QString> refusal_;
    std::optional<QString> postedRefusal_;
};

} // namespace

std::optional<QString> AdminBook::RecordSource::read(const Visitor &visit) const
{
    for (auto it = data_.cbegin(); it != data_.cend(); ++it) {
        const QString name = it.key().toString();
        if (!it.value().isArray()) {
            visit.value(name, it.value());
            continue;
        }
        visit.listBegins(name);
        const List list = it.value().toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            visit.element(name, i, list.at(i));
    }
    return std::nullopt;
}

OpResult<AccountingDB::ImportResult> AdminBook::importBackup(const Value &pharmacyId, const Record &data)
{
    return importBackup(pharmacyId, RecordSource(data));
}

OpResult<AccountingDB::ImportResult> AdminBook::importBackup(const Value &pharmacyId, const ImportSource &source)
{
    OpResult<ImportPlan> plan = prepareImport(copyForImport(), pharmacyId, source);
    if (!plan)
        return OpResult<ImportResult>::refusalOf(plan);
    return importPrepared(pharmacyId, source, plan.value());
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
    return prepareImport(std::move(copies), pharmacyId, RecordSource(data));
}

OpResult<AdminBook::ImportPlan> AdminBook::prepareImport(std::vector<PreparedList> copies, const Value &pharmacyId,
                                                         const ImportSource &source)
{
    // The checks read a store of their own over the copies.
    AccountingDB books;
    for (const PreparedList &c : copies)
        if (c.existed)
            books.collections_.insert(c.key, c.collection);
    const QString p = pidText(pharmacyId);

    // The file's entries as it is read; a name given again counts with its
    // last value, as in the decoded file.
    QHash<QString, const CollectionDef *> defOf;
    QHash<QString, int> placeOf;
    int place = 0;
    for (const CollectionDef &c : collectionTable()) {
        defOf.insert(QString(c.name), &c);
        placeOf.insert(QString(c.name), place++);
    }
    const QString pidName = u"pharmacyId"_s;
    std::map<int, std::unique_ptr<FileList>> lists; // by place in the table
    QHash<QString, Value> values;                    // the maps and the file's pharmacy id
    QHash<QString, List> listValues;                 // a list under a name that is no list collection
    auto isListCollection = [&](const QString &name) {
        const CollectionDef *def = defOf.value(name);
        return def && QString(def->key) != kSettings() && QString(def->key) != kCounters();
    };
    FileList *reading = nullptr;
    const auto nextEntry = [&reading] {
        if (reading)
            reading->finish();
        reading = nullptr;
    };
    ImportSource::Visitor visit;
    visit.listBegins = [&](const QString &name) {
        nextEntry();
        if (isListCollection(name)) {
            auto &list = lists[placeOf.value(name)];
            list = std::make_unique<FileList>(books, *defOf.value(name), p, pharmacyId);
            reading = list.get();
        } else if (name == pidName || defOf.contains(name)) {
            values.remove(name);
            listValues.insert(name, List());
        }
    };
    visit.element = [&](const QString &name, qsizetype index, const Value &element) {
        if (isListCollection(name)) {
            lists.at(placeOf.value(name))->take(index, element);
        } else if (auto it = listValues.find(name); it != listValues.end()) {
            it->append(element);
        }
    };
    visit.value = [&](const QString &name, const Value &value) {
        nextEntry();
        if (isListCollection(name)) {
            lists.erase(placeOf.value(name));
        } else if (name == pidName || defOf.contains(name)) {
            listValues.remove(name);
            values.insert(name, value);
        }
    };
    const std::optional<QString> unread = source.read(visit);
    nextEntry();
    if (unread)
        return OpResult<ImportPlan>::refused(*unread);
    const auto valueOf = [&](const QString &name) {
        if (const auto it = listValues.constFind(name); it != listValues.cend())
            return Value(*it);
        return values.value(name);
    };

    const Value filePid = valueOf(pidName);
    // A file that names no pharmacy could be anyone's books; taking it would
    // stamp every record in it as ours.
    if (filePid.isUndefined() || filePid.isNull())
        return OpResult<ImportPlan>::refused(u"هذا الملف لا يذكر الصيدلية التي صدر منها — لا يمكن استيراده"_s);
    if (js::jsStr(filePid) != p)
        return OpResult<ImportPlan>::refused(otherPharmacyFileMessage());

    // Everything is checked before anything is written: a file refused for
    // its last collection must not leave its first ones imported. The first
    // fault in the table's order is the one told.
    ImportPlan plan;
    QList<ImportPlan::Step> &steps = plan.steps;
    ImportResult &result = plan.result;
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        const QString name(c.name);
        if (key == kSettings() || key == kCounters()) {
            const Value value = valueOf(name);
            if (!js::truthy(value) || value.isUndefined() || !value.isMap())
                continue;
            if (key == kSettings()) {
                if (value.toMap().value(p).isMap())
                    steps.append({key, cloneRecord(value.toMap().value(p).toMap()), {}, name});
                continue;
            }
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
        const auto found = lists.find(placeOf.value(name));
        if (found == lists.end())
            continue;
        const FileList &list = *found->second;
        if (list.refusal())
            return OpResult<ImportPlan>::refused(*list.refusal());
        if (list.taken() == 0)
            continue;
        if (key == kCustomers()) {
            // Customers live on the server's customer calls: a customer made
            // only here would vanish with the next full download.
            result.skippedCustomers = list.taken();
            continue;
        }
        // A collection the file leaves as it is is not made again.
        if (list.changes())
            steps.append({key, {}, list.kept(), name});
    }

    // Sales, returns and purchases moved stock and posted entries when they
    // were recorded; the import does neither. A stored one comes back only
    // as it was posted; a new one is checked against the journal the import
    // leaves, once that is made.
    QList<NewDocument> newDocuments;
    for (const auto &[at, list] : lists) {
        if (list->key() == kCustomers() || list->taken() == 0)
            continue;
        if (list->postedRefusal())
            return OpResult<ImportPlan>::refused(*list->postedRefusal());
        list->addNewDocuments(newDocuments);
    }
    lists.clear();

    // The collections the import leaves, made over the copies one after
    // another: each list holds its collection decoded, and a year of books
    // decoded whole at once would be held together.
    QHash<QString, QList<QByteArray>> takenOf;
    for (PreparedList &c : copies) {
        for (const ImportPlan::Step &step : std::as_const(steps)) {
            if (step.key != c.key)
                continue;
            takenOf.insert(c.key, step.taken);
            plan.lists.push_back(c);
        }
        plan.copied.insert(c.key, c.writesBefore);
    }
    QSet<QString> writtenEntries;
    for (PreparedList &list : plan.lists) {
        QSet<QString> *written = list.key == kJournal() ? &writtenEntries : nullptr;
        if (editedInPlace(list, p, takenOf.value(list.key), written))
            continue;
        std::vector<PreparedList> whole;
        whole.push_back(std::move(list));
        prepareLists(whole, [&](const StoreCore &made, const PreparedList &made_) {
            return importedList(made, made_.key, p, unpacked(takenOf.value(made_.key)), written);
        });
        list = std::move(whole.front());
    }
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
    return importPrepared(pharmacyId, RecordSource(data), plan);
}

OpResult<AccountingDB::ImportResult> AdminBook::importPrepared(const Value &pharmacyId, const ImportSource &source,
                                                               ImportPlan &plan)
{
    // Written since the copies were taken: the checks read books that have
    // changed; the import is worked out again on these.
    for (auto it = plan.copied.cbegin(); it != plan.copied.cend(); ++it)
        if (keyWrites_.value(it.key()) != it.value())
            return importBackup(pharmacyId, source);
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
            accWriteAll(key, importedList(*this, key, p, unpacked(step.taken)));
        opChange_.collections[key].replaced = true; // pages read an imported collection whole
    }
    if (plan.result.skippedCustomers > 0)
        plan.result.notice = u"لم يُستورد %1 من العملاء: بيانات العملاء تُحفظ على الخادم ولا تُستورد من ملف"_s
                                 .arg(plan.result.skippedCustomers);
    return OpResult<ImportResult>::ok(plan.result);
}

} // namespace vamlor::acc
