#pragma once

// The one in-memory store of a pharmacy's books. Its operations are split by
// area into separate source files (accounting_db_<area>.cpp); each area keeps
// its declarations in its own section below.

#include "acc/acc_collections.h"
#include "acc/acc_error.h"
#include "acc/acc_persistence.h"
#include "acc/acc_remote.h"
#include "acc/books_change.h"
#include "acc/downloaded_records.h"
#include "core/api/request_group.h"
#include "core/js/number_text.h"
#include "core/js/packed_record.h"
#include "core/js/record_numbers.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::acc {

// How a stock count is applied (AccountingDB::recordStockCount).
// `countedAgainst`: the book quantity the count was compared with; what
// moved since (a sale after the count) is kept, so the item ends at its
// quantity now plus the difference found. None: the count becomes the
// quantity. `loose`: the count is of loose units (looseQty, at loose cost)
// instead of packs.
struct CountBasis
{
    std::optional<double> countedAgainst;
    bool loose = false;
};

// The collection keys (kSales() ...) come from CollectionKeys, which pages
// use without the store.
class AccountingDB : public CollectionKeys
{
public:
    static AccountingDB &instance();

    // ---- store core: collections, read/write paths, ids, caps -------------
    using Value = js::Value;
    using Record = js::Record;
    using List = js::List;

    // Copies (copy on write) of every record under the storage key, in stored
    // order; empty for a key never written and for the map keys. A packed
    // collection (the journal) is decoded whole for this: walk it with
    // accForEach and count it with accCount instead.
    List accReadAll(const QString &key) const;
    // Each record under the key in stored order, decoded one at a time for a
    // packed collection; only those of the pharmacy when one is given.
    void accForEach(const QString &key, const std::function<void(const Record &)> &visit) const;
    void accForEach(const QString &key, const Value &pharmacyId,
                    const std::function<void(const Record &)> &visit) const;
    // Each record for which `wanted` holds, given the values of `fields`
    // (top-level; undefined when absent). A packed collection reads those
    // fields without decoding the record and decodes only the records wanted.
    void accForEachWhere(const QString &key, const QList<QLatin1StringView> &fields,
                         const std::function<bool(const QList<Value> &)> &wanted,
                         const std::function<void(const Record &)> &visit) const;
    // The values of `fields` of each record (the same fields as above),
    // for walks that need no more of a record than these.
    void accForEachFields(const QString &key, const QList<QLatin1StringView> &fields,
                          const std::function<void(const QList<Value> &)> &visit) const;
    // How many records the key holds, without reading them.
    qsizetype accCount(const QString &key) const;
    // The records under a key as they are now, whose fields (read as
    // accForEachFields reads them) a walk in steps of the event loop reads
    // a slice at a time: later writes do not move it (the caller follows
    // them), and taking it copies nothing.
    class FieldsSnapshot
    {
    public:
        qsizetype size() const { return packed_ ? rows_.size() : list_.size(); }
        QList<Value> fieldsAt(qsizetype i) const;

    private:
        friend class AccountingDB;
        bool packed_ = false;
        QList<QByteArray> rows_;
        List list_;
        QList<QLatin1StringView> fields_;
    };
    FieldsSnapshot accFieldsSnapshot(const QString &key, const QList<QLatin1StringView> &fields) const;
    // Replaces the whole collection, stamps it, stores it locally and hands it
    // to the delta upload. Records must be maps (std::invalid_argument before
    // anything is stored). A capped collection longer than its cap keeps its
    // first cap records; the cut ones are reported as trimmed, never deleted.
    void accWriteAll(const QString &key, const List &records);
    // The same without time stamp and delta: data that came from the server,
    // customers, the purge.
    void accWriteAllLocal(const QString &key, const List &records);
    // The same as reading the collection, putting the record in front and
    // writing it back (accWriteAll, caps included), at a cost that does not
    // grow with the collection. Prefer it for adding one record.
    void accPrepend(const QString &key, const Record &record);
    // Start-up: records read from the local database are held and indexed
    // without being written back (no persistence, no stamp, no delta).
    void accLoadLocal(const QString &key, const List &records);
    // The same for a packed collection, from records packed as they were read.
    void accLoadPacked(const QString &key, QList<js::PackedRecord> records);
    // The same as reading the collection, putting the record in the place of
    // the first stored record with the same id and writing it back, at a cost
    // that does not grow with the collection. A record whose id the
    // collection does not hold changes nothing (false).
    bool accReplace(const QString &key, const Record &record);
    // The same as writing the collection without every record of this id (as
    // stored); false when it held none.
    bool accRemove(const QString &key, const Value &id);
    // While one lives, accPrepend, accReplace and accRemove write as
    // accWriteAllLocal does (server data: no time stamp, no upload, no cap).
    class ServerWrites
    {
    public:
        explicit ServerWrites(AccountingDB &db) : db_(db) { ++db_.localWriteDepth_; }
        ~ServerWrites() { --db_.localWriteDepth_; }
        ServerWrites(const ServerWrites &) = delete;
        ServerWrites &operator=(const ServerWrites &) = delete;

    private:
        AccountingDB &db_;
    };

    // One store operation: every write inside it (collections, maps, upload
    // marks) goes to the local database in one transaction, committed when
    // the outermost operation ends, before the operation returns. When the
    // commit fails, or an exception leaves the operation, the database and
    // the in-memory books return to their state before it; a failed commit
    // then throws AccError (saveFailedMessage). A write outside any
    // operation is an operation of its own. Operations nest.
    class Operation
    {
    public:
        explicit Operation(AccountingDB &db);
        // Commits; may throw AccError, so it is not noexcept.
        ~Operation() noexcept(false);
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        AccountingDB &db_;
        int exceptionsAtStart_;
    };
    static QString saveFailedMessage();
    // Every write refuses (AccError with this message, before anything
    // changes) a record whose money or quantity field is not a finite number
    // within the books' limit (js::kBooksLimit): the fields and the reading
    // are those ServerRecordCheck applies to the server's replies.
    static QString badNumberMessage(const QString &field);

    // Secondary lookups kept with a collection, so that a search at the
    // counter does not walk the books. `keysOf` gives the texts a record is
    // found under (its barcodes, its name as compared). Defining an index
    // again under the same name keeps the first definition.
    using IndexKeys = std::function<QStringList(const Record &)>;
    // `reads`, when given, names every top-level field keysOf reads: a packed
    // collection then builds the index from those fields alone.
    void accDefineIndex(const QString &key, const QString &index, IndexKeys keysOf,
                        QList<QLatin1StringView> reads = {});
    // The records of key found under the text, in stored order.
    List accLookup(const QString &key, const QString &index, const QString &text) const;
    // The same, only the records for which `wanted` holds (see accForEachWhere).
    List accLookupWhere(const QString &key, const QString &index, const QString &text,
                        const QList<QLatin1StringView> &fields,
                        const std::function<bool(const QList<Value> &)> &wanted) const;
    // How many records accLookup would give, without copying them: a search
    // over several keys starts from its rarest one.
    qsizetype accLookupCount(const QString &key, const QString &index, const QString &text) const;
    // A secondary index made away from the interface thread. accIndexBuild
    // takes the collection's records in a short step (shared, not copied):
    // none when the index is built already or the collection cannot have
    // one. Its build() may then run on another thread and touches nothing of
    // the store. accAdoptIndex, back on the store's thread, keeps the index
    // only when the collection is still as it was taken and the index was
    // not built meanwhile (a write in between leaves it to the first lookup).
    class IndexBuild;
    std::shared_ptr<IndexBuild> accIndexBuild(const QString &key, const QString &index) const;
    bool accAdoptIndex(const IndexBuild &build);

