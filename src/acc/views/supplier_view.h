#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the SUPPLIERS collection. The record is
// shared, not copied. "given" texts read "" for every falsy value (what the
// forms and lists show for a field left empty).
class SupplierView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kContactPerson{"contactPerson"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kAddress{"address"};

    explicit SupplierView(js::Record record) : RecordView(std::move(record)) {}

    // The id as text ("5" for the number 5), "" when absent.
    QString id() const { return text(kId); }
    // The stored id untouched, for comparing and handing back to the store.
    js::Value idValue() const { return raw(kId); }
    QString name() const { return text(kName); }
    QString givenName() const { return given(kName); }
    QString givenContactPerson() const { return given(kContactPerson); }
    QString givenPhone() const { return given(kPhone); }
    QString givenAddress() const { return given(kAddress); }
};

// A typed view over a record of the SUPPLIER PAYMENTS collection.
class SupplierPaymentView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kSupplierId{"supplierId"};
    static constexpr QLatin1StringView kAmount{"amount"};
    static constexpr QLatin1StringView kMethod{"method"};
    static constexpr QLatin1StringView kNote{"note"};
    static constexpr QLatin1StringView kDate{"date"};

    explicit SupplierPaymentView(js::Record record) : RecordView(std::move(record)) {}

    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    js::Value supplierIdValue() const { return raw(kSupplierId); }
};

} // namespace vamlor::acc
