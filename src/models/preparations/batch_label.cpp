/*
 * Builds the printed label of a batch and the rows of the batch log. A label comes out as a flat
 * list of lines that carry their own style, so drawing it takes no knowledge of a batch. The log
 * is made in two steps: logRows() filters and sorts the records, then logCells() turns a single
 * record into its cells. Label and log both format the expiry through labelDate(), so a batch
 * shows the same expiry day in both. Nothing is kept between calls.
 */
#include "models/preparations/batch_label.h"

#include "acc/views/batch_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models {

using acc::BatchView;

QString BatchLabel::title(const js::Record &batch)
{
    return QStringLiteral("ملصق دفعة ") + BatchView(batch).batchNo();
}

QString BatchLabel::labelDate(const js::Value &value)
{
    // An expiry is kept as a calendar day ("yyyy-MM-dd"). Read as a moment
    // it would be midnight UTC, and west of Greenwich the label would print
    // the day before: a calendar day is printed as that day.
    if (value.isString()) {
        const QString text = value.toString().trimmed();
        // The shape test keeps longer texts, such as those with a time part, out of this branch.
        // "2025-03-07" gives "07/03/2025"; "2025-02-30" has the shape but is no valid day, so it
        // goes on to jsDate() below.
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

QList<BatchLabel::Line> BatchLabel::lines(const js::Record &batch, const QString &pharmacyName)
{
    const BatchView b(batch);
    using K = Line::Kind;
    QList<Line> out;
    // The generic word stands in for an empty name, so the first heading has text even when the
    // caller has no name to give.
    out.append({K::heading, pharmacyName.isEmpty() ? QStringLiteral("الصيدلية") : pharmacyName, 15, true, true});
    out.append({K::heading, b.formulaName(), 15, true, true});
    Line divider;
    divider.kind = K::divider;
    out.append(divider);
    auto row = [&](const QString &label, const QString &value) {
        out.append({K::row, label + QStringLiteral(": ") + value, 12, false, false});
    };
    row(QStringLiteral("رقم الدفعة"), b.batchNo());
    row(QStringLiteral("تاريخ التحضير"), labelDate(b.date()));
    row(QStringLiteral("تاريخ انتهاء الصلاحية"), b.hasExpiryDate() ? labelDate(b.expiryDate()) : QStringLiteral("—"));
    row(QStringLiteral("الكمية"), js::toFixed(2, b.producedQty()) + u' ' + b.producedUnit());
    // Each pair is the value first, then its label. An empty value adds no line, so the label
    // grows by none to four rows here.
    const QList<QPair<QString, QString>> optional = {{b.patientName(), QStringLiteral("المريض")},
                                                     {b.doctorName(), QStringLiteral("الطبيب")},
                                                     {b.prescriptionNote(), QStringLiteral("طريقة الاستعمال")},
                                                     {b.preparedBy(), QStringLiteral("حضّره")}};
    for (const auto &[value, label] : optional)
        if (!value.isEmpty())
            row(label, value);
    Line gap;
    gap.kind = K::gap;
    gap.size = 8;
    out.append(gap);
    out.append({K::warning, warningText(), 12, true, true, 0xFFC0392Bu});
    return out;
}

js::List BatchLabel::logRows(const js::List &batches, const QString &search)
{
    // The batch texts are lower-cased too, so case does not count, and a match in one of the three
    // fields is enough. A blank search leaves this empty and keeps every batch.
    const QString q = search.trimmed().toLower();
    QList<js::Record> rows;
    for (const js::Value &v : batches) {
        const js::Record b = v.toMap();
        if (!q.isEmpty()) {
            const BatchView batch(b);
            if (!batch.batchNo().toLower().contains(q) && !batch.formulaName().toLower().contains(q)
                && !batch.patientNameText().toLower().contains(q))
                continue;
        }
        rows.append(b);
    }
    // Dates that do not read go after the readable ones (in their first-seen
    // order): "equal to everything" is no ordering a sort can keep.
    std::stable_sort(rows.begin(), rows.end(), [](const js::Record &a, const js::Record &b) {
        const double ta = js::jsTime(BatchView(a).date());
        const double tb = js::jsTime(BatchView(b).date());
        // A readable time comes before NaN, and two NaN count as equal, so the stable sort keeps
        // their order. Times 100, NaN and 300 end up as 300, 100, NaN.
        if (std::isnan(ta) || std::isnan(tb))
            return !std::isnan(ta) && std::isnan(tb);
        return ta > tb;
    });
    js::List out;
    for (const js::Record &r : rows)
        out.append(r);
    return out;
}

QString BatchLabel::peopleCell(const js::Record &batch)
{
    const BatchView b(batch);
    QStringList parts;
    if (!b.patientName().isEmpty())
        parts << QStringLiteral("👤 ") + b.patientName();
    if (!b.preparedBy().isEmpty())
        parts << QStringLiteral("🧑‍⚕️ ") + b.preparedBy();
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QStringList BatchLabel::logCells(const js::Record &batch)
{
    // The cells carry no captions, so their position alone tells them apart: a cell added or moved
    // here shifts the meaning of those after it.
    const BatchView b(batch);
    return {b.batchNo(),
            b.formulaName(),
            js::shortDate(b.date()),
            js::toFixed(2, b.producedQty()) + u' ' + b.producedUnit(),
            format::money(js::Value(b.unitCost())),
            format::money(js::Value(b.totalCost())),
            // A calendar day, shown as that day (as on the label).
            b.hasExpiryDate() ? labelDate(b.expiryDate()) : QStringLiteral("—"),
            peopleCell(batch)};
}

} // namespace vamlor::models
