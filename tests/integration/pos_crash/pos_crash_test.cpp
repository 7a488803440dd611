// The point of sale is killed (SIGKILL) at random moments while it sells and
// is started again, round after round. After each kill the books and the
// tickets are opened as the next start would open them: every sale the child
// saw "saved" is there with its number, its journal entries, its stock taken
// and its cash in the till; the books agree with themselves; and no restored
// ticket holds a cart that is already a sale (the cashier would sell it
// again).

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "core/js/js_values.h"
#include "core/platform/data_folder.h"
#include "models/pos/pos_controller.h"
#include "support/offline_pos_backend.h"
#include "support/acc_crash_stock.h"
#include "support/books_check.h"
#include "support/child_output.h"
#include "support/crash_storage.h"
#include "support/settle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using test::acc_crash::resetStorage;
using test::acc_crash::store;

namespace {

class PosCrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        platform::DataFolder::setOverride(dir_.path());
        qputenv("VAMLOR_API_BASE_URL", "http://127.0.0.1:9/api");
        pid_ = acc::normPid(test::acc_crash::offlinePharmacyId());
    }
    void TearDown() override
    {
        resetStorage();
        books_.reset();
        qunsetenv("VAMLOR_API_BASE_URL");
        platform::DataFolder::setOverride(QString());
    }

    void readUntil(QProcess &child, int ms)
    {
        test::readChildUntil(child, ms, [this](QProcess &c) { takeLines(c); });
    }
    void takeLines(QProcess &child)
    {
        while (child.canReadLine()) {
            const QStringList parts = QString::fromUtf8(child.readLine()).trimmed().split(u' ');
            if (parts.value(0) == u"CONFIRMED" && parts.size() == 4)
                confirmed_.insert(parts.at(2), parts.at(3));
            else if (parts.value(0) == u"COMMITTED" && parts.size() == 3)
                committed_ << parts.at(2);
            else if (parts.value(0) == u"FAILED")
                problems_ << u"child: "_s + parts.join(u' ');
        }
    }

    QStringList checkBooks()
    {
        resetStorage();
        books_.emplace();
        const test::Settled<void> loaded = test::settle(acc::AccBootstrap::load());
        if (!loaded.ok())
            return {u"the books did not load"_s};
        QStringList problems;
        QHash<QString, int> entries;
        for (const Value &v : store().getJournalEntries(pid_)) {
            const Record e = v.toMap();
            entries[js::jsStr(e.value("type"_L1)) + u'|' + js::jsStr(e.value("ref"_L1))] += 1;
        }
        QHash<QString, int> tillReasons;
        for (const Value &s : store().getTillSessions(pid_))
            for (const Value &m : s.toMap().value("movements"_L1).toArray())
                tillReasons[js::jsStr(m.toMap().value("reason"_L1))] += 1;
        for (auto it = confirmed_.cbegin(); it != confirmed_.cend(); ++it) {
            const auto sale = store().findById(AccountingDB::kSales(), Value(it.key()));
            if (!sale) {
                problems << u"confirmed sale %1 (%2) is not in the books"_s.arg(it.key(), it.value());
                continue;
            }
            if (js::jsStr(sale->value("invoiceNo"_L1)) != it.value())
                problems << u"sale %1 carries another number"_s.arg(it.key());
        }
        // Every stored sale, reported or not, is whole: its entries and its
        // till movement came with it.
        for (const Value &v : store().getSales(pid_)) {
            const Record s = v.toMap();
            const QString ref = AccountingDB::refOf(s);
            if (entries.value(u"sale|"_s + ref) != 1 || entries.value(u"cogs|"_s + ref) != 1)
                problems << u"sale %1 lacks its journal entries"_s.arg(ref);
            if (tillReasons.value(u"فاتورة بيع #"_s + ref) != 1)
                problems << u"sale %1 has %2 till movements"_s.arg(ref).arg(tillReasons.value(u"فاتورة بيع #"_s + ref));
        }
        test::books::Known known;
        known.pharmacyId = pid_;
        for (const Value &v : store().getStock(pid_)) {
            const Record it = v.toMap();
            const QString id = js::jsStr(it.value("id"_L1));
            for (const test::acc_crash::OpeningItem &o : test::acc_crash::openingStock())
                if (QString::fromUtf16(o.name) == it.value("name"_L1).toString())
                    known.base.insert(id, o.qty);
            known.itemIds << id;
        }
        const QString agree = test::books::checkBooks(store(), known);
        if (!agree.isEmpty())
            problems << agree.split(u'\n');
        problems << restoredTicketsProblems();
        problems.removeAll(QString());
        return problems;
    }

    // The tickets as the next start restores them (and writes them back):
    // none holds the cart of a sale in the books. Each cart carries its own
    // note, which its sale keeps.
    QStringList restoredTicketsProblems()
    {
        QHash<QString, QString> soldNotes; // note -> sale id
        for (const Value &v : store().getSales(pid_))
            soldNotes.insert(js::jsStr(v.toMap().value("note"_L1)), js::jsStr(v.toMap().value("id"_L1)));
        models::PosController pos(pid_, test::offlinePosBackend());
        pos.init();
        QStringList problems;
        for (const Record &t : pos.tickets()) {
            const QString note = js::jsStr(t.value("notes"_L1));
            if (!t.value("cart"_L1).toArray().isEmpty() && soldNotes.contains(note))
                problems << u"the restored ticket holds the cart \"%1\" of sale %2"_s.arg(note, soldNotes.value(note));
        }
        ++ticketChecks_;
        return problems;
    }

    QTemporaryDir dir_;
    Value pid_;
    std::optional<acc::FreshBooks> books_;
    QHash<QString, QString> confirmed_; // sale id -> invoice number
    QStringList committed_;             // sales the child stopped at once committed
    QStringList problems_;
    int ticketChecks_ = 0;
};

