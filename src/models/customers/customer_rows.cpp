/*
 * Works out what each customer of a pharmacy bought and owes, and keeps those figures in step with
 * the books. CustomerBooks fills a table by customer id text in one walk, either whole or in
 * slices through readUntil. After a committed change, affectedBy names the customers concerned and
 * refresh reads them again; when affectedBy gives none, the figures have to be read anew. rowOf
 * then joins the table with customer records, and CustomerRows counts, sorts and searches the
 * resulting rows.
 */
#include "models/customers/customer_rows.h"

#include "acc/books_change.h"
#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/parties_book.h"
#include "acc/party_ledger.h"
#include "acc/views/customer_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/owned_document_view.h"
#include "core/js/js_values.h"
#include "models/customers/document_owners.h"
#include "models/kit/record_named.h"

#include <QUrl>

#include <algorithm>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using acc::PartyLedger;

namespace {

// Such an id names nobody. It is caught before the id is turned into text, where it could pass for
// a key of the table.
bool nullishId(const js::Value &v)
{
    return v.isNull() || v.isUndefined();
}

} // namespace

namespace {

// The collections a customer's figures are read from, with the field that
// names the customer.
struct Source
{
    QString key;
    QLatin1StringView field;
};

// One list serves the table of owners, the signature, affectedBy and concerns, so a collection
// added here is followed by all four. Its order is also the order of the sizes in signature.
const QList<Source> &sources()
{
    static const QList<Source> list{{acc::CollectionKeys::kSales(), "customerId"_L1},
                                    {acc::CollectionKeys::kSalesReturns(), "customerId"_L1},
                                    {acc::CollectionKeys::kCustomerPayments(), "customerId"_L1},
                                    {acc::CollectionKeys::kReceiptVouchers(), "customerId"_L1}};
    return list;
}

// A change touching more customers than this is read again as a whole.
constexpr qsizetype kMostFollowed = 500;

} // namespace

// Sales must be fed in store order, newest first, into figures that start empty. Take a newest
// sale of 100 fully paid, then one of 100 with 40 paid, then one of 50 unpaid: the count is 3, the
// total 250, the last date that of the first and the oldest unpaid date that of the third.
void CustomerBooks::addSale(Figures &f, const js::Record &record)
{
    const acc::SaleView s(record);
    const js::Value date = s.date();
    if (f.count == 0)
        f.lastDate = date; // the store keeps the most recently recorded sale first
    ++f.count;
    const double total = s.totalAmount();
    f.total += total;
    if (s.paidAmount() < total)
        f.oldestUnpaidDate = date; // the last unpaid one in store order is the earliest recorded
}

CustomerBooks::CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId)
    : CustomerBooks(db, pharmacyId, InSteps{})
{
    // With a deadline that never passes, one call carries the walk to its end, so these figures
    // are ready when the constructor returns.
    readUntil(QDeadlineTimer(QDeadlineTimer::Forever));
}

CustomerBooks::CustomerBooks(const acc::AccountingDB &db, const js::Value &pharmacyId, InSteps)
    : pharmacyId_(pharmacyId)
{
    // One walk over each collection gives the sales figures and every
    // balance; which document belongs to whom is read later, from the
    // collections as they are now, through each record's id, pharmacy and
    // owner alone (a sale held packed is not decoded for it).
    QList<std::pair<QString, DocumentOwners::Snapshot>> lists;
    // The snapshots are taken now although the table of owners is filled later. It then tells who
    // owned a document before a change, which the live collections no longer can.
    for (const Source &source : sources())
        lists.append({source.key, db.accFieldsSnapshot(source.key, DocumentOwners::ownedFields(source.field))});
    owners_ = std::make_shared<DocumentOwners>(pharmacyId, "customerId"_L1, std::move(lists));
    // The callback holds this object's address and writes into its byId_. A copy made before the
    // walk ends would share the walk, and the sales would still land in the original.
    walk_ = std::make_shared<PartyLedger::CustomerBalancesWalk>(
        db, pharmacyId, [this](const QString &party, const js::Record &sale) { addSale(byId_[party], sale); });
    // The books as they were when the reading began: a change never
    // announced while it goes on is seen at the next use.
    readAt = signature(db);
}

bool CustomerBooks::quickToRead(const acc::PartiesBook &books)
{
    // Both collections must be within the limit, since either one alone can make the walk long.
    return books.accCount(acc::CollectionKeys::kSales()) <= acc::LookupWarmup::kIndexedInAStep &&
           books.accCount(acc::CollectionKeys::kJournal()) <= acc::LookupWarmup::kIndexedInAStep;
}

