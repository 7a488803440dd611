/*
 * Checks the typed fields of a new material, builds the record to send, and recognises a barcode
 * conflict in the error that may come back. refusal must be asked before body, because body
 * converts the prices without checking them again. Both read prices through the same digit
 * conversion, so what passes the check is what is sent.
 */
#include "models/catalogue/new_material_form.h"

#include "acc/store_core.h"
#include "acc/views/material_replies_view.h"
#include "core/catalogue/picture_address.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

namespace {

js::Value trimmedOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? js::Value(nullptr) : js::Value(t);
}

bool priceUnreadable(const QString &text)
{
    // An empty price is allowed and goes out as null. Arabic digits are made Latin before the
    // reading, so "١٢" reads as 12, while "abc" gives no finite number and is refused.
    return !text.isEmpty() && !std::isfinite(js::numberJs(js::Value(js::latinDigits(text))));
}

js::Value priceOf(const QString &text)
{
    if (text.isEmpty())
        return js::Value(nullptr);
    return acc::jn(js::numberJs(js::Value(js::latinDigits(text))));
}

} // namespace

std::optional<QString> NewMaterialForm::refusal(const js::Value &categoryId) const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("الاسم مطلوب");
    // A missing category can arrive as undefined, null or an empty text. The name is checked
    // before it and the prices after, and the first failure is the one shown.
    if (categoryId.isUndefined() || categoryId.isNull() || js::jsStr(categoryId).isEmpty())
        return QStringLiteral("اختر قسمًا أولاً");
    if (priceUnreadable(cost) || priceUnreadable(sale))
        return QStringLiteral("أدخل سعرًا صحيحًا");
    return std::nullopt;
}

js::Record NewMaterialForm::body(const js::Value &categoryId) const
{
    js::Record b;
    b.insert(QStringLiteral("category_id"), categoryId);
    b.insert(QStringLiteral("name"), name.trimmed());
    b.insert(QStringLiteral("barcode"), trimmedOrNull(barcode));
    b.insert(QStringLiteral("manufacturer"), trimmedOrNull(manufacturer));
    b.insert(QStringLiteral("strength"), trimmedOrNull(strength));
    b.insert(QStringLiteral("form"), trimmedOrNull(form));
    b.insert(QStringLiteral("default_cost_price"), priceOf(cost));
    b.insert(QStringLiteral("default_sale_price"), priceOf(sale));
    b.insert(QStringLiteral("image_url"), trimmedOrNull(imageUrl));
    return b;
}

QString NewMaterialForm::previewAddress() const
{
    // Trimmed as in body, so the preview shows the address that would be sent.
    const QString t = imageUrl.trimmed();
    return catalogue::PictureAddress::isAllowed(t) ? t : QString();
}

std::optional<NewMaterialForm::Conflict> NewMaterialForm::conflictOf(const QString &message,
                                                                    const js::Value &errorBody)
{
    // An error body that is no record cannot describe a conflict, and the refusal is then treated
    // as an ordinary one.
    if (!errorBody.isMap())
        return std::nullopt;
    const acc::BarcodeConflictView body(errorBody.toMap());
    if (!body.isBarcodeConflict())
        return std::nullopt;
    Conflict c;
    c.question = message + QStringLiteral("\n\nفتح الصنف الموجود في أصناف صيدليتك؟");
    // The material may be absent from the answer. The conflict is still reported, so the caller
    // must test the optional before opening anything.
    if (const std::optional<js::Record> material = body.conflictingMaterial())
        c.material = *material;
    return c;
}

} // namespace vamlor::models
