#pragma once

#include "acc/account_sums.h"
#include "acc/books_change.h"
#include "core/async/off_thread.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vamlor::models {

// The debits and credits by account of each pharmacy's journal, of all time,
// kept for the process: read once (on the thread pool for large books, ahead
// once start-up has built the books' lookups) and then following each
// committed change that adds entries, as a sale or a voucher does. At a year
// of sales the trial balance walked 200,000 entries at each opening after a
// sale; it now reads a few dozen sums. A change that edits or removes entries,
// or the journal written whole, has the sums read again.
class JournalBalance : public QObject
{
    Q_OBJECT

public:
    static JournalBalance &instance();

    // The sums when kept (read here at once for small books); otherwise
    // none, and their reading on the thread pool is begun.
    const acc::AccountSums *kept(const js::Value &pharmacyId);
    // Resumes once the sums are kept (or their reading failed).
    QCoro::Task<> ready(js::Value pharmacyId);
    // Begins reading the sums on the thread pool unless they are kept, being
    // read or of a journal read at once.
    void readAhead(const js::Value &pharmacyId);
    // Tests: forget what was read; journals up to this many entries are read
    // at once (JournalDigest::kReadHere until set).
    void forget();
    void setReadHereForTests(qsizetype entries) { readHere_ = entries; }

signals:
    void sumsRead();

private:
    struct Sums
    {
        js::Value pharmacyId;
        acc::AccountSums sums;
        qsizetype stored = 0; // the journal's entries (every pharmacy's) they stand for
    };

    JournalBalance();
    void onBooksChanged(const acc::BooksChange &change);
    void followStore();
    // Brings the sums up to the live journal past these changes; false when
    // one of them did more than add entries in front of the journal.
    static bool catchUp(Sums &sums, const QList<acc::BooksChange> &changes);
    void startReading(const QString &key, const js::Value &pharmacyId, async::Urgency urgency);
    QCoro::Task<> readAway(QString key, js::Value pharmacyId, async::Urgency urgency);

    QHash<QString, Sums> kept_; // pharmacy id text -> sums
    QHash<QString, QList<acc::BooksChange>> reading_; // -> changes committed while read
    QPointer<QObject> store_; // the books the sums were read from
    qsizetype readHere_;
};

} // namespace vamlor::models
