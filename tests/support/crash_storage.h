#pragma once

// The store and the local storage services as the crash tests use them: one
// process-wide store, and storage services that open the data folder afresh
// after a reset, as at the next start of the program.

#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"

namespace vamlor::test::acc_crash {

inline acc::AccountingDB &store()
{
    return acc::AccountingDB::instance();
}

inline void resetStorage()
{
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    settings::LocalPrefs::resetForTests();
    security::DeviceIdentity::resetForTests();
}

} // namespace vamlor::test::acc_crash
