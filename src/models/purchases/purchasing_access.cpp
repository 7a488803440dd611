/*
 * Decides from a staff snapshot whether recorded documents may be changed, and fetches the user
 * name that the list model then writes into the log with the change.
 */
#include "models/purchases/purchasing_access.h"

#include "acc/views/user_view.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"


namespace vamlor::models {

using namespace Qt::StringLiterals;

QString PurchasingAccess::refusedMessage()
{
    return u"ليست لديك صلاحية تعديل أو حذف المستندات المسجَّلة — اطلب ذلك من المالك"_s;
}

std::optional<QString> PurchasingAccess::refusal(const StaffAccessSnapshot &snapshot, const QString &pageLocation)
{
    // The order counts: the lock is tested first because a snapshot with no active member passes
    // at the next step, and a locked one must be refused even then.
    if (snapshot.isLocked())
        return refusedMessage();
    if (!snapshot.active())
        return std::nullopt;
    if (snapshot.isPageHidden(pageLocation))
        return refusedMessage();
    // A member the books do not know is refused, as the frame's access is.
    for (const js::Value &v : snapshot.users()) {
        if (v.isMap() && acc::UserView(v.toMap()).id() == snapshot.active()->id)
            return std::nullopt;
    }
    return refusedMessage();
}

QCoro::Task<QString> PurchasingAccess::actorName(js::Value pharmacyId)
{
    co_return co_await CurrentSession::currentUserName(js::jsStr(pharmacyId));
}

} // namespace vamlor::models
