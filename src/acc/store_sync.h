#pragma once

// The books and the server: the upload marks and passes, the change pull,
// the full download and the records it set aside, the start-up load.

#include "acc/store_core.h"
#include "acc/acc_remote.h"
#include "acc/downloaded_records.h"
#include "core/api/request_group.h"

#include <QCoro/QCoroTask>

namespace vamlor::acc {

class StoreSync : public virtual StoreCore
{
    friend class StoreCore; // the operation keeps and puts back what it holds

public:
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
    // readUploadMarksAhead() starts reading and filing them off the
    // interface thread, beside the books; loadUploadMarks() takes what it
    // read (a day offline leaves tens of thousands).
    void readUploadMarksAhead();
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
    // A pull moves its cursor only once every record it brought is on disk.
    QCoro::Task<bool> pullChanges();
    // A pull's answer put in the books without holding the interface up:
    // its records are read and checked on the thread pool, then written in
    // steps, each one operation that commits whole, of at most
    // pullStepRecords records and about kPullStepMs, with a turn of the event
    // loop between them. Answers how many collections changed; none when it
    // stopped before the end (the pharmacy rebound, a write failed): the
    // steps committed stay, and a pull from the same cursor brings the rest
    // (what already landed compares equal and is passed over).
    // tookSince: the upload answers recorded since the changes were asked
    // for (FetchWindow::since); none when they were asked for at no wait.
    QCoro::Task<std::optional<int>> applyRemoteChangesInSteps(Value pharmacyId, Record changes,
                                                            std::optional<qint64> tookSince = std::nullopt);
    // The same steps at once, without returning to the event loop; a failed
    // step throws as an operation does, after the steps before it committed.
    int applyRemoteChanges(const Value &pharmacyId, const Record &changes,
                           std::optional<qint64> tookSince = std::nullopt);
    int pullStepRecords = 250;
    static constexpr int kPullStepMs = 20;
    QCoro::Task<bool> hydrateFromServer();
    QCoro::Task<> ensureDeviceCode();
    // A server customer as a local customer record (14 keys, fixed order).
    static Record mapServerCustomer(const Record &server);
    // The record without what a device in a staff session must not keep
    // (password hashes; the settings also tell that a till password exists).
    static Record withoutSecrets(const QString &key, const Record &record);

    // A server restored from an older copy, or reset, lacks records this
    // computer holds. A full download never drops them: the bound pharmacy's
    // records the server lacks and that wait for no upload are moved aside
    // (kept with the books, in the operation that takes the server's list)
    // and the user is told how many and of what (onSetAside). When that
    // would be more than kHeldDropShare of the pharmacy's records of a
    // collection, the collection stays as it is until the user answers
    // (onDropsHeld): acceptHeldDrops sets them aside with the next download
    // that lacks no more than them (one download applies the answer, however
    // many meet it), keepHeldDrops keeps them and sends them to the server
    // again.
    //
    // A server found behind what these books saw of its change log
    // (serverReach) has gone back to an older copy of itself: the records it
    // holds in another form than the books (an older form of a record it had
    // taken, or a record whose removal it had taken) are held with what it
    // lacks, and the collection stays as it is until the user answers: taking
    // the server's copy sets the books' forms aside, keeping them sends them
    // (and the removals) to the server again. What it lacks then waits for
    // the answer too, whatever its share, so that no collection takes the
    // older copy while another keeps the books' (stock that no longer adds
    // up to its documents). The settings are held the same way; counters
    // the server lacks are sent to it again.
    static constexpr double kHeldDropShare = 0.05;
    struct HeldDrop
    {
        QString key;
        QStringList ids; // the records the server lacks
        int held = 0;    // the pharmacy's records of the collection here
        QStringList older; // records the server holds in another form
        QStringList back;  // records removed here whose removal it took, there again
        // The server's form of each older and back record (syncJson), from
        // which they are sent again when kept.
        QHash<QString, QByteArray> serverForms;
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
    // How far the bound pharmacy's server has come in its change log, as far
    // as these books saw it (the answers to uploads, downloads and pulls);
    // none before the first. Kept with the books.
    std::optional<qint64> serverReach();

