#pragma once

#include "core/api/api_client.h"
#include "core/api/materials_api.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <gtest/gtest.h>

#include <memory>

namespace vamlor::test {

// The market against the cloud stand-in on the real network stack: the
// demo pharmacy signed in (its token is the pharmacy token), two more
// pharmacies with their offers, a fresh data folder with an open outbox.
// Needs vamlor_cloud_sim.
class MarketCloudFixture : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        demo_ = sim_.seedDemo();
        const QStringList others = sim_.seedMarket();
        ASSERT_EQ(others.size(), 2);
        amal_ = others[0];
        Start start;
        start.limits.queueWaitMs = 500;
        startProgram(start);
        token_ = sim_.issueToken(demo_);
        api::MaterialsApi::pharmacyTokenSource = [this] { return token_; };
    }

    void TearDown() override
    {
        api::MaterialsApi::pharmacyTokenSource = nullptr;
        CloudProgramFixture::TearDown();
    }

    QString demo_, amal_, token_;
};

} // namespace vamlor::test
