#pragma once

#include "acc/acc_remote.h"
#include "acc/accounting_db.h"
#include "core/api/api_exception.h"
#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace vamlor::test::ledger {

using js::List;
using js::Record;
using js::Value;

// Epoch milliseconds of a local wall time (the machine's time zone).
inline qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// ISO text (UTC with "Z") of a local wall time.
inline QString localIso(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime::fromMSecsSinceEpoch(localMs(y, mo, d, h, mi, s, ms), Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

inline Value json(const char *text)
{
    const js::JsonParseResult r = js::parseJson(QByteArrayView(text));
    EXPECT_TRUE(r.ok()) << text << ": " << r.error.toStdString();
    return r.value;
}

inline Record rec(const char *text)
{
    return json(text).toMap();
}

// A journal line as posters build it.
inline Record line(const char *account, double debit, double credit)
{
    Record l;
    l.insert(QStringLiteral("account"), QString::fromLatin1(account));
    l.insert(QStringLiteral("debit"), debit);
    l.insert(QStringLiteral("credit"), credit);
    return l;
}

inline acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

// Scripted plain random numbers: queued values first (reduced by the bound),
// then a fixed sequence.
class ScriptedRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32 bound) override
    {
        if (!queued.isEmpty())
            return queued.takeFirst() % bound;
        return quint32(gen_() % bound);
    }
    QList<quint32> queued;

private:
    std::mt19937 gen_{1234};
};

// The server's shared counters: the next value is above both what the server
// handed out and the client's min. Offline, every call fails as no answer.
class FakeCounterRemote final : public acc::AccRemote
{
public:
    struct Call {
        QString key;
        qint64 min;
    };
    QList<Call> calls;
    bool offline = false;
    // When set, answered instead of the server's counter (bad answers).
    std::optional<std::optional<qint64>> forced;
    QHash<QString, qint64> server;

    QCoro::Task<std::optional<qint64>> nextCounter(QString key, qint64 min) override
    {
        calls.append({key, min});
        if (offline)
            throw api::ApiException(QStringLiteral("offline"), std::nullopt, js::jsUndefined(), true);
        if (forced)
            co_return *forced;
        const qint64 v = std::max(server.value(key), min) + 1;
        server.insert(key, v);
        co_return v;
    }

    QCoro::Task<Record> changes(qint64) override { co_return Record(); }
    QCoro::Task<QList<Record>> pharmacyDataList(QString) override { co_return QList<Record>(); }
    QCoro::Task<std::pair<QList<Record>, int>> listCustomersPage(int) override
    {
        co_return std::pair<QList<Record>, int>{};
    }
    QCoro::Task<std::optional<QString>> deviceCode(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> verifyTillPassword(QString) override { co_return false; }
    QCoro::Task<Value> createCustomer(Record) override { co_return Value(); }
    QCoro::Task<> updateCustomer(QString, Record) override { co_return; }
    QCoro::Task<> deleteCustomer(QString) override { co_return; }
};

// A clean store, a fixed local clock (15 March 2026, 10:00) and scripted
// random numbers, restored after each test.
class LedgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::setInstance(&clock_);
        platform::RandomSource::setInstance(&random_);
        clean();
    }
    void TearDown() override
    {
        clean();
        platform::Clock::setInstance(nullptr);
        platform::RandomSource::setInstance(nullptr);
    }
    static void clean()
    {
        acc::AccountingDB &s = acc::AccountingDB::instance();
        s.resetForTests();
        s.clearReservedNumbersForTests();
        s.deviceCodes.clear();
        s.remote = nullptr;
        s.onDeviceCode = nullptr;
        s.deviceId.reset();
    }

    // Binds the store as a signed-in session (with a token) of the pharmacy.
    void signIn(const Value &pid, acc::AccRemote *remote)
    {
        db().pharmacyId = pid;
        db().remoteEnabled = true;
        db().remote = remote;
    }

    platform::FixedClock clock_{localMs(2026, 3, 15, 10, 0)};
    ScriptedRandom random_;
};

} // namespace vamlor::test::ledger