    // Start-up contents, the pharmacy purge and the staff secret hiding.
    // Packed collections may come packed (packedLists) or as maps (lists).
    void loadAll(const Record &counters, const QList<std::pair<QString, List>> &lists, const Record &settings,
                 QList<std::pair<QString, QList<js::PackedRecord>>> packedLists = {});
    // One collection of the start-up contents loaded before the others are
    // read (the stock, whose lookups the counter needs first); the next
    // loadAll leaves it as loaded here.
    void loadAhead(const QString &key, const List &records);
    // Start-up reads these large collections after the rest: loadAll
    // leaves them out and the books are loading (booksLoading) until each
    // is adopted. `finishNow` adopts those still to come at once.
    void beginBooksLoading(const QStringList &keys, std::function<void()> finishNow);
    // The side reading failed: the books are unread (booksUnread).
    void booksReadingFailed() { booksNotRead(); }
    // A large collection read, made ready on any thread (buildLoaded) and
    // then adopted on the store's thread in a step that does not grow with it.
    struct LoadedPart
    {
        QString key;
        Collection collection;
        qint64 newestIdMs = 0;
    };
    static LoadedPart buildLoaded(QString key, QList<js::PackedRecord> records);
    void adoptLoaded(LoadedPart part);
    // Stored records with a pharmacy id kept as numeric text get the number.
    static List withNormalisedPids(List list);
    static QList<js::PackedRecord> withNormalisedPids(QList<js::PackedRecord> list);
    void purgeLocalPharmacyData(const Value &pharmacyId);
    void hideStaffSecrets(const Value &pharmacyId);

protected:
    QSet<QString> loadedAhead_;
    QCoro::Task<> uploadWhenWhole();
    struct MarkState
    {
        UploadMark mark;
        QString queuedItem; // outbox item that carries the current form, "" when none
    };
    // storage key (or the settings / counters key) -> record id text -> mark
    using MarkTable = QHash<QString, QHash<QString, MarkState>>;
    MarkTable marks_;
    qint64 markSeq_ = 0;
    // Stored marks filed as marks_ holds them, with the last number: any
    // thread. Shared, so that the table moves out of the future that made it.
    using FiledMarks = std::shared_ptr<std::pair<MarkTable, qint64>>;
    static FiledMarks markTableOf(const QList<UploadMark> &marks);
    std::optional<QFuture<FiledMarks>> marksAhead_;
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
    // Whether markChanges of a change of this record reads its version from
    // before the change: not when the record is not uploaded, nor while its
    // mark is there (it holds the base the server last had).
    bool wantsPrevious(const QString &key, const QString &id) const;
    void markSingleton(const QString &entity, const QByteArray &json);
    void uploadKey(const QString &key, const QString &entity, const std::optional<QSet<QString>> &liveItems);
    void uploadSingleton(const QString &entity, const std::optional<QSet<QString>> &liveItems);
    Record singletonRecord(const QString &entity) const;
    void acknowledge(const QString &key, const Value &pid, const AccPersistence::QueuedBatch &batch,
                     const QList<Record> &merged, std::optional<qint64> reach);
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
    // A server answers a download or a change pull with its records as they
    // were when it was asked. An upload it takes after that, and whose answer
    // is recorded before the records are put in place, leaves no mark to
    // protect what it sent: the records the server took meanwhile are
    // noted, by the order of the answers, for as long as one such request is
    // on its way, and the books' form of them wins over what it brings.
    class FetchWindow
    {
    public:
        explicit FetchWindow(StoreSync &store);
        ~FetchWindow();
        FetchWindow(const FetchWindow &) = delete;
        FetchWindow &operator=(const FetchWindow &) = delete;
        qint64 since() const { return since_; }

    private:
        StoreSync &store_;
        qint64 since_;
    };
    // The ids of the key whose upload the server took after `since`.
    QSet<QString> tookSince(const QString &key, qint64 since) const;
    void noteTaken(const QString &key, const AccPersistence::QueuedBatch &batch);
    int openFetches_ = 0;
    qint64 answersTaken_ = 0;
    QHash<QString, QHash<QString, qint64>> takenMeanwhile_; // key -> id -> number of the answer
    // The open operation, continued.
    QHash<QString, QHash<QString, std::optional<MarkState>>> opMarks_; // marks before their first change
    QHash<QString, SingletonBaseline> opSingletons_;

