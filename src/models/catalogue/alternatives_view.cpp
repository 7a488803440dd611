/*
 * Flattens an alternatives reply into one list in display order, each group's heading directly
 * before its rows. build() picks the groups by the kind of reply, addGroup() appends them, and a
 * list still empty afterwards gets a single note instead.
 */
#include "models/catalogue/alternatives_view.h"

#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_replies_view.h"
#include "core/js/js_values.h"
#include "models/catalogue/catalogue_material.h"

namespace vamlor::models {

namespace {

void addGroup(QList<AlternativeEntry> &out, const QString &title, const js::List &items)
{
    // An empty group leaves no heading either; build() relies on this when it tests the list for
    // emptiness.
    if (items.isEmpty())
        return;
    AlternativeEntry heading;
    heading.kind = AlternativeEntry::Kind::heading;
    heading.text = title + QStringLiteral(" (") + QString::number(items.size()) + u')';
    // The margin depends on what is already listed, not on which group this is. With 2 exact and 3
    // partial matches, the second heading follows 3 entries and gets 10; with no exact match it
    // comes first and gets 0.
    heading.topMargin = out.isEmpty() ? 0 : 10;
    out.append(heading);
    for (const js::Value &v : items) {
        const acc::CatalogueMaterialView m(v.toMap());
        AlternativeEntry row;
        row.kind = AlternativeEntry::Kind::row;
        row.name = m.name();
        row.strength = m.givenStrength();
        row.manufacturer = m.givenManufacturer();
        row.barcodes = acc::materialBarcodes(m.record());
        row.price = CatalogueMaterial::moneyText(m.salePrice().value_or(js::Value()));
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
    const acc::AlternativesReplyView answer(reply);
    if (answer.byAtc()) {
        addGroup(out, QStringLiteral("نفس التركيبة الكاملة"), answer.exact());
        addGroup(out, QStringLiteral("تشترك بمادة فعالة"), answer.partial());
        if (out.isEmpty())
            out.append(note(QStringLiteral("لا توجد بدائل مسجَّلة حاليًا")));
    } else {
        addGroup(out, QStringLiteral("من نفس القسم"), answer.sameCategory());
        if (out.isEmpty())
            out.append(note(QStringLiteral("لا توجد بدائل")));
    }
    return out;
}

} // namespace vamlor::models
