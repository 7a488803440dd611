#pragma once

#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

namespace vamlor::test {

// A fresh data folder and fresh database and outbox singletons for every test;
// the clock stands still unless a test moves it.
class LocalDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::setInstance(&clock_);
        resetServices();
    }
    void TearDown() override
    {
        resetServices();
        platform::Clock::setInstance(nullptr);
    }
    // As after a restart of the program: the next call opens everything again.
    static void resetServices()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
    }

    static db::LocalDb &localDb() { return db::LocalDb::instance(); }
    static sync::Outbox outbox() { return sync::Outbox::current(); }
    QString dbPath() const { return folder_.filePath(QStringLiteral("vamlor_local.db")); }
    QString outboxPath() const { return folder_.filePath(QStringLiteral("outbox")); }

    static js::Value json(const char *text)
    {
        const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
        EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
        return parsed.value;
    }
    static js::List jsonList(const char *text) { return json(text).toArray(); }
    static QString text(const js::Value &value) { return QString::fromUtf8(js::toJson(value)); }

    TempDataFolder folder_;
    platform::FixedClock clock_{1'700'000'000'000};
};

} // namespace vamlor::test
