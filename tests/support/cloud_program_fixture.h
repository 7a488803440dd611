#pragma once

#include "cloud_sim.h"
#include "support/program_fixture.h"

#include <QtGlobal>

namespace vamlor::test {

// The program against the cloud stand-in on loopback, over the real network
// stack: the stand-in runs from SetUp to TearDown and the program's server
// address is its own. Needs vamlor_cloud_sim.
class CloudProgramFixture : public ProgramFixture
{
protected:
    void SetUp() override
    {
        ASSERT_GT(sim_.start(0), 0);
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
    }

    void TearDown() override
    {
        sim_.releaseHangs();
        ProgramFixture::TearDown();
        sim_.stop();
        qunsetenv("VAMLOR_API_BASE_URL");
    }

    cloudsim::CloudSim sim_;
};

} // namespace vamlor::test
