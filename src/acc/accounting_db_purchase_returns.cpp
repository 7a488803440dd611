#include "acc/accounting_db.h"
#include "acc/posting_entries.h"
#include "acc/purchase_returned.h"
#include "acc/record_helpers.h"

#include "core/format/money.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

const QString &returnType()
{
    static const QString type = u"purchase_return"_s;
    return type;
}

// The pharmacy's purchase with this id; none for an id not given.
std::optional<js::Record> pharmacyPurchase(const AccountingDB &db, const js::Value &pid, const js::Value &id)
{
    if (!given(id))
        return std::nullopt;
    return pharmacyRecord(db, AccountingDB::kPurchases(), pid, id);
}

// Whether the purchase was still (partly) owed to the supplier.
bool purchaseOnCredit(const js::Record &purchase)
{
    return js::pf(purchase.value("paidAmount"_L1)) < js::pf(purchase.value("totalAmount"_L1));
}

std::optional<js::Record> returnEntry(const AccountingDB &db, const js::Value &pid, const js::Record &ret)
{
    const double total = round2(js::pf(ret.value("totalAmount"_L1)));
    if (!(total > 0))
        return std::nullopt;
    const std::optional<js::Record> purchase = pharmacyPurchase(db, pid, ret.value("purchaseId"_L1));
    const QString debit = AccountingDB::acc(purchase && purchaseOnCredit(*purchase) ? "AP"_L1 : "CASH"_L1);
    js::List lines;
    lines.append(journalLine(debit, total, 0));
    lines.append(journalLine(AccountingDB::acc("INVENTORY"_L1), 0, total));
    QString description = u"مرتجع مورّد"_s;
    const js::Value invoiceNo = ret.value("invoiceNo"_L1);
    if (given(invoiceNo))
        description += u" — فاتورة #"_s + js::jsStr(invoiceNo);
    return journalEntry(ret.value("date"_L1), ret.value("id"_L1), returnType(), description, lines);
}

// A purchase the return names (its own or a line's) that is no longer in the
// books: deleting it already took its goods out of stock, so a return against
// it would take them out a second time and book its refund as cash.
std::optional<QString> deletedPurchaseRefusal(const AccountingDB &db, const js::Value &pid, const js::Record &ret)
{
    auto check = [&](const js::Value &purchaseId, const js::Value &invoiceNo) -> std::optional<QString> {
        if (!given(purchaseId) || pharmacyPurchase(db, pid, purchaseId))
            return std::nullopt;
        const QString label = given(invoiceNo) ? js::jsStr(invoiceNo) : AccountingDB::last4(js::jsStr(purchaseId));
        return u"فاتورة الشراء #"_s + label + u" حُذفت — لا يمكن تسجيل مرتجع عليها"_s;
    };
    const js::Value items = ret.value("items"_L1);
    if (items.isArray())
        for (const js::Value &v : items.toArray())
            if (v.isMap())
                if (auto refusal = check(v.toMap().value("purchaseId"_L1), v.toMap().value("invoiceNo"_L1)))
                    return refusal;
    return check(ret.value("purchaseId"_L1), js::Value());
}

// A return that takes back more of a purchase than its total leaves after
// the returns before: the supplier would owe the pharmacy for goods he sold
// it for less (its total lowered since, or a unit cost typed above the
// bought one). The edit of a purchase keeps the same bound from its side.
std::optional<QString> beyondPurchaseRefusal(const AccountingDB &db, const js::Value &pid, const js::Record &ret)
{
    for (const QString &id : purchaseIdsOfReturn(ret)) {
        const std::optional<js::Record> purchase = pharmacyPurchase(db, pid, js::Value(id));
        if (!purchase)
            continue;
        const double left = round2(js::pf(purchase->value("totalAmount"_L1))) - returnedOf(db, pid, js::Value(id));
        if (takenBackOf(ret, id) > left + 0.005) {
            const js::Value invoiceNo = purchase->value("invoiceNo"_L1);
            const QString label = given(invoiceNo) ? js::jsStr(invoiceNo) : AccountingDB::last4(id);
            return u"المرتجع أكبر ممّا بقي من إجمالي فاتورة الشراء #"_s + label + u" بعد مرتجعاتها ("_s +
                   format::money(jn(std::max(round2(left), 0.0))) + u")"_s;
        }
    }
    return std::nullopt;
}

} // namespace

