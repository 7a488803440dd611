#pragma once

#include "accounts_fixture.h"

#include "acc/accounting_db.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace vamlor::test::sales {

using js::List;
using js::Record;
using js::Value;
using namespace accstore;

// The pharmacy of the account tests, so that a file built together with
// theirs (a unity batch) sees one kPid.
using accounts::kPid;

// The map with every key of `over` written over it.
inline Record merged(Record base, const Record &over)
{
    for (auto it = over.cbegin(); it != over.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A clean store of pharmacy 7 with a fixed local clock (15 March 2026,
// 10:00) and scripted random numbers, restored after each test.
class SalesTest : public StoreTest<>
{
protected:
    SalesTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 1234) {}

    // Stock items given as a JSON list; each is stamped as pharmacy 7's.
    static void seedStock(const char *items)
    {
        List list;
        for (const Value &v : json(items).toArray())
            list.append(merged(v.toMap(), Record{{QStringLiteral("pharmacyId"), kPid}}));
        db().accWriteAll(acc::AccountingDB::kStock(), list);
    }

    static void seedCustomer(const Value &id, const Value &pid = kPid,
                             const QString &phone = QStringLiteral("0933"))
    {
        List list = db().accReadAll(acc::AccountingDB::kCustomers());
        Record c;
        c.insert(QStringLiteral("id"), id);
        c.insert(QStringLiteral("pharmacyId"), pid);
        c.insert(QStringLiteral("name"), QStringLiteral("سعاد"));
        c.insert(QStringLiteral("phone"), phone);
        list.prepend(c);
        db().accWriteAll(acc::AccountingDB::kCustomers(), list);
    }

    static void setRate(double rate)
    {
        Record patch;
        patch.insert(QStringLiteral("usdRate"), rate);
        db().saveSettings(kPid, patch);
    }

    // "id=qty/looseQty" of each listed stock item.
    static QString stockText(const QStringList &ids)
    {
        QStringList out;
        for (const QString &id : ids) {
            const auto item = db().findById(acc::AccountingDB::kStock(), Value(id));
            out.append(id + u'=' +
                       (item ? js::jsStr(item->value(QStringLiteral("qty"))) + u'/' +
                                   js::jsStr(item->value(QStringLiteral("looseQty")))
                             : QStringLiteral("none")));
        }
        return out.join(u' ');
    }

    // Every journal entry of pharmacy 7 as "type|ref|description|account:Dx,..."
    // sorted, so that entries posted together compare regardless of order.
    static QStringList postings()
    {
        QStringList out;
        for (const Value &v : db().accReadAll(acc::AccountingDB::kJournal())) {
            const Record e = v.toMap();
            if (e.value(QStringLiteral("pharmacyId")) != kPid)
                continue;
            QStringList lines;
            for (const Value &l : e.value(QStringLiteral("lines")).toArray()) {
                const Record line = l.toMap();
                const double debit = js::pf(line.value(QStringLiteral("debit")));
                lines.append(js::jsStr(line.value(QStringLiteral("account"))) + u':' +
                             (debit > 0
                                  ? QStringLiteral("D") + js::jsStr(line.value(QStringLiteral("debit")))
                                  : QStringLiteral("C") + js::jsStr(line.value(QStringLiteral("credit")))));
            }
            out.append(QStringList{js::jsStr(e.value(QStringLiteral("type"))),
                                   js::jsStr(e.value(QStringLiteral("ref"))),
                                   js::jsStr(e.value(QStringLiteral("description"))), lines.join(u',')}
                           .join(u'|'));
        }
        out.sort();
        return out;
    }

    static qsizetype countOf(const QString &key) { return db().accReadAll(key).size(); }
};

} // namespace vamlor::test::sales