    // The comparison text of a record (JSON of jsNums), computed once per
    // record version: unchanged records of a stored collection reuse their
    // text. Use this in place of syncJson for records of a collection.
    QByteArray syncJsonOf(const QString &key, const Record &record);


    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getStock(const Value &pharmacyId) const;
    List getSales(const Value &pharmacyId) const;
    List getSalesReturns(const Value &pharmacyId) const;
    List getPurchases(const Value &pharmacyId) const;
    List getPurchaseReturns(const Value &pharmacyId) const;
    List getSuppliers(const Value &pharmacyId) const;
    List getCustomers(const Value &pharmacyId) const;
    List getExpenses(const Value &pharmacyId) const;
    List getTillSessions(const Value &pharmacyId) const;
    List getReceiptVouchers(const Value &pharmacyId) const;
    List getPaymentVouchers(const Value &pharmacyId) const;
    List getNeighbors(const Value &pharmacyId) const;
    List getFormulas(const Value &pharmacyId) const;
    // The customer's payments; his id compared as an id (sameId: 5 and "5").
    List getCustomerPayments(const Value &pharmacyId, const Value &customerId) const;
    List getSupplierPayments(const Value &pharmacyId, const Value &supplierId) const;
    // Records of key whose pharmacyId equals the id as stored (int != text).
    List recordsOf(const QString &key, const Value &pharmacyId) const;
    // The first stored record of key with this id (as stored), none otherwise.
    // O(1): collections keep an index by id text.
    std::optional<Record> findById(const QString &key, const Value &id) const;

    // Values.
    // Number and id rules of core/js, kept here under their old names for
    // the store's own files.
    static Value normPid(const QString &text) { return js::normPid(text); }
    static Value normPid(const Value &pid) { return js::normPid(pid); }
    static Value jn(double x) { return js::jn(x); }
    static Value jn(const Value &x) { return js::jn(x); }
    static QString jsNumStr(double x) { return js::jsNumberText(x); }
    static Value jsNums(const Value &value);
    static QByteArray syncJson(const Record &record); // UTF-8 JSON text
    static Value clone(const Value &value);
    static Record cloneRecord(const Record &record);
    static List recordsOfPharmacy(const List &records, const Value &pharmacyId);
    static QString accEntityOf(const QString &key);
    static QString pidText(const Value &pharmacyId) { return js::pidText(pharmacyId); }

    // Time. Milliseconds since the epoch from the process Clock.
    static qint64 nowMs();
    static QString iso();
    // Whether a record's date lies in {from, to} (local plain dates). The day
    // `to` counts up to just before the next local midnight.
    static bool inRange(const Value &date, const Value &range);

    // A copy sorted by a stable merge sort; compare < 0 puts a first, > 0 b,
    // 0 keeps stored order. The list given is not changed.
    using Compare = std::function<int(const Value &, const Value &)>;
    static List sorted(const List &list, const Compare &compare);
    // Newest first by jsTime of the field; unreadable dates compare equal.
    static int compareDateDesc(const Value &a, const Value &b, const QString &field);

    // Identifiers: prefix + milliseconds, unique on this device: the
    // millisecond part never repeats within the process (max(now, last + 1)).
    static qint64 nextIdMs();
    static QString newId(const QString &prefix);
    // prefix + milliseconds + a random number 0..999 (journal, stock, moves).
    static QString newIdRand3(const QString &prefix);
    // prefix + milliseconds + four random base-36 characters (refills).
    static QString newIdBase36(const QString &prefix);

    // Bindings and session (set by bootstrap and session binding).
    AccPersistence *persistence = nullptr; // not owned
    Value pharmacyId;                      // normPid of the session pharmacy, null when none
    bool remoteEnabled = false;
    std::optional<QString> tokenTag;
    // storage key -> epoch ms of the last local write of that collection or map.
    QHash<QString, qint64> lastLocalWriteMs;

    // Tests: forget every collection, map, binding and cache.
    void resetForTests();

    // ---- settings and counters ---------------------------------------------
    static Record defaultSettings();
    Record getSettings(const Value &pharmacyId);
    void saveSettings(const Value &pharmacyId, const Record &patch);
    bool seedSettingsFromProfile(const Value &pharmacyId, const Record &profile, bool newAccount = false);
    QString currencySymbolFor(const Value &pharmacyId);
    void restoreCounters(const Value &pharmacyId, const Record &counters);
    // settingsByPharmacy (SETTINGS) and counters (COUNTERS): read through
    // readMap, change through writeMap so the local copy follows.
    Record readMap(const QString &key) const;
    void writeMap(const QString &key, const Record &map);
    void mergeCountersLocally(const Record &incoming);
    void syncSettingsToServer(const Value &pharmacyId, const Record &settings);
    void syncCountersToServer(const Value &pharmacyId, const Record &counters);
    Record settingsByPharmacy;
    Record counters;

    // ---- export and import ---------------------------------------------------
    Record exportBackup(const Value &pharmacyId) const;
    // Throws AccError for another pharmacy's file and for a file that names
    // no pharmacy. Customers in the file are not imported (they live on the
    // server's customer calls); the result says how many were left out.
    struct ImportResult
    {
        int skippedCustomers = 0;
        QString notice; // Arabic, empty when nothing was left out
    };
    ImportResult importBackup(const Value &pharmacyId, const Record &data);
    // "صيدلية-<pid>-<yyyy-MM-dd>.json" with the pid reduced to a safe base name.
    static QString exportFileName(const Value &pharmacyId);

    // ---- persistence binding, delta upload, change pull, hydration ---------
    using SyncUpsert = AccPersistence::SyncUpsert;

    AccRemote *remote = nullptr; // server calls; not owned
    // Hooks of the bootstrap; each is skipped while unset.
    std::function<void(const QString &message)> onSyncRejected; // a change was refused or could not be queued
    std::function<void()> onResyncNeeded;                        // a fresh full download is wanted
    std::function<void()> onRemoteApplied;                       // remote data reached the store
    // After every committed operation that changed the books, with what it
    // changed; never for an operation that was rolled back.
    std::function<void(const BooksChange &)> onCommitted;
    std::function<void(const QString &pharmacyId, const QString &code)> onDeviceCode;
    std::function<std::optional<Record>(const QString &pharmacyId)> profileOf;
    std::optional<QString> deviceId;
    QHash<QString, QString> deviceCodes; // pharmacy id text -> this device's document code
    // While a staff session is active, password hashes never stay in the
    // store: they are stripped from every record that comes from the server.
    bool hideSecrets = false;

    // The change-pull cursor.
    struct PullCursor
    {
        qint64 cursor = 0;
        qint64 obtainedAtMs = 0; // end of the full download that created it
        QString pharmacyId;      // as text
        QString tokenTag;        // "" when none
    };
    std::optional<PullCursor> pullCursor;
    // The cursor when it belongs to the bound pharmacy and token.
    std::optional<PullCursor> validCursor() const;

    // Upload marks: the records (and the settings and counters of the bound
    // pharmacy) whose current form the server has not acknowledged. What a
    // pass uploads is computed from them; deletes come only from records an
    // operation removed.
    std::optional<UploadMark> uploadMarkOf(const QString &key, const QString &id) const;
    // Whether the bound pharmacy's records of the key carry changes the
    // server has not acknowledged.
    bool hasUnsyncedChanges(const QString &key) const;
    // Start-up: the marks stored with the books, then the batches the outbox
    // still holds for the bound pharmacy are connected to them again.
    void loadUploadMarks();
    void reconnectQueuedUploads();
    // Asks for an upload pass (from the event loop with the local
    // persistence); uploadNow runs one at once.
    void requestUpload();
    void uploadNow();
    // Marks the upload passes have looked at since start-up: what passes
    // cost, counted rather than timed (tests and benchmarks).
    qint64 uploadMarksVisited() const { return marksVisited_; }

