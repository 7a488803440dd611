/*
 * Shared base for the outbox tests: each test gets a temporary data folder, a clock that moves
 * only when the test moves it, and helpers that plant, read and list raw files behind the store's
 * back. SetUp installs the clock for the whole process and TearDown takes it out again. reopen()
 * builds a second store over the same folder, so what it returns was read from disk and not from
 * the first store's memory.
 */
#pragma once

#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/sync/outbox_store.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace vamlor::test {

// A fresh data folder (the token key lives there), a still clock and an empty
// outbox folder "outbox" inside it.
class OutboxTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Clock::setInstance(&clock_); }
    // The process-wide pointer must let go of clock_ here, since the member dies with the fixture.
    void TearDown() override { platform::Clock::setInstance(nullptr); }

    QString folder() const { return folder_.filePath(QStringLiteral("outbox")); }
    QString fileIn(const QString &name) const { return QDir(folder()).filePath(name); }

    // A new store over the folder, as after a restart.
    std::unique_ptr<sync::OutboxStore> reopen() const
    {
        auto store = std::make_unique<sync::OutboxStore>();
        store->open(folder());
        return store;
    }

    QString add(sync::OutboxStore &store, const QString &path, const char *body = nullptr,
                const std::optional<QString> &token = std::nullopt)
    {
        return store.add(QStringLiteral("POST"), path, body ? json(body) : js::Value(nullptr), token,
                         std::nullopt, std::nullopt);
    }

    void writeFile(const QString &name, const QByteArray &content) const
    {
        QDir().mkpath(folder());
        QFile f(fileIn(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray readFile(const QString &name) const
    {
        QFile f(fileIn(name));
        // A missing file and an empty one both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList files() const
    {
        // Directories and hidden entries are listed too, so a test comparing the whole list also
        // notices leftovers that are no plain files.
        return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                        QDir::Name);
    }

    static js::Value json(const char *text)
    {
        const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
        EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
        return parsed.value;
    }
    static QStringList keysOf(const js::Record &item)
    {
        QStringList keys;
        for (auto it = item.cbegin(); it != item.cend(); ++it)
            keys << it.key().toString();
        return keys;
    }
    static QStringList idsOf(const QList<js::Record> &items)
    {
        QStringList ids;
        for (const js::Record &item : items)
            ids << item.value(QLatin1StringView("id")).toString();
        return ids;
    }
    // Zeros fill up to 17 digits, so name order is number order: 1700000000000000 has 16 digits
    // and gives 01700000000000000.json.
    static QString file17(qint64 seq) { return QStringLiteral("%1.json").arg(seq, 17, 10, QLatin1Char('0')); }

    TempDataFolder folder_;
    platform::FixedClock clock_{1'700'000'000'000};
};

} // namespace vamlor::test
