/*
 * Builds amount texts around one shared symbol, which the setter replaces and later calls read.
 */
#include "core/format/money.h"

#include "core/js/js_values.h"

namespace vamlor::format {
namespace {

QString &symbolStore()
{
    // Built on the first call, so a caller during static initialisation finds it set too.
    static QString symbol = QStringLiteral("ل.س");
    return symbol;
}

} // namespace

QString money(const js::Value &value)
{
    return minusAtLeft(js::fmt(value) % u' ' % symbolStore());
}

QString minusAtLeft(const QString &amount)
{
    return amount.contains(u'-') ? QChar(0x200E) + amount : amount;
}

QString currentCurrencySymbol()
{
    return symbolStore();
}

void setCurrentCurrencySymbol(const QString &symbol)
{
    symbolStore() = symbol;
}

} // namespace vamlor::format
