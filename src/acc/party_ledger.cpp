#include "acc/party_ledger.h"

#include "acc/customer_account.h"

#include "acc/record_helpers.h"
#include "acc/store_indexes.h"
#include "acc/time_order.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using Value = js::Value;
using Record = js::Record;
using List = js::List;
using Side = PartyLedger::Side;

const QString kFxSettlement = u"fx_settlement"_s;
using records::given;

// A document amount: parseFloat of a truthy value, 0 otherwise (an
// unreadable text stays NaN, as the books have always read it).
double amountOf(const Value &v)
{
    return given(v) ? js::parseFloatJs(v) : 0;
}

// A voucher's amount in cents, as the journal posts it: a voucher kept from
// before amounts were stored in cents counts what its entry holds.
double voucherAmount(const Record &voucher)
{
    return js::roundMoney(amountOf(voucher.value("amountSYP"_L1)));
}

// Math.min: NaN when either is NaN.
double jsMin(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::numeric_limits<double>::quiet_NaN();
    return std::min(a, b);
}

bool nullish(const Value &v)
{
    return v.isNull() || v.isUndefined();
}

// Oldest first by the date field; equal and unreadable dates keep their
// order.
List sortedByDateAsc(const List &records)
{
    std::vector<double> times;
    times.reserve(size_t(records.size()));
    for (const Value &r : records)
        times.push_back(js::jsTime(r.toMap().value("date"_L1)));
    List out;
    for (const qsizetype i : stableTimeOrder(times))
        out.append(records.at(i));
    return out;
}

// What tells the two kinds of account apart.
struct SideInfo
{
    QString documentsKey;
    QString returnsKey;
    QString paymentsKey;
    QString vouchersKey;
    QLatin1StringView partyField;
    QLatin1StringView ledgerKey; // chart key of the receivables or payables account
    QString returnEntryType;
    bool customers;
};

const SideInfo &infoOf(Side side)
{
    static const SideInfo customers{AccountingDB::kSales(),          AccountingDB::kSalesReturns(),
                                    AccountingDB::kCustomerPayments(), AccountingDB::kReceiptVouchers(),
                                    "customerId"_L1,                  "AR"_L1,
                                    u"sales_return"_s,                true};
    static const SideInfo suppliers{AccountingDB::kPurchases(),        AccountingDB::kPurchaseReturns(),
                                    AccountingDB::kSupplierPayments(), AccountingDB::kPaymentVouchers(),
                                    "supplierId"_L1,                   "AP"_L1,
                                    u"purchase_return"_s,              false};
    return side == Side::Customers ? customers : suppliers;
}

