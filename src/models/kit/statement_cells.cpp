#include "models/kit/statement_cells.h"

#include "acc/journal_book.h"
#include "acc/party_ledger.h"
#include "acc/views/statement_line_view.h"
#include "core/js/bidi_text.h"
#include "core/js/js_values.h"

namespace vamlor::models {

QString StatementCells::refAndNote(const js::Record &row)
{
    const acc::StatementLineView line(row);
    QString ref = js::jsStr(line.raw(acc::StatementLineView::kRef));
    // A document without a number of its own (a payment, a return) carries
    // its internal id as reference: shown as the other pages show such a
    // document, "#" and the id's last four characters.
    if (!ref.isEmpty() && ref == js::jsStr(line.idValue()))
        ref = QStringLiteral("#") + acc::JournalBook::last4(ref);
    return js::isolate(ref) + QStringLiteral(" — ") + js::isolate(js::jsStr(line.raw(acc::StatementLineView::kNote)));
}

QStringList StatementCells::customerTypes()
{
    return acc::PartyLedger::rowTypes(acc::PartyLedger::Side::Customers);
}

QStringList StatementCells::supplierTypes()
{
    return acc::PartyLedger::rowTypes(acc::PartyLedger::Side::Suppliers);
}

} // namespace vamlor::models
