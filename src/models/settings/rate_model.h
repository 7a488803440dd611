#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::models {

// The dollar rate section of the settings page without widgets: the rate
// field's text and its guard against recording the text it already shows, the
// automatic-refresh flag, the fetch from the live source and the status line.
// Changes are refused while a staff member is at the controls.
class RateModel
{
public:
    using StaffAtControls = std::function<bool()>;

    explicit RateModel(js::Value pharmacyId, StaffAtControls staffAtControls = {});

    // Reads the stored rate again: the field's text (empty while no rate is
    // set), the last handled text and the automatic flag follow it.
    void refresh();
    const QString &fieldText() const { return fieldText_; }
    bool autoFetch() const { return autoFetch_; }

    // The rate a typed text gives: the number it begins with when that is
    // finite and above 0 ("12.5.3" is 12.5, "1e3" is 1000); none for no
    // number, 0, a negative one or one beyond any real rate ("1e999").
    static std::optional<double> parseRate(const QString &text);
    static QString badRateMessage();

    // A text typed into the field (Enter or leaving it). None when the text
    // is the one last handled: nothing is recorded or shown again. Otherwise
    // the rate is recorded as typed by hand ("تم حفظ سعر الصرف") and the field
    // shows the stored rate, or the refusal, which stores nothing.
    std::optional<acc::OpResult<QString>> typed(const QString &text);

    // Fetches the live rate and records it as automatic; the done message or
    // the refusal (the source's message, else a plain one). Needs no model:
    // the page may be gone when the answer comes, and the rate is still kept.
    // The caller asks access() first and refresh() after.
    static QCoro::Task<acc::OpResult<QString>> fetchAndRecord(js::Value pharmacyId);
    static QString fetchFailedMessage();

    // Saves the automatic flag.
    acc::OpResult<QString> setAutoFetch(bool on);

    // "آخر تحديث: 05/03/2024 14:30 (تلقائي)", from the stored settings.
    QString statusLine() const;

    // Refused while a staff member is at the controls.
    acc::OpResult<> access() const;

private:
    js::Value pid_;
    StaffAtControls staffAtControls_;
    QString fieldText_;
    QString lastText_;
    bool autoFetch_ = true;
};

} // namespace vamlor::models
