#include "core/js/json.h"
#include "models/on_duty/on_duty_entry_view.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace Qt::StringLiterals;

// A roster entry's fields as the cards print them: absent and null empty,
// numbers as their text.
TEST(OnDutyEntryView, FieldsReadAsTextAndNothingAsEmpty)
{
    const auto entry = [](const char *text) {
        return models::OnDutyEntryView(js::parseJson(QByteArray(text)).value.toMap());
    };
    const auto given = entry(R"({"name": "الشفاء", "duty_type": "h24", "address": null, "phone": 933123456})");
    EXPECT_EQ(given.name(), u"الشفاء"_s);
    EXPECT_EQ(given.dutyType(), u"h24"_s);
    EXPECT_EQ(given.address(), QString());
    EXPECT_EQ(given.phone(), u"933123456"_s);
    const auto empty = entry("{}");
    EXPECT_EQ(empty.name(), QString());
    EXPECT_EQ(empty.dutyType(), QString());
}
