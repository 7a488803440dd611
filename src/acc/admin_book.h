#pragma once

// Administration: settings and counters, the backup file, document numbers,
// users, branches, categories, the activity log and the exchange rates.

#include "acc/backup_file.h"
#include "acc/store_core.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::acc {

class AdminBook : public virtual StoreCore
{
public:
    static Record defaultSettings();
    Record getSettings(const Value &pharmacyId);
    void saveSettings(const Value &pharmacyId, const Record &patch);
    bool seedSettingsFromProfile(const Value &pharmacyId, const Record &profile, bool newAccount = false);
    QString currencySymbolFor(const Value &pharmacyId);
    void restoreCounters(const Value &pharmacyId, const Record &counters);
    void mergeCountersLocally(const Record &incoming);
    void syncSettingsToServer(const Value &pharmacyId, const Record &settings);
    void syncCountersToServer(const Value &pharmacyId, const Record &counters);
    Record exportBackup(const Value &pharmacyId) const;
    // The export in two parts, for making it off the interface thread: its
    // small maps (settings, counters) read here, then every collection of the
    // pharmacy from books that may be a copy on any thread (BooksCopy), the
    // same record as exportBackup.
    Record exportMaps(const Value &pharmacyId) const;
    static Record exportWith(const AccountingDB &books, const Record &maps, const Value &pharmacyId);
    // Refused, with nothing written, for another pharmacy's file, a file that
    // names no pharmacy and a file whose records fail the checks (numbers,
    // balanced entries, posted documents). Customers in the file are not imported (they live on the
    // server's customer calls); the result says how many were left out.
    struct ImportResult
    {
        int skippedCustomers = 0;
        QString notice; // Arabic, empty when nothing was left out
    };
    // What an import reads: the entries of the file's object in the file's
    // order, each list a record at a time, so that a file read as it goes
    // (a year of books) is never held whole.
    class ImportSource
    {
    public:
        virtual ~ImportSource() = default;
        struct Visitor
        {
            std::function<void(const QString &name)> listBegins;
            std::function<void(const QString &name, qsizetype index, const Value &element)> element;
            std::function<void(const QString &name, const Value &value)> value;
        };
        // Every entry handed to `visit`; a refusal (Arabic) when the source
        // cannot be read whole, what was handed then counting for nothing.
        virtual std::optional<QString> read(const Visitor &visit) const = 0;
    };
    // A file already decoded.
    class RecordSource final : public ImportSource
    {
    public:
        explicit RecordSource(const Record &data) : data_(data) {}
        std::optional<QString> read(const Visitor &visit) const override;

    private:
        const Record &data_;
    };
    OpResult<ImportResult> importBackup(const Value &pharmacyId, const Record &data);
    OpResult<ImportResult> importBackup(const Value &pharmacyId, const ImportSource &source);
    // "هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"
    static QString otherPharmacyFileMessage();
    // The same worked out beforehand, off the interface thread: the books
    // copied (copyForImport, interface thread), the file checked against
    // the copies and the collections it leaves made over them
    // (prepareImport, any thread; a refusal as importBackup's), then put in
    // place (importPrepared, inside the caller's operation). Books written
    // since the copies were taken are checked and merged again there.
    struct ImportPlan
    {
        struct Step
        {
            QString key;
            Record map;              // SETTINGS and COUNTERS
            QList<QByteArray> taken; // list collections: the file's records that change it, packed
            QString name;
        };
        QList<Step> steps;
        ImportResult result;
        std::vector<PreparedList> lists; // the list steps' collections as the import leaves them
        QHash<QString, quint64> copied;  // each copied collection's writes when copied
    };
    std::vector<PreparedList> copyForImport() const;
    static OpResult<ImportPlan> prepareImport(std::vector<PreparedList> copies, const Value &pharmacyId,
                                              const Record &data);
    static OpResult<ImportPlan> prepareImport(std::vector<PreparedList> copies, const Value &pharmacyId,
                                              const ImportSource &source);
    OpResult<ImportResult> importPrepared(const Value &pharmacyId, const Record &data, ImportPlan &plan);
    // Books written since the copies: the source is read again.
    OpResult<ImportResult> importPrepared(const Value &pharmacyId, const ImportSource &source, ImportPlan &plan);
    // Puts a backup file that BackupFile::read accepted in place of the
    // pharmacy's books, in one operation (all of it or, when the disk fails,
    // nothing: AccError): each collection the file holds becomes the file's
    // rows, other pharmacies' rows kept, and rows the file lacks are removed
    // here and on the server; the settings are merged over the current ones,
    // counters never go down. Logged in the activity log. The preference
    // texts of the file are the caller's to write.
    void restoreBackup(const Value &pharmacyId, const BackupFile::Restorable &file, const QString &userName);
    // The same with the collections it leaves made beforehand, off the
    // interface thread: copied (copyForRestore, interface thread), made
    // over the copies (makeRestore, any thread; throws as the restore's
    // writes would), their rows written ahead (stagePrepared), then put in
    // place here. A collection written since its copy is made again in the
    // operation; the caller drops the stages left (dropStages).
    using RestoreLists = std::vector<PreparedList>;
    RestoreLists copyForRestore(const BackupFile::Restorable &file) const;
    static void makeRestore(RestoreLists &lists, const Value &pharmacyId);
    void restoreBackup(const Value &pharmacyId, const BackupFile::Restorable &file, const QString &userName,
                       RestoreLists &lists);
    // "صيدلية-<pid>-<yyyy-MM-dd>.json" with the pid reduced to a safe base name.
    static QString exportFileName(const Value &pharmacyId);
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
    // a secure channel. Whether the password matches; refused when the
    // server is needed and cannot be asked.
    QCoro::Task<OpResult<bool>> verifyTillPasswordAsync(Value pharmacyId, QString password);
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
    // SYP per USD from the pharmacy's settings; 0 for no pharmacy or no rate.
    double getCurrentRate(const Value &pharmacyId);
    // The pharmacy's history, newest date first (stable).
    List getExchangeRateHistory(const Value &pharmacyId) const;
    // The rate of the last record dated at or before the date; before the
    // first record, the first record's rate; no date or no history: current.
    double getRateAt(const Value &pharmacyId, const Value &date);
    // Makes the rate current. A history row is added only when the rate
    // differs from the pharmacy's latest recorded one; otherwise the settings
    // are stamped and the latest row is returned. Refused (badRateMessage,
    // nothing changed) for a rate that is not a finite number above 0.
    OpResult<Record> recordExchangeRate(const Value &pharmacyId, const QString &source, const Value &rate);
    static QString badRateMessage();
    static double toSYP(const Value &usdAmount, const Value &rate);
    static double toUSD(const Value &sypAmount, const Value &rate);
    static constexpr int kRatesCap = 5000;

protected:
    // Password checks: the stored hash of a user (none without one), and
    // the replacement of an old-form hash once a check has matched it; the
    // replacement is dropped when the hash changed meanwhile.
    std::optional<QString> userPasswordHash(const Value &userId) const;
    void upgradeUserPasswordHash(const Value &userId, const QString &checked, const QString &upgraded);
    void upgradeTillPasswordHash(const Value &pharmacyId, const QString &checked, const QString &upgraded);
    // Counter key -> numbers the server reserved for it, oldest first. In
    // memory only: a reservation not used by this process is simply skipped
    // by the server's counter.
    QHash<QString, QList<qint64>> reservedNumbers_;
    QString nextNumber(const Value &pharmacyId, const QString &kind, const QString &prefix, bool invoicePrefix);
};

// The store, seen through this face.
AdminBook &adminBook();

} // namespace vamlor::acc
