#include "acc/backup_file.h"
#include "acc/backup_file_writer.h"

#include "acc/acc_collections.h"
#include "acc/backup_file_scan.h"
#include "acc/journal_lines.h"
#include "acc/record_texts.h"
#include "acc/record_helpers.h"
#include "acc/server_record_check.h"
#include "acc/sync_keys.h"
#include "core/async/parallel.h"
#include "core/js/js_values.h"
#include "core/js/json_list_chunks.h"

#include <QSet>

#include <algorithm>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using synckeys::kPharmacyId;

// A JSON text put into the file as a string. The text came from our writer:
// it holds no raw control character and no lone surrogate (both are written
// as escapes), so quoting it needs only the quote and the backslash escaped,
// which gives the same bytes as writing the text as a JSON string would.
void appendEscaped(QByteArray &out, QByteArrayView json)
{
    const char *run = json.data();
    const char *const end = run + json.size();
    for (const char *at = run; at != end; ++at) {
        if (*at != '"' && *at != '\\')
            continue;
        out.append(run, at - run);
        out += '\\';
        run = at;
    }
    out.append(run, end - run);
}

void appendQuoted(QByteArray &out, const QByteArray &json)
{
    out.reserve(out.size() + json.size() + json.size() / 8 + 2);
    out += '"';
    appendEscaped(out, json);
    out += '"';
}

// The records [from, to) of a collection that belong to the pharmacy, each
// as compact JSON text behind a comma, quoted for the file. Quoting is byte by
// byte, so the chunks of a collection joined in order are the quoted text of
// the whole list, which is never held twice.
QByteArray quotedRows(const BackupFile::Snapshot::Rows &rows, const js::Value &pharmacyId, qsizetype from,
                      qsizetype to)
{
    QByteArray out;
    RecordTexts texts(rows.key, rows.rows, pharmacyId, js::JsonFormat::Compact, 0);
    for (qsizetype i = from; i < to; ++i) {
        if (const std::optional<QByteArray> text = texts.at(i)) {
            out += ',';
            appendEscaped(out, *text);
        }
    }
    return out;
}

// Records per chunk of a collection encoded on its own, and chunks encoded
// side by side before they are handed on.
constexpr qsizetype kRowsPerChunk = 4096;
constexpr qsizetype kChunksAtOnce = 8;

class FileWriter
{
public:
    explicit FileWriter(js::JsonFormat format) : indented_(format == js::JsonFormat::Indented) {}

    void key(const QString &name, int depth)
    {
        if (count_[depth]++ > 0)
            out += ',';
        if (indented_) {
            out += '\n';
            out += QByteArray(2 * (depth + 1), ' ');
        }
        out += js::toJson(name);
        out += indented_ ? ": " : ":";
    }
    void close(int depth)
    {
        if (indented_ && count_[depth] > 0) {
            out += '\n';
            out += QByteArray(2 * depth, ' ');
        }
        out += '}';
    }

    QByteArray out;

private:
    bool indented_;
    int count_[2] = {0, 0};
};

QString invalid(const QString &cause)
{
    return BackupFile::invalidFilePrefix() + cause;
}

QString recordName(const js::Record &r, qsizetype index)
{
    const js::Value id = r.value("id"_L1);
    if (!id.isUndefined() && !id.isNull() && !js::jsStr(id).isEmpty())
        return js::jsStr(id);
    return u"رقم %1"_s.arg(index + 1);
}

// A "data" entry as a value: a text is decoded (what does not decode is
// refused), anything else is taken as it is. `text`: the entry's text in
// UTF-8 when the file was read the quick way, else null.
OpResult<js::Value> entryValue(const js::Value &raw, const QString &key, const QByteArray *text)
{
    if (!text && !raw.isString())
        return OpResult<js::Value>::ok(raw);
    const js::JsonParseResult parsed = js::parseJson(text ? *text : raw.toString().toUtf8());
    if (!parsed.ok())
        return OpResult<js::Value>::refused(invalid(u"محتوى «%1» تالف ولا يُقرأ (%2)"_s.arg(key, parsed.error)));
    return OpResult<js::Value>::ok(parsed.value);
}

