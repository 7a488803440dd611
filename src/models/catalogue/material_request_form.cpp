/*
 * Collects the typed texts and the picked substances of a drug request and turns them into the
 * record to send. The caller asks refusal first and then takes body, which does no checking of its
 * own. The remaining functions turn search results, added ingredients and request states into
 * display text.
 */
#include "models/catalogue/material_request_form.h"

#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_request_view.h"
#include "acc/views/search_reply_view.h"
#include "core/js/js_values.h"

namespace vamlor::models {

namespace {

// A text of blanks alone becomes null, so an optional field left blank is not sent as an empty
// text.
js::Value textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? js::Value(nullptr) : js::Value(t);
}

} // namespace

bool MaterialRequestForm::addSubstance(const js::Record &result)
{
    const acc::AtcCodeHitView hit(result);
    // The code is normalised before it is compared and stored, so " a01bc02 " and "A01BC02" count
    // as the same substance.
    const QString code = hit.code().trimmed().toUpper();
    if (code.isEmpty())
        return false;
    // A plain comparison is enough because the stored codes were put into the same form when this
    // method added them.
    for (const js::Value &v : ingredients_) {
        if (acc::AtcIngredientView(v.toMap()).atcCodeValue().toString() == code)
            return false;
    }
    ingredients_.append(acc::AtcIngredientView::make(code, js::Value(nullptr), hit.name()));
    return true;
}

void MaterialRequestForm::removeAt(int index)
{
    // An index outside the list is ignored; QList's removeAt requires a valid one.
    if (index >= 0 && index < ingredients_.size())
        ingredients_.removeAt(index);
}

QString MaterialRequestForm::chipText(const js::Record &ingredient)
{
    const acc::AtcIngredientView in(ingredient);
    return in.shownName() + QStringLiteral(" (") + in.atcCode() + u')';
}

QString MaterialRequestForm::suggestionText(const js::Record &result)
{
    const acc::AtcCodeHitView hit(result);
    return hit.name() + QStringLiteral(" (") + hit.code() + u')';
}

std::optional<QString> MaterialRequestForm::refusal() const
{
    // The name is the one required field; the other texts may be blank and the ingredient list
    // empty.
    if (name.trimmed().isEmpty())
        return QStringLiteral("أدخل اسم الدواء المطلوب");
    return std::nullopt;
}

js::Record MaterialRequestForm::body() const
{
    js::Record b;
    b.insert(QStringLiteral("name"), name.trimmed());
    b.insert(QStringLiteral("generic_name"), textOrNull(genericName));
    b.insert(QStringLiteral("barcode"), textOrNull(barcode));
    b.insert(QStringLiteral("image_url"), textOrNull(imageUrl));
    b.insert(QStringLiteral("active_ingredients"), ingredients_);
    return b;
}

void MaterialRequestForm::clear()
{
    name.clear();
    genericName.clear();
    barcode.clear();
    imageUrl.clear();
    ingredients_ = js::List();
}

MaterialRequestForm::Badge MaterialRequestForm::statusBadge(const js::Value &status)
{
    const QString s = status.isString() ? status.toString() : QString();
    if (s == u"pending")
        return {QStringLiteral("قيد المراجعة"), QStringLiteral("orange")};
    if (s == u"approved")
        return {QStringLiteral("تمت الموافقة ✓"), QStringLiteral("green")};
    if (s == u"rejected")
        return {QStringLiteral("مرفوض ✗"), QStringLiteral("red")};
    // An unknown status, or one that is not a text, is shown as it reads, in gray.
    return {js::jsStr(status), QStringLiteral("gray")};
}

js::List MaterialRequestForm::requestsOf(const js::Record &reply)
{
    return acc::MaterialRequestView::requestsOf(reply);
}

} // namespace vamlor::models