// May be called again after the end: without a walk it returns true at once. Until then the debts
// are missing and the sales figures cover only the part walked so far.
bool CustomerBooks::readUntil(const QDeadlineTimer &deadline)
{
    if (!walk_)
        return true;
    if (!walk_->stepUntil(deadline))
        return false;
    // The balances are taken out before the walk is dropped. Dropping it is also what makes isRead
    // true.
    const QHash<QString, double> balances = walk_->takeBalances();
    walk_.reset();
    // The sales are already in the table, so the debt is added to the same entry. A customer with
    // a balance but no sales gets an entry here. A balance of -300 is stored as 0.
    for (auto it = balances.cbegin(); it != balances.cend(); ++it)
        byId_[it.key()].debt = *it > 0 ? *it : 0;
    return true;
}

// Can be const because the table sits behind a shared pointer; copies of these figures see it
// filled as well.
void CustomerBooks::completeOwners() const
{
    if (!owners_->isComplete())
        owners_->complete();
}

bool CustomerBooks::completeOwnersUntil(const QDeadlineTimer &deadline) const
{
    return owners_->completeUntil(deadline);
}

bool CustomerBooks::ownersComplete() const
{
    return owners_->isComplete();
}

// Gives five sizes: the four sources in their order, then the journal. It shows that documents
// came or went; edits that leave the sizes equal are for affectedBy to follow.
QList<qsizetype> CustomerBooks::signature(const acc::AccountingDB &db) const
{
    QList<qsizetype> out;
    for (const Source &source : sources())
        out.append(db.accCount(source.key));
    out.append(db.accCount(acc::CollectionKeys::kJournal()));
    return out;
}

// Must be called once for each change, after it was committed, since it moves the table of owners
// forward as it goes. When it gives none, the table may be updated in part, so the figures are to
// be built again and not followed further.
std::optional<QSet<QString>> CustomerBooks::affectedBy(const acc::AccountingDB &db, const acc::BooksChange &change)
{
    // The former owners are asked for below, so the table must be complete first; a gap would
    // leave a customer with figures that still count a document he lost.
    completeOwners();
    QSet<QString> affected;
    bool documents = false;
    for (const Source &source : sources()) {
        const auto ids = change.collections.constFind(source.key);
        if (ids == change.collections.cend())
            continue;
        if (ids->replaced)
            return std::nullopt; // read again whole
        documents = true;
        for (const QString &id : ids->removed) {
            // A removed document is no longer in the books, so the table is the one place that
            // still knows its customer.
            if (const std::optional<QString> owner = owners_->ownerOf(source.key, id)) {
                affected.insert(*owner);
                owners_->remove(source.key, id);
            }
        }
        // The old owner is looked up before the new one is set. A sale moved from customer 7 to
        // customer 9 puts both "7" and "9" in the set, as one loses it and the other gains it.
        for (const QString &id : ids->changed) {
            // The customer it belonged to and the one it belongs to now.
            if (const std::optional<QString> owner = owners_->ownerOf(source.key, id))
                affected.insert(*owner);
            const std::optional<js::Record> r = recordNamed(db, source.key, id);
            const js::Value party = r ? r->value(source.field) : js::Value();
            // A record that is gone, belongs to another pharmacy or names no customer leaves the
            // table. Its former owner is already in the set and gets read again.
            if (!r || acc::OwnedDocumentView(*r).pharmacyIdValue() != pharmacyId_ || nullishId(party)) {
                owners_->remove(source.key, id);
                continue;
            }
            const QString text = js::jsStr(party);
            owners_->set(source.key, id, text);
            affected.insert(text);
        }
        // Exactly 500 customers are still followed; with 501 one whole walk takes the place of the
        // single readings.
        if (affected.size() > kMostFollowed)
            return std::nullopt;
    }
    // Postings change with their documents; postings alone (a pull of the
    // journal) cannot be followed to a customer.
    if ((!documents && DocumentOwners::postingsOfUnnamedDocuments(change)) ||
        change.replaces(acc::CollectionKeys::kJournal()))
        return std::nullopt;
    // The set may be empty, for instance after a new sale without a customer. That means no
    // figures moved, unlike none, which asks for a whole reading.
    return affected;
}

bool CustomerBooks::concerns(const acc::BooksChange &change)
{
    bool relevant = change.touches(acc::CollectionKeys::kJournal());
    for (const Source &source : sources())
        relevant = relevant || change.touches(source.key);
    return relevant;
}

// Wider than the test on the figures: a changed name, activity entry or setting alters what the
// pages show while sales and debts stay the same.
bool CustomerRows::concerns(const acc::BooksChange &change)
{
    return CustomerBooks::concerns(change) || change.touches(acc::CollectionKeys::kCustomers()) ||
           change.touches(acc::CollectionKeys::kActivity()) || change.settings;
}

