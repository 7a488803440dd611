#pragma once

#include "acc/books_change.h"
#include "acc/store_core.h"
#include "core/async/off_thread.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

namespace vamlor::acc {
class JournalBook;
}

namespace vamlor::models {

// What the journal register filters and sums its entries by, for every entry
// of the journal. At a year of sales the journal holds 200,000
// entries: walking their bytes at each opening of the register held the
// interface for a third of a second, where these figures are read once (on
// the thread pool for large books) and then follow the books change by
// change.
class JournalSums
{
public:
    struct Entry
    {
        double time = 0;
        qint64 seq = 0; // the stored order: the front of the journal is highest
        double debit = 0;
        double credit = 0;
        QByteArrayView idText; // the id as text, UTF-8; JournalSums::idOf gives the id
        int type = 0; // in types()
        bool mine = false; // of the pharmacy read for
    };

    // Reads the entries of the journal as taken (on any thread) for the
    // pharmacy.
    JournalSums(const acc::StoreCore::FieldsSnapshot &journal, const js::Value &pharmacyId);

    // Whether the figures stand for the register: an entry whose date cannot
    // be read keeps its place by an order these figures do not hold.
    bool usable() const { return undated_ == 0; }
    // Oldest first, equal times the back of the journal first (read
    // backwards: newest first, equal times in stored order); every
    // pharmacy's.
    const std::vector<Entry> &entries() const { return entries_; }
    js::Value idOf(const Entry &entry) const;
    const QByteArray &typeText(int type) const { return types_.at(type); }
    // The journal's entries counted (every pharmacy's).
    qsizetype stored() const { return qsizetype(entries_.size()); }

    // Follows one committed change of the live books; false when it cannot
    // be followed (the journal replaced whole, written out of the order
    // kept), and the figures must be read again.
    bool follow(const acc::JournalBook &journal, const acc::BooksChange &change);

private:
    // The ids' texts, in blocks that never move while the figures live: the
    // entries and the index by id point into them. Two hundred thousand ids
    // each in a string of its own, keyed by another, were most of the
    // reading's time and of its memory.
    class IdTexts
    {
    public:
        QByteArrayView keep(QByteArrayView text);

    private:
        std::vector<std::unique_ptr<char[]>> blocks_;
        qsizetype used_ = 0;
        qsizetype size_ = 0;
    };

    Entry entryOf(const js::Record &record) const;
    // Gives the entry, whose seq is set, its id.
    void setId(Entry &entry, const js::Value &id);
    int typeOf(QByteArrayView text);
    void insert(Entry entry);
    bool erase(const QString &id);

    js::Value pharmacyId_;
    QByteArray pidText_;
    std::vector<Entry> entries_;
    IdTexts idTexts_;
    QHash<QByteArrayView, std::pair<double, qint64>> where_; // id text -> (time, seq)
    QHash<qint64, js::Value> otherIds_; // seq -> an id that is no text
    QList<QByteArray> types_;
    qint64 topSeq_ = 0;
    qsizetype undated_ = 0;
};

// The journal figures of each pharmacy, kept for the process and following
// the store's change notices, as the customer pages keep theirs.
class JournalDigest : public QObject
{
    Q_OBJECT

public:
    static JournalDigest &instance();

    // The figures when kept (read here at once for small books); otherwise
    // none, and their reading on the thread pool is begun.
    std::shared_ptr<const JournalSums> kept(const js::Value &pharmacyId);
    // Whether kept() would give none now.
    bool wouldWait(const js::Value &pharmacyId) const;
    // Resumes once the figures are kept (or their reading failed).
    QCoro::Task<> ready(js::Value pharmacyId);
    // Begins reading the figures on the thread pool behind any work asked
    // for meanwhile, unless they are kept, being read or of a journal read
    // at once: read so before the register is first opened, its opening
    // finds them.
    void readAhead(const js::Value &pharmacyId);
    // Has the figures of the session's pharmacy read ahead each time
    // start-up has loaded the books and built their lookups (once the
    // interface no longer waits for the machine), and the sums of its trial
    // balance (JournalBalance) once the counter's search is built. Called
    // once at start-up.
    static void readAfterStartUp();
    // Journals up to this many entries are read at once.
    static constexpr qsizetype kReadHere = 20'000;
    // Tests: forget what was read.
    void forget();
    // Tests: journals up to this many entries are read at once (kReadHere
    // until set).
    void setReadHereForTests(qsizetype entries) { readHere_ = entries; }
    // Counts the journal's committed changes: a figure read from the journal
    // at one count holds while the count stays (in the same books).
    quint64 journalChanges() const { return changes_; }

signals:
    void sumsRead();

private:
    struct Reading
    {
        QList<acc::BooksChange> missed; // committed while read, in order
    };

    JournalDigest();
    void onBooksChanged(const acc::BooksChange &change);
    bool current(const QString &key) const;
    // Forgets what was read of other books (a restart of the store).
    void followStore();
    void startReading(const QString &key, const js::Value &pharmacyId, async::Urgency urgency);
    QCoro::Task<> readAway(QString key, js::Value pharmacyId, async::Urgency urgency);

    QHash<QString, std::shared_ptr<JournalSums>> kept_; // pharmacy id text -> figures
    QHash<QString, Reading> reading_;
    QPointer<QObject> store_; // the books the figures were read from
    quint64 changes_ = 0;
    qsizetype readHere_ = kReadHere;
};

} // namespace vamlor::models
