#pragma once

// A point of sale that asks the cloud nothing, for tests and test children
// that sell without a server: the safety checks find nothing, no shared sale
// number is reserved (the store numbers the sale), the maker is "كاشير" and
// no electronic invoice is reported.

#include "core/api/safety_check_result.h"
#include "core/js/value.h"
#include "models/pos/pos_controller.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::test {

namespace offline_pos {

inline QCoro::Task<api::SafetyCheckResult> nothingFound()
{
    co_return api::SafetyCheckResult{};
}

inline QCoro::Task<std::optional<qint64>> noSharedNumber()
{
    co_return std::nullopt;
}

inline QCoro::Task<QString> cashierName()
{
    co_return QStringLiteral("كاشير");
}

} // namespace offline_pos

inline models::PosController::Backend offlinePosBackend()
{
    models::PosController::Backend b;
    b.checkInteractions = [](js::List) { return offline_pos::nothingFound(); };
    b.checkAllergy = [](QString, js::List, QString) { return offline_pos::nothingFound(); };
    b.pharmacyToken = [] { return QString(); };
    b.reserveNumber = [](js::Value) { return offline_pos::noSharedNumber(); };
    b.userName = [](QString) { return offline_pos::cashierName(); };
    b.reportEInvoice = [](js::Record) {};
    return b;
}

} // namespace vamlor::test
