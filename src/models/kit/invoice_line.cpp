/*
 * Holds the typed texts of one invoice line, unparsed and indexed by Field, beside the record of
 * its item. The setters store first and then signal, so a receiver that reads the line back sees
 * the new value.
 */
#include "models/kit/invoice_line.h"

#include "core/js/js_values.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;

InvoiceLine::InvoiceLine(QObject *parent) : InvoiceLine(Init{}, parent) {}

InvoiceLine::InvoiceLine(const Init &init, QObject *parent) : QObject(parent), typed_(init.typed)
{
    texts_[int(Field::Qty)] = init.qty;
    texts_[int(Field::Price)] = init.price;
    texts_[int(Field::Discount)] = u"0"_s;
    texts_[int(Field::Gift)] = init.gift;
}

QString InvoiceLine::text(Field field) const
{
    return texts_[int(field)];
}

void InvoiceLine::setText(Field field, const QString &text)
{
    QString &slot = texts_[int(field)];
    // An unchanged text signals nothing, so a field that writes back the text it was just told of
    // does not start a loop.
    if (slot == text)
        return;
    slot = text;
    emit textChanged(field, text);
}

void InvoiceLine::setData(const js::Record &data)
{
    if (data_ == data)
        return;
    data_ = data;
    emit dataChanged();
}

const QStringList &InvoiceLine::itemDataKeys()
{
    static const QStringList keys{u"stockId"_s,  u"materialId"_s,   u"materialType"_s, u"refSalePrice"_s,
                                  u"barcode"_s,  u"manufacturer"_s, u"strength"_s,     u"form"_s};
    return keys;
}

js::Record InvoiceLine::copiedItemData() const
{
    js::Record out;
    for (const QString &key : itemDataKeys()) {
        const js::Value v = data_.value(key);
        // Absent, null and empty values leave their key out, so the copy holds only keys that
        // carry something.
        if (v.isUndefined() || v.isNull() || js::jsStr(v).isEmpty())
            continue;
        out.insert(key, v);
    }
    return out;
}

} // namespace vamlor::models
