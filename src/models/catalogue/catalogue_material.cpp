/*
 * Turns a material record into the texts that rows and panels show, without keeping any state.
 * Records are read through the acc views, and the functions here settle what stands for a missing
 * value: a dash, a default, or nothing at all. The ingredient helpers feed the row, the overview
 * fields and the composition note, so a change to them shows in several places.
 */
#include "models/catalogue/catalogue_material.h"

#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "core/catalogue/picture_address.h"
#include "core/format/money.h"
#include "core/js/js_values.h"

namespace vamlor::models {

using acc::ActiveIngredientView;
using acc::CatalogueMaterialView;
using js::jsStr;

namespace {

// Zero and the empty string count as values here, so a price of 0 is formatted and not replaced by
// a dash.
bool absentOrNull(const js::Value &v)
{
    return v.isUndefined() || v.isNull();
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : text;
}

} // namespace

bool CatalogueMaterial::isDrug(const js::Record &material)
{
    return CatalogueMaterialView(material).isDrug();
}

// Ingredients without a name are left out before joining, so no separator is left dangling: "A",
// "" and "B" give "A + B". The result is empty when no ingredient has a name.
QString CatalogueMaterial::ingredientNames(const js::Record &material)
{
    QStringList names;
    for (const js::Value &v : CatalogueMaterialView(material).ingredients()) {
        const QString name = ActiveIngredientView(v.toMap()).shownName();
        if (!name.isEmpty())
            names << name;
    }
    return names.join(QStringLiteral(" + "));
}

// The first ingredient marked primary wins, even if several are. Without a mark the first in the
// list is taken, so nullopt means exactly that the list is empty; the monograph load relies on
// that to say there is no ingredient.
std::optional<js::Record> CatalogueMaterial::primaryIngredient(const js::Record &material)
{
    const js::List list = CatalogueMaterialView(material).ingredients();
    if (list.isEmpty())
        return std::nullopt;
    for (const js::Value &v : list) {
        if (ActiveIngredientView(v.toMap()).isPrimary())
            return v.toMap();
    }
    return list.first().toMap();
}

int CatalogueMaterial::ingredientCount(const js::Record &material)
{
    // Counts unnamed ingredients too, so it can exceed the number of names that ingredientNames()
    // joins.
    return int(CatalogueMaterialView(material).ingredients().size());
}

QString CatalogueMaterial::textOrDash(const js::Value &value)
{
    // The test is js::present, not the absent-or-null test that the price texts use.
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
    return jsStr(CatalogueMaterialView(material).raw(CatalogueMaterialView::kName));
}

// Despite the name this can be two lines: English name, a line break, then generic name. With one
// of them missing there is no break, and with both missing the text is empty.
QString CatalogueMaterial::secondLine(const js::Record &material)
{
    const CatalogueMaterialView m(material);
    QStringList parts;
    for (const QString &part : {m.givenNameEn(), m.givenGenericName()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u'\n');
}

QString CatalogueMaterial::typeBadgeText(const js::Record &material)
{
    return isDrug(material) ? QStringLiteral("دواء") : QStringLiteral("غير دواء");
}

// The nine texts carry no labels, so their order is what gives them meaning: a new or moved entry
// shifts all that follow. A missing value keeps its place as a dash for the same reason.
QStringList CatalogueMaterial::rowTexts(const js::Record &material)
{
    const CatalogueMaterialView m(material);
    const QString barcode = m.givenBarcode();
    return {nameText(material),
            barcode.isEmpty() ? QStringLiteral("—") : barcode.trimmed(),
            orDash(m.givenManufacturer()),
            orDash(m.givenStrength()),
            orDash(m.givenForm()),
            orDash(ingredientNames(material)),
            priceText(m.costPrice().value_or(js::Value())),
            priceText(m.salePrice().value_or(js::Value())),
            typeBadgeText(material)};
}

// English name and composition are left out when missing, while the other seven always appear, so
// the list has seven to nine entries. A field has to be found by its label, not by its position.
QList<CatalogueMaterial::Field> CatalogueMaterial::overviewFields(const js::Record &material)
{
    const CatalogueMaterialView m(material);
    QList<Field> out;
    if (const QString nameEn = m.givenNameEn(); !nameEn.isEmpty())
        out.append({QStringLiteral("الاسم الإنجليزي"), nameEn});
    const QString units = m.givenUnitsPerPack();
    // A pack without a given unit count is shown as holding one unit.
    out.append({QStringLiteral("عدد الوحدات بالعبوة"), units.isEmpty() ? QStringLiteral("1") : units});
    if (const QString composition = m.givenComposition(); !composition.isEmpty())
        out.append({QStringLiteral("التركيب"), composition});
    out.append({QStringLiteral("الشركة المصنّعة"), orDash(m.givenManufacturer())});
    out.append({QStringLiteral("التركيز"), orDash(m.givenStrength())});
    out.append({QStringLiteral("الشكل الصيدلاني"), orDash(m.givenForm())});
    out.append({QStringLiteral("النوع"), typeBadgeText(material)});
    out.append({QStringLiteral("المادة الفعّالة"), textOrDash(ingredientNames(material))});
    // Only the primary ingredient's code is shown, even for a combination. No ingredient and an
    // ingredient without a code both end as a dash.
    const auto primary = primaryIngredient(material);
    out.append({QStringLiteral("كود ATC"), orDash(primary ? ActiveIngredientView(*primary).givenAtcCode() : QString())});
    return out;
}

QString CatalogueMaterial::subtitle(const js::Record &material)
{
    const CatalogueMaterialView m(material);
    QStringList parts;
    for (const QString &part : {m.givenGenericName(), m.givenManufacturer()})
        if (!part.isEmpty())
            parts << part;
    // The type badge steps in when generic name and manufacturer are both missing, so the subtitle
    // is not left blank.
    const QString joined = parts.join(QStringLiteral(" — "));
    return joined.isEmpty() ? typeBadgeText(material) : joined;
}

QString CatalogueMaterial::compositionNote(const js::Record &material)
{
    // A single ingredient is no combination, so the note starts at two; with three the text
    // contains "3".
    const int n = ingredientCount(material);
    if (n < 2)
        return {};
    return QStringLiteral("تركيبة مركّبة (") + QString::number(n) + QStringLiteral(" مواد فعالة)");
}

QString CatalogueMaterial::pictureAddress(const js::Record &material)
{
    // The trimmed text is both the one checked and the one returned, so the check applies to
    // exactly the address that is used. A refused address looks to the caller like a missing
    // picture.
    const QString text = CatalogueMaterialView(material).givenImageUrl().trimmed();
    if (text.isEmpty())
        return {};
    return catalogue::PictureAddress::isAllowed(text) ? text : QString();
}

} // namespace vamlor::models