    Record stripSecrets(const QString &key, const Record &record) const;
    Record stripSettingsSecrets(const Record &settings) const;
    static Record settingsWithoutSecrets(const Record &settings);
    // The bound pharmacy's record of the key with this id text, none otherwise.
    std::optional<Record> ownRecordById(const QString &key, const QString &idText) const;
    // One record or removal of a change pull, read and checked off the
    // interface thread. What depends on the books (unsent local work, the
    // local record, the staff session) is decided when its step runs.
    struct PulledItem
    {
        enum class Kind : quint8
        {
            settings,
            counters,
            customer,
            record,
            customerGone,
            recordGone,
        };
        Kind kind = Kind::record;
        QString key; // storage key of a record or a removal
        QString id;
        Record data;                    // a copy of its own, as the server sent it
        std::optional<QString> refusal; // a record the check lets not in
        QByteArray json;                // syncJson of a record as it came
    };
    using PulledItems = QList<PulledItem>;
    // Any thread.
    static std::shared_ptr<PulledItems> readPulled(const Record &changes, const QString &pharmacyId);
    // The server's reach by pharmacy id text, read from the books once.
    QHash<QString, qint64> serverReach_;
    QHash<QString, qint64> keptReach_; // as the books keep it
    bool serverReachRead_ = false;
    // The pharmacy whose server was found behind, until a download settles
    // it (kept with the reach): pulls and uploads then leave meeting it to
    // the downloads.
    QString behindFor_;
    bool serverBehind(const QString &pt);
    // Kept inside the operation open (or one of its own).
    void markServerBehind(const QString &pt);
    void readServerReach();
    // Raises the pharmacy's reach to what the server showed; `keep` writes
    // it with the books, inside the operation open (or one of its own).
    void raiseServerReach(const QString &pt, qint64 reach, bool keep);
    // A download found the server behind and nothing left to hold: its
    // change log is the one to follow from now on.
    void settleServerReach(const QString &pt, qint64 reach);
    void keepServerReach();
    // Records held for the user's answer are not changed by a pull either.
    bool heldForAnswer(const QString &key, const QString &id) const;
    // Marks the pharmacy's record (or its settings or counters) to go to the
    // server again, over the form the server holds (none: it lacks it);
    // `removed` sends its removal again. Nothing when it is marked already.
    void sendAgain(const QString &key, const QString &id, const std::optional<QByteArray> &serverForm, bool removed);
    // What the steps of one pull gather.
    struct PullProgress
    {
        QString pt;
        std::optional<qint64> tookSince;
        QStringList touched;
        QStringList refusals;
    };
    // Writes the items from `from` on in one operation, up to the step's
    // bounds; answers where it stopped. Throws what a failed operation throws.
    qsizetype applyPullStep(const PulledItems &items, qsizetype from, PullProgress &progress);
    // Tells what the steps gathered; answers how many collections changed.
    int endPull(const PullProgress &progress);
    // Steps of the full download; each fails on its own and keeps its local
    // data. A step answers what went wrong, none when it arrived whole or
    // was left out on purpose (a collection held for the user's answer too).
    using DownloadGroup = std::shared_ptr<api::RequestGroup>;
    // A full download from a server found behind what these books saw: its
    // collections are all made before any is put in place (placeBehind),
    // so that what waits for the user's answer waits together.
    struct PreparedDownload;
    struct BehindRound
    {
        QHash<QString, QSet<QString>> removed; // removals the server took, by key
        struct Made
        {
            QString key;
            QString pt;
            quint64 writesBefore = 0;
            std::shared_ptr<PreparedDownload> prepared;
        };
        QList<Made> made;
        bool allSeen = true; // no collection skipped, failed or written meanwhile
    };
    using Behind = std::shared_ptr<BehindRound>;
    QCoro::Task<std::optional<QString>> downloadEntity(QString key, QString entity, bool queued, Value pid,
                                                       DownloadGroup group, Behind behind);
    QCoro::Task<QStringList> placeBehind(Behind behind);
    QCoro::Task<std::optional<QString>> downloadSettings(Value pid, DownloadGroup group, Behind behind);
    QCoro::Task<std::optional<QString>> downloadCounters(Value pid, DownloadGroup group);
    QCoro::Task<std::optional<QString>> downloadCustomers(Value pid, DownloadGroup group, Behind behind);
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
        // From a server found behind: its other forms of the pharmacy's
        // records (the books' forms kept) and the records whose removal it
        // took (left out), with its forms; those the user let go are taken,
        // the books' forms set aside (replaced) and the removals forgotten.
        QStringList older;
        QStringList back;
        QHash<QString, QByteArray> serverForms;
        List replaced;
        QStringList backTaken;
    };
    // What a download from a server found behind is checked against.
    struct BehindCheck
    {
        QSet<QString> removed;  // removals the server took
        QSet<QString> accepted; // what the user let go
    };
    // setsAside: records the download lacks may be set aside (otherwise
    // they stay in the collection). behind: the server was found behind.
    static std::shared_ptr<PreparedDownload> prepareDownload(const QString &pid, const Collection &local,
                                                             const QHash<QString, MarkState> &marks,
                                                             const std::map<QString, IndexDef> &indexDefs,
                                                             DownloadedRecords &fetched, bool setsAside,
                                                             const std::optional<BehindCheck> &behind);
    // The collection `list` (`rows` when the key is packed) would make, and
    // what it changes of the local one (prepared's collection, change,
    // changed, removed, rows, newestIdMs, unchanged); on any thread.
    static void prepareReplacement(PreparedDownload &prepared, const QString &key, const Collection &local, List list,
                                   QList<js::PackedRecord> rows, const std::map<QString, IndexDef> &indexDefs);
    // This pharmacy's downloaded customers after every other pharmacy's
    // (in their order), prepared to replace the local list; throws
    // AccError for a number the books cannot hold, as their write would.
    // From a server found behind, the pharmacy's customers it holds in
    // another form keep theirs (older) and those it lacks stay.
    static std::shared_ptr<PreparedDownload> prepareCustomers(const QString &pid, const Collection &local,
                                                              const List &downloaded,
                                                              const std::map<QString, IndexDef> &indexDefs,
                                                              const std::optional<BehindCheck> &behind);
    // Makes the download the collection: off the interface thread, then its
    // rows written ahead, then one short operation. Answers what went wrong.
    // tookSince: as for applyRemoteChanges, from when the records were asked for.
    QCoro::Task<std::optional<QString>> putInPlace(QString key, Value pid, std::shared_ptr<DownloadedRecords> fetched,
                                                   qint64 tookSince, Behind behind);
    // The prepared rows written ahead, then the collection swapped in;
    // false when `moved` says the books changed meanwhile (nothing is
    // written then). Throws what the writing threw.
    QCoro::Task<bool> stageAndSwapIn(QString key, std::shared_ptr<PreparedDownload> prepared,
                                     std::function<bool()> moved);
    // The collection replaced, what the download lacks set aside, in one operation.
    void swapIn(const QString &key, PreparedDownload &prepared, std::optional<qint64> stage);
    // The download of the key lacks these records of the pharmacy (own: its
    // records of the key here): false when the collection must wait for the
    // user's answer; otherwise they are noted to be set aside.
    bool mayDrop(const QString &key, const List &missing, qsizetype own);
    // Holds the collection for the user's answer (asked once).
    void holdForAnswer(HeldDrop held);
    // The records of the held collection that are not answered yet.
    qsizetype unanswered(const QString &key, const QStringList &ids) const;
    // Tells the user what a download set aside, and asks when a collection
    // was held since the last question.
    void tellSetAside(const QList<std::pair<QString, qsizetype>> &setAside);
    QHash<QString, HeldDrop> heldDrops_;
    // A collection was held and the user not yet asked about it: the first
    // download to end asks, once, however many downloads held it meanwhile.
    bool heldUnasked_ = false;
    // The user's answer, per collection: the records it lets go, until the
    // download that sets them aside commits.
    struct DropsAccepted
    {
        QString pid;
        QSet<QString> ids;
    };
    QHash<QString, DropsAccepted> dropsAccepted_;
    QList<std::pair<QString, qsizetype>> downloadSetAside_; // this download's, for the message
    // Full downloads that failed are tried again by the pull after a pause
    // that grows with each failure in a row.
    qint64 downloadRetryAtMs_ = 0;
    qint64 downloadRetryDelayMs_ = 0;
    void noteDownload(bool whole, const QStringList &failures, bool stopped);

};

// The store, seen through this face.
StoreSync &storeSync();

} // namespace vamlor::acc
