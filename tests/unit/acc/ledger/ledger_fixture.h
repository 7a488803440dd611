#pragma once

#include "acc/acc_remote.h"
#include "acc/accounting_db.h"
#include "core/api/api_exception.h"
#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace vamlor::test::ledger {

using js::List;
using js::Record;
using js::Value;
using namespace accstore;

// A journal line as posters build it.
inline Record line(const char *account, double debit, double credit)
{
    Record l;
    l.insert(QStringLiteral("account"), QString::fromLatin1(account));
    l.insert(QStringLiteral("debit"), debit);
    l.insert(QStringLiteral("credit"), credit);
    return l;
}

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
class LedgerTest : public StoreTest<>
{
protected:
    LedgerTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 1234) {}

    // Binds the store as a signed-in session (with a token) of the pharmacy.
    void signIn(const Value &pid, acc::AccRemote *remote)
    {
        db().pharmacyId = pid;
        db().remoteEnabled = true;
        db().remote = remote;
    }
};

} // namespace vamlor::test::ledger
