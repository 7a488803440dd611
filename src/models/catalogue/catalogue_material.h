#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// What the catalogue page shows of one material of the shared catalogue. The
// record is the server's, read leniently: a missing key reads as absent and
// every shown value is plain text (never markup).
class CatalogueMaterial
{
public:
    CatalogueMaterial() = delete;

    static bool isDrug(const js::Record &material);
    // The first truthy of the Arabic name, English name and ATC code of each
    // active ingredient, joined with " + ".
    static QString ingredientNames(const js::Record &material);
    // The first ingredient marked primary, else the first; none without any.
    static std::optional<js::Record> primaryIngredient(const js::Record &material);
    static int ingredientCount(const js::Record &material);
    // The value as text when truthy, else "—".
    static QString textOrDash(const js::Value &value);
    // "—" for null (or absent), else the amount with two decimals.
    static QString priceText(const js::Value &value);
    // Same rule, with the currency symbol.
    static QString moneyText(const js::Value &value);
    static QString nameText(const js::Record &material);
    // English and generic names (the truthy ones), one per line; empty when neither.
    static QString secondLine(const js::Record &material);
    static QString typeBadgeText(const js::Record &material);

    // The plain texts of a list row, in column order (the name cell carries
    // the name only; its second line comes from secondLine).
    static QStringList rowTexts(const js::Record &material);

    struct Field
    {
        QString label;
        QString value;
        bool operator==(const Field &) const = default;
    };
    // The overview lines of the information panel other than the barcodes,
    // in display order.
    static QList<Field> overviewFields(const js::Record &material);
    // "generic — manufacturer" (the truthy ones), else the type word.
    static QString subtitle(const js::Record &material);
    // The grey note under the fields; empty for fewer than two ingredients.
    static QString compositionNote(const js::Record &material);
    // The picture address when it is a web address the program may fetch.
    static QString pictureAddress(const js::Record &material);
};

} // namespace vamlor::models