TEST_F(PosCrash, EverySaleConfirmedBeforeAKillIsInTheBooksWhole)
{
    QRandomGenerator random(20261214);
    int kills = 0;
    for (int round = 1; round <= 5; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(VAMLOR_POS_CRASH_CHILD));
        child.setArguments({u"--data"_s, dir_.path(), u"--seed"_s, QString::number(round)});
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000));
        readUntil(child, 150 + int(random.bounded(600u)));
        if (child.state() == QProcess::Running)
            ++kills;
        child.kill();
        child.waitForFinished(30000);
        takeLines(child);
        const QStringList problems = checkBooks();
        EXPECT_TRUE(problems.isEmpty()) << "after kill " << round << ":\n" << problems.join(u'\n').toStdString();
        books_.reset();
        resetStorage();
    }
    EXPECT_TRUE(problems_.isEmpty()) << problems_.join(u'\n').toStdString();
    EXPECT_GT(kills, 0);
    EXPECT_GT(confirmed_.size(), 0);
    EXPECT_EQ(ticketChecks_, 5);
    std::printf("POS CRASH SUMMARY kills=%d confirmed=%lld\n", kills, qlonglong(confirmed_.size()));
}

// Killed at the worst moment: the sale is committed, the emptied ticket not
// yet written. The sale is in the books and its cart does not come back.
TEST_F(PosCrash, AKillBetweenTheSalesCommitAndTheTicketResetDoesNotBringTheCartBack)
{
    for (int round = 1; round <= 3; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(VAMLOR_POS_CRASH_CHILD));
        child.setArguments(
            {u"--data"_s, dir_.path(), u"--seed"_s, QString::number(round), u"--stop-at-commit"_s});
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000));
        const qsizetype before = committed_.size();
        QElapsedTimer waited;
        waited.start();
        while (committed_.size() == before && child.state() == QProcess::Running && waited.elapsed() < 60000) {
            child.waitForReadyRead(100);
            takeLines(child);
        }
        ASSERT_EQ(committed_.size(), before + 1) << "round " << round << ": the child never committed a sale";
        ASSERT_EQ(child.state(), QProcess::Running) << "the child must be stopped before it empties the ticket";
        child.kill();
        child.waitForFinished(30000);
        takeLines(child);
        const QStringList problems = checkBooks();
        EXPECT_TRUE(problems.isEmpty()) << "after kill " << round << ":\n" << problems.join(u'\n').toStdString();
        EXPECT_TRUE(store().findById(AccountingDB::kSales(), Value(committed_.last())))
            << "the committed sale is in the books";
        books_.reset();
        resetStorage();
    }
    EXPECT_TRUE(problems_.isEmpty()) << problems_.join(u'\n').toStdString();
}

} // namespace
