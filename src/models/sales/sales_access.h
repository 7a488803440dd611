#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vamlor::models {

// Whether the person at the controls may edit and delete sales documents
// (the hideable section "sales-edit-delete"). The pages hide their edit and
// delete buttons from a member who may not; the page models ask again right
// before they write, so a button left on screen by a staff switch, or an
// action reached another way, still changes nothing.
class SalesAccess
{
public:
    SalesAccess() = delete;

    static QString sectionKey() { return QStringLiteral("sales-edit-delete"); }

    // The active member's access, read afresh: the stored member of the
    // pharmacy and its user record, as the frame reads them. Fails closed
    // like the frame: a staff session whose member cannot be read may not.
    static QCoro::Task<bool> mayEditDelete(js::Value pharmacyId);
    static QString deniedMessage();

    // Tests: answer every check with this function; an empty one restores
    // the stored access.
    using Check = std::function<bool(const js::Value &pharmacyId)>;
    static void setCheckForTests(Check check);
};

} // namespace vamlor::models
