#pragma once

// A point of sale that asks the cloud nothing, for the benchmarks: the safety
// checks find nothing, no shared sale number is reserved, the maker is
// "كاشير" and no electronic invoice is reported.

#include "core/api/safety_check_result.h"
#include "models/pos/pos_controller.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::bench {

namespace quiet_pos {

inline QCoro::Task<api::SafetyCheckResult> nothingFound()
{
    co_return api::SafetyCheckResult{};
}
inline QCoro::Task<std::optional<qint64>> noNumber()
{
    co_return std::nullopt;
}
inline QCoro::Task<QString> cashier()
{
    co_return QStringLiteral("كاشير");
}

} // namespace quiet_pos

inline models::PosController::Backend quietPosBackend()
{
    models::PosController::Backend b;
    b.checkInteractions = [](js::List) { return quiet_pos::nothingFound(); };
    b.checkAllergy = [](QString, js::List, QString) { return quiet_pos::nothingFound(); };
    b.pharmacyToken = [] { return QString(); };
    b.reserveNumber = [](js::Value) { return quiet_pos::noNumber(); };
    b.userName = [](QString) { return quiet_pos::cashier(); };
    b.reportEInvoice = [](js::Record) {};
    return b;
}

} // namespace vamlor::bench
