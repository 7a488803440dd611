#pragma once

#include "core/js/value.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// What the views, the list and the print show of a sale, a sales return and
// a customer payment: numbers, labels and the texts of each field. Shared by
// every page that lists these documents.
class SaleDocs
{
public:
    SaleDocs() = delete;

    using Pair = QPair<QString, QString>;

    // The pharmacy's sale, sales return or payment of the customer with
    // this id, looked up by the store's index: opening one document costs
    // the same whatever the size of the books.
    static std::optional<js::Record> findSale(const js::Value &pharmacyId, const js::Value &id);
    static std::optional<js::Record> findReturn(const js::Value &pharmacyId, const js::Value &id);
    static std::optional<js::Record> findPayment(const js::Value &pharmacyId, const js::Value &id,
                                                 const js::Value &customerId);

    // The payment methods of sales as stored (labels are the values).
    static QString cash() { return QStringLiteral("نقدي"); }
    static QString card() { return QStringLiteral("بطاقة"); }
    static QString credit() { return QStringLiteral("آجل"); }
    static QString counterCredit() { return QStringLiteral("دين (آجل)"); }
    static QString cashCustomer() { return QStringLiteral("عميل نقدي"); }

    // invoiceNo when truthy; else the id, its last 4 characters when longer.
    static QString saleNo(const js::Record &sale);
    // Overall discount in percent: 1 - (line totals / list-price total),
    // 0 when there is no list price or the lines sum above it.
    static double saleDiscountPct(const js::Record &sale);
    // The method text; a sale without one was paid in cash.
    static QString methodOf(const js::Record &sale);
    // Paid in full (a total of 0 and an over-payment included).
    static bool isPaid(const js::Record &sale);

    static QString saleTitle(const js::Record &sale);
    // The seven fields of the sale view, in order.
    static QList<Pair> salePairs(const js::Record &sale);
    // One row per line: name, quantity, price, line total.
    static QStringList itemHeader();
    static QList<QStringList> itemRows(const js::Record &document);

    // "مرتجع #" and the last 6 characters of the id.
    static QString returnTitle(const js::Record &ret);
    static QList<Pair> returnPairs(const js::Record &ret);
    static QList<Pair> paymentPairs(const js::Record &payment);
};

} // namespace vamlor::models
