#pragma once

// Pieces the store's operation tests share: local wall times, JSON literals,
// scripted random numbers and a fixture base with a clean store, a fixed
// clock and those random numbers. Header-only: the tests that include it link
// the store library.

#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QDateTime>
#include <QList>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vamlor::test::accstore {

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

inline js::Value json(const char *text)
{
    const js::JsonParseResult r = js::parseJson(QByteArrayView(text));
    EXPECT_TRUE(r.ok()) << text << ": " << r.error.toStdString();
    return r.value;
}

inline js::Record rec(const char *text)
{
    return json(text).toMap();
}

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

// Scripted plain random numbers: queued values first (reduced by the bound),
// then a fixed sequence of the seed.
class ScriptedRandom final : public platform::RandomSource
{
public:
    explicit ScriptedRandom(unsigned seed) : gen_(seed) {}

    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32 bound) override
    {
        if (!queued.isEmpty())
            return queued.takeFirst() % bound;
        return quint32(gen_() % bound);
    }
    QList<quint32> queued;

private:
    std::mt19937 gen_;
};

// A clean store, a fixed local clock and scripted random numbers, restored
// after each test. Base is the gtest fixture to build on (a parameterised
// one for table-driven tests).
template <class Base = ::testing::Test> class StoreTest : public Base
{
protected:
    StoreTest(qint64 nowMs, unsigned seed) : clock_(nowMs), random_(seed) {}

    void SetUp() override
    {
        platform::Clock::setInstance(&clock_);
        platform::RandomSource::setInstance(&random_);
        clean();
    }
    void TearDown() override
    {
        books_.reset();
        platform::Clock::setInstance(nullptr);
        platform::RandomSource::setInstance(nullptr);
    }
    // Books of their own from here on: nothing a test bound to the last ones
    // (reserved numbers, device codes, the remote, the device id) is left.
    void clean()
    {
        books_.reset();
        books_ = std::make_unique<acc::FreshBooks>();
    }

    platform::FixedClock clock_;
    ScriptedRandom random_;
    std::unique_ptr<acc::FreshBooks> books_;
};

} // namespace vamlor::test::accstore
