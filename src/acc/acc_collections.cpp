#include "acc/acc_collections.h"

#include <QHash>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

const QList<CollectionDef> &collectionTable()
{
    // Caps cut only the local view of logs that grow with every sale; the
    // journal stays whole because the balances are computed from it.
    static const QList<CollectionDef> table = {
        {"STOCK"_L1, "zr_acc_stock"_L1, "stock"_L1, false, 0},
        {"SALES"_L1, "zr_acc_sales"_L1, "sales"_L1, false, 0},
        {"PURCHASES"_L1, "zr_acc_purchases"_L1, "purchases"_L1, false, 0},
        {"EXPENSES"_L1, "zr_acc_expenses"_L1, "expenses"_L1, false, 0},
        {"SUPPLIERS"_L1, "zr_acc_suppliers"_L1, "suppliers"_L1, false, 0},
        {"CUSTOMERS"_L1, "zr_acc_customers"_L1, {}, false, 0},
        {"CUSTOMER_PAYMENTS"_L1, "zr_acc_customer_payments"_L1, "customer_payments"_L1, false, 0},
        {"SALES_RETURNS"_L1, "zr_acc_sales_returns"_L1, "sales_returns"_L1, false, 0},
        {"PURCHASE_RETURNS"_L1, "zr_acc_purchase_returns"_L1, "purchase_returns"_L1, false, 0},
        {"STOCK_MOVEMENTS"_L1, "zr_acc_stock_movements"_L1, "stock_movements"_L1, false, 2000},
        {"STOCK_COUNTS"_L1, "zr_acc_stock_counts"_L1, "stock_counts"_L1, false, 0},
        {"TILL_SESSIONS"_L1, "zr_acc_till_sessions"_L1, "till_sessions"_L1, false, 0},
        {"USERS"_L1, "zr_acc_users"_L1, "users"_L1, false, 0},
        {"SETTINGS"_L1, "zr_acc_settings"_L1, {}, true, 0},
        {"ACTIVITY_LOG"_L1, "zr_acc_activity_log"_L1, "activity_log"_L1, false, 1000},
        {"CATEGORIES"_L1, "zr_acc_categories"_L1, "categories"_L1, false, 0},
        {"BRANCHES"_L1, "zr_acc_branches"_L1, "branches"_L1, false, 0},
        {"COUNTERS"_L1, "zr_acc_counters"_L1, {}, true, 0},
        {"SUPPLIER_PAYMENTS"_L1, "zr_acc_supplier_payments"_L1, "supplier_payments"_L1, false, 0},
        {"JOURNAL"_L1, "zr_acc_journal"_L1, "journal"_L1, false, 0, true},
        {"EXCHANGE_RATES"_L1, "zr_acc_exchange_rates"_L1, "exchange_rates"_L1, false, 5000},
        {"RECEIPT_VOUCHERS"_L1, "zr_acc_receipt_vouchers"_L1, "receipt_vouchers"_L1, false, 0},
        {"PAYMENT_VOUCHERS"_L1, "zr_acc_payment_vouchers"_L1, "payment_vouchers"_L1, false, 0},
        {"NEIGHBORS"_L1, "zr_acc_neighbors"_L1, "neighbors"_L1, false, 0},
        {"NEIGHBOR_TRANSACTIONS"_L1, "zr_acc_neighbor_transactions"_L1, "neighbor_transactions"_L1, false, 0},
        {"PREP_FORMULAS"_L1, "zr_acc_prep_formulas"_L1, "prep_formulas"_L1, false, 0},
        {"PREP_BATCHES"_L1, "zr_acc_prep_batches"_L1, "prep_batches"_L1, false, 0},
        {"REFILL_REMINDERS"_L1, "zr_acc_refill_reminders"_L1, "refill_reminders"_L1, false, 0},
    };
    return table;
}

const QList<std::pair<QString, QString>> &collectionKeys()
{
    static const QList<std::pair<QString, QString>> keys = [] {
        QList<std::pair<QString, QString>> out;
        for (const CollectionDef &c : collectionTable())
            out.append({QString(c.name), QString(c.key)});
        return out;
    }();
    return keys;
}

const QList<std::pair<QString, QString>> &accEntities()
{
    static const QList<std::pair<QString, QString>> entities = [] {
        QList<std::pair<QString, QString>> out;
        for (const CollectionDef &c : collectionTable())
            if (!c.entity.isEmpty())
                out.append({QString(c.key), QString(c.entity)});
        return out;
    }();
    return entities;
}

namespace {
const QHash<QString, const CollectionDef *> &byKey()
{
    static const QHash<QString, const CollectionDef *> index = [] {
        QHash<QString, const CollectionDef *> out;
        for (const CollectionDef &c : collectionTable())
            out.insert(QString(c.key), &c);
        return out;
    }();
    return index;
}
} // namespace

const CollectionDef *collectionOfKey(const QString &key)
{
    return byKey().value(key, nullptr);
}

std::optional<QString> deltaEntityOf(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    if (!c || c->entity.isEmpty())
        return std::nullopt;
    return QString(c->entity);
}

int capOf(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    return c ? c->cap : 0;
}

bool isPackedKey(const QString &key)
{
    const CollectionDef *c = collectionOfKey(key);
    return c && c->packed;
}

} // namespace vamlor::acc
