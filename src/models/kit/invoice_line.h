#pragma once

#include "core/js/value.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The editable form of one line of an invoice being typed (purchase and
// manual sale invoices, the refill reminder): texts only, read as numbers
// when needed, and the data of the picked item. The page that creates a line
// owns it; inputs bound to it write through the setters and follow
// textChanged, so a pick made by the item field shows in the page's inputs.
class InvoiceLine : public QObject
{
    Q_OBJECT

public:
    enum class Field { Name, Qty, Price, Discount, Gift, Batch, Expiry };
    Q_ENUM(Field)

    struct Init
    {
        bool typed = false;
        QString qty = QStringLiteral("1");
        QString price = QStringLiteral("0.00");
        QString gift = QStringLiteral("0");
    };

    explicit InvoiceLine(QObject *parent = nullptr);
    explicit InvoiceLine(const Init &init, QObject *parent = nullptr);

    // The user added the line (the sale invoice lets only these be removed).
    bool typed() const { return typed_; }

    QString text(Field field) const;
    // Emits textChanged only when the text differs.
    void setText(Field field, const QString &text);

    QString name() const { return text(Field::Name); }
    QString qty() const { return text(Field::Qty); }
    QString price() const { return text(Field::Price); }
    QString discount() const { return text(Field::Discount); }
    QString gift() const { return text(Field::Gift); }
    QString batch() const { return text(Field::Batch); }
    // YYYY-MM-DD, or empty.
    QString expiry() const { return text(Field::Expiry); }

    // Identity and details of the picked item (itemDataKeys).
    const js::Record &data() const { return data_; }
    void setData(const js::Record &data);

    // stockId, materialId, materialType, refSalePrice, barcode, manufacturer,
    // strength, form: what a pick writes and what a copy of the line keeps.
    static const QStringList &itemDataKeys();
    // The item data as a copy of the line carries it (a new table line, a
    // draft): those of the item-data keys, in their order, whose value is
    // present, not null and not empty as text. A reference price of "" is
    // left out while one of 0 is kept.
    js::Record copiedItemData() const;

signals:
    void textChanged(vamlor::models::InvoiceLine::Field field, const QString &text);
    void dataChanged();

private:
    bool typed_ = false;
    QString texts_[7];
    js::Record data_;
};

} // namespace vamlor::models
