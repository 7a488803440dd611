#include "models/catalogue/material_request_form.h"

#include "core/js/js_values.h"

namespace vamlor::models {

namespace {

js::Value textOrNull(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? js::Value(nullptr) : js::Value(t);
}

} // namespace

bool MaterialRequestForm::addSubstance(const js::Record &result)
{
    const QString code = js::jsStr(js::jget(result, QStringLiteral("code"))).trimmed().toUpper();
    if (code.isEmpty())
        return false;
    for (const js::Value &v : ingredients_) {
        if (v.toMap().value(QStringLiteral("atc_code")).toString() == code)
            return false;
    }
    js::Record ing;
    ing.insert(QStringLiteral("atc_code"), code);
    ing.insert(QStringLiteral("name_ar"), nullptr);
    ing.insert(QStringLiteral("name_en"), js::jsStr(js::jget(result, QStringLiteral("name"))));
    ingredients_.append(ing);
    return true;
}

void MaterialRequestForm::removeAt(int index)
{
    if (index >= 0 && index < ingredients_.size())
        ingredients_.removeAt(index);
}

QString MaterialRequestForm::chipText(const js::Record &ingredient)
{
    const js::Value ar = ingredient.value(QStringLiteral("name_ar"));
    const QString name =
        js::present(ar) ? js::jsStr(ar) : js::jsStr(js::jget(ingredient, QStringLiteral("name_en")));
    return name + QStringLiteral(" (") + js::jsStr(js::jget(ingredient, QStringLiteral("atc_code"))) + u')';
}

QString MaterialRequestForm::suggestionText(const js::Record &result)
{
    return js::jsStr(js::jget(result, QStringLiteral("name"))) + QStringLiteral(" (")
           + js::jsStr(js::jget(result, QStringLiteral("code"))) + u')';
}

std::optional<QString> MaterialRequestForm::refusal() const
{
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
    return {js::jsStr(status), QStringLiteral("gray")};
}

js::List MaterialRequestForm::requestsOf(const js::Record &reply)
{
    for (const char *key : {"requests", "results"}) {
        const js::Value v = reply.value(QLatin1StringView(key));
        if (v.isArray()) {
            js::List out;
            for (const js::Value &r : v.toArray()) {
                if (r.isMap())
                    out.append(r);
            }
            return out;
        }
    }
    return {};
}

} // namespace vamlor::models
