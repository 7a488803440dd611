#include "ui/screens/pos/pos_line_ref.h"

#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

QString unitText(const js::Record &line)
{
    return js::escStr(line.value("unit"_L1)) == u"loose" ? u"loose"_s : u"pack"_s;
}

} // namespace

PosLineRef PosLineRef::of(const models::PosController &pos, const js::Record &line)
{
    return {pos.ticketText(u"label"_s), js::escStr(line.value("stockId"_L1)), unitText(line)};
}

std::optional<int> PosLineRef::indexIn(const models::PosController &pos) const
{
    if (pos.ticketText(u"label"_s) != ticketLabel)
        return std::nullopt;
    const js::List cart = pos.cart();
    for (qsizetype i = 0; i < cart.size(); ++i) {
        const js::Record line = cart.at(i).toMap();
        if (js::escStr(line.value("stockId"_L1)) == stockId && unitText(line) == unit)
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
    QString k = prefix + u'-' + QString::number(ticket) + u'-' + QString::number(row) + u'-' +
                js::escStr(line.value("stockId"_L1));
    if (withUnit)
        k += u'-' + unitText(line);
    return k;
}

} // namespace vamlor::ui
