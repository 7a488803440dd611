/*
 * Turns the treatment lengths on a sale's lines into refill reminders and carries them through
 * their statuses. createRefillRemindersForSale works out the dates and hands the fields to
 * addRefillReminder, which adds the defaults and stores the record as pending.
 * getDueRefillReminders then picks the pending ones whose time has come, earliest first. Marking
 * as sent, dismissing and reactivating all go through patchRefill, which rewrites one stored
 * reminder found by its id.
 */
#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDateTime>

#include <cmath>
#include <functional>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

QString isoOfMs(qint64 ms)
{
    return js::toIsoJs(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

// The change runs on the record that findById returned, and nothing is stored until accReplace
// writes it back. An unknown id changes nothing and gives nullopt, so a caller can tell that the
// reminder is gone.
std::optional<js::Record> patchRefill(AccountingDB &db, const js::Value &id,
                                      const std::function<void(js::Record &)> &change)
{
    std::optional<js::Record> reminder = db.findById(AccountingDB::kRefill(), id);
    if (!reminder)
        return std::nullopt;
    change(*reminder);
    db.accReplace(AccountingDB::kRefill(), *reminder);
    return reminder;
}

} // namespace

AccountingDB::List SalesBook::getRefillReminders(const Value &pharmacyId) const
{
    return recordsOf(kRefill(), pharmacyId);
}

// A line for 30 days sold on 10 March ends on 9 April and is to be reminded on 7 April. Without a
// known customer who has a phone, the sale leaves no reminders.
void SalesBook::createRefillRemindersForSale(const Value &pharmacyId, const Record &sale)
{
    Operation op(self());
    const std::optional<Record> customer = customerOf(self(), pharmacyId, sale.value("customerId"_L1));
    if (!customer || !given(customer->value("phone"_L1)))
        return;
    const Value items = sale.value("items"_L1);
    if (!items.isArray())
        return;
    const double saleMs = js::jsTime(sale.value("date"_L1));
    for (const Value &v : items.toArray()) {
        const Record line = v.toMap();
        qint64 days = 0;
        try {
            days = js::pi(line.value("durationDays"_L1));
        } catch (const std::out_of_range &) {
            continue; // digits beyond 64 bits name no treatment length
        }
        if (days <= 0)
            continue;
        // A sale without a readable date cannot place its reminder.
        if (std::isnan(saleMs))
            continue;
        const qint64 end = AccountingDB::addDaysLocal(qint64(saleMs), days);
        // Two days before the end, so a treatment of 1 day gets a reminder time one day before the
        // sale itself.
        const qint64 remind = AccountingDB::addDaysLocal(end, -2);

        Record reminder;
        reminder.insert("pharmacyId"_L1, pharmacyId);
        reminder.insert("customerId"_L1, customer->value("id"_L1));
        reminder.insert("customerName"_L1, customer->value("name"_L1));
        reminder.insert("customerPhone"_L1, customer->value("phone"_L1));
        reminder.insert("stockId"_L1, line.value("stockId"_L1));
        reminder.insert("itemName"_L1, line.value("name"_L1));
        reminder.insert("saleId"_L1, sale.value("id"_L1));
        reminder.insert("saleDate"_L1, sale.value("date"_L1));
        reminder.insert("durationDays"_L1, days);
        reminder.insert("endDate"_L1, isoOfMs(end));
        reminder.insert("reminderDate"_L1, isoOfMs(remind));
        addRefillReminder(reminder);
    }
}

AccountingDB::Record SalesBook::addRefillReminder(const Record &reminder)
{
    Operation op(self());
    Record record;
    record.insert("id"_L1, newIdBase36(u"rr"_s));
    record.insert("status"_L1, u"pending"_s);
    record.insert("channel"_L1, u"whatsapp"_s);
    record.insert("createdAt"_L1, iso());
    // Copied after the defaults, so an id, status, channel or createdAt given by the caller
    // replaces the one set above.
    for (auto it = reminder.cbegin(); it != reminder.cend(); ++it)
        record.insert(it.key(), it.value());
    record = cloneRecord(record);
    accPrepend(kRefill(), record);
    return record;
}

// The cut is the start of a day: a reminder set for 09:00 on that day is not due yet, one set for
// the evening before is. Without a cut nothing is due.
AccountingDB::List SalesBook::getDueRefillReminders(const Value &pharmacyId) const
{
    const std::optional<qint64> cut = js::localDayStartMs(js::dateISO());
    const Value pending(u"pending"_s);
    List due;
    for (const Value &v : getRefillReminders(pharmacyId)) {
        const Record r = v.toMap();
        if (r.value("status"_L1) != pending)
            continue;
        const double t = js::jsTime(r.value("reminderDate"_L1));
        if (cut && !std::isnan(t) && t <= double(*cut))
            due.append(v);
    }
    // Unreadable times were left out above, so the comparison works on real numbers and gives a
    // consistent order.
    return sorted(due, [](const Value &a, const Value &b) {
        const double ta = js::jsTime(a.toMap().value("reminderDate"_L1));
        const double tb = js::jsTime(b.toMap().value("reminderDate"_L1));
        return ta < tb ? -1 : (ta > tb ? 1 : 0);
    });
}

std::optional<AccountingDB::Record> SalesBook::markRefillReminderSent(const Value &id)
{
    return patchRefill(self(), id, [](Record &r) {
        r.insert("status"_L1, u"sent"_s);
        r.insert("sentAt"_L1, iso());
    });
}

std::optional<AccountingDB::Record> SalesBook::dismissRefillReminder(const Value &id)
{
    return patchRefill(self(), id, [](Record &r) { r.insert("status"_L1, u"dismissed"_s); });
}

// The current status is not checked, so sent and dismissed reminders alike go back to pending. The
// sentAt field stays in the record as null, which wipes the time of an earlier sending.
std::optional<AccountingDB::Record> SalesBook::reactivateRefillReminder(const Value &id)
{
    return patchRefill(self(), id, [](Record &r) {
        r.insert("status"_L1, u"pending"_s);
        r.insert("sentAt"_L1, Value(nullptr));
    });
}

void SalesBook::deleteRefillReminder(const Value &id)
{
    Operation op(self());
    accRemove(kRefill(), id);
}

} // namespace vamlor::acc
