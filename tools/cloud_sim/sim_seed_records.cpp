/*
 * Builds the records of a drug catalogue from plain C strings and numbers: materials with their
 * ingredients, ATC substances, interaction pairs and leaflets. Each builder returns a new record
 * and keeps no state, so they can be called in any order. Text passes through one UTF-8 helper,
 * and the keys written here are the shape that readers of the catalogue see.
 */
#include "sim_seed_records.h"

#include "core/js/js_values.h"

namespace vamlor::cloudsim::seed {

using js::List;
using js::Record;

namespace {

// Decodes as UTF-8 because names and leaflet texts may be Arabic. A null pointer gives an empty
// string, so optional texts need no test of their own before this call.
QString u8(const char *text) { return QString::fromUtf8(text); }

} // namespace

Record ingredientRecord(bool primary, const char *nameAr, const char *nameEn, const char *atc)
{
    Record r;
    r.insert(QStringLiteral("is_primary"), primary);
    r.insert(QStringLiteral("ingredient_name_ar"), u8(nameAr));
    r.insert(QStringLiteral("ingredient_name_en"), u8(nameEn));
    r.insert(QStringLiteral("atc_code"), u8(atc));
    return r;
}

Record materialRecord(const MaterialSeed &s)
{
    Record m;
    m.insert(QStringLiteral("id"), s.id);
    m.insert(QStringLiteral("name"), u8(s.name));
    m.insert(QStringLiteral("name_en"), u8(s.nameEn));
    m.insert(QStringLiteral("generic_name"), u8(s.generic));
    m.insert(QStringLiteral("type"), u8(s.type));
    m.insert(QStringLiteral("barcode"), u8(s.barcode));
    m.insert(QStringLiteral("barcodes"), List());
    m.insert(QStringLiteral("manufacturer"), u8(s.manufacturer));
    m.insert(QStringLiteral("strength"), u8(s.strength));
    m.insert(QStringLiteral("form"), u8(s.form));
    m.insert(QStringLiteral("category_id"), s.categoryId);
    m.insert(QStringLiteral("image_url"), QString());
    m.insert(QStringLiteral("default_cost_price"), s.cost);
    m.insert(QStringLiteral("default_sale_price"), s.sale);
    m.insert(QStringLiteral("units_per_pack"), s.unitsPerPack);
    // The flat field repeats the English name of the first ingredient. first() must not be called
    // on an empty list, so a material without ingredients gets an empty string.
    m.insert(QStringLiteral("active_ingredient"), s.ingredients.isEmpty() ? QString() : u8(s.ingredients.first().nameEn));
    m.insert(QStringLiteral("atc_code"), u8(s.atc));
    List ingredients;
    // Position decides which ingredient is primary: with two seeds the entries get is_primary
    // true, then false.
    bool first = true;
    for (const Ingredient &i : s.ingredients) {
        ingredients.append(ingredientRecord(first, i.nameAr, i.nameEn, i.atc));
        first = false;
    }
    m.insert(QStringLiteral("active_ingredients"), ingredients);
    m.insert(QStringLiteral("status"), QStringLiteral("approved"));
    return m;
}

Record substanceRecord(const char *code, const char *name, const char *nameAr, int level, const char *indication,
                       const char *dosage, const char *sideEffects, const char *interactions)
{
    Record s;
    s.insert(QStringLiteral("code"), u8(code));
    s.insert(QStringLiteral("name"), u8(name));
    s.insert(QStringLiteral("name_ar"), u8(nameAr));
    s.insert(QStringLiteral("level"), level);
    // The indication alone decides whether there is an info block; a dosage or side effects given
    // without one are dropped.
    if (indication) {
        Record info;
        info.insert(QStringLiteral("indication"), u8(indication));
        info.insert(QStringLiteral("dosage"), u8(dosage));
        info.insert(QStringLiteral("side_effects"), u8(sideEffects));
        info.insert(QStringLiteral("mechanism"), QString());
        info.insert(QStringLiteral("interactions"), u8(interactions));
        s.insert(QStringLiteral("info"), info);
    }
    return s;
}

Record interactionRecord(const char *atcA, const char *atcB, const char *severity, const char *severityAr,
                         const char *text)
{
    Record r;
    r.insert(QStringLiteral("atc_a"), u8(atcA));
    r.insert(QStringLiteral("atc_b"), u8(atcB));
    r.insert(QStringLiteral("severity"), u8(severity));
    r.insert(QStringLiteral("severity_ar"), u8(severityAr));
    r.insert(QStringLiteral("description_ar"), u8(text));
    return r;
}

Record monographRecord(const char *code, const char *source, const char *lang, const char *title, const char *route,
                       const char *date, std::initializer_list<SectionSeed> sections)
{
    Record m;
    m.insert(QStringLiteral("code"), u8(code));
    m.insert(QStringLiteral("source"), u8(source));
    m.insert(QStringLiteral("lang"), u8(lang));
    // Null leaves the key out altogether, while an empty string would still insert the key with an
    // empty value.
    if (title)
        m.insert(QStringLiteral("title"), u8(title));
    if (route)
        m.insert(QStringLiteral("route"), u8(route));
    if (date)
        m.insert(QStringLiteral("source_date"), u8(date));
    Record s;
    // Keys are read as Latin-1 and so should stay plain ASCII; only the text goes through UTF-8.
    for (const SectionSeed &section : sections)
        s.insert(QString::fromLatin1(section.key), u8(section.text));
    m.insert(QStringLiteral("sections"), s);
    return m;
}

} // namespace vamlor::cloudsim::seed
