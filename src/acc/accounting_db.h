#pragma once

// The one in-memory store of a pharmacy's books. Its operations are split by
// area into separate source files (accounting_db_<area>.cpp); each area keeps
// its declarations in its own section below.

#include "acc/acc_error.h"
#include "acc/acc_persistence.h"
#include "acc/acc_remote.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::acc {

class AccountingDB
{
public:
    static AccountingDB &instance();

    // ---- store core: collections, read/write paths, ids, caps -------------
    using Value = js::Value;
    using Record = js::Record;
    using List = js::List;

    // Copies (copy on write) of every record under the storage key, in stored
    // order; empty for a key never written and for the map keys.
    List accReadAll(const QString &key) const;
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

    // The comparison text of a record (JSON of jsNums), computed once per
    // record version: unchanged records of a stored collection reuse their
    // text. Use this in place of syncJson for records of a collection.
    QByteArray syncJsonOf(const QString &key, const Record &record);

    static QString kStock();
    static QString kSales();
    static QString kPurchases();
    static QString kExpenses();
    static QString kSuppliers();
    static QString kCustomers();
    static QString kCustomerPayments();
    static QString kSalesReturns();
    static QString kPurchaseReturns();
    static QString kMovements();
    static QString kStockCounts();
    static QString kTill();
    static QString kUsers();
    static QString kSettings();
    static QString kActivity();
    static QString kCategories();
    static QString kBranches();
    static QString kCounters();
    static QString kSupplierPayments();
    static QString kJournal();
    static QString kRates();
    static QString kReceiptVouchers();
    static QString kPaymentVouchers();
    static QString kNeighbors();
    static QString kNeighborTx();
    static QString kFormulas();
    static QString kBatches();
    static QString kRefill();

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
    List getCustomerPayments(const Value &pharmacyId, const Value &customerId) const;
    List getSupplierPayments(const Value &pharmacyId, const Value &supplierId) const;
    // Records of key whose pharmacyId equals the id as stored (int != text).
    List recordsOf(const QString &key, const Value &pharmacyId) const;
    // The first stored record of key with this id (as stored), none otherwise.
    // O(1): collections keep an index by id text.
    std::optional<Record> findById(const QString &key, const Value &id) const;

    // Values.
    static Value normPid(const QString &text);
    // A text goes through normPid(text); any other value comes back as it is.
    static Value normPid(const Value &pid);
    static Value jn(double x);
    static Value jn(const Value &x); // doubles normalised, everything else unchanged
    static QString jsNumStr(double x);
    static Value jsNums(const Value &value);
    static QByteArray syncJson(const Record &record); // UTF-8 JSON text
    static Value clone(const Value &value);
    static Record cloneRecord(const Record &record);
    static List recordsOfPharmacy(const List &records, const Value &pharmacyId);
    static QString accEntityOf(const QString &key);
    static QString pidText(const Value &pharmacyId); // jsStr, "null" for none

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

    // Baselines: the last synchronised version (syncJson) of each record of
    // the bound pharmacy, per delta collection; the sent/received text of the
    // settings and counters singletons.
    void ensureSyncBaseline(const QString &key);
    void setSyncBaseline(const QString &key, const Value &pharmacyId, const List &records);
    // The baseline text of one record, none when the baseline does not hold it
    // (or belongs to another pharmacy than the bound one).
    std::optional<QByteArray> baselineTextOf(const QString &key, const QString &id) const;
    bool hasSyncBaseline(const QString &key) const;
    std::optional<QByteArray> singletonBaselineOf(const QString &entity) const;
    // Whether the bound pharmacy's records of the key differ from its baseline
    // (changes the server has not been given yet).
    bool hasUnsyncedChanges(const QString &key);
    void applyMergedRecords(const QString &key, const Value &pharmacyId, const QList<SyncUpsert> &sent,
                            const QList<Record> &merged);

    // Change pull and full download. Each answers false when it stayed out.
    QCoro::Task<bool> pullChanges();
    int applyRemoteChanges(const Value &pharmacyId, const Record &changes);
    QCoro::Task<bool> hydrateFromServer();
    QCoro::Task<> ensureDeviceCode();
    // A server customer as a local customer record (14 keys, fixed order).
    static Record mapServerCustomer(const Record &server);