// This pharmacy's rows of one collection, each checked as the books check
// what a server sends: an id, numbers the books can add up, and for the
// journal, balanced entries. Other pharmacies' rows and rows without a
// pharmacy are left out. `first`: the place in the whole list of the first
// element given, for the messages.
OpResult<js::List> takenRows(const QString &key, const js::Value &value, const js::Value &pharmacyId,
                             qsizetype first = 0)
{
    if (!value.isArray())
        return OpResult<js::List>::refused(invalid(u"محتوى «%1» ليس قائمة سجلات"_s.arg(key)));
    const QString p = pidText(pharmacyId);
    const js::List list = value.toArray();
    js::List out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const js::Value v = list.at(i);
        if (!v.isMap())
            return OpResult<js::List>::refused(
                invalid(u"في «%1» العنصر رقم %2 ليس سجلًا"_s.arg(key).arg(first + i + 1)));
        js::Record r = v.toMap();
        if (pidText(r.value(kPharmacyId)) != p)
            continue;
        if (const auto why = ServerRecordCheck::refusalOf(key, pharmacyId, r))
            return OpResult<js::List>::refused(invalid(u"في «%1» السجل %2: %3"_s.arg(key, recordName(r, first + i), *why)));
        if (key == CollectionKeys::kJournal() && !JournalLines::balanced(JournalLines::kept(r.value("lines"_L1))))
            return OpResult<js::List>::refused(invalid(
                u"القيد %1 في «%2» غير متوازن (مجموع المدين لا يساوي مجموع الدائن)"_s.arg(recordName(r, first + i), key)));
        r = cloneRecord(r);
        r.insert(QString(kPharmacyId), pharmacyId);
        if (key == CollectionKeys::kUsers())
            records::hashPlainPassword(r);
        out.append(r);
    }
    return OpResult<js::List>::ok(out);
}

// The first id the rows hold twice: the books would keep two records under
// one id, and which of them is the pharmacy's cannot be told.
std::optional<QString> repeatedIdRefusal(const QString &key, const js::List &rows)
{
    QSet<QString> seen;
    seen.reserve(rows.size());
    for (const js::Value &row : rows) {
        const QString id = js::jsStr(row.toMap().value("id"_L1));
        if (seen.contains(id))
            return invalid(u"في «%1» السجل %2: معرّفه مكرّر في القائمة"_s.arg(key, id));
        seen.insert(id);
    }
    return std::nullopt;
}

// A list entry of "data" and what checking it gave.
struct ListEntry
{
    QString key;
    js::Value raw;
    std::optional<QByteArray> text; // its JSON text, when it is one
    OpResult<js::List> rows = OpResult<js::List>::ok({});
};

// Records per chunk of a list text read on its own.
constexpr qsizetype kRecordsPerChunk = 2048;

