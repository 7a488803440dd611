// A counter process is killed (SIGKILL) at random moments while it sells,
// takes returns, buys, takes customer payments and removes sales, and is
// started again, round after round, offline and signed in at the cloud
// stand-in. Signed in, the network is cut now and then while it works, and
// answers are lost after the server applied the write. After each kill the
// books are opened as the next start would open them: every operation the
// child reported confirmed is there, whole, and every sale it reported
// removed is gone, with its entries; whatever else is there is whole too;
// invoice numbers never repeat; the books agree with themselves. Signed in, a
// last run sends what waits, and the server must then hold exactly the local
// books: what was removed here is removed there, and nothing else. Signed in,
// the stand-in also goes back once to an older copy of itself (a server
// restored from a backup): it forgets records, changes and removals it had
// acknowledged, the books keep them through the starts that follow, and the
// last run, keeping the books as the user would, sends them to it again.
//
// Knobs for the longer campaign (scripts/crash-campaign): VAMLOR_CRASH_KILLS
// (kills per mode, default 6) and VAMLOR_CRASH_SEED. Each mode prints one
// "CRASH SUMMARY" line. VAMLOR_CRASH_KEEP names a folder that receives, in a
// folder per mode, the children's lines and warnings and, for the first round
// whose checks fail, a copy of the data folder and the stand-in server's
// request log.

#include "acc/fresh_books.h"
#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/db/books_unavailable.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/data_folder.h"
#include "core/security/device_identity.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "support/acc_crash_stock.h"
#include "support/books_check.h"
#include "support/child_output.h"
#include "support/crash_storage.h"
#include "support/settle.h"

#include <optional>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
namespace crash = test::acc_crash;
using crash::resetStorage;
using crash::store;

