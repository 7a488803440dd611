#pragma once

#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace vamlor::test::preps {

using js::List;
using js::Record;
using js::Value;

// Epoch milliseconds of a local wall time (the machine's time zone).
inline qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi)).toMSecsSinceEpoch();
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

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

inline double num(const Record &r, const char *key)
{
    return js::pf(r.value(QLatin1StringView(key)));
}

inline QString text(const Record &r, const char *key)
{
    return js::jsStr(r.value(QLatin1StringView(key)));
}

// A stock item of pharmacy 7; returns it with its id.
inline Record item(const QString &name, double qty, double unitsPerPack, double unitCostPrice, double looseQty = 0,
                   double reservedQty = 0)
{
    Record r;
    r.insert(QStringLiteral("pharmacyId"), 7);
    r.insert(QStringLiteral("name"), name);
    r.insert(QStringLiteral("qty"), acc::AccountingDB::jn(qty));
    r.insert(QStringLiteral("reservedQty"), acc::AccountingDB::jn(reservedQty));
    r.insert(QStringLiteral("looseQty"), acc::AccountingDB::jn(looseQty));
    r.insert(QStringLiteral("unitsPerPack"), acc::AccountingDB::jn(unitsPerPack));
    r.insert(QStringLiteral("unitCostPrice"), acc::AccountingDB::jn(unitCostPrice));
    r.insert(QStringLiteral("unitSalePrice"), acc::AccountingDB::jn(unitCostPrice * 2));
    return db().addStockItem(r);
}

inline Record stockItem(const Value &id)
{
    return db().findById(acc::AccountingDB::kStock(), id).value();
}

inline List movements()
{
    return db().accReadAll(acc::AccountingDB::kMovements());
}

class FixedRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32 bound) override { return quint32(gen_() % bound); }

private:
    std::mt19937 gen_{77};
};

// A clean store, a fixed local clock (15 March 2026, 10:00) and fixed random
// numbers, restored after each test. The pharmacy is 7 (not signed in).
class PrepsTest : public ::testing::Test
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
        db().resetForTests();
        db().clearReservedNumbersForTests();
        db().deviceCodes.clear();
        db().remote = nullptr;
    }

    platform::FixedClock clock_{localMs(2026, 3, 15, 10, 0)};
    FixedRandom random_;
};

} // namespace vamlor::test::preps
