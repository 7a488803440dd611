#include "core/format/money.h"

#include "core/js/js_values.h"

namespace vamlor::format {
namespace {

QString &symbolStore()
{
    static QString symbol = QStringLiteral("ل.س");
    return symbol;
}

} // namespace

QString money(const js::Value &value)
{
    return js::fmt(value) % u' ' % symbolStore();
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
