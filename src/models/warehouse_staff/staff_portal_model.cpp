/*
 * Runs a warehouse staff member's session and the lists that go with their role. start checks the
 * stored token, fills the staff record and the tab, refreshes once and only then starts the timer
 * that repeats refreshAll. Each load awaits the server and stores its result only if the model
 * still exists and no newer load of the same list has begun. Actions and scans share one SendKeys,
 * report by toast and reload the lists they affect.
 */
#include "models/warehouse_staff/staff_portal_model.h"

#include "core/api/warehouse_staff_api.h"
#include "core/async/detach.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/js/js_values.h"

#include <QLatin1StringView>
#include <QPointer>

#include <stdexcept>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;
using api::WarehouseStaffApi;

} // namespace

StaffPortalModel::StaffPortalModel(QObject *parent) : QObject(parent)
{
    // The timer is only set up here; start sets it running once the session is confirmed.
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, [this] { async::detach(refreshAll()); });
}

QString StaffPortalModel::role() const
{
    // Without a staff record the role is the text null, which matches neither picker nor courier,
    // so refreshAll would load attendance alone.
    return staff_ ? staffRole(*staff_) : QStringLiteral("null");
}

void StaffPortalModel::setTab(const QString &tab)
{
    if (tab_ == tab)
        return;
    tab_ = tab;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> StaffPortalModel::token()
{
    std::optional<QString> t = co_await auth::WarehouseStaffAuth::instance().token();
    // An empty stored token counts as none, which leaves callers a single case to test.
    if (t && t->isEmpty())
        t.reset();
    co_return t;
}

QCoro::Task<> StaffPortalModel::start()
{
    // The model may be destroyed while a coroutine waits. The QPointer then turns null, so it is
    // tested after an await and before members are touched.
    QPointer<StaffPortalModel> self(this);
    const std::optional<QString> t = co_await token();
    if (!self)
        co_return;
    if (!t) {
        Q_EMIT navigate(loginPath());
        co_return;
    }
    StaffMeOutcome outcome = StaffMeOutcome::retry;
    js::Value reply;
    try {
        reply = co_await WarehouseStaffApi::instance().me(*t);
        outcome = staffMeOutcome(reply);
    } catch (...) {
        outcome = staffMeOutcome(std::current_exception());
    }
    // The outcome is carried out of the try block because C++ does not allow co_await inside a
    // catch handler.
    if (outcome == StaffMeOutcome::forget) {
        // This runs before self is tested, so a rejected session is forgotten even when the page
        // has already gone.
        co_await auth::WarehouseStaffAuth::instance().forget();
        if (self)
            Q_EMIT navigate(loginPath());
        co_return;
    }
    if (!self)
        co_return;
    // The stored session is kept and start returns before reaching the timer; a retry means
    // calling start again.
    if (outcome == StaffMeOutcome::retry) {
        retry_ = true;
        Q_EMIT changed();
        co_return;
    }
    retry_ = false;
    // signedIn is given only when staffOfMe finds a record, so staff_ holds a value from here on.
    // It must be set before role() is read for the tab.
    staff_ = staffOfMe(reply);
    tab_ = staffStartTab(role());
    Q_EMIT changed();
    co_await refreshAll();
    // Starting the timer last puts the first tick a full interval after the first refresh. The
    // lists that refreshAll detached may still be loading at this point.
    if (self)
        timer_.start();
}

QCoro::Task<> StaffPortalModel::refreshAll()
{
    QPointer<StaffPortalModel> self(this);
    // Only attendance is awaited; the role's lists are then loaded side by side. A member with the
    // role both gets the picker queue, the routes and the direct orders.
    co_await loadAttendance();
    if (!self)
        co_return;
    if (staffIsPicker(role()))
        async::detach(loadPicker());
    if (staffIsCourier(role())) {
        async::detach(loadRoutes());
        async::detach(loadDirect());
    }
}

QCoro::Task<> StaffPortalModel::logout()
{
    QPointer<StaffPortalModel> self(this);
    // Stopping the timer first keeps a periodic refresh from starting while the logout is awaited.
    timer_.stop();
    co_await auth::WarehouseStaffAuth::instance().logout();
    if (self)
        Q_EMIT navigate(loginPath());
}

QCoro::Task<> StaffPortalModel::loadAttendance()
{
    QPointer<StaffPortalModel> self(this);
    // The ticket is taken before the first await, so tickets follow the order of the calls and not
    // the order in which replies arrive.
    const quint64 ticket = attendanceLoads_.take();
    try {
        const std::optional<QString> t = co_await token();
        const js::Value reply = co_await WarehouseStaffApi::instance().attendanceToday(t.value_or(QString()));
        if (!self || !attendanceLoads_.isLatest(ticket))
            co_return;
        attendance_ = staffAttendanceOf(reply);
        Q_EMIT changed();
    } catch (...) {
        // The card keeps what it showed.
    }
}

QCoro::Task<> StaffPortalModel::loadPicker()
{
    QPointer<StaffPortalModel> self(this);
    const quint64 ticket = pickerLoads_.take();
    try {
        const std::optional<QString> t = co_await token();
        const js::Value reply = co_await WarehouseStaffApi::instance().orders(t.value_or(QString()));
        // _rows would read a reply that is not an object as an empty list, and the page would show
        // an empty queue. Throwing makes it an error instead.
        if (!reply.isMap())
            throw std::runtime_error("ردّ الخادم بشكل غير متوقَّع");
        // Rows are read into a local first, so a throw leaves the earlier queue and counts in
        // place and only sets ordersError_.
        const QList<js::Record> rows = _rows(reply);
        if (!self || !pickerLoads_.isLatest(ticket))
            co_return;
        pendingCount_ = QString::number(rows.size());
        doneToday_ = whStr(reply.toMap().value(L("completed_today")));
        orders_ = rows;
        ordersError_.reset();
    } catch (...) {
        // A late failure is dropped like a late success, so it cannot put an error over newer
        // rows.
        if (!self || !pickerLoads_.isLatest(ticket))
            co_return;
        ordersError_ = whErrorText(std::current_exception());
    }
    Q_EMIT changed();
}

QCoro::Task<> StaffPortalModel::loadRoutes()
{
    QPointer<StaffPortalModel> self(this);
    const quint64 ticket = routeLoads_.take();
    try {
        const std::optional<QString> t = co_await token();
        const js::Value reply = co_await WarehouseStaffApi::instance().routes(t.value_or(QString()));
        const QList<js::Record> rows = _rows(reply);
        if (!self || !routeLoads_.isLatest(ticket))
            co_return;
        routes_ = rows;
        routesError_.reset();
    } catch (...) {
        if (!self || !routeLoads_.isLatest(ticket))
            co_return;
        // routes_ is left alone, so the last good routes remain available beside the error.
        routesError_ = whErrorText(std::current_exception());
    }
    Q_EMIT changed();
}

QCoro::Task<> StaffPortalModel::loadDirect()
{
    QPointer<StaffPortalModel> self(this);
    const quint64 ticket = directLoads_.take();
    QList<js::Record> rows;
    try {
        const std::optional<QString> t = co_await token();
        rows = _rows(co_await WarehouseStaffApi::instance().deliveryOrders(t.value_or(QString())));
    } catch (...) {
        rows.clear(); // the card goes away without a message
    }
    // A failure passes through here as well, as an empty list, and replaces the orders only while
    // it is still the newest load.
    if (!self || !directLoads_.isLatest(ticket))
        co_return;
    direct_ = rows;
    Q_EMIT changed();
}

QCoro::Task<bool> StaffPortalModel::act(QString path, js::Value body, QString success)
{
    QPointer<StaffPortalModel> self(this);
    // This copy keeps the keys alive when the model is destroyed during the send, so the request
    // can still be closed.
    std::shared_ptr<SendKeys> keys = keys_;
    const QString request = SendKeys::requestOf(QStringLiteral("POST"), path, body);
    // The repeat gets no toast, since the send already out brings its own.
    if (keys->isOut(request))
        co_return false;
    const QString key = keys->keyFor(request);
    try {
        const std::optional<QString> t = co_await token();
        co_await WarehouseStaffApi::instance().act(path, body, t.value_or(QString()), key);
    } catch (...) {
        // The request is closed before self is tested, because it has ended whether or not a model
        // is left to show the message.
        keys->ended(request, std::current_exception());
        if (self)
            Q_EMIT toast(whErrorText(std::current_exception()));
        co_return false;
    }
    keys->ended(request);
    if (self)
        Q_EMIT toast(success);
    // True is returned even when the model has gone, so callers must test their own self before
    // reloading.
    co_return true;
}

QCoro::Task<bool> StaffPortalModel::scan(QString code)
{
    // Normalising comes before the request is formed, so the same code typed in Arabic or Latin
    // digits, or with spaces around it, counts as one request.
    const QString typed = staffCodeOf(code);
    if (typed.isEmpty())
        co_return false;
    QPointer<StaffPortalModel> self(this);
    std::shared_ptr<SendKeys> keys = keys_;
    // This body only identifies the request; the API's scan call takes the code itself.
    js::Record body;
    body.insert(L("code"), typed);
    const QString request = SendKeys::requestOf(QStringLiteral("POST"), WarehouseStaffApi::scanPath(), body);
    if (keys->isOut(request))
        co_return false;
    const QString key = keys->keyFor(request);
    js::Value reply;
    try {
        const std::optional<QString> t = co_await token();
        reply = co_await WarehouseStaffApi::instance().scan(typed, t.value_or(QString()), key);
    } catch (...) {
        keys->ended(request, std::current_exception());
        if (self)
            Q_EMIT toast(whErrorText(std::current_exception()));
        co_return false;
    }
    keys->ended(request);
    if (!self)
        co_return true;
    Q_EMIT toast(staffScanToast(reply));
    // A scan changes the day's check-in or check-out, so the card is reloaded, without holding up
    // the answer to the caller.
    async::detach(loadAttendance());
    co_return true;
}

QCoro::Task<> StaffPortalModel::startPrep(QString orderId)
{
    QPointer<StaffPortalModel> self(this);
    // self stands after the await in the condition because the model may be destroyed while act is
    // running. The queue is reloaded only after a success.
    if (co_await act(WarehouseStaffApi::startPrepPath(orderId), js::jsUndefined(), QStringLiteral("تم بدء التحضير")) && self)
        async::detach(loadPicker());
}

QCoro::Task<> StaffPortalModel::completePrep(QString orderId)
{
    QPointer<StaffPortalModel> self(this);
    if (co_await act(WarehouseStaffApi::completePrepPath(orderId), js::jsUndefined(),
                     QStringLiteral("تم إكمال التجهيز ✅")) && self)
        async::detach(loadPicker());
}

QCoro::Task<> StaffPortalModel::startRoute(QString routeId)
{
    QPointer<StaffPortalModel> self(this);
    if (co_await act(WarehouseStaffApi::startRoutePath(routeId), js::jsUndefined(), QStringLiteral("تم بدء خط السير"))
        && self)
        async::detach(loadRoutes());
}

QCoro::Task<> StaffPortalModel::completeRoute(QString routeId)
{
    QPointer<StaffPortalModel> self(this);
    if (co_await act(WarehouseStaffApi::completeRoutePath(routeId), js::jsUndefined(),
                     QStringLiteral("تم إنهاء خط السير ✅")) && self)
        async::detach(loadRoutes());
}

QCoro::Task<> StaffPortalModel::skipStop(QString stopId, std::optional<QString> promptAnswer)
{
    // An empty answer still gives a body, with a null reason, and the stop is skipped.
    const std::optional<js::Record> body = skipBody(promptAnswer);
    if (!body)
        co_return;
    QPointer<StaffPortalModel> self(this);
    if (co_await act(WarehouseStaffApi::skipStopPath(stopId), *body, QStringLiteral("تم تخطّي التوقّف")) && self)
        async::detach(loadRoutes());
}

QCoro::Task<bool> StaffPortalModel::deliver(QString orderId, QString code, QString recipient)
{
    const acc::OpResult<js::Record> body = deliverBody(code, recipient);
    // A refused body never reaches act, which toasts only what it sends, so the refusal is shown
    // here.
    if (!body) {
        Q_EMIT toast(body.msg());
        co_return false;
    }
    QPointer<StaffPortalModel> self(this);
    const bool done = co_await act(WarehouseStaffApi::deliverPath(orderId), body.value(),
                                   QStringLiteral("تم تأكيد التسليم ✅"));
    if (done && self) {
        // The order id does not tell whether the order belongs to a route stop or to the direct
        // orders, so both lists are reloaded.
        async::detach(loadRoutes());
        async::detach(loadDirect());
    }
    co_return done;
}

// Nothing is caught or stored here: a failed fetch reaches the caller as an exception, unlike in
// the loads above.
QCoro::Task<js::Value> StaffPortalModel::pickingList(QString orderId)
{
    const std::optional<QString> t = co_await token();
    co_return co_await WarehouseStaffApi::instance().pickingList(orderId, t.value_or(QString()));
}

} // namespace vamlor::models