// The party a voucher is booked to, as text; none when it is not booked to
// the side's ledger account or names no party.
std::optional<QString> voucherPartyText(const SideInfo &info, const Record &voucher)
{
    if (voucher.value("account"_L1) != Value(AccountingDB::acc(info.ledgerKey)))
        return std::nullopt;
    const Value party = voucher.value(info.partyField);
    if (nullish(party))
        return std::nullopt;
    const QString text = js::jsStr(party);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A customer's documents carry his id in whatever form the screen that made
// them held it: the counter writes the text of the id, while the server's
// customer records may hold a number. Customer ids are therefore compared as
// text (sameId); supplier ids as stored.
bool sameParty(const SideInfo &info, const Value &stored, const Value &partyId)
{
    return info.customers ? js::sameId(stored, partyId) : stored == partyId;
}

List exactParty(const SideInfo &info, const List &records, const Value &partyId)
{
    List out;
    for (const Value &v : records)
        if (sameParty(info, v.toMap().value(info.partyField), partyId))
            out.append(v);
    return out;
}

// Lookups of a customer's documents by the text of his id, kept with the
// collections so that one customer's statement does not walk the pharmacy's
// books.
const QString &customerIndex()
{
    static const QString name = u"party.customer"_s;
    return name;
}

const QString &journalRefIndexName()
{
    // The journal's own index by reference (same name, same keys).
    static const QString name = u"journal.ref"_s;
    return name;
}

struct Labels
{
    QString document, documentCredit, documentPaid, returned, refund, payment, fx, voucher;
    QString paidNote, refundNote, fxUpNote, fxDownNote;
};

const Labels &labelsOf(Side side)
{
    static const Labels customers{u"فاتورة بيع"_s,
                                  u"فاتورة بيع آجلة"_s,
                                  u"مدفوع عند البيع"_s,
                                  u"مرتجع من العميل"_s,
                                  u"مُعاد نقدًا"_s,
                                  u"دفعة مستلمة"_s,
                                  u"فرق صرف"_s,
                                  u"سند قبض"_s,
                                  u"الجزء المسدَّد وقت الفاتورة"_s,
                                  u"قيمة مرتجع فاتورة مسدَّدة أُعيدت للعميل نقدًا"_s,
                                  u"ربح فروقات صرف عند التحصيل"_s,
                                  u"خسارة فروقات صرف عند التحصيل"_s};
    static const Labels suppliers{u"فاتورة شراء"_s,
                                  u"فاتورة شراء"_s,
                                  u"مدفوع عند الشراء"_s,
                                  u"مرتجع للمورد"_s,
                                  u"مُسترَد نقدًا"_s,
                                  u"دفعة مسدَّدة"_s,
                                  u"فرق صرف"_s,
                                  u"سند صرف"_s,
                                  u"الجزء المسدَّد وقت الفاتورة"_s,
                                  u"قيمة مرتجع فاتورة مسدَّدة استُرِدّت نقدًا"_s,
                                  u"خسارة فروقات صرف عند السداد"_s,
                                  u"ربح فروقات صرف عند السداد"_s};
    return side == Side::Customers ? customers : suppliers;
}

Value noteOr(const Value &v, const Value &fallback)
{
    return given(v) ? v : fallback;
}

// The pharmacy's return and exchange-difference entries filed under the
// refs, by ref text, in stored order. A few documents' postings are found
// through the journal's lookup by reference rather than by walking the
// journal.
QHash<QString, List> entriesByRef(const AccountingDB &db, const SideInfo &info, const Value &pharmacyId,
                                  const QSet<QString> &refs, bool lookups)
{
    QHash<QString, List> out;
    if (refs.isEmpty())
        return out;
    const Value returnType(info.returnEntryType);
    const Value fxType(kFxSettlement);
    // Only the entries wanted are read whole: most of the journal is sales.
    const QList<QLatin1StringView> fields{"pharmacyId"_L1, "type"_L1, "ref"_L1};
    const auto wanted = [&](const QList<Value> &f) {
        return f.at(0) == pharmacyId && (f.at(1) == returnType || f.at(1) == fxType) &&
               refs.contains(js::jsStr(f.at(2)));
    };
    auto keep = [&out](const Record &e) { out[js::jsStr(e.value("ref"_L1))].append(e); };
    const qsizetype journalSize = db.accCount(AccountingDB::kJournal());
    if (lookups || (info.customers && refs.size() * 8 < journalSize)) {
        // One lookup of every ref: a regular's year is thousands of them.
        for (const Value &v : db.accLookupWhere(AccountingDB::kJournal(), journalRefIndexName(), QStringList(refs.cbegin(), refs.cend()),
                                                fields, wanted))
            keep(v.toMap());
        return out;
    }
    db.accForEachWhere(AccountingDB::kJournal(), fields, wanted, keep);
    return out;
}

// The entries of the type filed under ref, newest date first.
List entriesIn(const QHash<QString, List> &byRef, const Value &ref, const QString &type)
{
    const auto it = byRef.constFind(js::jsStr(ref));
    if (it == byRef.cend())
        return {};
    const Value typeValue(type);
    List out;
    for (const Value &v : *it) {
        const Record e = v.toMap();
        if (e.value("ref"_L1) == ref && e.value("type"_L1) == typeValue)
            out.append(v);
    }
    if (out.size() < 2)
        return out;
    // In the order the pharmacy's journal is read (newest date first).
    const QString date = u"date"_s;
    return acc::sorted(out, [&date](const Value &a, const Value &b) {
        return acc::compareDateDesc(a, b, date);
    });
}

// What a return lowered the party's account by, as its entries tell.
double returnToLedgerIn(const AccountingDB &db, Side side, const Value &pharmacyId, const Record &ret,
                        const QHash<QString, List> &byRef)
{
    // Only the return's own entries are handed over, so that the rule of
    // each kind of return is applied without walking the journal again.
    const List entries = entriesIn(byRef, ret.value("id"_L1), infoOf(side).returnEntryType);
    return side == Side::Customers ? db.salesReturnToAR(pharmacyId, ret, entries)
                                   : db.purchaseReturnToAP(pharmacyId, ret, entries);
}

// A document's total and the part paid when it was made (never above the
// total): the total raises the balance, the paid part lowers it.
struct DocumentAmounts
{
    double total;
    double paid;
};

DocumentAmounts documentAmounts(const Record &d)
{
    const double total = amountOf(d.value("totalAmount"_L1));
    return {total, jsMin(amountOf(d.value("paidAmount"_L1)), total)};
}

// The cash a return gave back: its total less what it took off the account
// (never more than its total), none up to half a cent.
std::optional<double> cashBack(const AccountingDB &db, Side side, const Value &pharmacyId, const Record &ret,
                               double total, const QHash<QString, List> &entries)
{
    const double toLedger = jsMin(total, returnToLedgerIn(db, side, pharmacyId, ret, entries));
    if (total - toLedger > 0.005)
        return total - toLedger;
    return std::nullopt;
}

// The exchange differences a payment's entries booked to the ledger
// account: for each line its raising side, then its lowering side, each
// when above 0, as add(up, down).
template <class Add>
void fxAmounts(const List &entries, const Value &ledgerAccount, bool customers, Add add)
{
    for (const Value &e : entries) {
        for (const Value &l : e.toMap().value("lines"_L1).toArray()) {
            const Record line = l.toMap();
            if (line.value("account"_L1) != ledgerAccount)
                continue;
            const double debit = js::pf(line.value("debit"_L1));
            const double credit = js::pf(line.value("credit"_L1));
            // The side that raises the account comes first.
            const double up = customers ? debit : credit;
            const double down = customers ? credit : debit;
            if (up > 0)
                add(up, 0.0);
            if (down > 0)
                add(0.0, down);
        }
    }
}

// One step of the running balance: rounded to the cent at every row.
double stepBalance(double balance, double up, double down)
{
    return records::round2(balance + js::nb(acc::jn(up)) - js::nb(acc::jn(down)));
}

// Below this, a sum of amounts in whole cents keeps whole cents at every
// step: a double there is precise to far less than a cent.
constexpr double kWholeCentsBelow = 1e12;

bool wholeCents(double x)
{
    return std::isfinite(x) && records::round2(x) == x;
}

// Positions of rows (each with a date) oldest first, by the store's stable
// merge sort: equal and unreadable dates keep the order the rows were made
// in.
template <class Rows>
QList<qsizetype> dateOrderOf(const Rows &rows)
{
    std::vector<double> times;
    times.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        times.push_back(js::jsTime(rows[i].date));
    return stableTimeOrder(times);
}

// One customer's rows as far as his balance needs them, in the order his
// statement makes them, summed as they come. The statement adds its rows
// oldest first, rounding to the cent at each step; while every amount is a
// whole number of cents and all of them together stay far below where a
// double loses cents, every partial sum is exact in cents and every order
// ends at the same balance, so the sum in the order made is the balance and
// no date is read. Otherwise the rows are put in date order.
struct BalanceRows
{
    struct Row
    {
        Value date;
        double up;
        double down;
    };
    std::vector<Row> rows;
    double sum = 0;
    double magnitude = 0;
    bool wholeCentsOnly = true;

    void add(const Value &date, double up, double down)
    {
        rows.push_back({date, up, down});
        if (!wholeCentsOnly)
            return;
        magnitude += std::fabs(up) + std::fabs(down);
        if (!wholeCents(up) || !wholeCents(down) || !(magnitude < kWholeCentsBelow)) {
            wholeCentsOnly = false;
            return;
        }
        sum = stepBalance(sum, up, down);
    }

    double balance() const
    {
        if (wholeCentsOnly)
            return js::nb(acc::jn(sum));
        double b = 0;
        for (const qsizetype i : dateOrderOf(rows)) {
            const Row &r = rows[size_t(i)];
            b = stepBalance(b, r.up, r.down);
        }
        return js::nb(acc::jn(b));
    }
};

// Whether a ledger of the whole pharmacy keeps the record under the text of
// its party's id: customer ids are compared as text (sameId), which for a
// number with a fraction or an exponent is not always the text the id is
// filed under.
bool filedAsItsText(const Value &party, const QString &text)
{
    return !party.isDouble() || js::sameId(party, Value(text));
}

// Each of the pharmacy's records of one customer (ids compared as text) in
// a collection of his documents (sales, returns, payments), in stored
// order, read off its stored bytes as far as `fields` go: a record holding
// those of them it has, and its place in the snapshot for more.
template <class Visit>
void forEachOfCustomer(const AccountingDB &db, const QString &key, const Value &pharmacyId, const Value &customerId,
                       const QList<QLatin1StringView> &fields, Visit visit)
{
    if (nullish(customerId))
        return;
    // Pharmacy and customer first, to keep only his; a field is read once
    // however often it is named.
    QList<QLatin1StringView> read{"pharmacyId"_L1, "customerId"_L1};
    QList<qsizetype> at;
    for (const QLatin1StringView field : fields) {
        qsizetype k = read.indexOf(field);
        if (k < 0) {
            k = read.size();
            read.append(field);
        }
        at.append(k);
    }
    const StoreCore::FieldsSnapshot records = db.accLookupFields(key, customerIndex(), js::jsStr(customerId), read);
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QList<Value> filed = records.fieldsAt(i);
        if (filed.at(0) != pharmacyId || !js::sameId(filed.at(1), customerId))
            continue;
        Record record;
        for (qsizetype k = 0; k < fields.size(); ++k)
            if (!filed.at(at.at(k)).isUndefined())
                record.insert(fields.at(k), filed.at(at.at(k)));
        visit(std::move(record), records, i);
    }
}

