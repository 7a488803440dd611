// The demo's books as the program meets them: signed in as the demo
// pharmacy, the first download takes every record the stand-in holds, none
// refused or set aside, and the books it leaves balance.

#include "acc_cloud_fixture.h"

#include "acc/acc_collections.h"
#include "demo_books.h"

#include <QDateTime>

namespace vamlor::test {
namespace {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

class DemoBooksOnCloud : public AccSyncOnCloud
{
protected:
    // The demo pharmacy with its three months, then the program signed in
    // to it (instead of the fixture's own pharmacy).
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        pharmacy_ = sim_.seedDemo();
        sales_ = demo::seedDemoBooks(sim_, pharmacy_, QDateTime::currentMSecsSinceEpoch());
        Start start;
        start.auth = true;
        startProgram(start);
        books_.emplace();
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(settle(auth_->login(QString::fromLatin1(CloudSim::kDemoUsername),
                                        QString::fromLatin1(CloudSim::kDemoPassword)))
                        .ok());
        ASSERT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
        ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
        waitIdle();
    }

    int sales_ = 0;
};

TEST_F(DemoBooksOnCloud, TheFirstDownloadTakesThemWholeAndTheyBalance)
{
    ASSERT_GT(sales_, 0);
    for (const auto &[key, entity] : acc::accEntities()) {
        if (entity == u"users")
            continue;
        const qsizetype served = sim_.records(pharmacy_, entity).size();
        const acc::CollectionDef *def = acc::collectionOfKey(key);
        const qsizetype kept = def && def->cap > 0 ? std::min<qsizetype>(served, def->cap) : served;
        EXPECT_EQ(store().accReadAll(key).size(), kept) << entity.toStdString();
    }
    EXPECT_EQ(store().accReadAll(AccountingDB::kSales()).size(), sales_);
    EXPECT_EQ(store().accReadAll(AccountingDB::kCustomers()).size(), sim_.customers(pharmacy_).size());
    const js::Record tb = store().trialBalance(store().pharmacyId);
    EXPECT_TRUE(tb.value("balanced"_L1).toBool());
}

} // namespace
} // namespace vamlor::test