namespace {

int knob(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct Confirmed
{
    QString kind;
    QString id;
    QString number; // "-" when the document has none
};

QString keyOfKind(const QString &kind)
{
    if (kind == u"sale")
        return AccountingDB::kSales();
    if (kind == u"return")
        return AccountingDB::kSalesReturns();
    if (kind == u"purchase")
        return AccountingDB::kPurchases();
    return AccountingDB::kCustomerPayments();
}

// The books of the folder as the next start-up loads them.
struct OpenedBooks
{
    OpenedBooks()
    {
        resetStorage();
        books.emplace();
        const test::Settled<void> loaded = test::settle(acc::AccBootstrap::load());
        ok = loaded.ok();
    }
    ~OpenedBooks()
    {
        books.reset();
        resetStorage();
    }
    std::optional<acc::FreshBooks> books;
    bool ok = false;
};

// Every document of the pharmacy has its journal entries, once, and every
// entry of these kinds belongs to a document that is there.
QStringList documentsWhole(const Value &pid)
{
    QStringList problems;
    QHash<QString, int> entries; // "type|ref" -> count
    for (const Value &v : store().getJournalEntries(pid)) {
        const Record e = v.toMap();
        entries[js::jsStr(e.value("type"_L1)) + u'|' + js::jsStr(e.value("ref"_L1))] += 1;
    }
    QSet<QString> expected;
    const auto need = [&](const QString &type, const QString &ref, const QString &what) {
        const QString k = type + u'|' + ref;
        expected.insert(k);
        if (entries.value(k) != 1)
            problems << u"%1 has %2 %3 entries"_s.arg(what).arg(entries.value(k)).arg(type);
    };
    for (const Value &v : store().getSales(pid)) {
        const Record s = v.toMap();
        const QString what = u"sale "_s + js::jsStr(s.value("id"_L1));
        need(u"sale"_s, AccountingDB::refOf(s), what);
        if (store().saleItemsCOGS(pid, s) > 0)
            need(u"cogs"_s, AccountingDB::refOf(s), what);
    }
    for (const Value &v : store().getSalesReturns(pid)) {
        const Record r = v.toMap();
        const QString id = js::jsStr(r.value("id"_L1));
        need(u"sales_return"_s, id, u"return "_s + id);
        if (!store().findById(AccountingDB::kSales(), r.value("saleId"_L1)))
            problems << u"return %1 of a sale that is not there"_s.arg(id);
    }
    for (const Value &v : store().getPurchases(pid)) {
        const Record p = v.toMap();
        need(u"purchase"_s, AccountingDB::refOf(p), u"purchase "_s + js::jsStr(p.value("id"_L1)));
    }
    for (const Value &v : store().recordsOf(AccountingDB::kCustomerPayments(), pid)) {
        const Record p = v.toMap();
        const QString id = js::jsStr(p.value("id"_L1));
        need(u"customer_payment"_s, id, u"payment "_s + id);
    }
    const QSet<QString> documentTypes{u"sale"_s, u"cogs"_s, u"sales_return"_s, u"purchase"_s,
                                      u"customer_payment"_s};
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QString type = it.key().section(u'|', 0, 0);
        if (type == u"cogs_reversal")
            continue; // follows its return's cost, checked through the stock
        if (documentTypes.contains(type) && !expected.contains(it.key()))
            problems << u"journal entry %1 belongs to no document"_s.arg(it.key());
    }
    return problems;
}

struct Figures
{
    int rounds = 0;
    int kills = 0;           // children still running when killed
    int confirmed = 0;       // operations reported confirmed
    int unconfirmedWhole = 0; // documents found whole that were never reported (killed before the report)
    int removed = 0;          // sales reported removed
    int networkFaults = 0;    // rounds with the network cut or answers lost
    int serverWentBack = 0;   // times the stand-in went back to an older copy of itself
    int checksPassed = 0;
    int checksFailed = 0;
    int secondCopies = 0;         // second counters started on the folder (each must refuse)
    int damagedLogs = 0;          // copies opened with their log cut or lost
    int damagedLogsRefused = 0;   // of those, refused as incomplete (the rest whole)
};

class AccCrash : public ::testing::TestWithParam<QString>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        if (const QString keep = qEnvironmentVariable("VAMLOR_CRASH_KEEP"); !keep.isEmpty()) {
            keep_ = QDir(keep).filePath(GetParam());
            ASSERT_TRUE(QDir().mkpath(keep_));
        }
        platform::DataFolder::setOverride(dir_.path());
        security::setSecretHashIterationsForTests(1000);
        if (online()) {
            ASSERT_GT(sim_.start(0), 0);
            qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
            Record profile;
            profile.insert("name"_L1, u"صيدلية الشفاء"_s);
            simPid_ = sim_.addPharmacy(crash::ownerUser(), crash::ownerPassword(), profile);
            pid_ = acc::normPid(simPid_);
        } else {
            qputenv("VAMLOR_API_BASE_URL", "http://127.0.0.1:9/api");
            pid_ = acc::normPid(crash::offlinePharmacyId());
        }
    }
    void TearDown() override
    {
        std::printf("CRASH SUMMARY mode=%s rounds=%d kills=%d confirmed=%d unconfirmed-whole=%d removed=%d "
                    "network-faults=%d second-copies=%d damaged-logs=%d damaged-logs-refused=%d "
                    "server-went-back=%d checks-passed=%d checks-failed=%d\n",
                    qPrintable(GetParam()), figures_.rounds, figures_.kills, figures_.confirmed,
                    figures_.unconfirmedWhole, figures_.removed, figures_.networkFaults, figures_.secondCopies,
                    figures_.damagedLogs, figures_.damagedLogsRefused, figures_.serverWentBack,
                    figures_.checksPassed, figures_.checksFailed);
        std::fflush(stdout);
        resetStorage();
        sim_.stop();
        qunsetenv("VAMLOR_API_BASE_URL");
        platform::DataFolder::setOverride(QString());
        security::setSecretHashIterationsForTests(0);
    }

    bool online() const { return GetParam() == u"online"; }

    // Starts the child; lines it prints go to `lines`.
    void startChild(QProcess &child, const QString &mode, quint32 seed, int ops = 0, qint64 clockMs = 0)
    {
        QStringList args{u"--data"_s, dir_.path(), u"--mode"_s, mode, u"--seed"_s, QString::number(seed)};
        if (ops > 0)
            args << u"--ops"_s << QString::number(ops);
        if (clockMs > 0)
            args << u"--clock-ms"_s << QString::number(clockMs);
        child.setProgram(QStringLiteral(VAMLOR_ACC_CRASH_CHILD));
        child.setArguments(args);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        if (!keep_.isEmpty()) {
            child.setStandardErrorFile(QDir(keep_).filePath(u"children.err"_s), QIODevice::Append);
            note(u"== child "_s + args.join(u' '));
        }
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
    }

    // Reads the child's lines until the deadline (ms from now) or its end.
    void readUntil(QProcess &child, int ms)
    {
        test::readChildUntil(child, ms, [this](QProcess &c) { takeLines(c); });
    }

    void takeLines(QProcess &child)
    {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            note(line);
            const QStringList parts = line.split(u' ');
            if (parts.value(0) == u"CONFIRMED" && parts.size() == 4) {
                if (confirmed_.contains(parts.at(2)))
                    problems_ << u"id %1 confirmed twice"_s.arg(parts.at(2));
                confirmed_.insert(parts.at(2), Confirmed{parts.at(1), parts.at(2), parts.at(3)});
                ++figures_.confirmed;
            } else if (parts.value(0) == u"READY") {
                ready_ = true;
            } else if (parts.value(0) == u"REMOVING" && parts.size() == 4) {
                removing_.insert(parts.at(2));
            } else if (parts.value(0) == u"REMOVED" && parts.size() == 4) {
                removed_.insert(parts.at(2));
                ++figures_.removed;
            } else if (parts.value(0) == u"FAILED" || parts.value(0) == u"REFUSED") {
                problems_ << u"child: "_s + line;
            } else if (parts.value(0) == u"SYNCED") {
                synced_ = parts.value(1) == u"1";
                if (!synced_)
                    problems_ << u"the final sync left unsent: "_s + parts.mid(2).join(u' ');
            }
        }
    }

    // The checks after a restart: one problem a line, empty when all hold.
    QStringList checkBooks()
    {
        OpenedBooks books;
        if (!books.ok)
            return {u"the books did not load"_s};
        QStringList problems;

        // Every sale reported removed stays removed (its entries are
        // checked with every document below).
        for (const QString &id : std::as_const(removed_))
            if (store().findById(AccountingDB::kSales(), Value(id)))
                problems << u"removed sale %1 is back in the books"_s.arg(id);
        // Every confirmed operation is there with what it reported.
        for (const Confirmed &c : std::as_const(confirmed_)) {
            if (removing_.contains(c.id))
                continue; // there whole, or gone with its entries

            const std::optional<Record> doc = store().findById(keyOfKind(c.kind), Value(c.id));
            if (!doc) {
                problems << u"confirmed %1 %2 (%3) is not in the books"_s.arg(c.kind, c.id, c.number);
                continue;
            }
            const QString number = js::jsStr(doc->value("invoiceNo"_L1));
            if ((number.isEmpty() ? u"-"_s : number) != c.number)
                problems << u"confirmed %1 %2 carries number %3, reported %4"_s.arg(c.kind, c.id, number, c.number);
        }
        // What was never reported is there only whole (checked with every
        // document below); count it.
        for (const QString &kind : {u"sale"_s, u"return"_s, u"purchase"_s, u"payment"_s})
            for (const Value &v : store().recordsOf(keyOfKind(kind), pid_))
                if (!confirmed_.contains(js::jsStr(v.toMap().value("id"_L1))))
                    ++unreported_;

        // Invoice numbers never repeat.
        QHash<QString, QString> byNumber;
        for (const Value &v : store().getSales(pid_)) {
            const Record s = v.toMap();
            const QString no = js::jsStr(s.value("invoiceNo"_L1));
            const QString id = js::jsStr(s.value("id"_L1));
            if (byNumber.contains(no))
                problems << u"invoice number %1 on sales %2 and %3"_s.arg(no, byNumber.value(no), id);
            byNumber.insert(no, id);
        }

        problems << documentsWhole(pid_);

        // Each item holds its opening plus its documents' movements, the
        // journal balances, the parties agree with receivables and payables.
        test::books::Known known;
        known.pharmacyId = pid_;
        for (const Value &v : store().getStock(pid_)) {
            const Record it = v.toMap();
            const QString id = js::jsStr(it.value("id"_L1));
            bool found = false;
            for (const crash::OpeningItem &o : crash::openingStock()) {
                if (QString::fromUtf16(o.name) == it.value("name"_L1).toString()) {
                    known.base.insert(id, o.qty);
                    found = true;
                }
            }
            if (!found)
                problems << u"item %1 (%2) was never seeded"_s.arg(id, js::escStr(it.value("name"_L1)));
            known.itemIds << id;
        }
        for (const Value &v : store().getCustomers(pid_))
            known.customers << v.toMap().value("id"_L1);
        for (const Value &v : store().getSuppliers(pid_))
            known.suppliers << v.toMap().value("id"_L1);
        const QString agree = test::books::checkBooks(store(), known);
        if (!agree.isEmpty())
            problems << agree.split(u'\n');
        problems.removeAll(QString());
        return problems;
    }

    // Local books and server after the last sync: the same records, and no
    // delete ever reached the server.
    QStringList checkServer()
    {
        QStringList problems;
        OpenedBooks books;
        if (!books.ok)
            return {u"the books did not load"_s};
        for (const QString &key : {AccountingDB::kSales(), AccountingDB::kSalesReturns(), AccountingDB::kPurchases(),
                                   AccountingDB::kCustomerPayments(), AccountingDB::kJournal(),
                                   AccountingDB::kStock(), AccountingDB::kSuppliers()}) {
            const QString entity = *acc::deltaEntityOf(key);
            QHash<QString, QByteArray> server;
            for (const Value &v : sim_.records(simPid_, entity))
                server.insert(js::jsStr(v.toMap().value("id"_L1)), acc::syncJson(v.toMap()));
            int missing = 0;
            int different = 0;
            QString example;
            for (const Value &v : store().recordsOf(key, pid_)) {
                const QString id = js::jsStr(v.toMap().value("id"_L1));
                const auto it = server.constFind(id);
                if (it == server.cend()) {
                    ++missing;
                    example = id;
                } else if (*it != acc::syncJson(v.toMap())) {
                    ++different;
                    example = id + u": "_s + QString::fromUtf8(*it) + u" / "_s +
                              QString::fromUtf8(acc::syncJson(v.toMap()));
                }
                server.remove(id);
            }
            if (missing || different || !server.isEmpty())
                problems << u"%1: %2 local records missing on the server, %3 different, %4 only on the server (%5)"_s
                                .arg(entity)
                                .arg(missing)
                                .arg(different)
                                .arg(server.size())
                                .arg(server.isEmpty() ? example : server.keys().first());
        }
        // A delete names only what was removed here (a sale the child began
        // to remove, an entry of such a sale), never a record the books
        // still hold.
        for (const cloudsim::LoggedRequest &r : sim_.requests()) {
            if (r.method != "PATCH" || !r.path.startsWith(u"/pharmacy-data/"))
                continue;
            const QString entity = r.path.mid(QStringLiteral("/pharmacy-data/").size()).section(u'?', 0, 0);
            QString key;
            for (const auto &[k, e] : acc::accEntities())
                if (e == entity)
                    key = k;
            for (const Value &d : js::jget(js::parseJson(r.body).value, "deletes"_L1).toArray()) {
                const QString id = js::jsStr(d);
                if (!key.isEmpty() && store().findById(key, Value(id)))
                    problems << u"a delete of %1 %2 was sent, but the books hold it"_s.arg(entity, id);
                else if (entity == u"sales" && !removing_.contains(id))
                    problems << u"a delete of sale %1 was sent, which was never being removed"_s.arg(id);
            }
        }
        return problems;
    }

    // A second counter started on the folder while the first works there:
    // it refuses at once, says so and confirms nothing.
    QStringList secondCopyRefused()
    {
        QProcess second;
        startChild(second, GetParam(), 1);
        ++figures_.secondCopies;
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished(30000);
            return {u"a second counter on the folder kept running"_s};
        }
        const QString out = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
        note(u"second counter: "_s + out);
        if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 4 || out != u"ALREADY OPEN")
            return {u"a second counter on the folder ended with %1 and said: %2"_s.arg(second.exitCode()).arg(out)};
        return {};
    }

    // The books of a copy of the folder whose log lost its last frame (or
    // the whole log, `lose`), as the next start finds them: refused, or
    // whole with every confirmed operation.
    QStringList checkDamagedLog(bool lose)
    {
        QTemporaryDir copy;
        if (!copy.isValid())
            return {u"no folder for a copy"_s};
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString target = QDir(copy.path()).filePath(QDir(dir_.path()).relativeFilePath(from));
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(from, target);
        }
        const QString wal = QDir(copy.path()).filePath(u"vamlor_local.db-wal"_s);
        if (lose) {
            if (!QFile::remove(wal))
                return {}; // no log to lose
            QFile::remove(QDir(copy.path()).filePath(u"vamlor_local.db-shm"_s));
        } else {
            const qint64 last = lastFrameAt(wal);
            if (last < 0)
                return {}; // no frame to cut
            QFile::resize(wal, last);
        }
        ++figures_.damagedLogs;
        platform::DataFolder::setOverride(copy.path());
        resetStorage();
        QStringList problems;
        bool refused = false;
        try {
            db::LocalDb::instance().db();
        } catch (const db::BooksUnavailable &e) {
            // A log lost before its first copy into the file took the
            // database's very identity with it: the file is then as empty
            // as one emptied by hand, and refused as such.
            refused = e.kind() == db::BooksUnavailable::Kind::Incomplete ||
                      (lose && e.kind() == db::BooksUnavailable::Kind::Missing);
            if (!refused)
                problems << u"books refused, not as incomplete: "_s + QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            problems << u"books failed to open: "_s + QString::fromUtf8(e.what());
        }
        if (refused)
            ++figures_.damagedLogsRefused;
        else if (problems.isEmpty())
            problems << checkBooks();
        resetStorage();
        platform::DataFolder::setOverride(dir_.path());
        return problems;
    }

    // Where the log's last frame of the current log starts (its salts those
    // of the log's header; frames past it are of an earlier round of the
    // log); -1 when it has none.
    static qint64 lastFrameAt(const QString &wal)
    {
        QFile f(wal);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray header = f.read(32);
        if (header.size() < 32)
            return -1;
        const auto be32 = [](const char *p) {
            return quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 |
                   quint32(quint8(p[3]));
        };
        const qint64 frame = 24 + qint64(be32(header.constData() + 8));
        qint64 last = -1;
        for (qint64 at = 32; at + frame <= f.size(); at += frame) {
            f.seek(at);
            const QByteArray head = f.read(24);
            if (head.mid(8, 8) != header.mid(16, 8))
                break;
            last = at;
        }
        return last;
    }

    // Appends a line to the kept log of the children's lines.
    void note(const QString &line)
    {
        if (keep_.isEmpty())
            return;
        QFile f(QDir(keep_).filePath(u"children.log"_s));
        if (f.open(QIODevice::Append | QIODevice::Text))
            f.write(line.toUtf8() + '\n');
    }

    // The first failing round's data folder and the server's request log.
    void keepFailedRound(const QString &when)
    {
        if (keep_.isEmpty() || kept_)
            return;
        kept_ = true;
        const QDir to(QDir(keep_).filePath(u"data"_s));
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString target = to.filePath(QDir(dir_.path()).relativeFilePath(from));
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(from, target);
        }
        QFile log(QDir(keep_).filePath(u"requests.log"_s));
        if (!log.open(QIODevice::WriteOnly | QIODevice::Text))
            return;
        log.write("failed " + when.toUtf8() + '\n');
        for (const cloudsim::LoggedRequest &r : sim_.requests())
            log.write(QByteArray::number(r.serial) + ' ' + r.method + ' ' + r.path.toUtf8() + '?' +
                      r.query.toUtf8() + " status=" + QByteArray::number(r.status) +
                      " applied=" + QByteArray::number(r.applied) + " replayed=" + QByteArray::number(r.replayed) +
                      " faulted=" + QByteArray::number(r.faulted) + " key=" + r.header("idempotency-key") + ' ' +
                      r.body.left(4000) + '\n');
    }

    void record(const QString &when, const QStringList &problems)
    {
        if (problems.isEmpty()) {
            ++figures_.checksPassed;
            return;
        }
        keepFailedRound(when);
        ++figures_.checksFailed;
        problems_ << when + u":\n    "_s + problems.mid(0, 20).join(u"\n    "_s);
    }

    QTemporaryDir dir_;
    cloudsim::CloudSim sim_;
    QString simPid_;
    Value pid_;
    QHash<QString, Confirmed> confirmed_;
    bool ready_ = false;     // the running child has started working
    QSet<QString> removing_; // sales the child began to remove
    QSet<QString> removed_;  // sales the child reported removed
    QStringList problems_;
    int unreported_ = 0;
    bool synced_ = false;
    Figures figures_;
    QString keep_; // the mode's folder under VAMLOR_CRASH_KEEP, none when unset
    bool kept_ = false;
};