// Decodes and checks every entry, the texts in chunks side by side. A text
// whose chunks do not all read is read whole again, for the reader's own
// message of what is wrong with it.
void checkLists(std::vector<ListEntry> &lists, const js::Value &pharmacyId)
{
    struct Job
    {
        ListEntry *entry;
        std::optional<QByteArrayView> chunk; // none: the whole entry
        qsizetype first = 0;
        std::optional<OpResult<js::List>> rows; // none: the chunk did not read
    };
    std::vector<Job> jobs;
    for (ListEntry &entry : lists) {
        const auto chunks = entry.text ? js::jsonListChunks(*entry.text, kRecordsPerChunk) : std::nullopt;
        if (!chunks) {
            jobs.push_back({&entry, std::nullopt, 0, std::nullopt});
            continue;
        }
        for (qsizetype i = 0; i < chunks->size(); ++i)
            jobs.push_back({&entry, chunks->at(i), i * kRecordsPerChunk, std::nullopt});
    }
    const auto whole = [&pharmacyId](const ListEntry &entry) {
        const OpResult<js::Value> value = entryValue(entry.raw, entry.key, entry.text ? &*entry.text : nullptr);
        return value ? takenRows(entry.key, *value, pharmacyId) : OpResult<js::List>::refused(value.msg());
    };
    async::parallelFor(jobs.size(), [&](std::size_t i) {
        Job &job = jobs[i];
        if (!job.chunk) {
            job.rows = whole(*job.entry);
            return;
        }
        QByteArray list;
        list.reserve(job.chunk->size() + 2);
        list += '[';
        list += *job.chunk;
        list += ']';
        const js::JsonParseResult parsed = js::parseJson(list);
        if (parsed.ok())
            job.rows = takenRows(job.entry->key, parsed.value, pharmacyId, job.first);
    });
    // Jobs are in the entries' order, and a job's chunks in the list's order.
    for (auto job = jobs.begin(); job != jobs.end();) {
        ListEntry &entry = *job->entry;
        auto next = job;
        while (next != jobs.end() && next->entry == &entry)
            ++next;
        // A text that does not read is refused for that before any record.
        const bool unread = std::any_of(job, next, [](const Job &j) { return !j.rows; });
        js::List rows;
        std::optional<QString> refusal;
        for (auto j = job; j != next && !unread && !refusal; ++j) {
            if (!*j->rows)
                refusal = j->rows->msg();
            else
                for (const js::Value &row : j->rows->value())
                    rows.append(row);
            j->rows.reset();
        }
        entry.rows = unread ? whole(entry)
                   : refusal ? OpResult<js::List>::refused(*refusal)
                             : OpResult<js::List>::ok(std::move(rows));
        // Chunks are checked apart: an id repeated across them shows only here.
        if (entry.rows)
            if (const auto repeated = repeatedIdRefusal(entry.key, entry.rows.value()))
                entry.rows = OpResult<js::List>::refused(*repeated);
        entry.text.reset();
        entry.raw = js::Value();
        job = next;
    }
}

// A preference text of the file: a text as it is, any other value as its
// JSON text; none for an absent or null entry.
std::optional<QString> prefText(const js::Record &data, const QString &key)
{
    const js::Value v = data.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (v.isString())
        return v.toString();
    return QString::fromUtf8(js::toJson(v));
}

} // namespace

BackupFile::Snapshot BackupFile::take(const StoreCore &books, std::optional<QString> posTickets,
                                      std::optional<QString> marketCart)
{
    Snapshot s;
    s.pharmacyId = books.pharmacyId.isUndefined() ? js::Value(nullptr) : books.pharmacyId;
    s.exportedAt = iso();
    if (!s.hasPharmacy())
        return s;
    const QString p = pidText(s.pharmacyId);
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        if (key == CollectionKeys::kSettings()) {
            js::Record settings;
            const js::Value mine = books.settingsByPharmacy.value(p);
            if (mine.isMap())
                settings.insert(p, mine);
            s.settingsJson = js::toJson(settings);
        } else if (key == CollectionKeys::kCounters()) {
            js::Record mine;
            const QString prefix = p + u'_';
            for (auto it = books.counters.cbegin(); it != books.counters.cend(); ++it)
                if (it.key().isString() && it.key().toString().startsWith(prefix))
                    mine.insert(it.key(), it.value());
            s.countersJson = js::toJson(mine);
        } else {
            s.collections.append({key, books.accFieldsSnapshot(key, {kPharmacyId})});
        }
    }
    s.posTickets = std::move(posTickets);
    s.marketCart = std::move(marketCart);
    return s;
}

