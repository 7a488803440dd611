#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the server's answer to a drug safety check of a cart:
// the interactions found between its drugs, or, for a customer's allergies,
// whether there is an alert and the alerts. Lists read empty when they are no
// list; an element that is no map reads as an empty record.
class SafetyAnswerView : public RecordView
{
public:
    static constexpr QLatin1StringView kInteractions{"interactions"};
    static constexpr QLatin1StringView kHasAlert{"has_alert"};
    static constexpr QLatin1StringView kAlerts{"alerts"};

    explicit SafetyAnswerView(js::Record record) : RecordView(std::move(record)) {}

    // Each interaction, read through InteractionView.
    QList<js::Record> interactions() const { return records(kInteractions); }
    // Whether the allergy check found something (the flag is true itself).
    bool hasAlert() const { return raw(kHasAlert).isTrue(); }
    // Each allergy alert, read through AllergyAlertView.
    QList<js::Record> alerts() const { return records(kAlerts); }

private:
    QList<js::Record> records(QLatin1StringView key) const;
};

// One interaction between two groups of the cart's materials.
class InteractionView : public RecordView
{
public:
    static constexpr QLatin1StringView kSeverity{"severity"};
    static constexpr QLatin1StringView kSeverityAr{"severity_ar"};
    static constexpr QLatin1StringView kDescriptionAr{"description_ar"};
    static constexpr QLatin1StringView kMaterialsA{"materials_a"};
    static constexpr QLatin1StringView kMaterialsB{"materials_b"};

    explicit InteractionView(js::Record record) : RecordView(std::move(record)) {}

    // Whether the severity is the text "major".
    bool isMajor() const;
    QString severityAr() const { return text(kSeverityAr); }
    QString descriptionAr() const { return text(kDescriptionAr); }
    // The names of each side's materials joined with "/" (an element that is
    // no map shows as an empty name).
    QString namesA() const { return names(kMaterialsA); }
    QString namesB() const { return names(kMaterialsB); }

private:
    QString names(QLatin1StringView key) const;
};

// One allergy alert: the material and the ingredients the customer reacts to.
class AllergyAlertView : public RecordView
{
public:
    static constexpr QLatin1StringView kMaterialName{"material_name"};
    static constexpr QLatin1StringView kMatchedIngredients{"matched_ingredients"};

    explicit AllergyAlertView(js::Record record) : RecordView(std::move(record)) {}

    QString materialName() const { return text(kMaterialName); }
    // The matched ingredients as texts (null ones as "").
    QStringList matchedIngredients() const;
};

} // namespace vamlor::acc