// A customer's sales as his statement's rows read them: their lines are
// only counted (the row shows their number), "items" holding as many empty
// values.
List saleRowsOf(const AccountingDB &db, const Value &pharmacyId, const Value &customerId)
{
    // The customer too: the rows are made of the party's records only.
    static const QList<QLatin1StringView> fields{"customerId"_L1,  "date"_L1,       "id"_L1,
                                                 "invoiceNo"_L1,   "totalAmount"_L1, "paidAmount"_L1,
                                                 "paymentMethod"_L1};
    List out;
    forEachOfCustomer(db, AccountingDB::kSales(), pharmacyId, customerId, fields,
                      [&out](Record sale, const StoreCore::FieldsSnapshot &sales, qsizetype i) {
                            qsizetype lines = 0;
                            sales.itemFieldsAt(i, "items"_L1, {}, [&lines](const QList<Value> &) { ++lines; });
                            List items;
                            for (qsizetype n = 0; n < lines; ++n)
                                items.append(Value());
                            sale.insert("items"_L1, items);
                            out.append(std::move(sale));
                        });
    return out;
}

// A customer's payments as his statement's rows read them.
List paymentRowsOf(const AccountingDB &db, const Value &pharmacyId, const Value &customerId)
{
    static const QList<QLatin1StringView> fields{"customerId"_L1, "date"_L1, "id"_L1, "amount"_L1, "note"_L1};
    List out;
    forEachOfCustomer(db, AccountingDB::kCustomerPayments(), pharmacyId, customerId, fields,
                      [&out](Record payment, const StoreCore::FieldsSnapshot &, qsizetype) {
                          out.append(std::move(payment));
                      });
    return out;
}

} // namespace

