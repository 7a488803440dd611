#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace vamlor::test::stock {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

// Epoch milliseconds of a local wall time (the machine's time zone).
inline qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// ISO text (UTC with "Z") of a local wall time.
inline QString localIso(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime::fromMSecsSinceEpoch(localMs(y, mo, d, h, mi, s), Qt::UTC).toString(Qt::ISODateWithMs);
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

inline AccountingDB &db()
{
    return AccountingDB::instance();
}

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Compact text of a value for comparisons in one line.
inline QString txt(const Value &v)
{
    return QString::fromUtf8(js::toJson(v));
}

class ScriptedRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32 bound) override { return quint32(gen_() % bound); }

private:
    std::mt19937 gen_{99};
};

// A clean store and a fixed local clock: 10 March 2025, 10:00.
class StockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::setInstance(&clock_);
        platform::RandomSource::setInstance(&random_);
        db().resetForTests();
    }
    void TearDown() override
    {
        db().resetForTests();
        platform::Clock::setInstance(nullptr);
        platform::RandomSource::setInstance(nullptr);
    }

    // Stores the items as the whole collection, first one first.
    static void putStock(std::initializer_list<const char *> items)
    {
        List l;
        for (const char *i : items)
            l.append(json(i));
        db().accWriteAll(AccountingDB::kStock(), l);
    }
    static void put(const QString &key, std::initializer_list<const char *> records)
    {
        List l;
        for (const char *r : records)
            l.append(json(r));
        db().accWriteAll(key, l);
    }
    static Record item(const char *id)
    {
        return db().findById(AccountingDB::kStock(), QString::fromLatin1(id)).value_or(Record());
    }
    static List movements() { return db().accReadAll(AccountingDB::kMovements()); }

    platform::FixedClock clock_{localMs(2025, 3, 10, 10, 0)};
    ScriptedRandom random_;
};

// Rows of table-driven tests print as their name.
#define STOCK_PRINTS_NAME(Type)                                                                                        \
    inline void PrintTo(const Type &row, std::ostream *os)                                                             \
    {                                                                                                                  \
        *os << row.name;                                                                                               \
    }

} // namespace vamlor::test::stock
