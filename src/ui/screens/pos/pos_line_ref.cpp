/*
 * Ties a cart line to three texts and finds it again later. of() reads them from the active ticket
 * and the line, indexIn() builds the same texts for the current cart and compares, and selectIn()
 * acts on the index found.
 */
#include "ui/screens/pos/pos_line_ref.h"

#include "acc/views/pos_ticket_view.h"
#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

QString unitText(const js::Record &line)
{
    return acc::CartLineView(line).isLoose() ? acc::CartLineView::looseUnit() : acc::CartLineView::packUnit();
}

QString stockIdText(const js::Record &line)
{
    return js::escStr(acc::CartLineView(line).stockIdValue());
}

} // namespace

PosLineRef PosLineRef::of(const models::PosController &pos, const js::Record &line)
{
    return {pos.ticketText(acc::PosTicketView::kLabel), stockIdText(line), unitText(line)};
}

std::optional<int> PosLineRef::indexIn(const models::PosController &pos) const
{
    // The label is compared first, since another ticket's cart may hold the same item in the same
    // unit.
    if (pos.ticketText(acc::PosTicketView::kLabel) != ticketLabel)
        return std::nullopt;
    const js::List cart = pos.cart();
    for (qsizetype i = 0; i < cart.size(); ++i) {
        const js::Record line = cart.at(i).toMap();
        if (stockIdText(line) == stockId && unitText(line) == unit)
            return int(i);
    }
    return std::nullopt;
}

void PosLineRef::selectIn(models::PosController &pos) const
{
    const auto i = indexIn(pos);
    if (i && pos.selectedLine() != *i)
        pos.selectCartLine(*i);
}

QString PosLineRef::key(const QString &prefix, int ticket, int row, const js::Record &line, bool withUnit)
{
    // Prefix qty, ticket 0, row 2 and stock id text 57 give qty-0-2-57, then the unit if asked
    // for.
    QString k = prefix + u'-' + QString::number(ticket) + u'-' + QString::number(row) + u'-' +
                stockIdText(line);
    if (withUnit)
        k += u'-' + unitText(line);
    return k;
}

} // namespace vamlor::ui
