#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/warehouse/wh_orders.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace vamlor::models {

// The warehouse staff portal's rules and texts, without widgets.

// --- staff member and role ---------------------------------------------------

// The role of the staff record (jsStr, so a missing role reads "null").
QString staffRole(const js::Record &staff);
QString staffRoleLabel(const QString &role);
bool staffIsPicker(const QString &role);
bool staffIsCourier(const QString &role);
// The role tabs are shown only to a member who both picks and delivers.
bool staffShowsRoleTabs(const QString &role);
// "picker" for pickers, else "courier".
QString staffStartTab(const QString &role);

// What the start makes of the "/warehouse-staff/me" request.
enum class StaffMeOutcome {
    signedIn, // the reply holds the staff record
    forget,   // the server refused the token, or the reply has no staff object
    retry,    // no connection or a server error: the session is kept
};
StaffMeOutcome staffMeOutcome(const js::Value &reply);
StaffMeOutcome staffMeOutcome(const std::exception_ptr &error);
std::optional<js::Record> staffOfMe(const js::Value &reply);
QString staffRetryText();

// --- attendance ----------------------------------------------------------------

struct StaffAttendance
{
    int state = -1; // -1 not loaded, 0 not in today, 1 in, 2 in and out
    QString text = QStringLiteral("جارٍ التحميل...");
};
StaffAttendance staffAttendanceOf(const js::Value &reply);
QString staffScanToast(const js::Value &reply);

// --- the portal's single toast ----------------------------------------------

// One toast at a time: a new one replaces the one shown and is removed
// kShowMs after it was shown.
class StaffToast
{
public:
    static constexpr qint64 kShowMs = 2600;
    void show(const QString &message, qint64 nowMs);
    std::optional<QString> visibleAt(qint64 nowMs) const;
    qint64 removeAtMs() const { return shownMs_ + kShowMs; }

private:
    std::optional<QString> message_;
    qint64 shownMs_ = 0;
};

// --- picker queue --------------------------------------------------------------

QString pickerStatusLabel(const QString &status);
bool pickerIsUrgent(const js::Record &order);
QString pickerDetailText(const js::Record &order);
// "confirmed" orders start preparing; any other status finishes it.
bool pickerStarts(const js::Record &order);

QString pickingPharmacyLine(const js::Value &reply);
struct PickingItem
{
    std::optional<QString> shelf; // none: "بلا رف"
    QString name;
    QString details;              // barcode, manufacturer, strength, form; empty for none
    QString qty;
};
QList<PickingItem> pickingItems(const js::Value &reply);

// --- courier routes --------------------------------------------------------------

enum class RouteAction { none, start, complete };
struct RouteButton
{
    RouteAction action = RouteAction::none;
    bool enabled = false;
};
RouteButton routeButton(const js::Record &route);
QString routeSubtitle(const js::Record &route);
QList<js::Record> routeStops(const js::Record &route);

struct StopMark
{
    QString text;
    WhTone tone = WhTone::plain;
};
StopMark stopMark(const js::Record &stop);
QString stopTitle(const js::Record &stop);
QString stopOrderNo(const js::Record &stop);
QString stopAddressLine(const js::Record &stop);
// Deliver and skip are offered for a pending stop of a route being driven.
bool stopOffersActions(const js::Record &route, const js::Record &stop);
QString directOrderText(const js::Record &order);

// The skip of a stop after its prompt: none (cancelled or dismissed) aborts
// the skip; an answer given is sent as typed, empty as null.
std::optional<js::Record> skipBody(const std::optional<QString> &promptAnswer);
// A gate or delivery code as typed: trimmed, with Arabic-Indic digits read
// as the digits they are, as every number field of the program reads them.
QString staffCodeOf(const QString &typed);
// The delivery body; refused with a blank code.
acc::OpResult<js::Record> deliverBody(const QString &code, const QString &recipient);

} // namespace vamlor::models
