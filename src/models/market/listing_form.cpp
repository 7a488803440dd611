/*
 * Holds the rules of the own-listing form between a server record and the body sent back. The form
 * is filled from an existing listing, from typing, or from a picked material, and these three keep
 * linkedName, materialId, linkInfo and locked in step with each other. A save is expected to run
 * check() first and body() after it, since body() turns unreadable numbers into defaults instead
 * of refusing them. The free functions below supply the statuses, the badge text, the category
 * choices and the search suggestion line.
 */
#include "models/market/listing_form.h"

#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"

#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

namespace {

QString textOf(const Record &r, const char *key)
{
    return escStr(r.value(QLatin1StringView(key)));
}

// Optional fields go out as an explicit null, so an empty text never reaches the body as a value
// of its own.
Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? Value(nullptr) : Value(text);
}

// A typed quantity or price as a number, none when it is empty, not a
// number, infinite or negative: such a text must not publish an offer.
std::optional<double> nonNegative(const QString &text)
{
    // Blank text is refused before the reader can give an empty text a meaning.
    if (jsTrim(text).isEmpty())
        return std::nullopt;
    // NaN as the fallback keeps unreadable text apart from a typed 0, which is a valid result
    // here.
    const auto v = NumberReader::read(text, std::nan(""));
    if (!v || std::isnan(*v) || *v < 0)
        return std::nullopt;
    return v;
}

} // namespace

// Fills every field from the listing. linkedName is set even when the listing has no material, so
// the listing's own name is sent until the user types another one.
void ListingForm::openListing(const Record &listing)
{
    reset();
    editingId = textOf(listing, "id");
    linkedName = textOf(listing, "name");
    const Value material = listing.value(QStringLiteral("material_id"));
    materialId = present(material) ? jsStr(material) : QString();
    linkInfo = present(material) ? QString::fromUtf8(kLinkedInfo) : QString();
    productName = linkedName;
    barcode = textOf(listing, "barcode");
    const Value expiry = listing.value(QStringLiteral("expiry_date"));
    // Only the date part is kept: "2030-05-01T00:00:00Z" becomes "2030-05-01".
    expiryDate = present(expiry) ? jsStr(expiry).left(10) : QString();
    quantity = textOf(listing, "qty_available");
    price = textOf(listing, "unit_price");
    manufacturer = textOf(listing, "manufacturer");
    const Value unitValue = listing.value(QStringLiteral("unit"));
    unit = present(unitValue) ? jsStr(unitValue) : QStringLiteral("pack");
    const Value min = listing.value(QStringLiteral("min_order_qty"));
    minOrder = present(min) ? jsStr(min) : QStringLiteral("1");
    batchNo = textOf(listing, "batch_no");
    imageUrl = textOf(listing, "image_url");
    description = textOf(listing, "description");
    const Value category = listing.value(QStringLiteral("category_id"));
    categoryId = present(category) ? jsStr(category) : QString();
    editing = true;
    const auto mat = asMap(listing.value(QStringLiteral("material")));
    // The lock depends on the nested material record, not on material_id alone; a listing without
    // that record opens unlocked.
    locked = mat && jsStr(mat->value(QStringLiteral("type"))) == QLatin1StringView("drug");
}

// Clearing linkedName makes sentName() use the typed text, and clearing materialId makes body()
// send a null material_id. The other fields, including those a pick filled in, keep their
// contents, as do editingId and editing.
void ListingForm::typeProductName(const QString &text)
{
    productName = text;
    linkedName.clear();
    materialId.clear();
    linkInfo.clear();
    locked = false;
}

// Replaces the name, barcode, manufacturer and image with the material's. Quantity, expiry date,
// batch and minimum order belong to the listing and are left as entered, and so is the editing
// state, so a pick can relink a listing that is open for editing.
void ListingForm::pick(const Record &material, const QList<QPair<QString, QString>> &options)
{
    productName = textOf(material, "name");
    linkedName = productName;
    materialId = textOf(material, "id");
    barcode = textOf(material, "barcode");
    manufacturer = textOf(material, "manufacturer");
    imageUrl = textOf(material, "image_url");
    const Value salePrice = material.value(QStringLiteral("default_sale_price"));
    // A material without a default price leaves the price already entered.
    if (present(salePrice))
        price = jsStr(salePrice);
    const Value category = material.value(QStringLiteral("category_id"));
    if (present(category)) {
        const QString id = jsStr(category);
        // A category is taken over only when it is among the choices on offer; otherwise the
        // earlier categoryId stays, so the form never takes an id from a material that its
        // selector cannot show.
        for (const auto &option : options)
            if (option.first == id)
                categoryId = id;
    }
    linkInfo = QString::fromUtf8(kLinkedInfo);
    locked = jsStr(material.value(QStringLiteral("type"))) == QLatin1StringView("drug");
}

// The linked name wins over the text in the field, so a linked listing is sent under the name it
// was linked with. Both check() and body() go through here, so the name that is checked is the
// name that is sent.
QString ListingForm::sentName() const
{
    return jsTrim(linkedName.isEmpty() ? productName : linkedName);
}

