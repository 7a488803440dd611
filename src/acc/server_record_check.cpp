#include "acc/server_record_check.h"

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

const QString kOtherPharmacy = u"السجل يخص صيدلية أخرى"_s;
const QString kNoId = u"السجل بلا معرّف"_s;
const QString kRepeatedId = u"معرّف السجل مكرّر في رد الخادم"_s;
const QString kBadNumber = u"قيمة الحقل «%1» ليست رقمًا صالحًا"_s;
const QString kMergedId = u"رد الخادم غيّر معرّف السجل المرسل"_s;
const QString kMergedPharmacy = u"رد الخادم نقل السجل إلى صيدلية أخرى"_s;

// Money and quantities by collection, as the operations of each one read
// them. Lines of documents are "list[].field".
const QHash<QString, QStringList> &numericFields()
{
    static const QHash<QString, QStringList> fields = {
        {u"zr_acc_stock"_s,
         {u"qty"_s, u"reservedQty"_s, u"looseQty"_s, u"unitsPerPack"_s, u"unitCostPrice"_s, u"unitSalePrice"_s,
          u"loosePriceOverride"_s, u"reorderLevel"_s, u"maxLevel"_s}},
        {u"zr_acc_sales"_s,
         {u"totalAmount"_s, u"paidAmount"_s, u"exchangeRate"_s, u"discount"_s, u"items[].qty"_s,
          u"items[].unitPrice"_s, u"items[].price"_s, u"items[].unitCost"_s, u"items[].discount"_s,
          u"items[].lineTotal"_s}},
        {u"zr_acc_sales_returns"_s,
         {u"totalAmount"_s, u"paidAmount"_s, u"items[].qty"_s, u"items[].unitPrice"_s, u"items[].price"_s,
          u"items[].unitCost"_s, u"items[].lineTotal"_s}},
        {u"zr_acc_purchases"_s,
         {u"totalAmount"_s, u"paidAmount"_s, u"exchangeRate"_s, u"discount"_s, u"items[].qty"_s,
          u"items[].giftQty"_s, u"items[].unitCost"_s, u"items[].unitSale"_s, u"items[].lineTotal"_s}},
        {u"zr_acc_purchase_returns"_s,
         {u"totalAmount"_s, u"paidAmount"_s, u"items[].qty"_s, u"items[].unitCost"_s, u"items[].lineTotal"_s}},
        {u"zr_acc_expenses"_s, {u"amount"_s, u"exchangeRate"_s, u"amountSYP"_s}},
        {u"zr_acc_customers"_s, {u"loyaltyPoints"_s}},
        {u"zr_acc_customer_payments"_s, {u"amount"_s, u"exchangeRate"_s, u"amountSYP"_s}},
        {u"zr_acc_supplier_payments"_s, {u"amount"_s, u"exchangeRate"_s, u"amountSYP"_s}},
        {u"zr_acc_receipt_vouchers"_s, {u"amount"_s, u"exchangeRate"_s, u"amountSYP"_s}},
        {u"zr_acc_payment_vouchers"_s, {u"amount"_s, u"exchangeRate"_s, u"amountSYP"_s}},
        {u"zr_acc_stock_movements"_s, {u"qty"_s}},
        {u"zr_acc_stock_counts"_s, {u"scanned[].qty"_s}},
        {u"zr_acc_till_sessions"_s,
         {u"openingBalance"_s, u"currentBalance"_s, u"actualBalance"_s, u"diff"_s, u"movements[].amount"_s}},
        {u"zr_acc_journal"_s, {u"lines[].debit"_s, u"lines[].credit"_s}},
        {u"zr_acc_exchange_rates"_s, {u"rate"_s, u"usdRate"_s}},
        {u"zr_acc_neighbor_transactions"_s, {u"totalValue"_s, u"items[].qty"_s, u"items[].unitValue"_s}},
        {u"zr_acc_prep_formulas"_s,
         {u"yieldQty"_s, u"shelfLifeDays"_s, u"laborCost"_s, u"overheadPct"_s, u"suggestedMarkupPct"_s,
          u"ingredients[].qtyPerBatch"_s}},
        {u"zr_acc_prep_batches"_s,
         {u"multiplier"_s, u"producedQty"_s, u"ingredientsCost"_s, u"laborCost"_s, u"overheadCost"_s,
          u"totalCost"_s, u"unitCost"_s, u"salePrice"_s, u"ingredientsUsed[].qtyUsed"_s,
          u"ingredientsUsed[].lineCost"_s}},
        {u"zr_acc_refill_reminders"_s, {u"durationDays"_s}},
    };
    return fields;
}

// The storage key of a storage key or a server entity.
QString storageKeyOf(const QString &key)
{
    if (collectionOfKey(key))
        return key;
    for (const auto &[storage, entity] : accEntities())
        if (entity == key)
            return storage;
    if (key == "customers"_L1)
        return u"zr_acc_customers"_s;
    return key;
}