TEST_P(AccCrash, KilledCounterKeepsEveryConfirmedOperationWhole)
{
    const int kills = knob("VAMLOR_CRASH_KILLS", 6);
    const quint32 seed = quint32(knob("VAMLOR_CRASH_SEED", 20260611)) + (online() ? 1000u : 0u);
    QRandomGenerator random(seed);
    // Online, the stand-in keeps a copy of its state once a third of the
    // rounds is done and it holds the pharmacy's customers (only it makes
    // them, under its own ids), and goes back to it a third of the rounds
    // later.
    const int apart = kills / 3;
    int copiedAfter = 0;
    bool wentBack = false;
    QTemporaryDir copies;
    const QString olderCopy = copies.filePath(u"older.json"_s);
    for (int round = 1; round <= kills; ++round) {
        QProcess child;
        startChild(child, GetParam(), seed + quint32(round));
        // Anywhere from inside start-up to well into the selling.
        const int lifetime = 40 + int(random.bounded(online() ? 1200u : 700u));
        ready_ = false;
        if (online() && random.bounded(3u) != 0) {
            // Once the child works (signed in), the network fails it for the
            // rest of its life: cut, or answers lost after the server applied
            // the write (twice: Qt sends a request again once by itself).
            const int calm = int(random.bounded(quint32(lifetime)));
            QElapsedTimer waited;
            waited.start();
            readUntil(child, calm);
            while (!ready_ && child.state() == QProcess::Running && waited.elapsed() < lifetime)
                readUntil(child, 20);
            if (ready_ && child.state() == QProcess::Running) {
                if (random.bounded(2u) == 0)
                    sim_.setOffline(true);
                else
                    sim_.addFault(cloudsim::FaultRule::dropAfterApply().on("PATCH", u"/pharmacy-data/"_s).times(2));
                ++figures_.networkFaults;
            }
            readUntil(child, int(std::max<qint64>(0, lifetime - waited.elapsed())));
        } else {
            readUntil(child, lifetime);
        }
        if (round % 3 == 1) {
            // Let the first one reach its work, then start a second.
            QElapsedTimer waited;
            waited.start();
            while (!ready_ && child.state() == QProcess::Running && waited.elapsed() < 30000)
                readUntil(child, 20);
            if (child.state() == QProcess::Running)
                record(u"second counter, round %1"_s.arg(round), secondCopyRefused());
        }
        if (child.state() == QProcess::Running)
            ++figures_.kills;
        child.kill();
        child.waitForFinished(30000);
        takeLines(child);
        sim_.clearFaults();
        sim_.setOffline(false);
        ++figures_.rounds;
        note(u"== killed, round %1"_s.arg(round));
        record(u"after kill %1, the log cut at its last frame"_s.arg(round), checkDamagedLog(false));
        record(u"after kill %1, the log lost"_s.arg(round), checkDamagedLog(true));
        unreported_ = 0;
        record(u"after kill %1"_s.arg(round), checkBooks());
        figures_.unconfirmedWhole = unreported_;
        if (online() && apart >= 1 && !wentBack) {
            if (copiedAfter == 0 && round >= apart && !sim_.customers(simPid_).isEmpty()) {
                ASSERT_TRUE(sim_.saveState(olderCopy));
                copiedAfter = round;
            } else if (copiedAfter > 0 && round == copiedAfter + apart) {
                ASSERT_TRUE(sim_.loadState(olderCopy));
                wentBack = true;
                ++figures_.serverWentBack;
                note(u"== the server went back to its copy of round %1"_s.arg(copiedAfter));
            }
        }
    }

    // Work resumes after the last kill and finishes normally.
    {
        QProcess child;
        startChild(child, GetParam(), seed, 20);
        readUntil(child, 60000);
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        unreported_ = 0;
        record(u"after a run to its end"_s, checkBooks());
        figures_.unconfirmedWhole = unreported_;
    }

    if (online()) {
        QProcess child;
        startChild(child, u"sync"_s, seed);
        readUntil(child, 60000);
        EXPECT_TRUE(synced_) << "the last run could not send everything: "
                             << child.readAllStandardError().toStdString();
        record(u"after the final sync (books)"_s, checkBooks());
        record(u"after the final sync (server)"_s, checkServer());
    }

    EXPECT_TRUE(problems_.isEmpty()) << problems_.join(u"\n"_s).toStdString();
    EXPECT_GT(figures_.confirmed, kills) << "the child did too little to test anything";
    EXPECT_GT(figures_.kills, kills / 2);
    EXPECT_GT(figures_.secondCopies, 0);
    EXPECT_GT(figures_.damagedLogsRefused, 0) << "no damaged log lost a confirmed operation";
}

