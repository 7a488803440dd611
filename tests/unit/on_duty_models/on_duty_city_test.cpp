// The on-duty page's city choice and its saved areas.

#include "core/js/json.h"
#include "models/on_duty/on_duty_model.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;
using js::Record;

namespace {

// Checks how OnDutyModel picks a city slug and reads the stored area list. The helpers cities and
// ar only turn literals into the records and texts that the two static functions take; no model is
// built.
QList<Record> cities(const char *json)
{
    QList<Record> out;
    for (const js::Value &v : js::parseJson(QByteArray(json)).value.toArray())
        out << v.toMap();
    return out;
}

QString ar(const char *text) { return QString::fromUtf8(text); }

} // namespace

TEST(OnDutyCity, ChoosesTheSavedCityThenThePharmacysThenTheFirst)
{
    const char *list = R"([{"slug":"dam","name":"دمشق","aliases":["الشام"]},
                           {"slug":"rif","name":"ريف دمشق"},{"slug":"alp","name":"حلب","aliases":[]}])";
    // The city "ريف دمشق" gives dam, not rif, because the list is searched in order and the text
    // contains the name دمشق. Aliases count the same way. An empty alias is contained in any text,
    // so طرطوس picks b; an empty city skips the search and takes the first entry.
    const struct { const char *list, *saved, *city, *slug; } cases[] = {
        {list, "alp", "دمشق", "alp"},
        // A saved city that is gone falls back to the automatic choice.
        {list, "homs", "حلب", "alp"},
        // The first city whose name the pharmacy's city contains.
        {list, "", "ريف دمشق", "dam"},
        {list, "", " مدينة الشام ", "dam"},
        {list, "", "", "dam"},
        {list, "", "طرطوس", "dam"},
        {R"([{"slug":"a","name":"حلب"},{"slug":"b","name":"x","aliases":[""]}])", "", "طرطوس", "b"},
        {R"([{"slug":"a","name":"حلب"},{"slug":"b","name":"x","aliases":[""]}])", "", "", "a"},
        {"[]", "dam", "دمشق", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnDutyModel::chooseCity(cities(c.list), ar(c.saved), ar(c.city)), ar(c.slug)) << c.city;
}

TEST(OnDutyCity, SavedAreasReadAsAListOfTexts)
{
    // A missing value, an object and broken JSON read as no areas; in a list, the number 1 becomes
    // the text "1".
    const struct { std::optional<QString> stored; QStringList areas; } cases[] = {
        {std::nullopt, {}},
        {QStringLiteral("[]"), {}},
        {ar(R"(["المزة","الشعلان"])"), {ar("المزة"), ar("الشعلان")}},
        {QStringLiteral("{\"a\":1}"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral("[1,\"x\"]"), {"1", "x"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OnDutyModel::parseSavedAreas(c.stored), c.areas) << c.stored.value_or("none").toStdString();
}
