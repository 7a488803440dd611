/*
 * Answers whether the active member may edit and delete sales, building a new access snapshot from
 * the stored member and the user records on each call, unless a check set for tests answers
 * instead.
 */
#include "models/sales/sales_access.h"

#include "acc/admin_book.h"
#include "acc/store_sync.h"
#include "core/js/js_values.h"
#include "models/access/staff_access_snapshot.h"
#include "models/access/staff_access_store.h"

namespace vamlor::models {

namespace {

SalesAccess::Check &testCheck()
{
    static SalesAccess::Check check;
    return check;
}

} // namespace

QCoro::Task<bool> SalesAccess::mayEditDelete(js::Value pharmacyId)
{
    if (testCheck())
        co_return testCheck()(pharmacyId);
    const QString pid = js::jsStr(pharmacyId);
    const StaffAccessStore::Stored stored = co_await StaffAccessStore::instance().loadStored(pid);
    const js::List users = acc::adminBook().getUsers(acc::normPid(pharmacyId));
    StaffAccessSnapshot snapshot;
    // A stored staff member is used even when hideSecrets is set; without one, an unreadable entry
    // or hideSecrets gives the locked snapshot, which is refused below. With neither, the snapshot
    // stays as default-built.
    if (stored.kind == StaffAccessStore::Stored::Kind::staff)
        snapshot = StaffAccessSnapshot(stored.staff, users);
    else if (stored.kind == StaffAccessStore::Stored::Kind::unreadable || acc::storeSync().hideSecrets)
        snapshot = StaffAccessSnapshot::locked(users);
    if (snapshot.isLocked())
        co_return false;
    co_return !snapshot.isSectionHidden(sectionKey());
}

QString SalesAccess::deniedMessage()
{
    return QStringLiteral("لا تملك صلاحية تعديل أو حذف الفواتير");
}

void SalesAccess::setCheckForTests(Check check)
{
    testCheck() = std::move(check);
}

} // namespace vamlor::models
