#include "models/preparations/batch_label.h"

#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models {

QString BatchLabel::title(const js::Record &batch)
{
    return QStringLiteral("ملصق دفعة ") + js::escStr(batch.value(QStringLiteral("batchNo")));
}

QString BatchLabel::labelDate(const js::Value &value)
{
    // An expiry is kept as a calendar day ("yyyy-MM-dd"). Read as a moment
    // it would be midnight UTC, and west of Greenwich the label would print
    // the day before: a calendar day is printed as that day.
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-') {
            const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (day.isValid())
                return day.toString(QStringLiteral("dd/MM/yyyy"));
        }
    }
    const auto d = js::jsDate(value);
    if (!d || !d->isValid())
        return QStringLiteral("Invalid Date");
    return d->toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

QList<BatchLabel::Line> BatchLabel::lines(const js::Record &b, const QString &pharmacyName)
{
    using K = Line::Kind;
    QList<Line> out;
    out.append({K::heading, pharmacyName.isEmpty() ? QStringLiteral("الصيدلية") : pharmacyName, 15, true, true});
    out.append({K::heading, js::escStr(b.value(QStringLiteral("formulaName"))), 15, true, true});
    Line divider;
    divider.kind = K::divider;
    out.append(divider);
    auto row = [&](const QString &label, const QString &value) {
        out.append({K::row, label + QStringLiteral(": ") + value, 12, false, false});
    };
    row(QStringLiteral("رقم الدفعة"), js::escStr(b.value(QStringLiteral("batchNo"))));
    row(QStringLiteral("تاريخ التحضير"), labelDate(b.value(QStringLiteral("date"))));
    const js::Value expiry = b.value(QStringLiteral("expiryDate"));
    row(QStringLiteral("تاريخ انتهاء الصلاحية"),
        js::present(expiry) ? labelDate(expiry) : QStringLiteral("—"));
    row(QStringLiteral("الكمية"), js::fmt(b.value(QStringLiteral("producedQty"))) + u' '
                                      + js::escStr(b.value(QStringLiteral("producedUnit"))));
    const QList<QPair<const char *, QString>> optional = {{"patientName", QStringLiteral("المريض")},
                                                          {"doctorName", QStringLiteral("الطبيب")},
                                                          {"prescriptionNote", QStringLiteral("طريقة الاستعمال")},
                                                          {"preparedBy", QStringLiteral("حضّره")}};
    for (const auto &[key, label] : optional) {
        const js::Value v = b.value(QLatin1StringView(key));
        if (js::present(v))
            row(label, js::jsStr(v));
    }
    Line gap;
    gap.kind = K::gap;
    gap.size = 8;
    out.append(gap);
    out.append({K::warning, warningText(), 12, true, true, 0xFFC0392Bu});
    return out;
}

js::List BatchLabel::logRows(const js::List &batches, const QString &search)
{
    const QString q = search.trimmed().toLower();
    QList<js::Record> rows;
    for (const js::Value &v : batches) {
        const js::Record b = v.toMap();
        if (!q.isEmpty()) {
            bool hit = false;
            for (const char *key : {"batchNo", "formulaName", "patientName"})
                hit = hit || js::escStr(b.value(QLatin1StringView(key))).toLower().contains(q);
            if (!hit)
                continue;
        }
        rows.append(b);
    }
    // Dates that do not read go after the readable ones (in their first-seen
    // order): "equal to everything" is no ordering a sort can keep.
    std::stable_sort(rows.begin(), rows.end(), [](const js::Record &a, const js::Record &b) {
        const double ta = js::jsTime(a.value(QStringLiteral("date")));
        const double tb = js::jsTime(b.value(QStringLiteral("date")));
        if (std::isnan(ta) || std::isnan(tb))
            return !std::isnan(ta) && std::isnan(tb);
        return ta > tb;
    });
    js::List out;
    for (const js::Record &r : rows)
        out.append(r);
    return out;
}

QString BatchLabel::peopleCell(const js::Record &b)
{
    QStringList parts;
    if (js::present(b.value(QStringLiteral("patientName"))))
        parts << QStringLiteral("👤 ") + js::jsStr(b.value(QStringLiteral("patientName")));
    if (js::present(b.value(QStringLiteral("preparedBy"))))
        parts << QStringLiteral("🧑‍⚕️ ") + js::jsStr(b.value(QStringLiteral("preparedBy")));
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QStringList BatchLabel::logCells(const js::Record &b)
{
    const js::Value expiry = b.value(QStringLiteral("expiryDate"));
    return {js::escStr(b.value(QStringLiteral("batchNo"))),
            js::escStr(b.value(QStringLiteral("formulaName"))),
            js::shortDate(b.value(QStringLiteral("date"))),
            js::fmt(b.value(QStringLiteral("producedQty"))) + u' ' +
                js::escStr(b.value(QStringLiteral("producedUnit"))),
            format::money(b.value(QStringLiteral("unitCost"))),
            format::money(b.value(QStringLiteral("totalCost"))),
            // A calendar day, shown as that day (as on the label).
            js::present(expiry) ? labelDate(expiry) : QStringLiteral("—"),
            peopleCell(b)};
}

} // namespace vamlor::models
