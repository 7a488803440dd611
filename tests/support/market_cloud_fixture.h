#pragma once

#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/api/materials_api.h"
#include "core/db/local_db.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "support/settle.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::test {

// The market against the cloud stand-in on the real network stack: the
// demo pharmacy signed in (its token is the pharmacy token), two more
// pharmacies with their offers, a fresh data folder with an open outbox.
// Needs vamlor_cloud_sim.
class MarketCloudFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(sim_.start(0), 0);
        demo_ = sim_.seedDemo();
        const QStringList others = sim_.seedMarket();
        ASSERT_EQ(others.size(), 2);
        amal_ = others[0];
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        resetStorage();
        client_ = std::make_unique<api::ApiClient>(api::ApiClient::instance().wiring());
        api::ApiClient::Timeouts limits;
        limits.connectMs = 2000;
        limits.receiveMs = 2000;
        limits.queueWaitMs = 500;
        client_->setTimeouts(limits);
        api::ApiClient::setInstance(client_.get());
        sync::Outbox::current().open();
        token_ = sim_.issueToken(demo_);
        api::MaterialsApi::pharmacyTokenSource = [this] { return token_; };
    }

    void TearDown() override
    {
        api::MaterialsApi::pharmacyTokenSource = nullptr;
        api::ApiClient::setInstance(nullptr);
        settle(settings::LocalPrefs::instance().flush());
        client_.reset();
        resetStorage();
        sim_.stop();
        qunsetenv("VAMLOR_API_BASE_URL");
    }

    static void resetStorage()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
    }

    TempDataFolder folder_;
    cloudsim::CloudSim sim_;
    std::unique_ptr<api::ApiClient> client_;
    QString demo_, amal_, token_;
};

} // namespace vamlor::test