// The checks run in a fixed order and stop at the first failure, so the user sees one message at a
// time.
std::optional<QString> ListingForm::check() const
{
    if (sentName().isEmpty())
        return QStringLiteral("اسم المنتج مطلوب");
    if (jsTrim(barcode).isEmpty())
        return QStringLiteral("الباركود مطلوب");
    if (expiryDate.isEmpty())
        return QStringLiteral("تاريخ الصلاحية مطلوب");
    // This tests whether there is a number, not its value: a quantity or price of 0 passes.
    if (!nonNegative(quantity))
        return QStringLiteral("الكمية مطلوبة");
    if (!nonNegative(price))
        return QStringLiteral("السعر مطلوب");
    // A minimum order left blank, 0 or unreadable means 1; a negative or
    // infinite one is a typing error, not a rule to publish.
    const auto min = NumberReader::read(minOrder, 1);
    if (!min || *min < 0)
        return QStringLiteral("الحد الأدنى للطلب غير صالح");
    return std::nullopt;
}

// Texts are trimmed and numbers converted only here; the fields themselves keep what the user
// entered.
Record ListingForm::body() const
{
    const auto number = [](const QString &text) {
        // The 0 stands in for text the reader cannot use. check() refuses such prices and
        // quantities, so after a passed check it is not reached.
        const auto v = NumberReader::read(text, 0);
        return _num(v ? *v : 0);
    };
    Record body;
    body.insert(QStringLiteral("name"), sentName());
    body.insert(QStringLiteral("barcode"), jsTrim(barcode));
    body.insert(QStringLiteral("manufacturer"), nullIfEmpty(jsTrim(manufacturer)));
    body.insert(QStringLiteral("unit"), unit);
    body.insert(QStringLiteral("unit_price"), number(price));
    body.insert(QStringLiteral("qty_available"), number(quantity));
    const auto min = NumberReader::read(minOrder, 0);
    // A minimum of 0 would be no minimum, so blank, unreadable and "0" all become 1, while "5" is
    // sent as 5. This matches what check() accepts.
    body.insert(QStringLiteral("min_order_qty"), (!min || *min == 0) ? Value(1) : _num(*min));
    body.insert(QStringLiteral("expiry_date"), expiryDate);
    body.insert(QStringLiteral("batch_no"), nullIfEmpty(jsTrim(batchNo)));
    body.insert(QStringLiteral("image_url"), nullIfEmpty(jsTrim(imageUrl)));
    body.insert(QStringLiteral("description"), nullIfEmpty(jsTrim(description)));
    body.insert(QStringLiteral("category_id"), nullIfEmpty(categoryId));
    body.insert(QStringLiteral("material_id"), nullIfEmpty(materialId));
    return body;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const QList<ListingStatus> &listingStatuses()
{
    static const QList<ListingStatus> statuses = {
        {"active", "نشط"},
        {"paused", "متوقف"},
        {"sold_out", "نفدت الكمية"},
        {"removed", "محذوف"},
    };
    return statuses;
}

QString listingStatusLabel(const QString &status)
{
    for (const auto &s : listingStatuses())
        if (status == QLatin1StringView(s.key))
            return QString::fromUtf8(s.label);
    return status;
}

// A missing meta record and a null or undefined total all give "0", so the badge has text for each
// of these replies.
QString activeBadgeText(const Record &reply)
{
    const auto meta = asMap(reply.value(QStringLiteral("meta")));
    if (!meta)
        return QStringLiteral("0");
    const Value total = meta->value(QStringLiteral("total"));
    if (total.isNull() || total.isUndefined())
        return QStringLiteral("0");
    return jsStr(total);
}

// Any missing level of the tree gives an empty list rather than an error, and children that are
// not records are skipped.
QList<QPair<QString, QString>> categoryOptions(const Record &treeReply)
{
    QList<QPair<QString, QString>> options;
    const Value tree = treeReply.value(QStringLiteral("tree"));
    if (!tree.isArray() || tree.toArray().isEmpty())
        return options;
    const auto root = asMap(tree.toArray().at(0));
    if (!root)
        return options;
    const Value children = root->value(QStringLiteral("children"));
    if (!children.isArray())
        return options;
    for (const Value &child : children.toArray())
        if (const auto c = asMap(child))
            options.append({jsStr(c->value(QStringLiteral("id"))), jsStr(c->value(QStringLiteral("name")))});
    return options;
}

// Each part brings its own dash: barcode 123 and manufacturer X give "— 123 — X", and a material
// with neither gives an empty text.
QString suggestionDetail(const Record &material)
{
    QString detail;
    const Value barcode = material.value(QStringLiteral("barcode"));
    if (present(barcode))
        detail += QStringLiteral("— ") + jsStr(barcode);
    const Value manufacturer = material.value(QStringLiteral("manufacturer"));
    if (present(manufacturer))
        detail += QStringLiteral(" — ") + jsStr(manufacturer);
    return detail;
}

} // namespace vamlor::models::market
