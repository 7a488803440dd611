#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace vamlor::test::purchases {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace accstore;

// The pharmacy every test books for; 8 owns records that must stay apart.
inline const Value kPid(7);

// A clean store, a fixed local clock (15 March 2026, 10:00) and fixed random
// numbers, restored after each test.
class PurchasesTest : public StoreTest<>
{
protected:
    PurchasesTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 99) {}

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

    // The pharmacy's movements, oldest first, as "type qty reason" ("type
    // qty loose reason" for loose units).
    static QStringList movements(const Value &pid = kPid)
    {
        QStringList out;
        for (const Value &v : db().recordsOf(AccountingDB::kMovements(), pid)) {
            const Record m = v.toMap();
            const bool loose = m.value(QStringLiteral("unit")) == Value(QStringLiteral("loose"));
            out.prepend(js::jsStr(m.value(QStringLiteral("type"))) + u' ' +
                        js::jsStr(m.value(QStringLiteral("qty"))) + (loose ? QStringLiteral(" loose ") : QStringLiteral(" ")) +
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
};

} // namespace vamlor::test::purchases
