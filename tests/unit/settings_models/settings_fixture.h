#pragma once

// Settings of pharmacy 7 for the settings page's models: a clean store, a
// fixed clock and a switch for a staff member at the controls.

#include "acc/accounting_db.h"
#include "models/settings/rate_model.h"
#include "models/settings/settings_model.h"
#include "support/acc_store_test.h"
#include "support/settle.h"

namespace vamlor::test::settings {

using namespace vamlor::test::accstore;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

inline const Value kPid{7};

// Whether the tests run in this zone (they run in two; see tests/CMakeLists.txt).
inline bool inZone(const char *zone)
{
    return qgetenv("TZ") == QByteArray(zone);
}

// The result of a task that ends with an OpResult (run to its end).
template <class T> acc::OpResult<T> finish(QCoro::Task<acc::OpResult<T>> task)
{
    const Settled<acc::OpResult<T>> done = settle(std::move(task));
    EXPECT_TRUE(done.ok());
    return done.value ? *done.value : acc::OpResult<T>::refused(QStringLiteral("did not finish"));
}

template <class Base = ::testing::Test> class SettingsTest : public StoreTest<Base>
{
protected:
    SettingsTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 5) {}

    models::SettingsModel model() const
    {
        return models::SettingsModel(kPid, [this] { return staffAtControls_; });
    }
    models::RateModel rateModel() const
    {
        return models::RateModel(kPid, [this] { return staffAtControls_; });
    }
    static Record stored() { return db().getSettings(kPid); }
    static void patch(const char *json) { db().saveSettings(kPid, rec(json)); }

    bool staffAtControls_ = false;
};

} // namespace vamlor::test::settings
