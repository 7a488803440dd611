#pragma once

#include "core/js/value.h"

#include <QList>

#include <initializer_list>

// Catalogue records as the stand-in seeds them: the shared catalogue, the
// point of sale's demo additions and the generated browse catalogue all make
// their materials, substances, interactions and leaflets through these, so a
// record has one shape whoever seeds it.
namespace vamlor::cloudsim::seed {

struct Ingredient
{
    const char *nameAr;
    const char *nameEn;
    const char *atc;
};

struct MaterialSeed
{
    int id;
    const char *name;
    const char *nameEn;
    const char *generic;
    const char *type;
    const char *barcode;
    const char *manufacturer;
    const char *strength;
    const char *form;
    int categoryId;
    int cost;
    int sale;
    int unitsPerPack;
    const char *atc;
    QList<Ingredient> ingredients; // the first is the primary one
};

struct SectionSeed
{
    const char *key;
    const char *text;
};

// One entry of a material's "active_ingredients".
js::Record ingredientRecord(bool primary, const char *nameAr, const char *nameEn, const char *atc);

js::Record materialRecord(const MaterialSeed &s);

// An ATC substance; with an indication it carries its "info" block.
js::Record substanceRecord(const char *code, const char *name, const char *nameAr, int level,
                           const char *indication = nullptr, const char *dosage = nullptr,
                           const char *sideEffects = nullptr, const char *interactions = "");

js::Record interactionRecord(const char *atcA, const char *atcB, const char *severity, const char *severityAr,
                             const char *text);

// A leaflet; title, route and date are left out when null.
js::Record monographRecord(const char *code, const char *source, const char *lang, const char *title,
                           const char *route, const char *date, std::initializer_list<SectionSeed> sections);

} // namespace vamlor::cloudsim::seed
