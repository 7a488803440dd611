#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The settings page without widgets: the pharmacy's identity and currency,
// the VAT rate, the stock categories, the till-session password and the
// branches. The page belongs to the owner: while a staff member is at the
// controls (or access failed closed) every change is refused, whatever path
// opened the page. A write the disk cannot take is refused with the store's
// message and changes nothing.
class SettingsModel
{
public:
    // Whether a staff member is at the controls now (asked at every action).
    using StaffAtControls = std::function<bool()>;

    explicit SettingsModel(js::Value pharmacyId, StaffAtControls staffAtControls = {});

    const js::Value &pharmacyId() const { return pid_; }

    static QString ownerOnlyMessage();
    // Refused while a staff member is at the controls.
    acc::OpResult<> access() const;

    struct Currency
    {
        QString value;
        QString label;
    };
    // The four currencies the select offers, in order.
    static const QList<Currency> &currencies();
    static QString defaultCurrency();
    // What the select shows for a stored currency: itself when it is one of
    // the four, else the default (the stored text is still saved back).
    static QString shownCurrency(const QString &currency);

    // The general section's fields. Each text is none when the settings hold
    // no value for it (the form keeps what it shows).
    struct General
    {
        std::optional<QString> name, taxNo, address, license, phone, email, currency, taxRate;
    };
    General general() const;
    // The form's texts as typed (not trimmed).
    struct GeneralInput
    {
        QString name, taxNo, address, license, phone, email, currency, taxRate;
    };
    // Saves the eight keys and makes the currency the one amounts are shown in.
    acc::OpResult<> saveGeneral(const GeneralInput &input) const;
    // The currency amounts are shown in, as stored (the default when none).
    QString storedCurrencySymbol() const;
    // The VAT rate a text is stored as: its number, 0 for a blank text, a
    // text that is no number or one that is not finite ("1e999").
    static js::Value vatRateOf(const QString &text);

    // The category names, or the store's defaults while none is stored.
    QStringList categories() const;
    static QString emptyCategoryMessage();
    acc::OpResult<> addCategory(const QString &name) const;

    bool hasTillPassword() const;
    static QString tillPasswordLine(bool set);
    // The done message: enabled for a text, disabled for an empty one.
    acc::OpResult<QString> saveTillPassword(const QString &password) const;

    struct BranchRow
    {
        QString number; // from 1, in stored order
        QString name;
        QString address; // "—" when none
    };
    QList<BranchRow> branches() const;
    static QString branchNameRequiredMessage();
    acc::OpResult<> addBranch(const QString &name, const QString &address) const;

    // Whether a change of the books concerns what the page reads from them.
    static bool concerns(const acc::BooksChange &change);

private:
    js::Value pid_;
    StaffAtControls staffAtControls_;
};

} // namespace vamlor::models
