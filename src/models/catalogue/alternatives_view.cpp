#include "models/catalogue/alternatives_view.h"

#include "acc/material_link.h"
#include "core/js/js_values.h"
#include "models/catalogue/catalogue_material.h"

namespace vamlor::models {

namespace {

js::List listOf(const js::Record &reply, const char *key)
{
    const js::Value v = reply.value(QLatin1StringView(key));
    return v.isArray() ? v.toArray() : js::List();
}

void addGroup(QList<AlternativeEntry> &out, const QString &title, const js::List &items)
{
    if (items.isEmpty())
        return;
    AlternativeEntry heading;
    heading.kind = AlternativeEntry::Kind::heading;
    heading.text = title + QStringLiteral(" (") + QString::number(items.size()) + u')';
    heading.topMargin = out.isEmpty() ? 0 : 10;
    out.append(heading);
    for (const js::Value &v : items) {
        const js::Record m = v.toMap();
        AlternativeEntry row;
        row.kind = AlternativeEntry::Kind::row;
        row.name = js::escStr(m.value(QStringLiteral("name")));
        if (js::present(m.value(QStringLiteral("strength"))))
            row.strength = js::escStr(m.value(QStringLiteral("strength")));
        if (js::present(m.value(QStringLiteral("manufacturer"))))
            row.manufacturer = js::escStr(m.value(QStringLiteral("manufacturer")));
        row.barcodes = acc::materialBarcodes(m);
        row.price = CatalogueMaterial::moneyText(m.value(QStringLiteral("default_sale_price")));
        out.append(row);
    }
}

AlternativeEntry note(const QString &text)
{
    AlternativeEntry e;
    e.kind = AlternativeEntry::Kind::note;
    e.text = text;
    return e;
}

} // namespace

QList<AlternativeEntry> AlternativesView::build(const js::Record &reply)
{
    QList<AlternativeEntry> out;
    const js::Value matchType = reply.value(QStringLiteral("match_type"));
    if (matchType.isString() && matchType.toString() == u"atc") {
        addGroup(out, QStringLiteral("نفس التركيبة الكاملة"), listOf(reply, "exact"));
        addGroup(out, QStringLiteral("تشترك بمادة فعالة"), listOf(reply, "partial"));
        if (out.isEmpty())
            out.append(note(QStringLiteral("لا توجد بدائل مسجَّلة حاليًا")));
    } else {
        addGroup(out, QStringLiteral("من نفس القسم"), listOf(reply, "same_category"));
        if (out.isEmpty())
            out.append(note(QStringLiteral("لا توجد بدائل")));
    }
    return out;
}

} // namespace vamlor::models