bool writeBackupFile(const BackupFile::Snapshot &s, js::JsonFormat format, const js::JsonWriter::Sink &sink)
{
    FileWriter w(format);
    const auto handOn = [&](QByteArrayView piece) {
        return piece.isEmpty() || sink(piece.data(), std::size_t(piece.size()));
    };
    const auto handOnHead = [&] {
        const bool taken = handOn(w.out);
        w.out.resize(0);
        return taken;
    };
    w.out += '{';
    w.key(u"app"_s, 0);
    w.out += "\"vamlor\"";
    w.key(u"version"_s, 0);
    w.out += '2';
    w.key(u"pharmacyId"_s, 0);
    w.out += js::toJson(s.pharmacyId);
    w.key(u"exportedAt"_s, 0);
    w.out += js::toJson(s.exportedAt);
    w.key(u"data"_s, 0);
    w.out += '{';
    if (s.hasPharmacy()) {
        const QString p = pidText(s.pharmacyId);
        qsizetype next = 0;
        for (const CollectionDef &c : collectionTable()) {
            const QString key(c.key);
            w.key(key, 1);
            if (key == CollectionKeys::kSettings()) {
                appendQuoted(w.out, s.settingsJson);
                continue;
            }
            if (key == CollectionKeys::kCounters()) {
                appendQuoted(w.out, s.countersJson);
                continue;
            }
            const BackupFile::Snapshot::Rows &rows = s.collections.at(next++);
            Q_ASSERT(rows.key == key);
            w.out += "\"[";
            if (!handOnHead())
                return false;
            // The chunks of a batch are encoded side by side and handed on in
            // the list's order: the bytes are those of one pass.
            const qsizetype n = rows.rows.size();
            const qsizetype chunks = (n + kRowsPerChunk - 1) / kRowsPerChunk;
            bool first = true;
            for (qsizetype batch = 0; batch < chunks; batch += kChunksAtOnce) {
                std::vector<QByteArray> texts(std::size_t(std::min(kChunksAtOnce, chunks - batch)));
                async::parallelFor(texts.size(), [&](std::size_t i) {
                    const qsizetype from = (batch + qsizetype(i)) * kRowsPerChunk;
                    texts[i] = quotedRows(rows, s.pharmacyId, from, std::min(n, from + kRowsPerChunk));
                });
                for (QByteArray &text : texts) {
                    if (text.isEmpty())
                        continue;
                    if (!handOn(QByteArrayView(text).sliced(first ? 1 : 0))) // the first record has no comma
                        return false;
                    first = false;
                    text = QByteArray();
                }
            }
            w.out += "]\"";
        }
        if (s.posTickets) {
            w.key(BackupFile::posTicketsKey(p), 1);
            w.out += js::toJson(*s.posTickets);
        }
        if (s.marketCart) {
            w.key(BackupFile::marketCartKey(p), 1);
            w.out += js::toJson(*s.marketCart);
        }
    }
    w.close(1);
    w.close(0);
    return handOnHead();
}

QByteArray BackupFile::encode(const Snapshot &s, js::JsonFormat format)
{
    QByteArray out;
    writeBackupFile(s, format, [&out](const char *data, std::size_t size) {
        out.append(data, qsizetype(size));
        return true;
    });
    return out;
}

js::Record BackupFile::payload(const Snapshot &snapshot)
{
    return js::parseJson(encode(snapshot, js::JsonFormat::Compact)).value.toMap();
}

namespace {

using Restorable = BackupFile::Restorable;

// The file checked as BackupFile::check does; `texts`: the entries' texts in
// UTF-8 as the quick reading took them (none when it was read whole).
OpResult<Restorable> checkFile(const js::Value &file, QHash<QString, QByteArray> texts, const js::Value &pharmacyId)
{
    if (!file.isMap() || !file.toMap().value("data"_L1).isMap())
        return OpResult<Restorable>::refused(invalid(BackupFile::notABackupMessage()));
    if (pharmacyId.isNull() || pharmacyId.isUndefined())
        return OpResult<Restorable>::refused(invalid(BackupFile::signInFirstMessage()));
    const QString p = pidText(pharmacyId);
    const js::Value filePid = file.toMap().value(kPharmacyId);
    if (!filePid.isUndefined() && !filePid.isNull() && js::jsStr(filePid) != p)
        return OpResult<Restorable>::refused(invalid(BackupFile::otherPharmacyMessage()));

    const js::Record data = file.toMap().value("data"_L1).toMap();
    // The lists are decoded and checked side by side, a text in chunks of
    // records (most of a restore's time); the refusal given is still that of
    // the first record or entry in the table's order, as one entry after
    // another would find it.
    std::vector<ListEntry> lists;
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        const js::Value raw = data.value(key);
        if (raw.isUndefined() || key == CollectionKeys::kSettings() || key == CollectionKeys::kCounters())
            continue;
        ListEntry entry{key, raw, std::nullopt};
        if (texts.contains(key))
            entry.text = texts.take(key);
        else if (raw.isString())
            entry.text = raw.toString().toUtf8();
        lists.push_back(std::move(entry));
    }
    checkLists(lists, pharmacyId);
    auto listEntry = lists.begin();

