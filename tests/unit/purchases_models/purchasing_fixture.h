#pragma once

#include "acc/accounting_db.h"
#include "core/async/work_pool.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/access/staff_access_snapshot.h"
#include "models/suppliers/supplier_figures.h"
#include "support/acc_store_test.h"
#include "support/settle.h"
#include "support/temp_data_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace vamlor::test::purchasing {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace accstore;
using namespace Qt::StringLiterals;

inline const Value kPid(QStringLiteral("ph1"));

// A staff member at the controls with a role (and pages hidden from him).
inline models::StaffAccessSnapshot staffSnapshot(const char *role, const QStringList &hiddenPages = {})
{
    Record user = rec(R"({"id":"u1","name":"سامر"})");
    user.insert(u"role"_s, QString::fromLatin1(role));
    List pages;
    for (const QString &p : hiddenPages)
        pages.append(p);
    user.insert(u"hiddenPages"_s, pages);
    List users;
    users.append(user);
    return models::StaffAccessSnapshot(models::ActiveStaff{u"u1"_s, u"سامر"_s}, users);
}

// A clean store, a fixed clock (15 March 2026, 10:00 local), preferences in a
// temporary folder, and two suppliers: "sup1" (شركة الشفاء) and "sup2"
// (مستودع النور).
class PurchasingTest : public StoreTest<>
{
protected:
    PurchasingTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 7), prefs_(folder_.filePath(u"prefs.json"_s)) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // Figures kept for the books of an earlier test are not these books'.
        models::SupplierFigures::instance().forget();
        settings::LocalPrefs::setInstance(&prefs_);
        List suppliers;
        suppliers.append(rec(R"({"id":"sup1","pharmacyId":"ph1","name":"شركة الشفاء","phone":"0933"})"));
        suppliers.append(rec(R"({"id":"sup2","pharmacyId":"ph1","name":"مستودع النور"})"));
        suppliers.append(rec(R"({"id":"supX","pharmacyId":"ph2","name":"مورّد صيدلية أخرى"})"));
        db().accWriteAll(AccountingDB::kSuppliers(), suppliers);
    }
    void TearDown() override
    {
        prefs_.waitForWrites();
        settings::LocalPrefs::setInstance(nullptr);
        StoreTest::TearDown();
    }

    // Lets queued timers and deferred deletions run.
    static void spin(int ms = 0)
    {
        QElapsedTimer t;
        t.start();
        // Timers, then the draft's worker, then its answer back on this thread.
        do {
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                async::workPool().waitForDone();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        } while (t.elapsed() < ms);
    }

    static std::optional<Record> stockNamed(const QString &name)
    {
        return db().findStockByNameOrBarcode(kPid, name, QString());
    }

    std::optional<QString> storedDraft(const Value &pid = kPid)
    {
        return prefs_.readNow(u"zr_purchase_draft_"_s + js::jsStr(pid));
    }

    TempDataFolder folder_;
    settings::LocalPrefs prefs_;
};

} // namespace vamlor::test::purchasing
