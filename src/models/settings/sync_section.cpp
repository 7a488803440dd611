/*
 * Shows whether the computer is online and which of the pharmacy's writes are still queued, and
 * runs a sync on demand. Everything outside comes through the Ports functions, so the section
 * itself names the real services only in systemPorts(). refresh() fills the flag and rows that the
 * status text and canSync() use, so both are as old as the last refresh. syncNow() is static and
 * works on its own copy of the ports; the caller asks canSync() before it and calls refresh()
 * after it.
 */
#include "models/settings/sync_section.h"

#include "acc/views/outbox_item_view.h"
#include "core/js/counted_noun.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/connectivity.h"
#include "core/sync/outbox.h"
#include "core/sync/sync_engine.h"
#include "models/settings/settings_model.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;

// Each function looks up its service when called, not when the ports are made.
SyncSection::Ports SyncSection::systemPorts()
{
    Ports p;
    p.connectivity = [] { return platform::Connectivity::instance().current(); };
    p.queue = [] { return sync::Outbox::current().queue(); };
    p.trySync = [] { return sync::SyncEngine::instance().trySync(); };
    p.lastStatus = [] { return sync::SyncEngine::instance().lastStatus(); };
    p.followStatus = [](QObject *context, std::function<void()> onStatus) {
        // The context is the connection's receiver, so Qt drops the connection when that object is
        // destroyed and the callback cannot run after it.
        QObject::connect(&sync::SyncEngine::instance(), &sync::SyncEngine::statusChanged, context,
                         [onStatus = std::move(onStatus)] { onStatus(); });
    };
    return p;
}

SyncSection::SyncSection(js::Value pharmacyId, Ports ports, StaffAtControls staffAtControls)
    : pid_(std::move(pharmacyId)), ports_(std::move(ports)), staffAtControls_(std::move(staffAtControls))
{
}

void SyncSection::refresh()
{
    // The two reads have separate try blocks so that a failure of one does not stop the other.
    // "none" wins over any other kind in the list, and an empty list says nothing, so the flag
    // stays.
    try {
        const QStringList kinds = ports_.connectivity();
        if (kinds.contains(u"none"_s))
            online_ = false;
        else if (!kinds.isEmpty())
            online_ = true;
    } catch (...) {
        // The platform cannot tell: the flag shown stays.
    }
    try {
        // Rows are gathered in a local list and assigned last, so an exception halfway leaves the
        // old rows whole.
        QList<Row> rows;
        for (const js::Record &item : itemsOf(pid_, ports_.queue()))
            rows.append(rowOf(item));
        rows_ = rows;
    } catch (...) {
        // The queue cannot be read now: the list shown stays.
    }
}

// Four cases from two questions. With 3 pending, the offline text says they await sync and the
// online one that they are being synced; with 0 the count is left out.
QString SyncSection::statusText(bool online, int pending)
{
    const QString n = js::countedNoun(pending, u"عملية"_s, u"عمليات"_s);
    if (!online)
        return pending > 0 ? u"🔴 غير متصل — "_s + n + u" بانتظار المزامنة"_s : u"🔴 غير متصل"_s;
    return pending > 0 ? u"🟡 جارٍ المزامنة — "_s + n + u" متبقية"_s : u"🟢 متصل ومتزامن بالكامل"_s;
}

SyncSection::Row SyncSection::rowOf(const js::Record &item)
{
    const acc::OutboxItemView view(item);
    const js::Value at = view.queuedAt();
    return {view.operation(), js::present(at) ? js::shortDate(at) + u' ' + js::shortTime(at) : u"—"_s};
}

QList<js::Record> SyncSection::itemsOf(const js::Value &pharmacyId, const QList<js::Record> &queue)
{
    // Ids are compared in text form, so a pharmacy id held as the number 7 matches items marked
    // "7".
    const QString pid = js::jsStr(pharmacyId);
    QList<js::Record> mine;
    for (const js::Record &item : queue)
        if (acc::OutboxItemView(item).pharmacyId() == pid)
            mine.append(item);
    return mine;
}

QString SyncSection::offlineMessage()
{
    return u"لا يوجد اتصال بالإنترنت حاليًا"_s;
}

QString SyncSection::startedMessage()
{
    return u"جارٍ المزامنة..."_s;
}

QString SyncSection::unreachableMessage()
{
    return u"تعذّر الوصول إلى الخادم — العمليات محفوظة وستُرسَل عند عودة الاتصال"_s;
}

// The staff check comes first, so a staff member who is also offline gets the owner-only message.
OpResult<> SyncSection::canSync() const
{
    if (staffAtControls_ && staffAtControls_())
        return OpResult<>::refused(SettingsModel::ownerOnlyMessage());
    if (!online_)
        return OpResult<>::refused(offlineMessage());
    return OpResult<>::ok();
}

// Taking the ports by value keeps their functions alive in the coroutine's frame, since lastStatus
// is called after the wait, when the section may be gone.
QCoro::Task<OpResult<QString>> SyncSection::syncNow(Ports ports)
{
    std::exception_ptr failure;
    try {
        async::SharedTask<> run = ports.trySync();
        co_await run;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return OpResult<QString>::refused(acc::refusalMessageOf(failure));
    // A pass that got no answer ends without an error of its own: the
    // writes are still queued, and the owner must not read that as done.
    if (const std::optional<sync::SyncStatus> status = ports.lastStatus(); status && status->serverUnreachable)
        co_return OpResult<QString>::refused(unreachableMessage());
    co_return OpResult<QString>::ok(u"اكتملت المزامنة"_s);
}

} // namespace vamlor::models
