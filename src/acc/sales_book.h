#pragma once

// Sales, sales returns, electronic invoice states and refill reminders.

#include "acc/lookup_warmup.h"
#include "acc/store_core.h"

namespace vamlor::acc {

class SalesBook : public virtual StoreCore
{
public:
    // One pharmacy's records (pharmacyId compared as stored), stored order.
    List getSales(const Value &pharmacyId) const;
    List getSalesReturns(const Value &pharmacyId) const;
    // The pharmacy's sales whose date reads as an instant from fromMs to
    // untilMs (both included), in stored order; a sale with an unreadable
    // date is in no range. Found through a lookup by day, so a day's or a
    // week's sales cost what they hold, not what the books hold.
    List salesDatedWithin(const Value &pharmacyId, double fromMs, double untilMs) const;
    // The same sales read by field: `fields` of each (fieldsAt) and the
    // fields of its lines (itemFieldsAt with "items"), without decoding the
    // rest of a packed record.
    FieldsSnapshot salesFieldsDatedWithin(const Value &pharmacyId, double fromMs, double untilMs,
                                          const QList<QLatin1StringView> &fields) const;
    // The sales (every pharmacy's) filed under the UTC days that hold any
    // instant from fromMs to untilMs (either may be infinite), and those
    // whose date cannot be read, by field as salesFieldsDatedWithin reads
    // them, in stored order: a superset of the range's sales that a caller
    // narrows as it likes, for what a day's sales cost. None while the
    // lookup by day cannot be used (the sales must be walked then).
    std::optional<FieldsSnapshot> salesFieldsAroundDays(double fromMs, double untilMs,
                                                        const QList<QLatin1StringView> &fields) const;
    // The lookup by day, for a page to have it built away from the
    // interface (LookupWarmup) before its first use.
    static QList<LookupName> dayLookups();
    // The pharmacy's sales in a range of plain local days ({from, to}, read
    // as the period totals read it: a date that cannot be read is in every
    // range, a bound that cannot be read is ignored), in stored order.
    // Through the lookup by day too, so a month's sales cost what the month
    // holds.
    List salesInRange(const Value &pharmacyId, const Value &range) const;
    // The earliest instant a sale of the pharmacy is dated at (dates that
    // cannot be read left out), none without such a sale; through the lookup
    // by day, which finds it among the oldest day's sales.
    std::optional<double> firstSaleMs(const Value &pharmacyId) const;
    // The pharmacy's first `count` sales in stored order (the newest first),
    // read without copying the others.
    List firstSales(const Value &pharmacyId, qsizetype count) const;
    // The refusal text of a sale that leaves more than half a cent unpaid
    // without a registered customer of the pharmacy; none when it may be saved.
    std::optional<QString> creditSaleCustomerError(const Value &pharmacyId, const Value &totalAmount,
                                                   const Value &paidAmount, const Value &customerId) const;
    // The completed sale; a refusal (credit without a customer, stock short,
    // an entry that would not balance) writes nothing. Completes id ("sl"),
    // date, exchangeRate and pegToUSD, takes the stock, posts the sale and
    // its cost and schedules refills.
    OpResult<Record> addSale(Record sale);
    // The stored sale with the patch put over it, its two entries posted
    // again; refused (saleGoneMessage) for an unknown id and for an entry
    // that would not balance, with nothing changed. Stock and lines are not
    // touched.
    OpResult<Record> updateSale(const Value &id, const Record &patch);
    static QString saleGoneMessage();
    // Whether the books hold a sale of the pharmacy made from the point-of-sale
    // cart that carried this token (the sale's `ticketToken`): a cart
    // restored after a crash that is already sold must not be sold again.
    bool isTicketSold(const Value &pharmacyId, const QString &ticketToken);
    // The lookup isTicketSold reads: at a year of sales it is built on the
    // thread pool (LookupWarmup) before a restored cart is looked up.
    static QList<LookupName> ticketLookups();
    // Removes the sale (any pharmacy), its entries, and gives its stock back.
    // Refused while returns refer to it, or while the customer's payments
    // would exceed what his other sales still owe; nothing changes then.
    OpResult<> deleteSale(const Value &id);
    // The "sale" entry (cash and receivable against sales) and the "cogs"
    // entry of a sale, under its reference.
    void postSaleEntry(const Value &pharmacyId, const Record &sale);
    // Electronic invoice state kept on the sale: einvoiceStatus "pending"
    // (waiting in the outbox), "sent" or "failed" (einvoiceError holds the
    // server's or client's text). Sales stored without it were never tracked.
    // An unknown sale id changes nothing.
    void setSaleEInvoiceStatus(const Value &saleId, const QString &status, const QString &error = {});
    // The pharmacy's sales whose electronic invoice failed, stored order.
    List getFailedEInvoices(const Value &pharmacyId) const;

    // Completes id ("rs") and date, stores the return, puts its goods back
    // and posts it. Returns the completed map.
    Record addSalesReturn(Record ret);
    // The stored return with the patch put over it; stock moves by the
    // difference per item and unit, entries are posted again. Refused, with
    // nothing changed, for an unknown id (returnGoneMessage), when packs or
    // loose units it would take back out are no longer on hand (sold again
    // since), or when an entry would not balance.
    OpResult<Record> updateSalesReturn(const Value &id, const Record &patch);
    static QString returnGoneMessage();
    // The "sales_return" entry (to receivables while the sale still owes,
    // else cash) and the "cogs_reversal" entry, under the return's id.
    void postSalesReturnEntry(const Value &pharmacyId, const Record &ret);
    // Refill reminders ("rr"), stored order.
    List getRefillReminders(const Value &pharmacyId) const;
    // One reminder per line with a treatment duration, two days before the
    // treatment ends, for a registered customer with a phone; else none.
    void createRefillRemindersForSale(const Value &pharmacyId, const Record &sale);
    // Defaults (id, "pending", "whatsapp", createdAt) under the given keys.
    Record addRefillReminder(const Record &reminder);
    // Pending reminders due by today's local midnight, earliest first.
    List getDueRefillReminders(const Value &pharmacyId) const;
    // The changed reminder; none for an unknown id.
    std::optional<Record> markRefillReminderSent(const Value &id);
    std::optional<Record> dismissRefillReminder(const Value &id);
    std::optional<Record> reactivateRefillReminder(const Value &id);
    void deleteRefillReminder(const Value &id);

private:
    // The lookup of the sales by UTC day; none while the sales must be
    // walked instead (a record without an id has no place in it).
    const SecondaryIndex *salesDays() const;
    // The keys of the lookup's days from firstDay to lastDay (UTC day
    // numbers, either end may be infinite).
    static QStringList dayKeys(const SecondaryIndex &days, double firstDay, double lastDay);
    // The sales filed under the keys, in stored order.
    QList<const Slot *> slotsFiledUnder(const SecondaryIndex &days, const QStringList &keys) const;
    List salesFiledUnder(const SecondaryIndex &days, const QStringList &keys) const;
    // The slots of the pharmacy's sales dated from fromMs to untilMs, in
    // stored order; none when the sales must be walked instead.
    std::optional<QList<const Slot *>> slotsDatedWithin(const Value &pharmacyId, double fromMs,
                                                        double untilMs) const;
};

// The store, seen through this face.
SalesBook &salesBook();

} // namespace vamlor::acc
