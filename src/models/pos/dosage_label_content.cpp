/*
 * Puts together the texts of one dosage label. forLine reads a cart line, fills gaps with default
 * wording and passes the result to of, which stores the texts unchanged and adds the stamp.
 */
#include "models/pos/dosage_label_content.h"

#include "acc/views/pos_ticket_view.h"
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
    // Date and time are both cut from this one value, so they cannot fall on different sides of
    // midnight.
    const Value at(js::toIsoJs(now));
    c.stamp = js::shortDate(at) + u' ' + js::shortTime(at);
    return c;
}

DosageLabelContent DosageLabelContent::forLine(const js::Record &line, const Value &settingsName,
                                               const QDateTime &now)
{
    const acc::CartLineView view(line);
    const QString dosage = view.dosageText();
    const QString warning = view.dosageWarning();
    return of(dosage.isEmpty() ? u"حسب إرشادات الطبيب"_s : dosage, view.name(),
              js::present(settingsName) ? js::jsStr(settingsName) : u"الصيدلية"_s,
              warning.isEmpty() ? QString() : u"تحذير: "_s + warning, now);
}

} // namespace vamlor::models
