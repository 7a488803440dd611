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

namespace vamlor::test {

// The pharmacy most of these tests work in.
inline const js::Value kPid(1);

// A password hash in the older salted SHA-256 form that stored books may still hold.
inline QString legacyHash(const QString &password)
{
    const QString salt = security::newSecretSalt();
    return QStringLiteral("sha256$") + salt + QStringLiteral("$") +
           security::sha256Hex(salt + QStringLiteral(":") + password);
}

inline js::Value jsonValue(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

inline js::Record jsonRecord(const char *text)
{
    return jsonValue(text).toMap();
}

// A clean store on a fixed clock with fast password hashing.
class StoreTest : public ::testing::Test
{
protected:
    // 2025-03-07T10:00:00.000Z
    static constexpr qint64 kNowMs = 1741341600000;

    void SetUp() override
    {
        platform::Clock::setInstance(&clock_);
        security::setSecretHashIterationsForTests(1000);
        books_.emplace();
        db().persistence = &persistence_;
    }
    void TearDown() override
    {
        books_.reset();
        security::setSecretHashIterationsForTests(0);
        platform::Clock::setInstance(nullptr);
    }

    static acc::AccountingDB &db() { return acc::AccountingDB::instance(); }

    std::optional<acc::FreshBooks> books_;

    platform::FixedClock clock_{kNowMs};
    RecordingPersistence persistence_;
};

} // namespace vamlor::test
