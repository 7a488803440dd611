#pragma once

// The accounting store signed in to the cloud stand-in over the real network
// stack, with its own data folder, client, sync engine and session.

#include "acc/fresh_books.h"
#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/local_acc_persistence.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <optional>
#include <gtest/gtest.h>

#include <memory>

namespace vamlor::test {

using cloudsim::CloudSim;
using cloudsim::FaultRule;

const QString kUser = QStringLiteral("noor");
const QString kPassword = QStringLiteral("secret123");

class AccSyncOnCloud : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        Start start;
        start.auth = true;
        startProgram(start);
        books_.emplace();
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
        if (engine_)
            waitIdle();
        // EXPECT, not ASSERT: the program must stop even when a wait fails.
        EXPECT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        // The local write chain is a static: a step still pending here would
        // otherwise be destroyed after the application, with its timer.
        EXPECT_TRUE(spinUntil([] { return !acc::AccBootstrap::persistence().uploadPending(); }));
        CloudProgramFixture::TearDown();
        books_.reset();
    }

    void waitIdle()
    {
        ASSERT_TRUE(spinUntil([this] {
            return !acc::AccBootstrap::persistence().uploadPending() && !engine_->isDraining();
        }));
    }

    static acc::AccountingDB &store() { return acc::AccountingDB::instance(); }
    std::optional<acc::FreshBooks> books_;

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

    QString pharmacy_;
};

} // namespace vamlor::test
