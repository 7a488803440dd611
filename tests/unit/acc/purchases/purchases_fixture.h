#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

namespace vamlor::test::purchases {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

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

inline AccountingDB &db()
{
    return AccountingDB::instance();
}

class FixedRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32 bound) override { return quint32(gen_() % bound); }

private:
    std::mt19937 gen_{99};
};

// The pharmacy every test books for; 8 owns records that must stay apart.
inline const Value kPid(7);

// A clean store, a fixed local clock (15 March 2026, 10:00) and fixed random
// numbers, restored after each test.
class PurchasesTest : public ::testing::Test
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

    // Stock items given as JSON, stored in the order given (first = newest),
    // each with pharmacy 7 unless it names one.
    static void seedStock(const QList<const char *> &items)
    {
        List list;
        for (const char *text : items) {
            Record item = rec(text);
            if (!item.contains(QStringLiteral("pharmacyId")))
                item.insert(QStringLiteral("pharmacyId"), kPid);
            list.append(item);
        }
        db().accWriteAll(AccountingDB::kStock(), list);
    }

    static std::optional<Record> item(const char *id)
    {
        return db().findById(AccountingDB::kStock(), QString::fromLatin1(id));
    }

    static double qtyOf(const Record &item) { return js::pf(item.value(QStringLiteral("qty"))); }
    static double costOf(const Record &item) { return js::pf(item.value(QStringLiteral("unitCostPrice"))); }

    // The pharmacy's movements, oldest first, as "type qty reason".
    static QStringList movements(const Value &pid = kPid)
    {
        QStringList out;
        for (const Value &v : db().recordsOf(AccountingDB::kMovements(), pid)) {
            const Record m = v.toMap();
            out.prepend(js::jsStr(m.value(QStringLiteral("type"))) + u' ' +
                        js::jsStr(m.value(QStringLiteral("qty"))) + u' ' +
                        js::jsStr(m.value(QStringLiteral("reason"))));
        }
        return out;
    }

    // The pharmacy's entries of a type, oldest first.
    static List entries(const QString &type, const Value &pid = kPid)
    {
        List out;
        for (const Value &v : db().recordsOf(AccountingDB::kJournal(), pid))
            if (v.toMap().value(QStringLiteral("type")).toString() == type)
                out.prepend(v);
        return out;
    }

    // An entry's lines as "account:debit/credit" joined with spaces.
    static QString linesOf(const Record &entry)
    {
        QStringList parts;
        for (const Value &l : entry.value(QStringLiteral("lines")).toArray()) {
            const Record m = l.toMap();
            parts.append(js::jsStr(m.value(QStringLiteral("account"))) + u':' +
                         js::jsStr(m.value(QStringLiteral("debit"))) + u'/' +
                         js::jsStr(m.value(QStringLiteral("credit"))));
        }
        return parts.join(u' ');
    }

    platform::FixedClock clock_{localMs(2026, 3, 15, 10, 0)};
    FixedRandom random_;
};

} // namespace vamlor::test::purchases
