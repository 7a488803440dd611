#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::models {

// Where the program opens: the stored pharmacy session wins (its dashboard),
// then a stored warehouse-staff session (the portal), else the role page.
class SplashModel
{
public:
    SplashModel() = delete;

    // Restores the sessions through the session services and gives the
    // location to open. Never throws: a session that cannot be restored for
    // any reason counts as absent. A restored pharmacy also sets the currency
    // symbol; the staff session is not tried when the pharmacy's restores.
    static QCoro::Task<QString> decide();
};

} // namespace vamlor::models