void definePartyIndexes(StoreCore &db)
{
    for (const QString &key : {AccountingDB::kSales(), AccountingDB::kSalesReturns(), AccountingDB::kCustomerPayments()})
        db.accDefineIndex(key, customerIndex(), records::fieldTextKeys(u"customerId"_s), {"customerId"_L1});
}

QList<LookupName> PartyLedger::lookups()
{
    return {{AccountingDB::kJournal(), journalRefIndexName()},
            {AccountingDB::kSales(), customerIndex()},
            {AccountingDB::kSalesReturns(), customerIndex()},
            {AccountingDB::kCustomerPayments(), customerIndex()}};
}

QList<LookupName> PartyLedger::balancesLookups()
{
    return {{AccountingDB::kJournal(), journalRefIndexName()}};
}

PartyLedger::List PartyLedger::voucherPayments(const AccountingDB &db, Side side, const Value &pharmacyId,
                                               const Value &partyId)
{
    const bool customers = side == Side::Customers;
    const Value account(AccountingDB::acc(customers ? "AR"_L1 : "AP"_L1));
    const QLatin1StringView partyField = customers ? "customerId"_L1 : "supplierId"_L1;
    const QString wanted = js::jsStr(partyId);
    List out;
    for (const Value &v : customers ? db.getReceiptVouchers(pharmacyId) : db.getPaymentVouchers(pharmacyId)) {
        const Record r = v.toMap();
        const Value party = r.value(partyField);
        if (r.value("account"_L1) != account || party.isNull() || party.isUndefined())
            continue;
        const QString text = js::jsStr(party);
        if (!text.isEmpty() && text == wanted)
            out.append(v);
    }
    return out;
}

PartyLedger::List PartyLedger::customerSales(const AccountingDB &db, const Value &pharmacyId,
                                             const Value &customerId, const QList<QLatin1StringView> &fields)
{
    List out;
    forEachOfCustomer(db, AccountingDB::kSales(), pharmacyId, customerId, fields,
                      [&out](Record sale, const StoreCore::FieldsSnapshot &, qsizetype) { out.append(std::move(sale)); });
    return out;
}

PartyLedger::List PartyLedger::customerSales(const AccountingDB &db, const Value &pharmacyId,
                                             const Value &customerId)
{
    List out;
    if (nullish(customerId))
        return out;
    for (const Value &v : db.accLookup(AccountingDB::kSales(), customerIndex(), js::jsStr(customerId))) {
        const Record r = v.toMap();
        if (r.value("pharmacyId"_L1) == pharmacyId && js::sameId(r.value("customerId"_L1), customerId))
            out.append(v);
    }
    return out;
}

QHash<QString, double> PartyLedger::customerBalances(const AccountingDB &db, const Value &pharmacyId,
                                                     const SaleVisit &eachSale)
{
    CustomerBalancesWalk walk(db, pharmacyId, eachSale);
    walk.stepUntil(QDeadlineTimer(QDeadlineTimer::Forever));
    return walk.takeBalances();
}

struct PartyLedger::CustomerBalancesWalk::State
{
    enum class Phase { Sales, Others, Balances, Done };

    const AccountingDB &db;
    Value pharmacyId;
    SaleVisit eachSale;
    // The rows a ledger of the whole pharmacy makes for each customer, in
    // its order: his sales, his returns, his payments, his vouchers.
    QHash<QString, BalanceRows> parties;
    Phase phase = Phase::Sales;
    // The sales as the walk began, with their pharmacy and customer read
    // off their bytes: only a sale of a customer of this pharmacy is decoded.
    StoreCore::FieldsSnapshot sales = {};
    qsizetype next = 0;
    QHash<QString, BalanceRows>::const_iterator party = {};
    QHash<QString, double> out = {};

    void readSale(const Record &d);
    void readOthers();
};

namespace {

// What the walk reads of a sale, off its stored bytes: a year of sales is
// walked without decoding one (pharmacy and customer first).
const QList<QLatin1StringView> &saleFields()
{
    static const QList<QLatin1StringView> fields{"pharmacyId"_L1, "customerId"_L1, "id"_L1,
                                                 "date"_L1,       "totalAmount"_L1, "paidAmount"_L1};
    return fields;
}

} // namespace

void PartyLedger::CustomerBalancesWalk::State::readSale(const Record &d)
{
    const SideInfo &info = infoOf(Side::Customers);
    if (d.value("pharmacyId"_L1) != pharmacyId)
        return;
    const Value party = d.value(info.partyField);
    if (nullish(party))
        return;
    const QString text = js::jsStr(party);
    if (eachSale)
        eachSale(text, d);
    BalanceRows &rows = parties[text];
    if (!filedAsItsText(party, text))
        return;
    const Value date = d.value("date"_L1);
    const auto [total, paid] = documentAmounts(d);
    rows.add(date, total, 0);
    if (paid > 0)
        rows.add(date, 0, paid);
}