    // Start-up contents, the pharmacy purge and the staff secret hiding.
    void loadAll(const Record &counters, const QList<std::pair<QString, List>> &lists, const Record &settings);
    void purgeLocalPharmacyData(const Value &pharmacyId);
    void hideStaffSecrets(const Value &pharmacyId);
    // Tests: forget baselines, cursor, hooks and bindings of this section.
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
    // old-form hash stores a new hash.
    bool verifyUserPassword(const Value &userId, const QString &password);
    // The users page's label of a role key; the key itself when unknown.
    static QString roleLabel(const QString &roleKey);

    bool hasTillPassword(const Value &pharmacyId);
    // Local check; a match against an old-form hash stores a new hash.
    bool verifyTillPassword(const Value &pharmacyId, const QString &password);
    // When this computer holds no hash (a staff session), the server checks
    // the password; that is done only over a secure channel. Throws AccError
    // when the server is needed and cannot be asked.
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

    // ---- electronic invoices --------------------------------------------------------
    // Reporting a stored sale is EInvoice::record (acc/einvoice.h); it reads
    // nothing of the store and writes nothing back.

private:
    AccountingDB();

    // ---- private state: store core ----------------------------------------------
    struct Slot
    {
        Record record;           // the stored version
        mutable QByteArray json; // its syncJson, empty until asked
    };
    struct Collection
    {
        List list;
        QHash<QString, Slot> byId; // first record of each id text
        QHash<const void *, QString> ptrIds; // shared data of each indexed record -> id text
        QList<const void *> ptrs;            // shared data of list[i], in list order
        bool hasUnindexed = false; // a record without id or a repeated id
    };
    CollectionChange storeList(const QString &key, const List &records, bool localOnly);
    static Record cleanRecord(const Value &value); // clone of a map, throws for a non-map
    Collection *collectionFor(const QString &key);
    const Collection *collectionFor(const QString &key) const;
    QHash<QString, Collection> collections_;

    // Sync steps of the write path. Default (empty) bodies live in
    // accounting_db_sync_defaults.cpp until the sync code provides them.
    void beforeWrite(const QString &key);               // baseline before the write
    void afterWrite(const CollectionChange &change);    // delta after the write
    // Singleton upload ("settings" or "counters"); merge gets the first merged record.
    void syncSingletonToServer(const QString &entity, const Record &map,
                               std::function<void(const Record &)> merge = {});

    // ---- private state: sync --------------------------------------------------------
    struct SyncBaseline
    {
        QString pid;                    // pharmacy id text it belongs to
        QHash<QString, QByteArray> map; // record id text -> syncJson
        QStringList order;              // ids in the order they were taken (may hold dropped ids)
        // Changes were written while they could not be sent: the next delta
        // compares the whole collection, not only what that write changed.
        bool pending = false;
    };
    struct SingletonBaseline
    {
        QString pid;
        QByteArray json;
    };
    QHash<QString, SyncBaseline> syncBaselines_;
    QHash<QString, SingletonBaseline> singletonBaselines_;
    void syncKeyToServer(const QString &key, const CollectionChange &change);
    void reportUnsent(const QString &key, const QString &message, bool resync);
    Record stripSecrets(const QString &key, const Record &record) const;
    Record stripSettingsSecrets(const Record &settings) const;
    // The bound pharmacy's record of the key with this id text, none otherwise.
    std::optional<Record> ownRecordById(const QString &key, const QString &idText) const;
    // Steps of the full download; each fails on its own and keeps its local data.
    QCoro::Task<> downloadEntity(QString key, QString entity, bool queued, Value pid);
    QCoro::Task<> downloadSettings(Value pid);
    QCoro::Task<> downloadCounters(Value pid);
    QCoro::Task<> downloadCustomers(Value pid);

    // ---- private state: numbering ---------------------------------------------------
    // Counter key -> numbers the server reserved for it, oldest first. In
    // memory only: a reservation not used by this process is simply skipped
    // by the server's counter.
    QHash<QString, QList<qint64>> reservedNumbers_;
    QString nextNumber(const Value &pharmacyId, const QString &kind, const QString &prefix, bool invoicePrefix);
};

} // namespace vamlor::acc
