/*
 * Builds small JSON-like records for tests and runs each test of the fixture against an accounting
 * store of its own. SetUp installs the fixed clock, lowers the hashing cost and then opens new
 * books, so a test body starts with an empty recorder bound to the store. Tests write through db()
 * and read what was passed on from persistence. TearDown must run to give the process-wide clock
 * and hashing settings back.
 */
#pragma once

#include "acc/fresh_books.h"
#include "acc/accounting_db.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/security/secret_hash.h"
#include "support/recording_persistence.h"

#include <optional>
#include <QList>

#include <gtest/gtest.h>

#include <ostream>

namespace vamlor::test::core {

using test::RecordingPersistence;

inline js::Value jsonValue(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    // A parse failure is recorded but does not stop the test, which goes on with whatever value
    // the parser returned.
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

inline js::Record jsonRecord(const char *text) { return jsonValue(text).toMap(); }

inline js::List listOf(std::initializer_list<js::Record> records)
{
    js::List l;
    for (const js::Record &r : records)
        l.append(r);
    return l;
}

inline js::Record rec(const QString &id, const js::Value &pid, double amount = 1)
{
    js::Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), pid);
    r.insert(QStringLiteral("amount"), amount);
    return r;
}

inline QStringList idsOf(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(v.toMap().value(QLatin1StringView("id")).toString());
    return out;
}

// A clean store on a fixed clock with fast password hashing.
class CoreStoreTest : public ::testing::Test
{
protected:
    // 2025-03-07T10:00:00.000Z
    static constexpr qint64 kNowMs = 1741341600000;

    void SetUp() override
    {
        platform::Clock::setInstance(&clock);
        security::setSecretHashIterationsForTests(10);
        freshBooks();
    }
    void TearDown() override
    {
        // The books go first, while the clock and the recorder still exist. Left to member
        // destruction they would go last, since books_ is declared before both.
        books_.reset();
        platform::Clock::setInstance(nullptr);
        security::setSecretHashIterationsForTests(0);
    }
    static acc::AccountingDB &db() { return acc::AccountingDB::instance(); }
    // Books of their own, bound to the recording persistence.
    void freshBooks()
    {
        // On a second call emplace destroys the old books before it makes the new ones, so the
        // recorder has to be bound again. What it recorded earlier stays.
        books_.emplace();
        db().persistence = &persistence;
    }
    std::optional<acc::FreshBooks> books_;

    platform::FixedClock clock{kNowMs};
    RecordingPersistence persistence;
};

} // namespace vamlor::test::core
