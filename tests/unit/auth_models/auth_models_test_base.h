#pragma once

#include "core/auth/pharmacy_auth.h"
#include "core/auth/warehouse_staff_auth.h"
#include "support/api_test_base.h"

#include <QString>

#include <memory>
#include <optional>

namespace vamlor::test {

// The sign-in page models over the fake network: fresh pharmacy and staff
// sessions as the process instances, no accounting hooks, empty shared
// sign-in texts and the default currency.
class AuthModelsTest : public ApiTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    static void setPref(const QString &key, const QString &value);
    static std::optional<QString> pref(const QString &key);
    static void storePharmacyToken(const QString &token);
    static void storeStaffToken(const QString &token);
    static FakeReply loginAnswer(const QString &token);
    // The decoded body of the n-th request.
    js::Record bodyOf(int n) const;

    std::unique_ptr<auth::PharmacyAuth> pharmacyAuth_;
    std::unique_ptr<auth::WarehouseStaffAuth> staffAuth_;
};

} // namespace vamlor::test
