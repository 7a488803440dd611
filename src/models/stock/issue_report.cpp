/*
 * Prepares a report about a catalogue entry as plain text. infoOfItem and infoOfMaterial bring two
 * kinds of record to one shape, currentDataLines turns that shape into short lines, and note joins
 * them with what the user chose and typed. refusal says whether the report is complete enough;
 * note does not ask it, so the caller has to do so first.
 */
#include "models/stock/issue_report.h"

#include "acc/views/catalogue_material_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/given_text.h"

#include <algorithm>

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

// The report's own summary of what the catalogue shows (infoOf...): the
// descriptive texts under the names the stock item and the material share,
// and the reference sale price.
constexpr QLatin1StringView kBarcode{"barcode"};
constexpr QLatin1StringView kManufacturer{"manufacturer"};
constexpr QLatin1StringView kStrength{"strength"};
constexpr QLatin1StringView kForm{"form"};
constexpr QLatin1StringView kPrice{"price"};

} // namespace

// chosen holds positions in this list, so reordering it changes what a position means. The last
// entry has to remain the "other" kind, because refusal finds it by its place.
const QStringList &IssueReport::kinds()
{
    static const QStringList list{
        u"الاسم التجاري خاطئ"_s,         u"الباركود خاطئ أو ناقص"_s,          u"السعر المرجعي غير صحيح"_s,
        u"الشركة المصنّعة خاطئة"_s,      u"التركيز أو الشكل الصيدلاني خاطئ"_s, u"المادة الفعّالة / كود ATC خاطئ"_s,
        u"عدد الوحدات بالعبوة خاطئ"_s,   u"الصورة خاطئة أو غير واضحة"_s,      u"الصنف مكرَّر في الشجرة"_s,
        u"الصنف متوقف / غير متوفر في السوق"_s, u"أخرى"_s,
    };
    return list;
}

// The default of the severity member repeats the first text here and must be kept equal to it.
const QStringList &IssueReport::severities()
{
    static const QStringList list{u"عادية"_s, u"مهمة"_s, u"عاجلة — تؤثر على البيع"_s};
    return list;
}

QStringList IssueReport::currentDataLines(const js::Record &info)
{
    QStringList lines;
    auto truthyText = [&info](QLatin1StringView key) {
        const js::Value v = info.value(key);
        return givenText(v);
    };
    if (!truthyText(kBarcode).isEmpty())
        lines.append(u"الباركود: "_s + truthyText(kBarcode));
    if (!truthyText(kManufacturer).isEmpty())
        lines.append(u"الشركة: "_s + truthyText(kManufacturer));
    QStringList sf;
    for (const auto key : {kStrength, kForm})
        if (!truthyText(key).isEmpty())
            sf.append(truthyText(key));
    // May append an empty string when both strength and form are missing; removeAll below takes it
    // out again.
    lines.append(sf.join(u" · "_s));
    const js::Value price = info.value(kPrice);
    // Only an undefined, null or empty price is left out. A price of 0 is a value and gets its
    // line.
    if (!price.isUndefined() && !price.isNull() && !(price.isString() && price.toString().isEmpty()))
        lines.append(u"السعر: "_s + js::fmt(price));
    lines.removeAll(QString());
    return lines;
}

namespace {

// The four descriptive fields keep their names, while the price is read under the caller's key and
// stored under the common one. That lets currentDataLines treat both kinds of record alike.
js::Record infoWithPrice(const js::Record &record, QLatin1StringView priceKey)
{
    js::Record info;
    for (const auto key : {kBarcode, kManufacturer, kStrength, kForm})
        info.insert(key, record.value(key));
    info.insert(kPrice, record.value(priceKey));
    return info;
}

} // namespace

js::Record IssueReport::infoOfItem(const js::Record &item)
{
    return infoWithPrice(item, acc::StockItemView::kUnitSalePrice);
}

js::Record IssueReport::infoOfMaterial(const js::Record &material)
{
    return infoWithPrice(material, acc::CatalogueMaterialView::kDefaultSalePrice);
}

std::optional<QString> IssueReport::refusal() const
{
    if (chosen.isEmpty())
        return u"اختر نوع الخطأ"_s;
    const QString d = js::jsTrim(details);
    // The list has eleven kinds, so "other" is position 10. Choosing it needs either a suggested
    // value or at least three characters of trimmed details: "ab" alone is refused, "abc" passes.
    // The rule holds even if further kinds are chosen with it.
    if (chosen.contains(int(kinds().size()) - 1) && d.size() < 3 && js::jsTrim(suggested).isEmpty())
        return u"صف الخطأ في \"تفاصيل إضافية\""_s;
    return std::nullopt;
}

QString IssueReport::note(const QStringList &currentLines) const
{
    // A QSet has no dependable order; sorting the positions makes the labels follow kinds() and
    // the same choice give the same note.
    QList<int> order(chosen.cbegin(), chosen.cend());
    std::sort(order.begin(), order.end());
    QStringList labels;
    for (int k : order)
        labels.append(kinds().value(k));
    QStringList lines{u"نوع الخطأ: "_s + labels.join(u"، "_s)};
    const QString s = js::jsTrim(suggested);
    const QString d = js::jsTrim(details);
    if (!s.isEmpty())
        lines.append(u"القيمة الصحيحة المقترحة: "_s + s);
    lines.append(u"الأهمية: "_s + severity);
    if (!d.isEmpty())
        lines.append(u"التفاصيل: "_s + d);
    // Placed last so that the cut below takes the current data first, before anything the user
    // typed.
    if (!currentLines.isEmpty())
        lines.append(u"(البيانات الحالية — "_s + currentLines.join(u" — "_s) + u")"_s);
    QString out = lines.join(u'\n');
    if (out.size() > kNoteLimit) {
        // The text is longer than the limit here, so the position before the cut exists. A note
        // whose 1000th unit opens a surrogate pair is shortened to 999.
        qsizetype cut = kNoteLimit;
        // Half a character would make the note invalid text on the wire.
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

} // namespace vamlor::models