OpResult<AccountingDB::Record> PurchasesBook::addPurchaseReturn(Record ret)
{
    Operation op(self());
    const Value pid = ret.value("pharmacyId"_L1);
    if (const auto refusal = deletedPurchaseRefusal(self(), pid, ret))
        return OpResult<Record>::refused(*refusal);
    if (const auto refusal = beyondPurchaseRefusal(self(), pid, ret))
        return OpResult<Record>::refused(*refusal);
    ret.insert("id"_L1, newId(u"rp"_s));
    if (!given(ret.value("date"_L1)))
        ret.insert("date"_L1, iso());

    const std::optional<Record> entry = returnEntry(self(), pid, ret);
    if (entry && !AccountingDB::journalLinesBalance(entry->value("lines"_L1)))
        return OpResult<Record>::refused(AccountingDB::unbalancedPostingMessage());

    accPrepend(kPurchaseReturns(), cloneRecord(ret));
    const Value items = ret.value("items"_L1);
    if (items.isArray()) {
        for (const Value &v : items.toArray()) {
            if (!v.isMap())
                continue;
            const Record l = v.toMap();
            if (!given(l.value("stockId"_L1)))
                continue;
            double q = js::numberJs(l.value("qty"_L1));
            q = std::isnan(q) ? 0 : std::fabs(q);
            self().adjustQty(l.value("stockId"_L1), -q, u"مرتجع إلى مورّد"_s);
        }
    }
    if (entry)
        self().postJournalEntry(pid, *entry);
    return OpResult<Record>::ok(ret);
}

std::optional<AccountingDB::Record> PurchasesBook::postPurchaseReturnEntry(const Value &pharmacyId, const Record &ret)
{
    Operation op(self());
    const std::optional<Record> entry = returnEntry(self(), pharmacyId, ret);
    if (!entry)
        return std::nullopt;
    return self().postJournalEntry(pharmacyId, *entry);
}

QList<js::Record> purchaseReturnEntriesOf(const AccountingDB &books, const js::Value &pharmacyId,
                                          const js::Record &ret)
{
    const std::optional<js::Record> entry = returnEntry(books, pharmacyId, ret);
    return entry ? QList<js::Record>{*entry} : QList<js::Record>();
}

AccountingDB::Value PurchasesBook::purchaseReturnSupplierId(const Value &pharmacyId, const Record &ret) const
{
    const Value own = ret.value("supplierId"_L1);
    if (!own.isNull() && !own.isUndefined() && own != Value(QString()))
        return own;
    const std::optional<Record> purchase = pharmacyPurchase(self(), pharmacyId, ret.value("purchaseId"_L1));
    if (!purchase)
        return Value(nullptr);
    const Value supplier = purchase->value("supplierId"_L1);
    return supplier.isUndefined() ? Value(nullptr) : supplier;
}

double PurchasesBook::purchaseReturnToAP(const Value &pharmacyId, const Record &ret, const List &entries) const
{
    const Value id = ret.value("id"_L1);
    const Value type(returnType());
    const QString ap = AccountingDB::acc("AP"_L1);
    for (const Value &v : entries) {
        const Record e = v.toMap();
        if (e.value("ref"_L1) != id || e.value("type"_L1) != type)
            continue;
        double sum = 0;
        const Value lines = e.value("lines"_L1);
        if (lines.isArray())
            for (const Value &l : lines.toArray())
                if (js::jsStr(l.toMap().value("account"_L1)) == ap)
                    sum += js::pf(l.toMap().value("debit"_L1));
        return sum;
    }
    // Not posted (or its entry is gone): the purchase still tells whether
    // the return reduced what was owed.
    const std::optional<Record> purchase = pharmacyPurchase(self(), pharmacyId, ret.value("purchaseId"_L1));
    if (purchase && purchaseOnCredit(*purchase))
        return js::pf(ret.value("totalAmount"_L1));
    return 0;
}

} // namespace vamlor::acc
