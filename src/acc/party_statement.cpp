/*
 * Turns the shared row figures into records on demand, choosing fields and the debit and credit
 * sides by the kind of party.
 */
#include "acc/party_statement.h"

#include "acc/store_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

PartyStatement::PartyStatement(bool customers, std::vector<Row> rows)
    : customers_(customers), rows_(std::make_shared<const std::vector<Row>>(std::move(rows)))
{
}

js::Record PartyStatement::at(qsizetype i) const
{
    // Needs 0 <= i < size(); a default-built statement has no vector behind rows_.
    const Row &row = rows_->at(size_t(i));
    js::Record r;
    r.insert("date"_L1, row.date);
    r.insert("type"_L1, row.type);
    if (customers_) {
        r.insert("kind"_L1, QString::fromLatin1(row.kind));
        r.insert("id"_L1, row.id);
    }
    r.insert("ref"_L1, row.ref);
    // A row with up 100 and down 0 gives debit 100 for a customer, credit 100 for a supplier.
    r.insert("debit"_L1, jn(customers_ ? row.up : row.down));
    r.insert("credit"_L1, jn(customers_ ? row.down : row.up));
    // A count of 0 still makes the note; only a negative one falls back to the row's own.
    r.insert("note"_L1, row.items >= 0 ? js::Value(QString(QString::number(row.items) + u" صنف"_s)) : row.note);
    r.insert("balance"_L1, jn(row.balance));
    return r;
}

js::List PartyStatement::records() const
{
    js::List out;
    // size() is 0 without rows_, so at() is not reached then.
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

} // namespace vamlor::acc