void PartyLedger::CustomerBalancesWalk::State::readOthers()
{
    const SideInfo &info = infoOf(Side::Customers);
    auto read = [&](const QString &key, auto &&each) {
        const List records = db.accReadAll(key);
        for (const Value &v : records) {
            const Record r = v.toMap();
            if (r.value("pharmacyId"_L1) != pharmacyId)
                continue;
            const Value party = r.value(info.partyField);
            if (nullish(party)) {
                each(r, party, nullptr);
                continue;
            }
            const QString text = js::jsStr(party);
            each(r, party, &text);
        }
    };

    // Returns and payments wait for the entries filed under them.
    struct Kept
    {
        Record record;
        QString party;
    };
    std::vector<Kept> returns;
    std::vector<Kept> payments;
    QSet<QString> refs;
    auto keep = [&](std::vector<Kept> &into) {
        return [&](const Record &r, const Value &party, const QString *text) {
            if (!text)
                return;
            parties[*text]; // listed even when none of his rows is kept
            if (!filedAsItsText(party, *text))
                return;
            into.push_back({r, *text});
            refs.insert(js::jsStr(r.value("id"_L1)));
        };
    };
    read(info.returnsKey, keep(returns));
    read(info.paymentsKey, keep(payments));
    const QHash<QString, List> entries = entriesByRef(db, info, pharmacyId, refs, false);

    for (const Kept &k : returns) {
        BalanceRows &rows = parties[k.party];
        const Value date = k.record.value("date"_L1);
        const double total = amountOf(k.record.value("totalAmount"_L1));
        rows.add(date, 0, total);
        if (const std::optional<double> cash = cashBack(db, Side::Customers, pharmacyId, k.record, total, entries))
            rows.add(date, *cash, 0);
    }
    const Value ledgerAccount(AccountingDB::acc(info.ledgerKey));
    for (const Kept &k : payments) {
        BalanceRows &rows = parties[k.party];
        const Value date = k.record.value("date"_L1);
        const Value id = k.record.value("id"_L1);
        rows.add(date, 0, amountOf(k.record.value("amount"_L1)));
        fxAmounts(entriesIn(entries, id, kFxSettlement), ledgerAccount, true,
                  [&](double up, double down) { rows.add(date, up, down); });
    }

    read(info.vouchersKey, [&](const Record &r, const Value &, const QString *) {
        if (const std::optional<QString> text = voucherPartyText(info, r))
            parties[*text].add(r.value("date"_L1), 0, voucherAmount(r));
    });
}

PartyLedger::CustomerBalancesWalk::CustomerBalancesWalk(const AccountingDB &db, const Value &pharmacyId,
                                                        SaleVisit eachSale)
    : d_(new State{db, pharmacyId, std::move(eachSale), {}})
{
    const SideInfo &info = infoOf(Side::Customers);
    d_->sales = db.accFieldsSnapshot(info.documentsKey, saleFields());
}

PartyLedger::CustomerBalancesWalk::~CustomerBalancesWalk() = default;

bool PartyLedger::CustomerBalancesWalk::isDone() const
{
    return d_->phase == State::Phase::Done;
}

