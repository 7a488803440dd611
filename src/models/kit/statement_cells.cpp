#include "models/kit/statement_cells.h"

#include "core/js/bidi_text.h"
#include "core/js/js_values.h"

namespace vamlor::models {

QString StatementCells::refAndNote(const js::Record &row)
{
    return js::isolate(js::jsStr(row.value(QLatin1StringView("ref")))) + QStringLiteral(" — ") +
           js::isolate(js::jsStr(row.value(QLatin1StringView("note"))));
}

} // namespace vamlor::models