// Whether the books read the value as one finite amount, whichever of their
// readings they use. Absent and null read as nothing given.
bool readsAsNumber(const js::Value &v)
{
    switch (v.type()) {
    case js::Value::Undefined:
    case js::Value::Null:
    case js::Value::Integer:
        return true;
    case js::Value::Double:
        return std::isfinite(v.toDouble());
    case js::Value::String:
        return std::isfinite(js::numberJs(v));
    default:
        return false;
    }
}

// The first numeric field of the record that does not read as a number, as
// the user can find it ("items[2].qty"); none when all do.
std::optional<QString> badNumberField(const js::Record &record, const QStringList &fields)
{
    for (const QString &field : fields) {
        const qsizetype split = field.indexOf("[]."_L1);
        if (split < 0) {
            if (!readsAsNumber(record.value(field)))
                return field;
            continue;
        }
        const QString list = field.left(split);
        const QString inner = field.mid(split + 3);
        const js::Value elements = record.value(list);
        if (!elements.isArray())
            continue;
        const js::List array = elements.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const js::Value element = array.at(i);
            if (element.isMap() && !readsAsNumber(element.toMap().value(inner)))
                return QStringLiteral("%1[%2].%3").arg(list).arg(i + 1).arg(inner);
        }
    }
    return std::nullopt;
}

// The id as the store compares ids; empty when the record has none it can use.
QString idText(const js::Record &record)
{
    const js::Value id = record.value("id"_L1);
    switch (id.type()) {
    case js::Value::String:
        return js::jsTrim(id.toString()).isEmpty() ? QString() : id.toString();
    case js::Value::Integer:
        return js::jsStr(id);
    case js::Value::Double:
        return std::isfinite(id.toDouble()) ? js::jsStr(id) : QString();
    default:
        return {};
    }
}

} // namespace

QStringList ServerRecordCheck::numericFieldsOf(const QString &key)
{
    return numericFields().value(storageKeyOf(key));
}

std::optional<QString> ServerRecordCheck::nonNumericField(const QString &key, const js::Record &record)
{
    return badNumberField(record, numericFieldsOf(key));
}

std::optional<QString> ServerRecordCheck::refusalOf(const QString &key, const js::Value &pharmacyId,
                                                    const js::Record &record)
{
    if (idText(record).isEmpty())
        return kNoId;
    if (AccountingDB::pidText(record.value("pharmacyId"_L1)) != AccountingDB::pidText(pharmacyId))
        return kOtherPharmacy;
    if (const auto field = badNumberField(record, numericFieldsOf(key)))
        return kBadNumber.arg(*field);
    return std::nullopt;
}

CheckedRecords ServerRecordCheck::check(const QString &key, const js::Value &pharmacyId,
                                        const QList<js::Record> &records)
{
    // Which of two records with one id is the right one cannot be told, so
    // neither is stored.
    QSet<QString> seen;
    QSet<QString> repeated;
    for (const js::Record &record : records) {
        const QString id = idText(record);
        if (id.isEmpty())
            continue;
        if (seen.contains(id))
            repeated.insert(id);
        seen.insert(id);
    }

    CheckedRecords out;
    out.accepted.reserve(records.size());
    const QStringList fields = numericFieldsOf(key);
    const QString pharmacy = AccountingDB::pidText(pharmacyId);
    for (const js::Record &record : records) {
        const QString id = idText(record);
        std::optional<QString> reason;
        if (id.isEmpty())
            reason = kNoId;
        else if (repeated.contains(id))
            reason = kRepeatedId;
        else if (AccountingDB::pidText(record.value("pharmacyId"_L1)) != pharmacy)
            reason = kOtherPharmacy;
        else if (const auto field = badNumberField(record, fields))
            reason = kBadNumber.arg(*field);
        if (reason)
            out.refused.append({id, *reason});
        else
            out.accepted.append(record);
    }
    return out;
}

QString ServerRecordCheck::repeatedIdReason()
{
    return kRepeatedId;
}

QString ServerRecordCheck::tooLongReason(qsizetype index, qsizetype maxBytes)
{
    return u"السجل رقم %1 في رد الخادم أكبر من الحد المسموح به للسجل الواحد (%2 ميغابايت)"_s.arg(index + 1).arg(
        maxBytes >> 20);
}

std::optional<QString> ServerRecordCheck::mergedRefusalOf(const QString &key, const js::Value &pharmacyId,
                                                          const js::Record &sent, const js::Record &merged)
{
    if (idText(merged).isEmpty())
        return kNoId;
    if (!js::sameId(sent.value("id"_L1), merged.value("id"_L1)))
        return kMergedId;
    if (AccountingDB::pidText(merged.value("pharmacyId"_L1)) != AccountingDB::pidText(sent.value("pharmacyId"_L1)))
        return kMergedPharmacy;
    return refusalOf(key, pharmacyId, merged);
}

} // namespace vamlor::acc