    // Change pull and full download. Each answers false when it stayed out.
    QCoro::Task<bool> pullChanges();
    int applyRemoteChanges(const Value &pharmacyId, const Record &changes);
    QCoro::Task<bool> hydrateFromServer();
    QCoro::Task<> ensureDeviceCode();
    // A server customer as a local customer record (14 keys, fixed order).
    static Record mapServerCustomer(const Record &server);
    // The record without what a device in a staff session must not keep
    // (password hashes; the settings also tell that a till password exists).
    static Record withoutSecrets(const QString &key, const Record &record);

    // ---- records a full download would drop ------------------------------------
    // A server restored from an older copy, or reset, lacks records this
    // computer holds. A full download never drops them: the bound pharmacy's
    // records the server lacks and that wait for no upload are moved aside
    // (kept with the books, in the operation that takes the server's list)
    // and the user is told how many and of what (onSetAside). When that
    // would be more than kHeldDropShare of the pharmacy's records of a
    // collection, the collection stays as it is until the user answers
    // (onDropsHeld): acceptHeldDrops sets them aside with the next download,
    // keepHeldDrops keeps them and sends them to the server again.
    static constexpr double kHeldDropShare = 0.05;
    struct HeldDrop
    {
        QString key;
        QStringList ids; // the records the server lacks
        int held = 0;    // the pharmacy's records of the collection here
    };
    QList<HeldDrop> heldDrops() const;
    void acceptHeldDrops();
    void keepHeldDrops();
    struct SetAsideGroup
    {
        QString key;
        int count = 0;
        qint64 lastAtMs = 0; // when the latest of them was set aside
    };
    // The bound pharmacy's set-aside records, by collection in table order.
    QList<SetAsideGroup> setAsideGroups();
    // Puts the collection's set-aside records back into the books as local
    // changes, so they go to the server again; answers how many came back.
    // One whose id the books hold again stays set aside.
    int putBackSetAside(const QString &key);
    // A collection's name for the user ("فواتير المبيعات"), and a number of
    // its records ("12 من فواتير المبيعات").
    static QString collectionLabel(const QString &key);
    static QString recordsOfText(const QString &key, qsizetype count);
    std::function<void(const QString &message)> onSetAside; // a download set records aside
    std::function<void()> onDropsHeld;                      // a download waits for the user's answer

    // Start-up contents, the pharmacy purge and the staff secret hiding.
    // Packed collections may come packed (packedLists) or as maps (lists).
    void loadAll(const Record &counters, const QList<std::pair<QString, List>> &lists, const Record &settings,
                 QList<std::pair<QString, QList<js::PackedRecord>>> packedLists = {});
    // Stored records with a pharmacy id kept as numeric text get the number.
    static List withNormalisedPids(List list);
    static QList<js::PackedRecord> withNormalisedPids(QList<js::PackedRecord> list);
    void purgeLocalPharmacyData(const Value &pharmacyId);
    void hideStaffSecrets(const Value &pharmacyId);
    // Tests: forget upload marks, cursor, hooks and bindings of this section.
    void resetSyncForTests();

    // ---- document numbering ---------------------------------------------------
    // Document numbers: prefix-year-[device code-]number, the number padded
    // with "0" to four digits. Each call takes the next number from the
    // COUNTERS map (a server reservation, the per-device counter while signed
    // in, else the plain counter) and uploads the pharmacy's counters.
    QString nextInvoiceNumber(const Value &pharmacyId);
    // kind "receipt" gives RV numbers; any other kind PV numbers.
    QString nextVoucherNumber(const Value &pharmacyId, const QString &kind);
    QString nextPrepBatchNumber(const Value &pharmacyId);
    // Asks the server's shared counter for the next number of the kind
    // ("sale", "receiptvoucher", "paymentvoucher", "prepbatch") and keeps it
    // for the next document of that kind and year. None without a remote, a
    // token or for another pharmacy than the bound one, and on any failure.
    QCoro::Task<std::optional<qint64>> reserveNumber(Value pharmacyId, QString kind);

    struct AllocatedNumber
    {
        QString code; // device code, empty for a reserved or plain number
        double number = 0;
    };
    // Takes the next number under the counter key, changing the given copy of
    // COUNTERS.
    AllocatedNumber allocateNumber(Record &counters, const Value &pharmacyId, const QString &key);
    static QString formatDocNumber(const QString &prefix, int year, const AllocatedNumber &n);
    // "<pharmacy id>_<kind>_<year>".
    static QString counterKey(const Value &pharmacyId, const QString &kind, int year);
    // This computer's code for the pharmacy; a local "R" code is made, kept
    // and reported through onDeviceCode on first use.
    QString deviceCode(const Value &pharmacyId);
    // Tests: forget the reservations (they otherwise live as long as the process).
    void clearReservedNumbersForTests();

    // ---- journal and chart of accounts ----------------------------------------
    // Chart code of a key ("CASH" -> "1010"); keys are constants (acc/chart_of_accounts.h).
    static QString acc(QLatin1StringView key);
    // Chart name of a code, the code itself when the chart lacks it.
    static QString accountName(const QString &code);
    // Throws AccError (unbalancedPostingMessage) unless the lines that carry
    // an amount have debits equal to credits within a cent. Operations call it
    // on the lines they will post before they store anything.
    static void checkJournalLines(const Value &lines);
    static QString unbalancedPostingMessage();
    // Posts {date, ref, type, description, lines} for the pharmacy and returns
    // the stored entry; none when no line carries an amount. An unbalanced
    // entry throws AccError and stores nothing.
    std::optional<Record> postJournalEntry(const Value &pharmacyId, const Record &entry);
    // The pharmacy's entries, newest date first (stable).
    List getJournalEntries(const Value &pharmacyId) const;
    // Removes the pharmacy's entries filed under this ref and type (stored
    // values compared as they are). No reversing entry is written.
    void reverseJournalByRef(const Value &pharmacyId, const Value &ref, const QString &type);
    // An edited document: its entries of the given types under ref are
    // replaced by the new entries in one write. Every new entry is checked
    // first, so an unbalanced one leaves the journal untouched (AccError).
    void replaceJournalByRef(const Value &pharmacyId, const Value &ref, const QStringList &types,
                             const QList<Record> &entries);
    // invoiceNo when truthy, else id; short4 uses the last 4 of the id.
    static QString refOf(const Record &document);
    static QString short4(const Record &document);
    static QString last4(const QString &text);

    // ---- vouchers and expenses --------------------------------------------------
    // Complete the voucher (id, voucherNo, date, exchangeRate), store it and
    // post it against the cash account when its amountSYP is above 0.
    Record addReceiptVoucher(Record voucher);
    Record addPaymentVoucher(Record voucher);
    // Remove the voucher (any pharmacy) and its journal entry.
    void deleteReceiptVoucher(const Value &id);
    void deletePaymentVoucher(const Value &id);
    // Completes id, date and exchangeRate, stores the expense and posts it
    // (operating expense paid in cash) when its amount is above 0.
    Record addExpense(Record expense);
    // Removes the expense (any pharmacy) together with its journal entry.
    void deleteExpense(const Value &id);
    // Sum of the amounts of the pharmacy's expenses dated in the range.
    double totalExpenses(const Value &pharmacyId, const Value &range = {}) const;