bool PartyLedger::CustomerBalancesWalk::stepUntil(const QDeadlineTimer &deadline)
{
    // Records are read in slices between looks at the clock.
    constexpr qsizetype kSlice = 512;
    State &s = *d_;
    while (s.phase != State::Phase::Done) {
        switch (s.phase) {
        case State::Phase::Sales: {
            const qsizetype end = std::min(s.sales.size(), s.next + kSlice);
            const QList<QLatin1StringView> &fields = saleFields();
            for (; s.next < end; ++s.next) {
                const QList<Value> filed = s.sales.fieldsAt(s.next);
                if (filed.at(0) != s.pharmacyId || nullish(filed.at(1)))
                    continue;
                Record sale;
                for (qsizetype k = 0; k < fields.size(); ++k)
                    if (!filed.at(k).isUndefined())
                        sale.insert(fields.at(k), filed.at(k));
                s.readSale(sale);
            }
            if (s.next == s.sales.size()) {
                s.sales = {};
                s.phase = State::Phase::Others;
                if (!deadline.isForever())
                    return false; // the other collections in a step of their own
            }
            break;
        }
        case State::Phase::Others:
            s.readOthers();
            s.out.reserve(s.parties.size());
            s.party = s.parties.cbegin();
            s.phase = State::Phase::Balances;
            if (!deadline.isForever())
                return false;
            break;
        case State::Phase::Balances:
            for (qsizetype n = 0; n < kSlice && s.party != s.parties.cend(); ++n, ++s.party)
                s.out.insert(s.party.key(), s.party->balance());
            if (s.party == s.parties.cend())
                s.phase = State::Phase::Done;
            break;
        case State::Phase::Done:
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    return isDone();
}

QHash<QString, double> PartyLedger::CustomerBalancesWalk::takeBalances()
{
    return std::exchange(d_->out, {});
}

PartyLedger::PartyLedger(const AccountingDB &db, Side side, const Value &pharmacyId,
                         const std::optional<Value> &partyId, Reads reads)
    : db_(db), side_(side), pharmacyId_(pharmacyId)
{
    const SideInfo &info = infoOf(side);
    const std::optional<QString> only =
        partyId ? std::optional<QString>(js::jsStr(*partyId)) : std::optional<QString>();
    auto wanted = [&only](const QString &text) { return !only || *only == text; };

    // One customer's documents come through the lookups by his id's text;
    // otherwise each collection is walked once and only the pharmacy's
    // records of the wanted parties are kept.
    const bool indexed = info.customers && only.has_value();
    auto collect = [&](const QString &key, List Bucket::*slot) {
        if (indexed) {
            List &own = buckets_[*only].*slot;
            if (reads == Reads::Rows && slot != &Bucket::returns) {
                own = slot == &Bucket::documents ? saleRowsOf(db, pharmacyId, *partyId)
                                                 : paymentRowsOf(db, pharmacyId, *partyId);
                return;
            }
            for (const Value &v : db.accLookup(key, customerIndex(), *only)) {
                const Record r = v.toMap();
                if (r.value("pharmacyId"_L1) == pharmacyId && sameParty(info, r.value(info.partyField), *partyId))
                    own.append(v);
            }
            return;
        }
        // Most sales name no customer: the pharmacy and the party are read
        // from each record's bytes, and only the records kept are decoded.
        List *own = only ? &(buckets_[*only].*slot) : nullptr;
        QString party;
        const auto keep = [&](const QList<Value> &f) {
            if (f.at(0) != pharmacyId)
                return false;
            if (own)
                return sameParty(info, f.at(1), *partyId);
            if (nullish(f.at(1)))
                return false;
            party = js::jsStr(f.at(1));
            return true;
        };
        db.accForEachWhere(key, {"pharmacyId"_L1, info.partyField}, keep, [&](const Record &r) {
            (own ? *own : buckets_[party].*slot).append(r);
        });
    };
    collect(info.documentsKey, &Bucket::documents);
    collect(info.paymentsKey, &Bucket::payments);
    if (info.customers) {
        collect(info.returnsKey, &Bucket::returns);
    } else {
        for (const Value &v : db.accReadAll(info.returnsKey)) {
            const Record r = v.toMap();
            if (r.value("pharmacyId"_L1) != pharmacyId)
                continue;
            const Value party = db.purchaseReturnSupplierId(pharmacyId, r);
            if (party.isNull())
                continue;
            const QString text = js::jsStr(party);
            if (wanted(text))
                buckets_[text].returns.append(v);
        }
    }
    for (const Value &v : db.accReadAll(info.vouchersKey)) {
        const Record r = v.toMap();
        if (r.value("pharmacyId"_L1) != pharmacyId)
            continue;
        const std::optional<QString> text = voucherPartyText(info, r);
        if (text && wanted(*text))
            buckets_[*text].vouchers.append(v);
    }

    // The entries that matter are those filed under the kept returns and
    // payments.
    QSet<QString> refs;
    for (const Bucket &b : std::as_const(buckets_)) {
        for (const Value &v : b.returns)
            refs.insert(js::jsStr(v.toMap().value("id"_L1)));
        for (const Value &v : b.payments)
            refs.insert(js::jsStr(v.toMap().value("id"_L1)));
    }
    entriesByRef_ = entriesByRef(db, info, pharmacyId, refs, indexed);
}

const PartyLedger::Bucket *PartyLedger::bucketOf(const Value &partyId) const
{
    const auto it = buckets_.constFind(js::jsStr(partyId));
    return it == buckets_.cend() ? nullptr : &*it;
}

PartyLedger::List PartyLedger::entriesFor(const Value &ref, const QString &type) const
{
    return entriesIn(entriesByRef_, ref, type);
}

double PartyLedger::returnToLedger(const Record &ret) const
{
    return returnToLedgerIn(db_, side_, pharmacyId_, ret, entriesByRef_);
}

std::vector<PartyLedger::Line> PartyLedger::lines(const Value &partyId) const
{
    std::vector<Line> rows;
    const Bucket *bucket = bucketOf(partyId);
    if (!bucket)
        return rows;
    const SideInfo &info = infoOf(side_);
    const Labels &labels = labelsOf(side_);
    const Value empty{QString()};
    const Value ledgerAccount(AccountingDB::acc(info.ledgerKey));
    const Value creditSale(u"دين (آجل)"_s);
    auto row = [&rows](const Value &date, const QString &type, const char *kind, const Value &id, const Value &ref,
                       double up, double down, const Value &note, int items = -1) {
        rows.push_back(Line{date, type, kind, id, ref, up, down, note, items});
    };

    for (const Value &v : exactParty(info, bucket->documents, partyId)) {
        const Record d = v.toMap();
        const Value date = d.value("date"_L1);
        const Value id = d.value("id"_L1);
        const Value invoiceNo = d.value("invoiceNo"_L1);
        const Value ref = given(invoiceNo) ? (info.customers ? invoiceNo : Value(js::jsStr(invoiceNo))) : id;
        const auto [total, paid] = documentAmounts(d);
        const Value items = d.value("items"_L1);
        const QString &type =
            info.customers && d.value("paymentMethod"_L1) == creditSale ? labels.documentCredit : labels.document;
        row(date, type, "sale", id, ref, total, 0, Value(), int(items.isArray() ? items.toArray().size() : 0));
        if (paid > 0)
            row(date, labels.documentPaid, "saleCashPortion", id, ref, 0, paid, labels.paidNote);
    }

    const List returns =
        info.customers ? exactParty(info, bucket->returns, partyId) : bucket->returns;
    for (const Value &v : returns) {
        const Record r = v.toMap();
        const Value date = r.value("date"_L1);
        const Value id = r.value("id"_L1);
        const Value invoiceNo = r.value("invoiceNo"_L1);
        const Value ref = !info.customers && given(invoiceNo) ? invoiceNo : id;
        const double total = amountOf(r.value("totalAmount"_L1));
        row(date, labels.returned, "salesReturn", id, ref, 0, total, noteOr(r.value("reason"_L1), empty));
        if (const std::optional<double> cash = cashBack(db_, side_, pharmacyId_, r, total, entriesByRef_))
            row(date, labels.refund, "salesReturnCash", id, ref, *cash, 0, labels.refundNote);
    }

    for (const Value &v : exactParty(info, bucket->payments, partyId)) {
        const Record p = v.toMap();
        const Value date = p.value("date"_L1);
        const Value id = p.value("id"_L1);
        row(date, labels.payment, "customerPayment", id, id, 0, amountOf(p.value("amount"_L1)),
            noteOr(p.value("note"_L1), empty));
        fxAmounts(entriesFor(id, kFxSettlement), ledgerAccount, info.customers, [&](double up, double down) {
            row(date, labels.fx, "fx", id, id, up, down, up > 0 ? labels.fxUpNote : labels.fxDownNote);
        });
    }

    for (const Value &v : bucket->vouchers) {
        const Record vr = v.toMap();
        const Value id = vr.value("id"_L1);
        const Value voucherNo = vr.value("voucherNo"_L1);
        const Value note = noteOr(vr.value("note"_L1), noteOr(vr.value("method"_L1), empty));
        row(vr.value("date"_L1), labels.voucher, "receiptVoucher", id, given(voucherNo) ? voucherNo : id, 0,
            voucherAmount(vr), note);
    }
    return rows;
}

PartyLedger::List PartyLedger::statement(const Value &partyId) const
{
    return statementOf(partyId).records();
}

PartyStatement PartyLedger::statementOf(const Value &partyId) const
{
    const std::vector<Line> rows = lines(partyId);
    std::vector<PartyStatement::Row> out;
    out.reserve(rows.size());
    double balance = 0;
    for (const qsizetype i : dateOrder(rows)) {
        const Line &l = rows[size_t(i)];
        balance = stepBalance(balance, l.up, l.down);
        out.push_back({l.date, l.type, l.kind, l.id, l.ref, l.up, l.down, l.note, l.items, balance});
    }
    return PartyStatement(infoOf(side_).customers, std::move(out));
}

PartyLedger::List PartyLedger::documents(const Value &partyId) const
{
    const Bucket *bucket = bucketOf(partyId);
    return bucket ? exactParty(infoOf(side_), bucket->documents, partyId) : List();
}

CustomerAccount CustomerAccount::read(const PartiesBook &books, const Value &pharmacyId, const Value &customerId)
{
    const AccountingDB &db = static_cast<const AccountingDB &>(books);
    const PartyLedger ledger(db, Side::Customers, pharmacyId, customerId, PartyLedger::Reads::Rows);
    return {ledger.documents(customerId), ledger.statementOf(customerId)};
}

double PartyLedger::balance(const Value &partyId) const
{
    // The statement's running balance, without making its rows.
    const std::vector<Line> rows = lines(partyId);
    double balance = 0;
    for (const qsizetype i : dateOrder(rows)) {
        const Line &l = rows[size_t(i)];
        balance = stepBalance(balance, l.up, l.down);
    }
    return js::nb(acc::jn(balance));
}

QList<qsizetype> PartyLedger::dateOrder(const std::vector<Line> &rows)
{
    return dateOrderOf(rows);
}

QList<AccountingDB::OpenInvoice> PartyLedger::openInvoices(const Value &partyId) const
{
    QList<AccountingDB::OpenInvoice> out;
    const Bucket *bucket = bucketOf(partyId);
    if (!bucket)
        return out;
    const SideInfo &info = infoOf(side_);

    double pool = 0;
    for (const Value &v : exactParty(info, bucket->payments, partyId))
        pool += js::pf(v.toMap().value("amount"_L1));
    for (const Value &v : bucket->vouchers)
        pool += js::roundMoney(js::pf(v.toMap().value("amountSYP"_L1)));
    const List returns =
        info.customers ? exactParty(info, bucket->returns, partyId) : bucket->returns;
    for (const Value &v : returns)
        pool += returnToLedger(v.toMap());

    // Credits settle the oldest invoices first.
    const List documents = sortedByDateAsc(exactParty(info, bucket->documents, partyId));
    for (const Value &v : documents) {
        const Record d = v.toMap();
        const double total = js::pf(d.value("totalAmount"_L1));
        const double paid = std::min(js::pf(d.value("paidAmount"_L1)), total);
        const double rest = std::max(0.0, total - paid);
        const double settled = std::min(pool, rest);
        if (rest - settled > 0.01)
            out.append({rest - settled, d});
        pool -= settled;
    }
    return out;
}

QStringList PartyLedger::rowTypes(Side side)
{
    const Labels &l = labelsOf(side);
    QStringList types{l.document, l.documentCredit, l.documentPaid, l.returned, l.refund, l.payment, l.fx, l.voucher};
    types.removeDuplicates();
    return types;
}

double PartyLedger::fxDiffForParty(AccountingDB &db, Side side, const Value &pharmacyId, const Value &partyId,
                                   double amount)
{
    if (db.getCurrentRate(pharmacyId) == 0 || !given(partyId))
        return 0;
    const PartyLedger ledger(db, side, pharmacyId, partyId);
    List documents;
    for (const AccountingDB::OpenInvoice &open : ledger.openInvoices(partyId)) {
        Record d;
        d.insert("pegToUSD"_L1, open.document.value("pegToUSD"_L1));
        d.insert("exchangeRate"_L1, open.document.value("exchangeRate"_L1));
        d.insert("totalAmount"_L1, acc::jn(open.outstanding));
        d.insert("paidAmount"_L1, 0);
        documents.append(d);
    }
    return db.fxDiffOnSettlement(pharmacyId, documents, Value(amount));
}

PartyLedger::Record PartyLedger::recordPayment(AccountingDB &db, Side side, Record payment)
{
    const SideInfo &info = infoOf(side);
    const Value pid = payment.value("pharmacyId"_L1);
    // A random tail as other record kinds have: two computers recording a
    // payment in the same millisecond must not make one id.
    payment.insert("id"_L1, acc::newIdBase36(info.customers ? u"pay"_s : u"spay"_s));
    if (!given(payment.value("date"_L1)))
        payment.insert("date"_L1, acc::iso());
    double rate = js::pf(payment.value("exchangeRate"_L1));
    if (rate == 0)
        rate = db.getCurrentRate(pid);
    payment.insert("exchangeRate"_L1, acc::jn(rate));

    // Posted in cents, as every amount of the books.
    const double amount = records::round2(js::pf(payment.value("amount"_L1)));
    // Valued against the invoices the earlier payments left open: this
    // payment must not be in the pool yet.
    const double diff =
        amount > 0 ? fxDiffForParty(db, side, pid, payment.value(info.partyField), amount) : 0;

    auto line = [](QLatin1StringView key, double debit, double credit) {
        Record l;
        l.insert("account"_L1, AccountingDB::acc(key));
        l.insert("debit"_L1, acc::jn(debit));
        l.insert("credit"_L1, acc::jn(credit));
        return Value(l);
    };
    // Debit line first in every entry.
    List paymentLines;
    List fxLines;
    QString fxDescription;
    if (amount > 0) {
        if (info.customers) {
            paymentLines = {line("CASH"_L1, amount, 0), line(info.ledgerKey, 0, amount)};
        } else {
            paymentLines = {line(info.ledgerKey, amount, 0), line("CASH"_L1, 0, amount)};
        }
        if (std::abs(diff) > 0.01) {
            // A positive difference raises the account: a gain on what a
            // customer owes, a loss on what is owed to a supplier.
            const double d = records::round2(std::abs(diff));
            const bool raise = diff > 0;
            const bool ledgerDebit = info.customers == raise;
            fxLines = ledgerDebit ? List{line(info.ledgerKey, d, 0), line("FX"_L1, 0, d)}
                                  : List{line("FX"_L1, d, 0), line(info.ledgerKey, 0, d)};
            if (info.customers)
                fxDescription = raise ? u"ربح فروقات صرف عند تحصيل عميل (ارتفاع سعر الدولار)"_s
                                      : u"خسارة فروقات صرف عند تحصيل عميل (انخفاض سعر الدولار)"_s;
            else
                fxDescription = raise ? u"خسارة فروقات صرف عند سداد مورّد (ارتفاع سعر الدولار)"_s
                                      : u"ربح فروقات صرف عند سداد مورّد (انخفاض سعر الدولار)"_s;
        }
    }
    AccountingDB::checkJournalLines(paymentLines);
    AccountingDB::checkJournalLines(fxLines);

    db.accPrepend(info.paymentsKey, acc::cloneRecord(payment));
    if (!(amount > 0))
        return payment;

    Record entry;
    entry.insert("date"_L1, payment.value("date"_L1));
    entry.insert("ref"_L1, payment.value("id"_L1));
    entry.insert("type"_L1, info.customers ? u"customer_payment"_s : u"supplier_payment"_s);
    entry.insert("description"_L1, info.customers ? u"دفعة مستلمة من عميل"_s : u"دفعة مسدّدة لمورّد"_s);
    entry.insert("lines"_L1, paymentLines);
    db.postJournalEntry(pid, entry);
    if (!fxLines.isEmpty()) {
        entry.insert("type"_L1, kFxSettlement);
        entry.insert("description"_L1, fxDescription);
        entry.insert("lines"_L1, fxLines);
        db.postJournalEntry(pid, entry);
    }
    return payment;
}

} // namespace vamlor::acc