    Restorable out;
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        const js::Value raw = data.value(key);
        if (raw.isUndefined())
            continue; // an absent collection stays as it is
        if (key != CollectionKeys::kSettings() && key != CollectionKeys::kCounters()) {
            Q_ASSERT(listEntry != lists.end() && listEntry->key == key);
            OpResult<js::List> &rows = (listEntry++)->rows;
            if (!rows)
                return OpResult<Restorable>::refused(rows.msg());
            out.collections.append({key, std::move(rows.value())});
            continue;
        }
        const OpResult<js::Value> value = entryValue(raw, key, texts.contains(key) ? &texts[key] : nullptr);
        if (!value)
            return OpResult<Restorable>::refused(value.msg());
        if (key == CollectionKeys::kSettings()) {
            if (!value->isMap())
                return OpResult<Restorable>::refused(invalid(u"محتوى «%1» ليس كائن إعدادات"_s.arg(key)));
            const js::Value mine = value->toMap().value(p);
            if (mine.isMap())
                out.settings = cloneRecord(mine.toMap());
            else if (!mine.isUndefined() && !mine.isNull())
                return OpResult<Restorable>::refused(invalid(u"إعدادات الصيدلية في «%1» ليست كائنًا"_s.arg(key)));
            continue;
        }
        if (!value->isMap())
            return OpResult<Restorable>::refused(invalid(u"محتوى «%1» ليس كائن عدّادات"_s.arg(key)));
        const js::Record given = value->toMap();
        for (auto it = given.cbegin(); it != given.cend(); ++it) {
            if (!it.key().isString() || !it.key().toString().startsWith(p + u'_'))
                continue;
            if (!records::isWholeNumber(it.value()))
                return OpResult<Restorable>::refused(
                    invalid(u"قيمة العدّاد «%1» ليست رقمًا صحيحًا صالحًا"_s.arg(it.key().toString())));
        }
        out.counters = cloneRecord(given);
    }
    out.posTickets = prefText(data, BackupFile::posTicketsKey(p));
    out.marketCart = prefText(data, BackupFile::marketCartKey(p));
    return OpResult<Restorable>::ok(out);
}

} // namespace

OpResult<BackupFile::Restorable> BackupFile::check(const js::Value &file, const js::Value &pharmacyId)
{
    return checkFile(file, {}, pharmacyId);
}

OpResult<BackupFile::Restorable> BackupFile::read(QByteArrayView bytes, const js::Value &pharmacyId)
{
    // A file as the writer lays it out is read the quick way. A refused one
    // is read again the ordinary way, so that it is refused for the reason
    // the whole file gives (the quick way meets some of them later).
    QSet<QString> texts;
    for (const CollectionDef &c : collectionTable())
        texts.insert(QString(c.key));
    if (std::optional<ScannedBackupFile> quick = scanBackupFile(bytes, texts)) {
        OpResult<Restorable> checked = checkFile(quick->file, std::move(quick->texts), pharmacyId);
        if (checked)
            return checked;
    }
    const js::JsonParseResult parsed = js::parseJson(bytes);
    if (!parsed.ok())
        return OpResult<Restorable>::refused(invalid(parsed.error));
    return check(parsed.value, pharmacyId);
}

} // namespace vamlor::acc
