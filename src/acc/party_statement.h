#pragma once

#include "core/js/value.h"

#include <QString>

#include <memory>
#include <vector>

namespace vamlor::acc {

// A party's statement as the figures of its rows, oldest first with the
// running balance, each row's record made only when it is asked for: a
// regular customer's year is thousands of rows, and a page shows twenty of
// them. Copies share the rows.
class PartyStatement
{
public:
    struct Row
    {
        js::Value date;
        QString type;
        const char *kind; // the document's collection, as the row names it
        js::Value id;
        js::Value ref;
        double up;   // raised the balance
        double down; // lowered it
        js::Value note;
        int items;      // a sale's line count, which its note tells; -1 otherwise
        double balance; // after this row, rounded to the cent
    };

    PartyStatement() = default;
    // `customers`: rows in a customer's shape (the debit raises the balance,
    // the document's kind and id named).
    PartyStatement(bool customers, std::vector<Row> rows);

    qsizetype size() const { return rows_ ? qsizetype(rows_->size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    // The row's record: {date, type, kind, id, ref, debit, credit, note,
    // balance} for a customer, without kind and id for a supplier.
    js::Record at(qsizetype i) const;
    // Every row's record, oldest first.
    js::List records() const;
    // The id of the row's document, on either side (a supplier's record does
    // not carry it).
    const js::Value &idAt(qsizetype i) const { return rows_->at(size_t(i)).id; }

private:
    bool customers_ = true;
    std::shared_ptr<const std::vector<Row>> rows_;
};

} // namespace vamlor::acc