    // ---- financial totals and trial balance -------------------------------------
    // Period figures over the pharmacy's records dated in the range
    // ({from, to} plain local dates; absent means all time).
    double totalSales(const Value &pharmacyId, const Value &range = {}) const;
    double totalSalesReturns(const Value &pharmacyId, const Value &range = {}) const;
    double totalCOGS(const Value &pharmacyId, const Value &range = {}) const;
    double grossProfit(const Value &pharmacyId, const Value &range = {}) const;
    double netProfit(const Value &pharmacyId, const Value &range = {}) const;
    // Cost of a sale's or a return's lines: qty times the line's unitCost,
    // else its stock item's unitCostPrice, else 0.
    double saleItemsCOGS(const Value &pharmacyId, const Record &document) const;
    double lineCost(const Value &pharmacyId, const Record &line) const;
    // {rows, totalDebitBal, totalCreditBal, balanced} over the pharmacy's
    // entries dated up to the end of the local day `to` (none or "": all).
    Record trialBalance(const Value &pharmacyId, const Value &to = {}) const;
    // {gain, loss, net} of the "fx_settlement" entries dated within the days.
    Record fxGainLossForPeriod(const Value &pharmacyId, const Value &from, const Value &to) const;
    // Profit in SYP and USD with the exchange differences (keys in fixed order).
    Record fxAwareProfitReport(const Value &pharmacyId, const Value &range = {});
    // The five best-selling item names (quantity) of sales after sinceMs.
    QList<std::pair<QString, double>> topSellingProducts(const Value &pharmacyId, qint64 sinceMs) const;

    // ---- users, branches, categories, activity log -------------------------------
    // Users of one pharmacy, stored order; a legacy plain `password` of its
    // users is first replaced by a hash (the collection is written once).
    List getUsers(const Value &pharmacyId);
    // Stamps a new id, hashes a non-empty `password` into `passwordHash`,
    // never keeps `password`, defaults `hiddenPages` to []. Returns the map.
    Record addUser(Record user);
    // Merges the patch into the user with this id (any pharmacy); an empty
    // password keeps the old hash. Unknown id: nothing happens.
    void updateUser(const Value &id, const Record &patch);
    // Removes every user with this id.
    void deleteUser(const Value &id);
    // Whether the password matches the user's stored hash; a match against an
    // old-form hash stores a new hash. The check takes a noticeable part of a
    // second: the interface thread uses verifyUserPasswordAsync, which derives
    // the key on a pool thread.
    bool verifyUserPassword(const Value &userId, const QString &password);
    QCoro::Task<bool> verifyUserPasswordAsync(Value userId, QString password);
    // The users page's label of a role key; the key itself when unknown.
    static QString roleLabel(const QString &roleKey);

    bool hasTillPassword(const Value &pharmacyId);
    // Local check; a match against an old-form hash stores a new hash. Runs
    // the key derivation on the calling thread: the interface thread uses
    // verifyTillPasswordAsync.
    bool verifyTillPassword(const Value &pharmacyId, const QString &password);
    // The local check on a pool thread. When this computer holds no hash (a
    // staff session), the server checks the password; that is done only over
    // a secure channel. Throws AccError when the server is needed and cannot
    // be asked.
    QCoro::Task<bool> verifyTillPasswordAsync(Value pharmacyId, QString password);
    // Whether the password may travel to this base URL: https, or loopback
    // http while the address comes from VAMLOR_API_BASE_URL (tests, demo).
    static bool tillPasswordChannelSecure(const QString &baseUrl);

    List getBranches(const Value &pharmacyId) const;
    Record addBranch(const Value &pharmacyId, const QString &name, const Value &address);
    // Names of the pharmacy's categories, or the defaults while it has none.
    QStringList getCategories(const Value &pharmacyId) const;
    static QStringList defaultCategories();
    void addCategory(const Value &pharmacyId, const QString &name);
    // Newest first; the log keeps kActivityCap entries of all pharmacies.
    void logActivity(const Value &pharmacyId, const QString &userName, const QString &action,
                     const Value &details);
    List getActivityLog(const Value &pharmacyId) const;
    static constexpr int kActivityCap = 1000;

    // ---- exchange rates -------------------------------------------------------------
    // SYP per USD from the pharmacy's settings; 0 for no pharmacy or no rate.
    double getCurrentRate(const Value &pharmacyId);
    // The pharmacy's history, newest date first (stable).
    List getExchangeRateHistory(const Value &pharmacyId) const;
    // The rate of the last record dated at or before the date; before the
    // first record, the first record's rate; no date or no history: current.
    double getRateAt(const Value &pharmacyId, const Value &date);
    // Makes the rate current. A history row is added only when the rate
    // differs from the pharmacy's latest recorded one; otherwise the settings
    // are stamped and the latest row is returned. None (and no change) for a
    // rate that is not a finite number above 0.
    std::optional<Record> recordExchangeRate(const Value &pharmacyId, const QString &source, const Value &rate);
    static double toSYP(const Value &usdAmount, const Value &rate);
    static double toUSD(const Value &sypAmount, const Value &rate);
    static constexpr int kRatesCap = 5000;

