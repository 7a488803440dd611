#include "models/purchases/purchasing_access.h"

#include "acc/views/user_view.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"


namespace vamlor::models {

using namespace Qt::StringLiterals;

QString PurchasingAccess::refusedMessage()
{
    return u"ليست لديك صلاحية تعديل أو حذف المستندات المسجَّلة — اطلب ذلك من المالك أو المحاسب"_s;
}

bool PurchasingAccess::roleMayRewrite(const QString &role)
{
    return role == "owner"_L1 || role == "head_pharmacist"_L1 || role == "accountant"_L1;
}

std::optional<QString> PurchasingAccess::refusal(const StaffAccessSnapshot &snapshot, const QString &pageLocation)
{
    if (snapshot.isLocked())
        return refusedMessage();
    if (!snapshot.active())
        return std::nullopt;
    if (snapshot.isPageHidden(pageLocation))
        return refusedMessage();
    for (const js::Value &v : snapshot.users()) {
        if (!v.isMap())
            continue;
        const acc::UserView user(v.toMap());
        if (user.id() == snapshot.active()->id)
            return roleMayRewrite(user.role()) ? std::nullopt : std::optional<QString>(refusedMessage());
    }
    return refusedMessage();
}

QCoro::Task<QString> PurchasingAccess::actorName(js::Value pharmacyId)
{
    co_return co_await CurrentSession::currentUserName(js::jsStr(pharmacyId));
}

} // namespace vamlor::models