// Ids are milliseconds of the clock, one more for each record made within a
// millisecond, so a quick run of work puts them ahead of the clock. A start
// while the clock is still behind the last ids (a restart soon after a burst
// of work, an import, a clock set back) must not make an id again: a second
// sale under an id kept only one of the two on disk, while the stock and the
// journal entries of both stayed.
using AccCrashClock = AccCrash;

TEST_P(AccCrashClock, ARestartWithTheClockBehindTheLastIdsKeepsEveryOperation)
{
    const qint64 still = QDateTime::currentMSecsSinceEpoch();
    for (int run = 1; run <= 2; ++run) {
        QProcess child;
        startChild(child, GetParam(), quint32(run), 25, still);
        readUntil(child, 60000);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        record(u"after run %1 with the clock held at the same time"_s.arg(run), checkBooks());
    }
    EXPECT_TRUE(problems_.isEmpty()) << problems_.join(u"\n"_s).toStdString();
    EXPECT_GE(figures_.confirmed + figures_.removed, 50);
}

INSTANTIATE_TEST_SUITE_P(Offline, AccCrashClock, ::testing::Values(u"offline"_s),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

INSTANTIATE_TEST_SUITE_P(Modes, AccCrash, ::testing::Values(u"offline"_s, u"online"_s),
                         [](const ::testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });

} // namespace
