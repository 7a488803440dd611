#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models {

// The suppliers page without widgets: the search, the four tiles, the rows
// and the add/edit/delete dialogs' rules.
class SuppliersModel
{
public:
    static constexpr auto kDebtStatLabel = "مستحقات الموردين (ل.س)";

    explicit SuppliersModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)) {}

    struct Row
    {
        js::Value id;
        QString name;
        QString contact;
        QString phone;
        int purchases = 0;
        double totalPurchases = 0;
        double owed = 0;
    };
    struct Tiles
    {
        int count = 0;
        int active = 0;
        double owed = 0;
        int purchasesThisMonth = 0;
    };

    // Whether the suppliers' figures are read; when not, they are read in
    // steps of the event loop from now on (SupplierFigures::changed tells
    // when they are), and the page shows loadingText(). `read` false begins
    // no reading.
    bool figuresKept(bool read = true) const;
    static QString loadingText();
    // The suppliers whose name contains the search text (letter case aside).
    QList<Row> rows(const QString &search) const;
    // The same rows without their figures (all 0), for the page while the
    // figures are read: no purchase is read for them.
    QList<Row> names(const QString &search) const;
    Tiles tiles(const QList<Row> &rows) const;

    struct Form
    {
        QString name;
        QString contactPerson;
        QString phone;
        QString address;
    };
    // The dialog's start values; an id that is gone gives an empty form.
    Form formOf(const js::Value &id) const;
    bool exists(const js::Value &id) const;
    // Adds (no id) or edits a supplier. A supplier that vanished meanwhile is
    // reported, not saved into nothing.
    acc::OpResult<> save(const std::optional<js::Value> &id, const Form &form) const;
    // Refused while the pharmacy owes him; asks the page to confirm otherwise.
    acc::OpResult<> checkDelete(const js::Value &id) const;
    acc::OpResult<> remove(const js::Value &id) const;
    static QString vanishedMessage();

private:
    js::Value pid_;
};

} // namespace vamlor::models
