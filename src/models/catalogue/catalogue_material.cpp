#include "models/catalogue/catalogue_material.h"

#include "acc/material_link.h"
#include "core/catalogue/picture_address.h"
#include "core/format/money.h"
#include "core/js/js_values.h"

namespace vamlor::models {

using js::jget;
using js::jsStr;

namespace {

js::List ingredientsOf(const js::Record &material)
{
    const js::Value list = material.value(QStringLiteral("active_ingredients"));
    return list.isArray() ? list.toArray() : js::List();
}

bool absentOrNull(const js::Value &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

bool CatalogueMaterial::isDrug(const js::Record &material)
{
    const js::Value type = material.value(QStringLiteral("type"));
    return type.isString() && type.toString() == u"drug";
}

QString CatalogueMaterial::ingredientNames(const js::Record &material)
{
    QStringList names;
    for (const js::Value &v : ingredientsOf(material)) {
        const js::Record ing = v.toMap();
        for (const char *key : {"ingredient_name_ar", "ingredient_name_en", "atc_code"}) {
            const js::Value value = ing.value(QLatin1StringView(key));
            if (js::present(value)) {
                names << jsStr(value);
                break;
            }
        }
    }
    return names.join(QStringLiteral(" + "));
}

std::optional<js::Record> CatalogueMaterial::primaryIngredient(const js::Record &material)
{
    const js::List list = ingredientsOf(material);
    if (list.isEmpty())
        return std::nullopt;
    for (const js::Value &v : list) {
        if (js::present(v.toMap().value(QStringLiteral("is_primary"))))
            return v.toMap();
    }
    return list.first().toMap();
}

int CatalogueMaterial::ingredientCount(const js::Record &material)
{
    return int(ingredientsOf(material).size());
}

QString CatalogueMaterial::textOrDash(const js::Value &value)
{
    return js::present(value) ? jsStr(value) : QStringLiteral("—");
}

QString CatalogueMaterial::priceText(const js::Value &value)
{
    return absentOrNull(value) ? QStringLiteral("—") : js::fmt(value);
}

QString CatalogueMaterial::moneyText(const js::Value &value)
{
    return absentOrNull(value) ? QStringLiteral("—") : format::money(value);
}

QString CatalogueMaterial::nameText(const js::Record &material)
{
    return jsStr(jget(material, QStringLiteral("name")));
}

QString CatalogueMaterial::secondLine(const js::Record &material)
{
    QStringList parts;
    for (const char *key : {"name_en", "generic_name"}) {
        const js::Value v = material.value(QLatin1StringView(key));
        if (js::present(v))
            parts << jsStr(v);
    }
    return parts.join(u'\n');
}

QString CatalogueMaterial::typeBadgeText(const js::Record &material)
{
    return isDrug(material) ? QStringLiteral("دواء") : QStringLiteral("غير دواء");
}

QStringList CatalogueMaterial::rowTexts(const js::Record &material)
{
    const QString ingredients = ingredientNames(material);
    const js::Value barcode = material.value(QStringLiteral("barcode"));
    return {nameText(material),
            js::present(barcode) ? jsStr(barcode).trimmed() : QStringLiteral("—"),
            textOrDash(material.value(QStringLiteral("manufacturer"))),
            textOrDash(material.value(QStringLiteral("strength"))),
            textOrDash(material.value(QStringLiteral("form"))),
            ingredients.isEmpty() ? QStringLiteral("—") : ingredients,
            priceText(material.value(QStringLiteral("default_cost_price"))),
            priceText(material.value(QStringLiteral("default_sale_price"))),
            typeBadgeText(material)};
}

QList<CatalogueMaterial::Field> CatalogueMaterial::overviewFields(const js::Record &material)
{
    QList<Field> out;
    const js::Value nameEn = material.value(QStringLiteral("name_en"));
    if (js::present(nameEn))
        out.append({QStringLiteral("الاسم الإنجليزي"), jsStr(nameEn)});
    const js::Value units = material.value(QStringLiteral("units_per_pack"));
    out.append(
        {QStringLiteral("عدد الوحدات بالعبوة"), js::present(units) ? jsStr(units) : QStringLiteral("1")});
    const js::Value composition = material.value(QStringLiteral("composition"));
    if (js::present(composition))
        out.append({QStringLiteral("التركيب"), jsStr(composition)});
    out.append({QStringLiteral("الشركة المصنّعة"), textOrDash(material.value(QStringLiteral("manufacturer")))});
    out.append({QStringLiteral("التركيز"), textOrDash(material.value(QStringLiteral("strength")))});
    out.append({QStringLiteral("الشكل الصيدلاني"), textOrDash(material.value(QStringLiteral("form")))});
    out.append({QStringLiteral("النوع"), typeBadgeText(material)});
    out.append({QStringLiteral("المادة الفعّالة"), textOrDash(ingredientNames(material))});
    const auto primary = primaryIngredient(material);
    out.append({QStringLiteral("كود ATC"),
                textOrDash(primary ? primary->value(QStringLiteral("atc_code")) : js::Value())});
    return out;
}

QString CatalogueMaterial::subtitle(const js::Record &material)
{
    QStringList parts;
    for (const char *key : {"generic_name", "manufacturer"}) {
        const js::Value v = material.value(QLatin1StringView(key));
        if (js::present(v))
            parts << jsStr(v);
    }
    const QString joined = parts.join(QStringLiteral(" — "));
    return joined.isEmpty() ? typeBadgeText(material) : joined;
}

QString CatalogueMaterial::compositionNote(const js::Record &material)
{
    const int n = ingredientCount(material);
    if (n < 2)
        return {};
    return QStringLiteral("تركيبة مركّبة (") + QString::number(n) + QStringLiteral(" مواد فعالة)");
}

QString CatalogueMaterial::pictureAddress(const js::Record &material)
{
    const js::Value url = material.value(QStringLiteral("image_url"));
    if (!js::present(url))
        return {};
    const QString text = jsStr(url).trimmed();
    return catalogue::PictureAddress::isAllowed(text) ? text : QString();
}

} // namespace vamlor::models