// Expects the books as they are after the change. It is of use with an empty set too, because it
// renews readAt; otherwise the new sizes would look like a change never announced.
void CustomerBooks::refresh(const acc::AccountingDB &db, const QSet<QString> &customers)
{
    for (const QString &text : customers) {
        // Starts from empty figures because addSale adds up; going on from the old entry would
        // count his sales twice.
        Figures f;
        const js::Value id(text);
        for (const js::Value &v : db.getCustomerSales(pharmacyId_, id))
            addSale(f, v.toMap());
        const double b = PartyLedger(db, PartyLedger::Side::Customers, pharmacyId_, id).balance(id);
        f.debt = b > 0 ? b : 0;
        // Without sales or debt the entry is dropped, and rowOf then gives him a bare row.
        if (f.count == 0 && f.debt == 0)
            byId_.remove(text);
        else
            byId_.insert(text, f);
    }
    readAt = signature(db);
}

CustomerRow CustomerBooks::rowOf(const js::Record &customer) const
{
    CustomerRow row;
    row.c = customer;
    row.lastDate = js::jsUndefined();
    row.oldestUnpaidDate = js::jsUndefined();
    const js::Value id = acc::CustomerView(customer).idValue();
    if (nullishId(id))
        return row;
    // The table is keyed by text, so a stored id of the number 12 finds the sales that carry "12".
    if (const auto it = byId_.constFind(js::jsStr(id)); it != byId_.cend()) {
        row.lastDate = it->lastDate;
        row.oldestUnpaidDate = it->oldestUnpaidDate;
        row.salesCount = it->count;
        row.salesTotal = it->total;
        row.debt = it->debt;
    }
    return row;
}

// Needs no figures at all, so it can serve a page while a reading still runs. The zero debt in
// these rows means not known yet.
QList<CustomerRow> CustomerBooks::bareRowsOf(const js::List &customers)
{
    QList<CustomerRow> out;
    out.reserve(customers.size());
    for (const js::Value &v : customers) {
        CustomerRow row;
        row.c = v.toMap();
        row.lastDate = js::jsUndefined();
        row.oldestUnpaidDate = js::jsUndefined();
        out.append(std::move(row));
    }
    return out;
}

QList<CustomerRow> CustomerBooks::rowsOf(const js::List &customers) const
{
    QList<CustomerRow> out;
    out.reserve(customers.size());
    for (const js::Value &v : customers)
        out.append(rowOf(v.toMap()));
    return out;
}

// Takes debts as never below 0, so the total needs no filter. Ten customers of whom three owe 100,
// 50 and 25.5 give 10, 7, 3, 3 and 175.50.
QList<StatTile> CustomerRows::stats(const QList<CustomerRow> &rows, qsizetype customerCount)
{
    qsizetype owing = 0;
    double total = 0;
    for (const CustomerRow &r : rows) {
        if (r.debt > 0)
            ++owing;
        total += r.debt;
    }
    return {
        {0xFF1E88E5, u"👥"_s, u"إجمالي العملاء"_s, QString::number(customerCount)},
        {0xFF43A047, u"✅"_s, u"بدون متأخرات"_s, QString::number(customerCount - owing)},
        {0xFFFF9800, u"⏳"_s, u"لديهم آجل"_s, QString::number(owing)},
        // Late means owing anything: the same count as the tile before.
        {0xFFD32F2F, u"⚠"_s, u"متأخرون"_s, QString::number(owing)},
        {0xFF26A69A, u"💰"_s, u"إجمالي الآجل (ل.س)"_s, js::toFixed(2, total)},
    };
}

// The caller must have lower-cased the query; a capital letter left in it would never match a
// name. The phone is compared as stored unless lowerPhone is set, which matters for phones that
// hold letters.
bool CustomerRows::matchesNameOrPhone(const js::Record &customer, const QString &lowerQuery, bool lowerPhone)
{
    if (lowerQuery.isEmpty())
        return true;
    const acc::CustomerView c(customer);
    const QString name = c.givenName().toLower();
    QString phone = c.givenPhone();
    if (lowerPhone)
        phone = phone.toLower();
    return name.contains(lowerQuery) || phone.contains(lowerQuery);
}

QList<CustomerRow> CustomerRows::debtors(const QList<CustomerRow> &rows, const QString &query)
{
    QList<CustomerRow> owing;
    for (const CustomerRow &r : rows)
        if (r.debt > 0)
            owing.append(r);
    // Equal debts stay in the order of the rows given, so the list does not shuffle between
    // readings. The search below keeps this order.
    std::stable_sort(owing.begin(), owing.end(),
                     [](const CustomerRow &a, const CustomerRow &b) { return a.debt > b.debt; });
    const QString q = query.toLower();
    if (q.isEmpty())
        return owing;
    QList<CustomerRow> out;
    for (const CustomerRow &r : std::as_const(owing))
        if (matchesNameOrPhone(r.c, q, true))
            out.append(r);
    return out;
}

QString CustomerRows::profileLocation(const js::Value &customerId)
{
    // Encoding keeps an id with reserved characters in one parameter: "a&b" becomes "a%26b". The
    // encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
    return u"/app/customer-profile?id="_s + QString::fromLatin1(QUrl::toPercentEncoding(js::jsStr(customerId)));
}

} // namespace vamlor::models
