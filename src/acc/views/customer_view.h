#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the CUSTOMERS collection. Customers come
// from the server's answers as well as from this program's forms, so every
// field reads leniently: absent and null read as nothing.
class CustomerView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kAddress{"address"};
    static constexpr QLatin1StringView kEmail{"email"};
    static constexpr QLatin1StringView kAllergiesNote{"allergies_note"};
    static constexpr QLatin1StringView kNotes{"notes"};
    static constexpr QLatin1StringView kAllergyAtcCodes{"allergy_atc_codes"};
    static constexpr QLatin1StringView kLoyaltyPoints{"loyaltyPoints"};
    static constexpr QLatin1StringView kCreatedAt{"createdAt"};

    explicit CustomerView(js::Record record) : RecordView(std::move(record)) {}

    // The id as text ("5" for the number 5), "" when absent.
    QString id() const { return text(kId); }
    // The stored id untouched, for handing back to the store.
    js::Value idValue() const { return raw(kId); }
    QString name() const { return text(kName); }
    // The name when given, else "": false and 0 read as no name.
    QString givenName() const { return given(kName); }
    QString phone() const { return text(kPhone); }
    // Whether a phone is given (JavaScript truthiness, absent as not given).
    bool hasPhone() const { return flag(kPhone); }
    // The phone when given, else "": false and 0 read as no phone.
    QString givenPhone() const { return given(kPhone); }
    QString address() const { return text(kAddress); }
    QString email() const { return text(kEmail); }
    QString allergiesNote() const { return text(kAllergiesNote); }
    QString notes() const { return text(kNotes); }
    // Each code as text; empty when the value is no list.
    QStringList allergyAtcCodes() const { return texts(kAllergyAtcCodes); }
    // Whole points: a fraction is cut, a text's leading digits count.
    qint64 loyaltyPoints() const;
    // The creation time as stored (for the date texts), the absent marker
    // when missing.
    js::Value createdAt() const { return raw(kCreatedAt); }
    // Whether a creation time is given (truthy and not absent).
    bool hasCreatedAt() const { return flag(kCreatedAt); }
};

} // namespace vamlor::acc