    // ---- stock items, quantities and movements --------------------------------------
    // Item lookups by id search every pharmacy's items; lookups
    // by name and barcode only the given pharmacy's.
    // Refused (AccError, nameRequiredMessage) for an item without a name.
    Record addStockItem(Record item);
    static QString nameRequiredMessage();
    void updateStockItem(const Value &id, const Record &patch, const QString &reason = {});
    void deleteStockItem(const Value &id);
    void adjustQty(const Value &stockId, double delta, const QString &reason = {}, bool allowNegative = false);
    // {ok: true} or {ok: false, msg}.
    Record deductLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason, const Value &units);
    Record restockLooseUnits(const Value &pharmacyId, const Value &stockId, const QString &reason, const Value &qty);
    void logMovement(const Value &pharmacyId, Record movement);
    static double availableQty(const Record &item);
    static double unitsPerPack(const Record &item);
    static double looseCost(const Record &item);
    static double loosePrice(const Record &item);
    static double looseAvailableUnits(const Record &item);
    std::optional<Record> findStockByNameOrBarcode(const Value &pharmacyId, const QString &name,
                                                   const QString &barcode) const;
    std::optional<Record> findStockByLooseBarcode(const Value &pharmacyId, const QString &code) const;
    std::optional<Record> stockBarcodeConflict(const Value &pharmacyId, const Value &barcode, const Value &barcodes,
                                               const Value &exceptId) const;
    static QStringList barcodesOf(const Record &item);

    // ---- item ledger, expiry and stock health, reorder ------------------------------
    // The pharmacy's stock movements, newest first.
    List getMovements(const Value &pharmacyId) const;
    // {item, opening, events, totalIn, totalOut, closing, current} of one of
    // the pharmacy's items over {from, to}; none for an id the pharmacy lacks.
    std::optional<Record> itemLedger(const Value &pharmacyId, const Value &stockId, const Value &range = {}) const;

    // Whole local calendar days from the local date of nowMs to the date the
    // value names (a plain yyyy-MM-dd rolls over: 2025-02-30 is 2 March);
    // none when it names no date.
    static std::optional<qint64> calendarDaysUntil(const Value &value, qint64 nowMs);
    // None for a value that is not truthy; else the days from today.
    static std::optional<qint64> daysToExpiry(const Value &value);
    static bool isExpired(const Value &value);
    // {label, cls[, days]}.
    static Record expiryStatus(const Value &value);
    // The four expiry windows {key, label, short, from, to, cls, ico, emoji}.
    static const List &expiryBuckets();
    static std::optional<Record> expiryBucketOf(const Value &value);
    static double expiryRiskValue(const Record &item);
    // Items expiring within `days` (expired ones included); 0 means 90.
    List expiringItems(const Value &pharmacyId, double days = 90) const;
    List lowStockItems(const Value &pharmacyId) const;
    double stockValue(const Value &pharmacyId) const;
    // Ids (texts) of the pharmacy's items that hold stock or appear in a
    // document line or movement; may name items that no longer exist.
    QStringList stockActivityIds(const Value &pharmacyId) const;
    // The same rule as a set of the pharmacy's existing items only, through
    // lookups kept with the documents and the movement log: its cost follows
    // the number of items, not the number of document lines.
    QSet<QString> activeStockIds(const Value &pharmacyId) const;
    // The same rule for one of the pharmacy's items (a few lookups).
    bool isStockActive(const Value &pharmacyId, const Record &item) const;
    // The stored stock (as accReadAll gives it) with, by place, whether each
    // record is one of the pharmacy's active items (activeStockIds): a page
    // over the whole stock reads the records in place, without looking ids
    // up. Kept with that set until the books change.
    struct StockActivity
    {
        List stock;
        std::vector<bool> active;
    };
    StockActivity stockActivity(const Value &pharmacyId) const;
    // The kept answer of activeStockIds while the books have not changed
    // since, none otherwise.
    std::optional<QSet<QString>> keptActiveStockIds(const Value &pharmacyId) const;
    // The pharmacy's documents of a document collection (sales, purchases and
    // their returns) with a line naming the item by its id, in stored order,
    // through the same lookups; none when a line without an id names it by
    // name or barcode (the caller then reads the whole collection).
    std::optional<List> documentsNamingStock(const QString &key, const Value &pharmacyId, const Record &item) const;
    // Rises with every write of the books, a put-back after a failed
    // operation and a load included: what is computed from the books stays
    // valid while it is unchanged.
    quint64 booksGeneration() const { return booksGeneration_; }

    // Items that run out within 10 days at the pace of the last 30 days'
    // sales: {item, avgDaily (text), daysLeft, suggestedQty}, soonest first.
    List reorderSuggestions(const Value &pharmacyId) const;
    // Items at or below their minimum (or flagged) filled up to their
    // maximum: {item, available, min, max, orderQty, estCost}, most urgent first.
    List reorderPlan(const Value &pharmacyId) const;
    // The same local wall-clock time `days` calendar days later (epoch ms in
    // and out); a time a clock change skips moves forward by the gap.
    static qint64 addDaysLocal(qint64 timeMs, qint64 days);

    // ---- sales, sales returns, till sessions, refill reminders ----------------------
    // The refusal text of a sale that leaves more than half a cent unpaid
    // without a registered customer of the pharmacy; none when it may be saved.
    std::optional<QString> creditSaleCustomerError(const Value &pharmacyId, const Value &totalAmount,
                                                   const Value &paidAmount, const Value &customerId) const;
    // {ok: true, sale: the completed map} or {ok: false, message}; a refusal
    // writes nothing. Completes id ("sl"), date, exchangeRate and pegToUSD,
    // takes the stock, posts the sale and its cost and schedules refills.
    Record addSale(Record sale);
    // The stored sale with the patch put over it, its two entries posted
    // again; none for an unknown id. Stock and lines are not touched. An
    // entry that would not balance throws AccError and changes nothing.
    std::optional<Record> updateSale(const Value &id, const Record &patch);
    // Whether the books hold a sale of the pharmacy made from the point-of-sale
    // cart that carried this token (the sale's `ticketToken`): a cart
    // restored after a crash that is already sold must not be sold again.
    bool isTicketSold(const Value &pharmacyId, const QString &ticketToken);
    // Removes the sale (any pharmacy), its entries, and gives its stock back.
    // AccError while returns refer to it, or while the customer's payments
    // would exceed what his other sales still owe; nothing changes then.
    void deleteSale(const Value &id);
    // The "sale" entry (cash and receivable against sales) and the "cogs"
    // entry of a sale, under its reference.
    void postSaleEntry(const Value &pharmacyId, const Record &sale);
    // Electronic invoice state kept on the sale: einvoiceStatus "pending"
    // (waiting in the outbox), "sent" or "failed" (einvoiceError holds the
    // server's or client's text). Sales stored without it were never tracked.
    // An unknown sale id changes nothing.
    void setSaleEInvoiceStatus(const Value &saleId, const QString &status, const QString &error = {});
    // The pharmacy's sales whose electronic invoice failed, stored order.
    List getFailedEInvoices(const Value &pharmacyId) const;

    // Completes id ("rs") and date, stores the return, puts its goods back
    // and posts it. Returns the completed map.
    Record addSalesReturn(Record ret);
    // The stored return with the patch put over it; stock moves by the
    // difference per item and unit, entries are posted again. None for an
    // unknown id. AccError, with nothing changed, when loose units it would
    // take back out are no longer on hand.
    std::optional<Record> updateSalesReturn(const Value &id, const Record &patch);
    // The "sales_return" entry (to receivables while the sale still owes,
    // else cash) and the "cogs_reversal" entry, under the return's id.
    void postSalesReturnEntry(const Value &pharmacyId, const Record &ret);

    // Till sessions: at most one open session per pharmacy; nothing posts.
    std::optional<Record> currentTillSession(const Value &pharmacyId) const;
    // The completed session; none (nothing written) while one is open.
    std::optional<Record> openTillSession(Record session);
    // The completed movement ("mv"); none for an unknown session id.
    std::optional<Record> addTillMovement(const Value &sessionId, Record movement);
    std::optional<Record> closeTillSession(const Value &sessionId, const Value &actualBalance, const Value &notes);
    // Amounts and balances of the till are kept rounded half up to cents.
    // A manual movement of a still open session: the patch's keys (not id or
    // time) are written over it and the balance follows; the changed
    // movement, none (nothing written) for a closed or unknown session, an
    // unknown movement or one made by a sale.
    std::optional<Record> updateTillMovement(const Value &sessionId, const Value &movementId, const Record &patch);
    // The same rules; the removed movement.
    std::optional<Record> removeTillMovement(const Value &sessionId, const Value &movementId);
    // A movement a sale made (source "sale", a saleId, or an older sale's
    // reason "فاتورة بيع #..."): it is corrected by a counter-movement only.
    static bool isSaleTillMovement(const Record &movement);
    static double tillExpectedBalance(const Record &session);

    // Refill reminders ("rr"), stored order.
    List getRefillReminders(const Value &pharmacyId) const;
    // One reminder per line with a treatment duration, two days before the
    // treatment ends, for a registered customer with a phone; else none.
    void createRefillRemindersForSale(const Value &pharmacyId, const Record &sale);
    // Defaults (id, "pending", "whatsapp", createdAt) under the given keys.
    Record addRefillReminder(const Record &reminder);
    // Pending reminders due by today's local midnight, earliest first.
    List getDueRefillReminders(const Value &pharmacyId) const;
    // The changed reminder; none for an unknown id.
    std::optional<Record> markRefillReminderSent(const Value &id);
    std::optional<Record> dismissRefillReminder(const Value &id);
    std::optional<Record> reactivateRefillReminder(const Value &id);
    void deleteRefillReminder(const Value &id);

    // ---- customers, loyalty, suppliers and their accounts ---------------------------
    // Customers live on the server: creation waits for its answer (AccError
    // "يلزم تسجيل الدخول لإضافة عميل" without a session; ApiException and
    // QueuedException reach the caller and nothing is stored). Updates and
    // deletions change the local copy at once and tell the server in the
    // background.
    QCoro::Task<Record> addCustomer(Record customer);
    void updateCustomer(const Value &id, const Record &patch);
    void deleteCustomer(const Value &id);

    // Statements are computed on every call, never stored: rows {date, type,
    // kind, id, ref, debit, credit, note, balance}, oldest first (stable),
    // balance rounded half up to 2 decimals after each row. Customers: debit
    // raises what the customer owes.
    List customerStatement(const Value &pharmacyId, const Value &customerId) const;
    double customerBalance(const Value &pharmacyId, const Value &customerId) const;
    // The balance when above 0, else 0.
    double customerDebt(const Value &pharmacyId, const Value &customerId) const;
    // The pharmacy's customers (stored order) whose debt is above 0.
    List overdueCustomers(const Value &pharmacyId) const;
    // The pharmacy's sales of the customer, stored order. Ids are compared
    // as text: the counter keeps a customer's id as text.
    List getCustomerSales(const Value &pharmacyId, const Value &customerId) const;
    // Receipt vouchers booked to receivables for the customer (id as text).
    List getCustomerVoucherPayments(const Value &pharmacyId, const Value &customerId) const;
    // The part of a sales return credited to receivables, read from its posted
    // entry among `entries` (the pharmacy's journal), else from its sale.
    double salesReturnToAR(const Value &pharmacyId, const Record &ret, const List &entries) const;

    // An invoice still open after the payments, vouchers and returns of its
    // account settled the oldest invoices first.
    struct OpenInvoice
    {
        double outstanding = 0; // SYP
        Record document;        // the sale or purchase
    };
    QList<OpenInvoice> customerOpenInvoices(const Value &pharmacyId, const Value &customerId) const;
    // Completes id ("pay"), date and exchangeRate, stores the payment and
    // posts it (with the exchange difference on dollar-pegged invoices) when
    // its amount is above 0. Returns the completed map.
    Record addCustomerPayment(Record payment);
    // Exchange difference in SYP realised by paying `amount` against the open
    // invoices; positive is a gain for the pharmacy.
    double customerFxDiffOnSettlement(const Value &pharmacyId, const Value &customerId, double amount);
    // Documents are maps {pegToUSD, exchangeRate, totalAmount, paidAmount};
    // positive when the dollar rose since they were made.
    double fxDiffOnSettlement(const Value &pharmacyId, const List &documents, const Value &amount);

    // Loyalty points: earning never fails (0 when nothing is earned);
    // redeeming throws AccError and only lowers the balance. Given the sale
    // the points are earned on, the sale keeps them (loyaltyPointsEarned),
    // so that its returns can take them back.
    qint64 earnLoyaltyPoints(const Value &pharmacyId, const Value &customerId, double amount,
                             const Value &saleId = Value());
    // The points a sales return takes back from its customer, brought in
    // line with its refund (see accounting_db_loyalty.cpp); the return
    // records them (loyaltyPointsTaken). Called by addSalesReturn and
    // updateSalesReturn before the return is stored.
    void followReturnPoints(Record &ret);
    // {points, value}.
    Record redeemLoyaltyPoints(const Value &pharmacyId, const Value &customerId, const Value &points);

    // Suppliers: rating {3, 3, 3} unless given; id "sup".
    Record addSupplier(Record supplier);
    void updateSupplier(const Value &id, const Record &patch);
    void deleteSupplier(const Value &id);
    // Payment vouchers booked to payables for the supplier (id as text).
    List getSupplierVoucherPayments(const Value &pharmacyId, const Value &supplierId) const;
    // Rows {date, type, ref, debit, credit, note, balance}; credit raises
    // what the pharmacy owes the supplier.
    List supplierStatement(const Value &pharmacyId, const Value &supplierId) const;
    double supplierBalance(const Value &pharmacyId, const Value &supplierId) const;
    double supplierOwedAmount(const Value &pharmacyId, const Value &supplierId) const;
    double supplierTotalPurchases(const Value &pharmacyId, const Value &supplierId) const;
    QList<OpenInvoice> supplierOpenInvoices(const Value &pharmacyId, const Value &supplierId) const;
    // Positive is a loss (the dollar rose since the purchases).
    double supplierFxDiffOnSettlement(const Value &pharmacyId, const Value &supplierId, double amount);
    // Completes id ("spay"), date and exchangeRate, stores the payment and
    // posts it (CASH, with the exchange difference) when its amount is above 0.
    Record addSupplierPayment(Record payment);

    // ---- purchases, purchase returns, stock counts and write-offs -------------------
    // Completes id, date, exchangeRate and pegToUSD, stores the purchase,
    // brings every line into stock (matched by name or barcode, else a new
    // item; weighted-average pack cost) and posts it. An unbalanced posting
    // (AccError) stores nothing.
    Record addPurchase(Record purchase);
    // Merges the patch (header fields) and re-posts; stock is not touched.
    // None for an unknown id.
    std::optional<Record> updatePurchase(const Value &id, const Record &patch);
    // Removes the purchase, its posting and its packs from stock. Refused
    // (AccError, purchaseHasReturnsMessage) while returns of it exist.
    void deletePurchase(const Value &id);
    static QString purchaseHasReturnsMessage();
    // Dr INVENTORY / Cr CASH (paid) + AP (rest); none when the total is not above 0.
    std::optional<Record> postPurchaseEntry(const Value &pharmacyId, const Record &purchase);

    // Completes id and date, stores the return, takes its packs out of stock
    // and posts Dr AP (its purchase still owed) or CASH / Cr INVENTORY.
    // Refused (AccError) when a purchase it names is no longer in the books.
    Record addPurchaseReturn(Record ret);
    std::optional<Record> postPurchaseReturnEntry(const Value &pharmacyId, const Record &ret);
    // The return's supplier, else its purchase's; null when neither is known.
    Value purchaseReturnSupplierId(const Value &pharmacyId, const Record &ret) const;
    // The part of the return that reduced the payable, read from its posted
    // entry among `entries` (the pharmacy's journal), else from its purchase.
    double purchaseReturnToAP(const Value &pharmacyId, const Record &ret, const List &entries) const;

    // Inserts (new id, status "draft" by default, createdAt) or merges into
    // the stored count; stamps pharmacyId and updatedAt. Returns the stored record.
    Record saveStockCount(const Value &pharmacyId, const Record &count);
    // Latest saved first (stable).
    List getStockCounts(const Value &pharmacyId) const;
    std::optional<Record> getStockCount(const Value &pharmacyId, const Value &id) const;
    void deleteStockCount(const Value &id);
    // Sets the item's packs (or loose units) from the count (below 0 counts
    // as 0, and so does the result), logs and posts the difference at cost.
    // {bookQty, actualQty, diff}, in the counted unit; none when the pharmacy
    // has no such item. No note means "جرد بالباركود".
    std::optional<Record> recordStockCount(const Value &pharmacyId, const Value &stockId, const Value &actualQty,
                                           const std::optional<QString> &note = std::nullopt,
                                           const CountBasis &basis = {});
    // Takes packs (clamped to the packs held) and loose units (clamped to the
    // loose units held) out of stock at cost. {ok: true, qty, looseQty,
    // amount} or {ok: false, msg}.
    Record writeOffStock(const Value &pharmacyId, const Value &stockId, const Value &qty,
                         const QString &reason = {}, const Value &looseUnits = Value(0));

    // ---- preparations, formula presets, neighbour exchange --------------------------
    // The pharmacy's formula (recipe) with this id, none otherwise.
    std::optional<Record> getFormula(const Value &pharmacyId, const Value &id) const;
    // Stamps a new id, `active` (false only when given as false), `ingredients`
    // ([] when absent) and `createdAt` (kept when truthy), stores a copy and
    // returns the completed map. Nothing is validated here.
    Record addFormula(Record formula);
    // Writes the patch's keys over the first formula with this id (any
    // pharmacy); an unknown id changes nothing.
    void updateFormula(const Value &id, const Record &patch);
    // Removes every formula with this id; its batches stay.
    void deleteFormula(const Value &id);
    // What a batch of `multiplier` times the formula costs, in plain doubles;
    // none for a formula the pharmacy does not have. overrides may hold
    // laborCost, overheadPct and markupPct (absent or null: the formula's).
    // A line is sufficient only while the lines so far that draw on the same
    // stock item fit in it together.
    std::optional<Record> previewBatchCost(const Value &pharmacyId, const Value &formulaId, const Value &multiplier,
                                           const Record &overrides) const;
    // Consumes the raw materials, puts the product into stock as one pack of
    // the whole batch and returns the stored batch. Every refusal (AccError)
    // comes before anything is written.
    Record produceBatch(const Value &pharmacyId, const Value &formulaId, const Record &options);
    List getBatches(const Value &pharmacyId) const;
    // {formulaCount, batchCountMonth, costMonth, topFormula} (local month).
    Record preparationStats(const Value &pharmacyId) const;

    // Adds the built-in basic formulas the pharmacy does not have by name,
    // creating their missing raw materials (3 packs each, no movement):
    // {addedFormulas, addedMaterials, skipped (names, preset order)}.
    Record importBasicFormulaPresets(const Value &pharmacyId);

    // Neighbour pharmacies: cards, and items lent to them as a debt that they
    // settle with items or cash (journal on the neighbours' account).
    // Stamps id and createdAt (kept when truthy); returns the completed map.
    Record addNeighbor(Record neighbor);
    // Writes the patch's keys over the first neighbour with this id.
    void updateNeighbor(const Value &id, const Record &patch);
    // Newest first (stable); all of the pharmacy's when neighborId is falsy.
    List getNeighborTransactions(const Value &pharmacyId, const Value &neighborId) const;
    // What the neighbour still owes: sends minus returns and cash.
    double neighborBalance(const Value &pharmacyId, const Value &neighborId) const;
    // Per item name sent: {name, sentQty, returnedQty, remainingQty}.
    List neighborItemTally(const Value &pharmacyId, const Value &neighborId) const;
    // lines: {stockId, qty, unitValue}. Lines of one item share what it has
    // available. {ok: true, txn} or {ok: false, msg}; a refusal writes nothing.
    Record sendToNeighbor(const Value &pharmacyId, const Value &neighborId, const List &lines);
    // lines: {name, qty, unitValue, optional stockId}; an item that is not
    // found by id or name is created. {ok: true, txn} or {ok: false, msg}.
    Record returnFromNeighbor(const Value &pharmacyId, const Value &neighborId, const List &lines);
    Record settleNeighborCash(const Value &pharmacyId, const Value &neighborId, const Value &notes,
                              const Value &amount);

    // ---- electronic invoices --------------------------------------------------------
    // Reporting a stored sale is EInvoice::record (acc/einvoice.h); it reads
    // nothing of the store and writes nothing back.

