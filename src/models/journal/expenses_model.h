#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_page.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The expenses page of one pharmacy: the entry form, the tiles, the register
// and the edit and deletion of an expense. Every write is one store
// operation with its journal entry; a refusal (a bad amount, a disk that
// cannot take the write) comes back as the message to show and leaves the
// books as they were. Widget-free; UI thread.
class ExpensesModel
{
public:
    explicit ExpensesModel(js::Value pharmacyId);

    // The seven categories, in order.
    static const QStringList &categories();

    // The entry form as typed.
    QString category;
    QString day; // yyyy-MM-dd, "" today
    QString amount;
    QString note;

    // Month, rent, utility bills, salaries (two decimals each).
    QStringList tileTexts() const;
    // "إجمالي المصروفات:" of every expense, as money.
    QString totalText() const;

    // One page of (position, expense) items, searched by category and note;
    // the position is the expense's place in the whole list.
    ListPage load(const js::Record &params) const;
    static js::Record expenseOf(const js::Value &item);
    static js::Value idOf(const js::Record &expense);
    // "#", day, category, note, amount.
    static QStringList cells(const js::Value &item);

    // Adds the form's expense; on success the amount and note are cleared.
    acc::OpResult<js::Record> add();

    struct Draft
    {
        QStringList categories; // the seven, and a stored one outside them
        QString category;
        QString day;
        QString amount;
        QString note;
    };
    // The edit dialog's first values; none when the expense is gone.
    std::optional<Draft> openEdit(const js::Value &id) const;
    // Rewrites the expense and its journal entry in one operation.
    acc::OpResult<js::Record> saveEdit(const js::Value &id, const Draft &draft) const;
    acc::OpResult<> remove(const js::Value &id) const;

    // Whether a committed change wrote expenses.
    static bool concerns(const acc::BooksChange &change);

    static QString addedMessage();   // "أُضيف المصروف"
    static QString updatedMessage(); // "تم التحديث"
    static QString deletedMessage(); // "تم الحذف"
    static QString confirmDeleteText();
    static QString emptyText();

private:
    // The amount typed, none when it is not a finite number above 0.
    static std::optional<double> amountOf(const QString &text);

    js::Value pharmacyId_;
};

} // namespace vamlor::models
