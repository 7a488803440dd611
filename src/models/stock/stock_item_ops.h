#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The shelf-and-levels dialog and the deletion of a stock item.
class StockItemOps
{
public:
    StockItemOps() = delete;

    // The pharmacy's item with this id (ids compared as stored), none when gone.
    static std::optional<js::Record> findItem(const js::Value &pharmacyId, const js::Value &id);

    struct ShelfTexts
    {
        QString shelf;
        QString min;
        QString max;
        bool operator==(const ShelfTexts &) const = default;
    };
    // The dialog's fields: the stored texts, "0" for a level never set.
    static ShelfTexts shelfTexts(const js::Record &item);
    // The grey line: the name, the catalogue mark of a drug, the local note.
    static QString shelfNote(const js::Record &item);
    // The distinct shelf names of the pharmacy, first seen first.
    static QStringList shelfSuggestions(const js::Value &pharmacyId);
    // Stores the shelf and both levels. Refused for an infinite level and for
    // an item that is no longer in the store (nothing would be saved).
    static acc::OpResult<QString> saveShelf(const js::Value &pharmacyId, const js::Value &id,
                                            const ShelfTexts &texts);

    static QString deleteQuestion() { return QStringLiteral("حذف هذا الصنف نهائياً؟"); }
    // Whether the item may be deleted: an item with packs or loose units on
    // hand still carries inventory value in the books, so it is refused with
    // a message that points to the write-off.
    static acc::OpResult<> canDelete(const js::Value &pharmacyId, const js::Value &id);
    // canDelete, then the deletion; the ok toast "تم الحذف".
    static acc::OpResult<QString> deleteItem(const js::Value &pharmacyId, const js::Value &id);
    static QString vanishedMessage() { return QStringLiteral("هذا الصنف لم يعد موجودًا في المخزون"); }
};

} // namespace vamlor::models
