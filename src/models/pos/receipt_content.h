#pragma once

#include "acc/views/sale_view.h"
#include "core/js/value.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vamlor::models {

// What an 80 mm receipt says, in print order: the pharmacy, the title, the
// date, one row per line (name; quantity × unit price; line total), the total
// and the thanks. Built from the live cart of a ticket or from a stored sale;
// it reads and stores nothing else. Widget-free.
struct ReceiptContent
{
    struct Row
    {
        QString name;
        QString qtyPrice; // "2×12.50", read left to right
        QString total;    // "25.00"
        bool operator==(const Row &) const = default;
    };

    QString pharmacyName;
    QString title;
    QString date; // "07/03/2025, 14:05:09"
    QList<Row> rows;
    QString totalLine; // "الإجمالي: 25.00 ل.س"
    QString thanks;

    static QString dateCaption() { return QStringLiteral("التاريخ: "); }

    // The titles the point of sale prints under.
    static QString receiptTitle() { return QStringLiteral("إيصال"); }
    static QString taxInvoiceTitle() { return QStringLiteral("فاتورة ضريبية"); }
    static QString barcodeTitle() { return QStringLiteral("طباعة الباركود"); }

    // Cart lines (keys name, qty, unitPrice, _total), printed at `now`.
    static ReceiptContent fromCart(const js::List &cart, const QString &title, const QString &pharmacyName,
                                   const QDateTime &now);
    // A stored sale's items (keys name, qty, unitPrice, lineTotal), dated as
    // the sale (now when its date cannot be read).
    static ReceiptContent fromSale(const js::Record &sale, const QString &title, const QString &pharmacyName,
                                   const QDateTime &now);
    // The pharmacy settings' name, else the signed-in pharmacy's, else "الصيدلية".
    static QString pharmacyNameOf(const js::Value &settingsName, const QString &signedInName);
    // The same for the pharmacy, read from its settings and the session.
    static QString pharmacyNameFor(const js::Value &pharmacyId);
    // The name the pharmacy's settings hold, as stored.
    static js::Value settingsName(const js::Value &pharmacyId);

    // One line: the quantity as the line reads it, times the unit price.
    static Row rowOf(const acc::SaleLineView &line, double total);
};

} // namespace vamlor::models
