#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// A non-drug material that the pharmacy adds to the shared catalogue: the
// typed texts, the body sent (keys in a fixed order) and the reading of the
// service's barcode-conflict answer.
class NewMaterialForm
{
public:
    QString name;
    QString barcode;
    QString manufacturer;
    QString strength;
    QString form;
    QString cost;
    QString sale;
    QString imageUrl;

    // The refusal shown before anything is sent; none when the form may go.
    // A price that reads as no number is refused rather than sent as a
    // number that is not one.
    std::optional<QString> refusal(const js::Value &categoryId) const;
    // {category_id, name, barcode, manufacturer, strength, form,
    //  default_cost_price, default_sale_price, image_url}.
    js::Record body(const js::Value &categoryId) const;
    // The picture preview address: the trimmed text when it is a web address
    // the program may fetch, else empty.
    QString previewAddress() const;

    struct Conflict
    {
        QString question; // the service's message and the question
        std::optional<js::Record> material; // the catalogue material holding the barcode
    };
    // The conflict of a refused save: the error body has a truthy
    // barcode_conflict. None for any other refusal.
    static std::optional<Conflict> conflictOf(const QString &message, const js::Value &errorBody);

    static QString title() { return QStringLiteral("إضافة مادة جديدة"); }
    static QString savedText() { return QStringLiteral("تم الحفظ"); }
};

} // namespace vamlor::models