private:
    AccountingDB();

    // Password checks: the stored hash of a user (none without one), and
    // the replacement of an old-form hash once a check has matched it; the
    // replacement is dropped when the hash changed meanwhile.
    std::optional<QString> userPasswordHash(const Value &userId) const;
    void upgradeUserPasswordHash(const Value &userId, const QString &checked, const QString &upgraded);
    void upgradeTillPasswordHash(const Value &pharmacyId, const QString &checked, const QString &upgraded);

    // ---- private state: store core ----------------------------------------------
    struct Slot
    {
        Record record;     // the stored version (none in a packed collection)
        qint64 seq = 0;    // rises with the position in the list (gaps allowed)
        QByteArray packed; // a packed collection's stored version; shares its data with the row
    };
    // A secondary index: text -> ids of the records found under it.
    struct SecondaryIndex
    {
        QHash<QString, QSet<QString>> ids;
    };
    struct Collection
    {
        // A packed collection keeps `rows` (each record encoded) where
        // another keeps `list` and `firsts`; its slots find their row by
        // the row's data, which they share.
        bool packed = false;
        QList<QByteArray> rows;
        List list;
        QHash<QString, Slot> byId; // first record of each id text
        // The first entry of list[i], which the list keeps alive: a record
        // handed back unchanged still shares its data (js::sharesData), a
        // changed one has data of its own.
        QList<Record::ConstIterator> firsts;
        bool hasUnindexed = false; // a record without id or a repeated id
        qint64 frontSeq = 0;       // seq of the first record
        qint64 backSeq = -1;       // seq of the last record
        // Built on the first lookup, then kept up to date by every write.
        mutable QHash<QString, SecondaryIndex> indexes;
        // The syncJson of stored records, by id, once asked (few are).
        mutable QHash<QString, QByteArray> texts;
    };
    void indexRecord(const QString &key, Collection &c, const QString &id, const Record &record, bool add) const;
    // The secondary index of the collection, built on its first use.
    struct IndexDef
    {
        IndexKeys keysOf;
        QList<QLatin1StringView> reads; // empty: the whole record
    };
    static SecondaryIndex *indexOf(const Collection &c, const QString &index, const IndexDef &def);
    // The index of the records by id, as indexOf builds it.
    static SecondaryIndex indexRecords(const QHash<QString, Slot> &byId, bool packed, const IndexDef &def);
    // Index of the slot's record in c.list (c.rows), -1 when it is not there.
    static qsizetype positionOf(const Collection &c, const Slot &slot);
    // The stored record of a slot, decoded in a packed collection.
    static Record recordOf(const Collection &c, const Slot &slot);
    // The record at a place of the stored order.
    static Record recordAt(const Collection &c, qsizetype i);
    static qsizetype sizeOf(const Collection &c);
    // A packed collection turned into maps for a whole-list write, and back.
    static void unpackCollection(Collection &c);
    static void packCollection(Collection &c);
    CollectionChange storePlainList(const QString &key, const List &records, bool localOnly);
    // The whole-list way of accReplace and accRemove, for unusual shapes.
    bool replaceByWalk(const QString &key, const Record &record);
    bool removeByWalk(const QString &key, const Value &id);
    CollectionChange storeList(const QString &key, const List &records, bool localOnly);
    static Record cleanRecord(const Value &value); // clone of a map, throws for a non-map
    static void refuseBadNumbers(const QString &key, const Record &record);
    Collection *collectionFor(const QString &key);
    const Collection *collectionFor(const QString &key) const;
    QHash<QString, Collection> collections_;
    // Loaded collections whose lists still need room at the front, made in
    // one step from the event loop once start-up has let go of the loaded
    // lists (then no copy is made): the first add at the front of a list
    // filled from the back would otherwise move the whole list.
    QSet<QString> roomWanted_;
    void makeFrontRoom();
    void wantFrontRoom(const QString &key, bool loaded);
    // Files a loaded record under its id; one without an id, or with an id
    // an earlier record has, has no place in the lookup. newestIdMs rises to
    // the time in its id.
    static void fileLoaded(Collection &c, const std::optional<QString> &id, Slot slot, qint64 &newestIdMs);
    // A collection holding the records as loaded (no write, no check).
    static Collection loadedCollection(const List &records, qint64 &newestIdMs);
    static Collection loadedPackedCollection(QList<js::PackedRecord> records, qint64 &newestIdMs);
    // Ids made from now on stay past the times of loaded ids.
    static void raiseIdFloor(qint64 idMs);
    // Writes of each collection so far (loads included): a download made
    // ready meanwhile is used only when its collection did not move.
    QHash<QString, quint64> keyWrites_;
    // storage key -> index name -> keys of a record (kept across resets).
    QHash<QString, std::map<QString, IndexDef>> indexDefs_;

    // The open operation: its depth, whether its transaction was begun, what
    // to put back when it fails.
    int opDepth_ = 0;
    bool opBegun_ = false;
    bool opUpload_ = false;
    bool opWriteFailed_ = false;           // a write failed: the operation can only roll back
    quint64 booksGeneration_ = 0;
    // The last activeStockIds answer and the books it was computed from.
    struct ActivityCache
    {
        quint64 generation = 0;
        QString pharmacy;
        StockActivity places;
        std::optional<QSet<QString>> ids; // made from places when first asked for
    };
    mutable std::optional<ActivityCache> activityCache_;
    int localWriteDepth_ = 0;              // ServerWrites alive
    // accWriteAll, or accWriteAllLocal while ServerWrites live.
    void writeWhole(const QString &key, const List &records);
    QSet<QString> opKeys_;                 // list collections written
    BooksChange opChange_;                 // what the operation changed, told once it is committed
    std::optional<Record> opSettings_;     // the maps before their first write
    std::optional<Record> opCounters_;
    void beginWrite(const QString &key);
    // Runs a write of the persistence; a failure becomes AccError
    // (saveFailedMessage), which rolls the operation back as it leaves it.
    void persist(const std::function<void()> &write);
    void endOperation(bool failed);
    void rollbackOperation();
    // The steps every list write ends with: stamp, persistence, marks.
    void finishWrite(const CollectionChange &change);
    void finishWrite(const CollectionChange &change, QSet<QString> changed, QSet<QString> removed);
    // Marks the singleton ("settings" or "counters") for upload when it
    // differs from what the server acknowledged.
    void syncSingletonToServer(const QString &entity, const Record &map);

    // ---- private state: sync --------------------------------------------------------
    struct MarkState
    {
        UploadMark mark;
        QString queuedItem; // outbox item that carries the current form, "" when none
    };
    // storage key (or the settings / counters key) -> record id text -> mark
    QHash<QString, QHash<QString, MarkState>> marks_;
    qint64 markSeq_ = 0;
    qint64 marksVisited_ = 0;
    // The singletons' text as the server last acknowledged it, per entity.
    struct SingletonBaseline
    {
        QString pid;
        QByteArray json;
    };
    QHash<QString, SingletonBaseline> singletonBaselines_;
    MarkState *markFor(const QString &key, const QString &id);
    void putMark(const QString &key, const QString &id, const MarkState &state);
    void clearMark(const QString &key, const QString &id);
    void markChanges(const CollectionChange &change);
    void markSingleton(const QString &entity, const QByteArray &json);
    void uploadKey(const QString &key, const QString &entity, const std::optional<QSet<QString>> &liveItems);
    void uploadSingleton(const QString &entity, const std::optional<QSet<QString>> &liveItems);
    Record singletonRecord(const QString &entity) const;
    void acknowledge(const QString &key, const Value &pid, const AccPersistence::QueuedBatch &batch,
                     const QList<Record> &merged);
    void refuse(const QString &key, const AccPersistence::QueuedBatch &batch, const QString &message, int status);
    AccPersistence::DeltaDone doneFor(const QString &key);
    AccPersistence::DeltaRejected rejectedFor(const QString &key);
    void reportUnsent(const QString &key, const QString &message, bool resync);
    // Server records are checked before they reach the books: a refusal is
    // an Arabic line naming the record and what is wrong with it.
    std::optional<QString> checkIncoming(const QString &key, const QString &pid, const Record &record) const;
    std::optional<QString> checkCounters(const Record &counters) const;
    static QString refusalText(const QString &key, const QString &id, const QString &reason);
    void reportRefusals(const QStringList &refusals);
    // The open operation, continued.
    QHash<QString, QHash<QString, std::optional<MarkState>>> opMarks_; // marks before their first change
    QHash<QString, SingletonBaseline> opSingletons_;

    Record stripSecrets(const QString &key, const Record &record) const;
    Record stripSettingsSecrets(const Record &settings) const;
    static Record settingsWithoutSecrets(const Record &settings);
    // The bound pharmacy's record of the key with this id text, none otherwise.
    std::optional<Record> ownRecordById(const QString &key, const QString &idText) const;
    // Steps of the full download; each fails on its own and keeps its local
    // data. A step answers what went wrong, none when it arrived whole or
    // was left out on purpose (a collection held for the user's answer too).
    using DownloadGroup = std::shared_ptr<api::RequestGroup>;
    QCoro::Task<std::optional<QString>> downloadEntity(QString key, QString entity, bool queued, Value pid,
                                                       DownloadGroup group);
    QCoro::Task<std::optional<QString>> downloadSettings(Value pid, DownloadGroup group);
    QCoro::Task<std::optional<QString>> downloadCounters(Value pid, DownloadGroup group);
    QCoro::Task<std::optional<QString>> downloadCustomers(Value pid, DownloadGroup group);
    // A singleton's record of the download (the first), none when the
    // server has none; throws what the fetch threw.
    QCoro::Task<std::optional<Record>> downloadSingleton(QString entity, DownloadGroup group);
    // A downloaded collection made ready off the interface thread: merged
    // with the unsent local work, made into the collection it leaves, and
    // compared with the local one.
    struct PreparedDownload
    {
        Collection collection;
        CollectionChange change; // what differs from the local collection
        QSet<QString> changed;   // the change's ids, for the notice
        QSet<QString> removed;
        StagedRows rows;         // what the local database writes
        qint64 newestIdMs = 0;
        bool unchanged = false; // the same records in the same order
        // The pharmacy's records the download lacks and that wait for no
        // upload: left out of the collection, to be set aside with it.
        List missing;
        qsizetype own = 0; // the pharmacy's records of the collection here
    };
    // setsAside: records the download lacks may be set aside (otherwise
    // they stay in the collection).
    static std::shared_ptr<PreparedDownload> prepareDownload(const QString &pid, const Collection &local,
                                                             const QHash<QString, MarkState> &marks,
                                                             const std::map<QString, IndexDef> &indexDefs,
                                                             DownloadedRecords &fetched, bool setsAside);
    // Makes the download the collection: off the interface thread, then its
    // rows written ahead, then one short operation. Answers what went wrong.
    QCoro::Task<std::optional<QString>> putInPlace(QString key, Value pid, std::shared_ptr<DownloadedRecords> fetched);
    // The collection replaced, what the download lacks set aside, in one operation.
    void swapIn(const QString &key, PreparedDownload &prepared, std::optional<qint64> stage);
    // The download of the key lacks these records of the pharmacy (own: its
    // records of the key here): false when the collection must wait for the
    // user's answer; otherwise they are noted to be set aside.
    bool mayDrop(const QString &key, const List &missing, qsizetype own);
    // Tells the user what a download set aside, and asks when it held a collection.
    void tellSetAside(const QList<std::pair<QString, qsizetype>> &setAside, bool ask);
    QHash<QString, HeldDrop> heldDrops_;
    QSet<QString> dropsAccepted_;
    QList<std::pair<QString, qsizetype>> downloadSetAside_; // this download's, for the message
    // Full downloads that failed are tried again by the pull after a pause
    // that grows with each failure in a row.
    qint64 downloadRetryAtMs_ = 0;
    qint64 downloadRetryDelayMs_ = 0;
    void noteDownload(bool whole, const QStringList &failures, bool stopped);

    // ---- private state: journal ------------------------------------------------------
    // Ids of the pharmacy's entries filed under ref with one of the types.
    QList<Value> journalIdsByRef(const Value &pharmacyId, const Value &ref, const QStringList &types);

    // ---- private state: numbering ---------------------------------------------------
    // Counter key -> numbers the server reserved for it, oldest first. In
    // memory only: a reservation not used by this process is simply skipped
    // by the server's counter.
    QHash<QString, QList<qint64>> reservedNumbers_;
    QString nextNumber(const Value &pharmacyId, const QString &kind, const QString &prefix, bool invoicePrefix);
};

class AccountingDB::IndexBuild
{
public:
    // Builds the index from the records taken; safe on any thread.
    void build();

private:
    friend class AccountingDB;
    QString key_;
    QString index_;
    bool packed_ = false;
    QHash<QString, Slot> byId_; // shares the store's records while they are unchanged
    IndexDef def_;
    SecondaryIndex built_;
    bool done_ = false;
};

} // namespace vamlor::acc
