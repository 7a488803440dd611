#pragma once

// The accounting store signed in to the cloud stand-in over the real network
// stack, with its own data folder, client, sync engine and session.

#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/local_acc_persistence.h"
#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "support/fake_connectivity.h"
#include "support/settle.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::test {

using cloudsim::CloudSim;
using cloudsim::FaultRule;

const QString kUser = QStringLiteral("noor");
const QString kPassword = QStringLiteral("secret123");

class AccSyncOnCloud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(sim_.start(0), 0);
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        security::setSecretHashIterationsForTests(1000);
        resetStorage();
        client_ = std::make_unique<api::ApiClient>(api::ApiClient::instance().wiring());
        api::ApiClient::Timeouts limits;
        limits.connectMs = 2000;
        limits.receiveMs = 2000;
        limits.queueWaitMs = 2000;
        client_->setTimeouts(limits);
        api::ApiClient::setInstance(client_.get());
        engine_ = std::make_unique<sync::SyncEngine>();
        engine_->setConnectivity(&connectivity_);
        sync::SyncEngine::Timing timing;
        timing.sendTimeoutMs = 1500;
        engine_->setTiming(timing);
        sync::SyncEngine::setInstance(engine_.get());
        sync::Outbox::current().open();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
        store().resetForTests();
        store().resetSyncForTests();
        acc::AccNotifiers::instance().resetForTests();
        acc::AccBootstrap::resetForTests();
        pharmacy_ = sim_.addPharmacy(kUser, kPassword, {});
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(settle(auth_->login(kUser, kPassword)).ok());
        ASSERT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
        ASSERT_TRUE(store().remoteEnabled);
        // The first pull of a session downloads everything and takes a cursor.
        ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
        waitIdle();
    }

    void TearDown() override
    {
        sim_.releaseHangs();
        waitIdle();
        // EXPECT, not ASSERT: the process-wide instances below must be unset
        // even when the wait fails, or they would outlive the objects.
        EXPECT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        // The local write chain is a static: a step still pending here would
        // otherwise be destroyed after the application, with its timer.
        EXPECT_TRUE(spinUntil([] { return !acc::AccBootstrap::persistence().uploadPending(); }));
        engine_->stop();
        auth::PharmacyAuth::setInstance(nullptr);
        auth::PharmacyAuth::beforeStaffSession = nullptr;
        auth::PharmacyAuth::onStaffSession = nullptr;
        auth::PharmacyAuth::purgeLocalPharmacy = nullptr;
        sync::SessionSync::syncSession = nullptr;
        sync::SessionSync::pullChanges = nullptr;
        sync::SessionSync::hydrateFromServer = nullptr;
        sync::SyncEngine::setInstance(nullptr);
        api::ApiClient::setInstance(nullptr);
        api::ApiClient::pharmacyIdForToken = nullptr;
        api::ApiClient::tokenBaseUrl = nullptr;
        auth::TokenAddressBook::clearForTests();
        settle(settings::LocalPrefs::instance().flush());
        store().resetForTests();
        store().resetSyncForTests();
        auth_.reset();
        engine_.reset();
        client_.reset();
        resetStorage();
        sim_.stop();
        security::setSecretHashIterationsForTests(0);
        qunsetenv("VAMLOR_API_BASE_URL");
    }

    static void resetStorage()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
    }

    void waitIdle()
    {
        ASSERT_TRUE(spinUntil([this] {
            return !acc::AccBootstrap::persistence().uploadPending() && !engine_->isDraining();
        }));
    }

    static acc::AccountingDB &store() { return acc::AccountingDB::instance(); }

    js::Record sale(const QString &id, double total) const
    {
        js::Record r;
        r.insert(QStringLiteral("id"), id);
        r.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
        r.insert(QStringLiteral("total"), total);
        return r;
    }

    void addSale(const QString &id, double total)
    {
        js::List next = store().accReadAll(acc::AccountingDB::kSales());
        next.prepend(sale(id, total));
        store().accWriteAll(acc::AccountingDB::kSales(), next);
    }

    static qint64 totalOf(const QString &id)
    {
        for (const js::Value &v : store().accReadAll(acc::AccountingDB::kSales())) {
            if (v.toMap().value(QLatin1StringView("id")).toString() == id)
                return js::pi(v.toMap().value(QLatin1StringView("total")));
        }
        return -1;
    }

    TempDataFolder folder_;
    CloudSim sim_;
    FakeConnectivity connectivity_;
    std::unique_ptr<api::ApiClient> client_;
    std::unique_ptr<sync::SyncEngine> engine_;
    std::unique_ptr<auth::PharmacyAuth> auth_;
    QString pharmacy_;
};

} // namespace vamlor::test
