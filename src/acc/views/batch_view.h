#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a compounded batch (the BATCHES collection). Amounts
// read as the number they begin with, as the log and the label print them.
class BatchView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kBatchNo{"batchNo"};
    static constexpr QLatin1StringView kFormulaName{"formulaName"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kExpiryDate{"expiryDate"};
    static constexpr QLatin1StringView kProducedQty{"producedQty"};
    static constexpr QLatin1StringView kProducedUnit{"producedUnit"};
    static constexpr QLatin1StringView kUnitCost{"unitCost"};
    static constexpr QLatin1StringView kTotalCost{"totalCost"};
    static constexpr QLatin1StringView kPatientName{"patientName"};
    static constexpr QLatin1StringView kDoctorName{"doctorName"};
    static constexpr QLatin1StringView kPrescriptionNote{"prescriptionNote"};
    static constexpr QLatin1StringView kPreparedBy{"preparedBy"};

    explicit BatchView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString batchNo() const { return text(kBatchNo); }
    QString formulaName() const { return text(kFormulaName); }
    // The preparation time and the expiry day as stored, for the date texts.
    js::Value date() const { return raw(kDate); }
    js::Value expiryDate() const { return raw(kExpiryDate); }
    bool hasExpiryDate() const { return flag(kExpiryDate); }
    double producedQty() const { return leadingNumber(kProducedQty); }
    QString producedUnit() const { return text(kProducedUnit); }
    double unitCost() const { return leadingNumber(kUnitCost); }
    double totalCost() const { return leadingNumber(kTotalCost); }
    // The people on the label when given, else "".
    QString patientName() const { return given(kPatientName); }
    QString doctorName() const { return given(kDoctorName); }
    QString prescriptionNote() const { return given(kPrescriptionNote); }
    QString preparedBy() const { return given(kPreparedBy); }
    // The patient's name as stored, for searching: a name of 0 reads "0".
    QString patientNameText() const { return text(kPatientName); }
};

} // namespace vamlor::acc
