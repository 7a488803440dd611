#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The formula dialog: the texts as typed, the ingredient rows picked from
// stock, the checks of a save and the record it stores.
class FormulaForm
{
public:
    struct IngredientRow
    {
        QString name;
        QString qty;
        QString unit;
        js::Value stockId; // undefined while no stock item is picked
        bool picked() const;
        bool operator==(const IngredientRow &) const = default;
    };

    // The dosage forms, in the selector's order.
    static const QStringList &forms();

    // A new formula (none) or the stored one. A stored markup of 0 stays 0;
    // 30 is the default only for a new formula or an absent markup.
    static FormulaForm fromFormula(const std::optional<js::Record> &formula);

    bool isNew() const { return id.isUndefined() || id.isNull(); }
    js::Value id;
    QString name;
    QString form;
    QString yieldQty;
    QString yieldUnit;
    QString shelf;
    QString instructions;
    QString labor;
    QString overhead;
    QString markup;
    QString notes;
    QList<IngredientRow> rows;

    void addRow() { rows.append(IngredientRow{}); }
    void removeRow(int index);
    // The name of a row was typed over: its stock item must be picked again.
    void editRowName(int index, const QString &text);
    void pickRow(int index, const js::Record &stockItem);

    struct SaveResult
    {
        std::optional<QString> refusal;
        // Rows (0-based) that are filled in but cannot be stored: no stock
        // item picked, or no quantity above 0.
        QList<int> badRows;
        js::Record record;
        bool ok() const { return !refusal.has_value(); }
    };
    // The record in its key order, or the refusal. A row that is not empty
    // but lacks its stock item or quantity refuses the save and is named,
    // instead of being left out without a word; wholly empty rows are
    // skipped.
    SaveResult save(const js::Value &pharmacyId) const;
    // Adds (a new formula) or updates the stored one with a record save()
    // made; refused with the store's message when the books cannot be
    // written, nothing changed then.
    acc::OpResult<> write(const js::Record &record) const;

    static QString dialogTitle(bool isNew) { return isNew ? QStringLiteral("➕ تركيبة جديدة") : QStringLiteral("✏️ تعديل تركيبة"); }
    static QString savedText() { return QStringLiteral("تم حفظ التركيبة"); }
};

} // namespace vamlor::models
