#include "models/pos/dosage_label_content.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Value;

DosageLabelContent DosageLabelContent::of(const QString &dosage, const QString &itemName,
                                          const QString &pharmacyName, const QString &warning,
                                          const QDateTime &now)
{
    DosageLabelContent c;
    c.pharmacyName = pharmacyName;
    c.itemName = itemName;
    c.dosage = dosage;
    c.warning = warning;
    const Value at(js::toIsoJs(now));
    c.stamp = js::shortDate(at) + u' ' + js::shortTime(at);
    return c;
}

DosageLabelContent DosageLabelContent::forLine(const js::Record &line, const Value &settingsName,
                                               const QDateTime &now)
{
    const Value dosage = line.value("dosageText"_L1);
    const Value warning = line.value("dosageWarning"_L1);
    const Value name = line.value("name"_L1);
    return of(js::present(dosage) ? js::jsStr(dosage) : u"حسب إرشادات الطبيب"_s,
              name.isUndefined() || name.isNull() ? QString() : js::jsStr(name),
              js::present(settingsName) ? js::jsStr(settingsName) : u"الصيدلية"_s,
              js::present(warning) ? u"تحذير: "_s + js::jsStr(warning) : QString(), now);
}

} // namespace vamlor::models
