// The demo books onto the stand-in: recorded on books of their own, then
// stored as the upload of another device of the pharmacy would store them.

#include "demo_books.h"

#include "cloud_sim.h"

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "core/js/js_values.h"

#include <QDateTime>

namespace vamlor::demo {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

namespace {

// Customers the demo adds to the three the server already knows.
const char *const kMoreCustomers[][2] = {
    {"سعاد الحمصي", "0966123456"},
    {"يوسف الشامي", "0977234567"},
    {"رنا العلي", "0988345678"},
    {"خالد دياب", "0999456789"},
};

// Compares as text because the books may hold the pharmacy id as a number while pid is a string. A
// record with no pharmacyId is compared as whatever text jsStr gives for an absent value.
bool ofPharmacy(const Value &record, const QString &pid)
{
    return js::jsStr(record.toMap().value("pharmacyId"_L1)) == pid;
}

} // namespace

int seedDemoBooks(cloudsim::CloudSim &sim, const QString &pharmacyId, qint64 nowMs, unsigned seed)
{
    // This check has to come before the customers are added, or each later start on a kept server
    // would add the four again.
    if (!sim.records(pharmacyId, u"sales"_s).isEmpty())
        return 0;
    for (const auto &c : kMoreCustomers) {
        Record fields;
        fields.insert("name"_L1, QString::fromUtf8(c[0]));
        fields.insert("phone"_L1, QString::fromLatin1(c[1]));
        sim.addCustomer(pharmacyId, fields);
    }

    DemoStart start;
    const List settings = sim.records(pharmacyId, u"settings"_s);
    if (!settings.isEmpty()) {
        start.settings = settings.first().toMap();
        start.settings.remove("id"_L1);
    }
    start.stock = sim.records(pharmacyId, u"stock"_s);
    // Takes the first user as the cashier; with no users the cashier record stays empty.
    for (const Value &u : sim.records(pharmacyId, u"users"_s)) {
        start.cashier.insert("id"_L1, u.toMap().value("id"_L1));
        start.cashier.insert("name"_L1, u.toMap().value("name"_L1));
        break;
    }
    // Read after the additions above, so the new customers also take part in the recorded sales.
    for (const Value &c : sim.customers(pharmacyId))
        start.customers.append(AccountingDB::mapServerCustomer(c.toMap()));
    bool isNumber = false;
    // An id such as "12" goes into the books as the number 12, while "ph-1" fails the conversion
    // and stays text.
    const qint64 n = pharmacyId.toLongLong(&isNumber);
    start.pharmacyId = isNumber ? Value(n) : Value(pharmacyId);

    // These books must exist before recordDemoBooks, which writes to the installed store, and must
    // outlive the reads below.
    acc::FreshBooks books;
    AccountingDB &db = books.store();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const int sales = recordDemoBooks(start, today, nowMs, seed);

    for (const auto &[key, entity] : acc::accEntities()) {
        if (entity == u"settings" || entity == u"users")
            continue;
        for (const Value &v : db.accReadAll(key)) {
            if (!ofPharmacy(v, pharmacyId))
                continue;
            Record r = v.toMap();
            r.insert("id"_L1, js::jsStr(r.value("id"_L1)));
            sim.putRecord(pharmacyId, entity, r);
        }
    }
    // The counters go up as one record of the pharmacy's own keys, as the
    // store sends them.
    const QString prefix = pharmacyId + u'_';
    // The underscore in the prefix keeps similar ids apart: for pharmacy 1 the prefix "1_" leaves
    // out a key starting with "12_".
    const Record counters = db.readMap(AccountingDB::kCounters());
    Record mine;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        if (it.key().toString().startsWith(prefix))
            mine.insert(it.key(), it.value());
    mine.insert("id"_L1, u"default"_s);
    sim.putRecord(pharmacyId, u"counters"_s, mine);
    // Points are set by customer id through their own call, and the cast to a whole number drops a
    // fraction.
    for (const Value &v : db.accReadAll(AccountingDB::kCustomers()))
        if (ofPharmacy(v, pharmacyId))
            sim.setCustomerPoints(pharmacyId, js::jsStr(v.toMap().value("id"_L1)),
                                  qint64(js::pf(v.toMap().value("loyaltyPoints"_L1))));
    return sales;
}

} // namespace vamlor::demo
