/*
 * Checks the views over safety answers, interactions, allergy alerts, settings, invoice line data
 * and purchase drafts. Each test wraps a small record in a view and compares the result with the
 * fallback expected for missing or mistyped data. The fallbacks differ by purpose: lists become
 * empty, settings and draft lines take a default, and a reference price is left out. Where a table
 * has several result columns, the same stored value is tried under several keys.
 */
#include "acc/views/invoice_line_data_view.h"
#include "acc/views/purchase_draft_view.h"
#include "acc/views/safety_answer_view.h"
#include "acc/views/settings_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

// Builds the smallest material that the interaction tests need, a record with a name and no other
// field.
js::Record materialNamed(const QString &name)
{
    js::Record m;
    m.insert("name"_L1, name);
    return m;
}

TEST(SafetyAnswerView, ListsThatAreNoListReadEmptyAndElementsThatAreNoMapReadEmpty)
{
    EXPECT_TRUE(SafetyAnswerView(js::Record()).interactions().isEmpty());
    EXPECT_TRUE(SafetyAnswerView(one(SafetyAnswerView::kAlerts, u"none"_s)).alerts().isEmpty());
    // The 3 is no map but keeps its place as an empty record, so the list still has two elements
    // and positions match the server's list. This differs from SearchReplyView::recordResults,
    // which drops such elements.
    const SafetyAnswerView answer(one(SafetyAnswerView::kInteractions, js::List{js::Value(3), materialNamed(u"x"_s)}));
    ASSERT_EQ(answer.interactions().size(), 2);
    EXPECT_TRUE(answer.interactions().first().isEmpty());
}

struct SafetyAlertCase
{
    const char *name;
    js::Value flag;
    bool alert;
};

// Only the server's true raises an allergy alert: a text or a number does not.
TEST(SafetyAnswerView, AnAlertIsOnlyTheValueTrue)
{
    // The test is for the boolean true and not for truthiness: 1 and the text "true" are both
    // truthy, yet neither raises an alert.
    const SafetyAlertCase cases[] = {
        {"absent", js::jsUndefined(), false}, {"true", js::Value(true), true},
        {"one", js::Value(1), false},         {"text", js::Value(u"true"_s), false},
    };
    for (const SafetyAlertCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafetyAnswerView(one(SafetyAnswerView::kHasAlert, c.flag)).hasAlert(), c.alert);
    }
}

TEST(InteractionView, NamesEachSidesMaterialsAndKnowsAMajorOne)
{
    js::Record r;
    // The first side mixes two materials with a number, and the second is a text where a list
    // belongs. Neither may break the reader: the first still names both materials and the second
    // gives an empty text.
    r.insert(InteractionView::kMaterialsA, js::List{materialNamed(u"Warfarin"_s), js::Value(5), materialNamed(u"Sintrom"_s)});
    r.insert(InteractionView::kMaterialsB, u"Aspirin"_s);
    r.insert(InteractionView::kSeverity, u"major"_s);
    const InteractionView i(r);
    EXPECT_EQ(i.namesA(), u"Warfarin//Sintrom"_s);
    EXPECT_EQ(i.namesB(), u""_s);
    EXPECT_TRUE(i.isMajor());
    // Severity is matched with its case, so "Major" does not count as major.
    EXPECT_FALSE(InteractionView(one(InteractionView::kSeverity, u"Major"_s)).isMajor());
    EXPECT_EQ(InteractionView(js::Record()).severityAr(), u""_s);
}

TEST(AllergyAlertView, ReadsTheMatchedIngredientsAsTexts)
{
    // A null among the ingredients becomes an empty text and is not dropped, so three stored
    // elements give three texts.
    const AllergyAlertView a(one(AllergyAlertView::kMatchedIngredients,
                                 js::List{u"penicillin"_s, js::Value(nullptr), js::Value(7)}));
    EXPECT_EQ(a.matchedIngredients(), (QStringList{u"penicillin"_s, u""_s, u"7"_s}));
    EXPECT_TRUE(AllergyAlertView(one(AllergyAlertView::kMatchedIngredients, u"x"_s)).matchedIngredients().isEmpty());
}

struct LoyaltySettingCase
{
    const char *name;
    js::Value value;
    bool enabled;
    QString rateText;
    double redemption;
};

// The programme is on unless switched off; a figure never set shows the
// default the form offers; the value of a point reads a typed number.
TEST(SettingsView, LoyaltyFiguresKeepTheirFallbacks)
{
    // Each value is stored in turn under three settings that treat it differently. Only the
    // boolean false switches the programme off; 0 leaves it on. The rate text falls back to "0.01"
    // for absent and null alone, so 0 shows as "0" and junk is shown as typed. The redemption
    // value takes the leading number, 0.5 from a text with a currency, and 0 when there is none.
    const LoyaltySettingCase cases[] = {
        {"absent", js::jsUndefined(), true, u"0.01"_s, 0},
        {"null", js::Value(nullptr), true, u"0.01"_s, 0},
        {"false", js::Value(false), false, u"false"_s, 0},
        {"zero", js::Value(0), true, u"0"_s, 0},
        {"typed text", js::Value(u"0.5 ل.س"_s), true, u"0.5 ل.س"_s, 0.5},
        {"junk", js::Value(u"abc"_s), true, u"abc"_s, 0},
    };
    for (const LoyaltySettingCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsView(one(SettingsView::kLoyaltyEnabled, c.value)).loyaltyEnabled(), c.enabled);
        EXPECT_EQ(SettingsView(one(SettingsView::kLoyaltyPointsPerRiyal, c.value)).pointsPerRiyalText(u"0.01"_s),
                  c.rateText);
        EXPECT_EQ(SettingsView(one(SettingsView::kLoyaltyRedemptionValue, c.value)).redemptionValue(), c.redemption);
    }
}

struct RefSalePriceCase
{
    const char *name;
    js::Value price;
    std::optional<double> ref;
};

TEST(InvoiceLineDataView, AReferencePriceIsGivenUnlessAbsentNullOrEmpty)
{
    // Zero is a given price and must not be confused with none. A text is converted, " 12 " giving
    // 12, but an empty one counts as no price.
    const RefSalePriceCase cases[] = {
        {"absent", js::jsUndefined(), std::nullopt}, {"null", js::Value(nullptr), std::nullopt},
        {"empty text", js::Value(u""_s), std::nullopt}, {"number", js::Value(12.5), 12.5},
        {"numeric text", js::Value(u" 12 "_s), 12}, {"zero", js::Value(0), 0},
    };
    for (const RefSalePriceCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InvoiceLineDataView(one(InvoiceLineDataView::kRefSalePrice, c.price)).refSalePrice(), c.ref);
    }
    // Junk sits outside the table because it reads as NaN, which no equality check can match. The
    // optional is filled all the same, so a caller that tests only for presence would go on with
    // NaN.
    const std::optional<double> junk = InvoiceLineDataView(one(InvoiceLineDataView::kRefSalePrice, u"abc"_s)).refSalePrice();
    ASSERT_TRUE(junk);
    EXPECT_TRUE(std::isnan(*junk));
    EXPECT_TRUE(InvoiceLineDataView(one(InvoiceLineDataView::kMaterialType, u"drug"_s)).isDrug());
    EXPECT_FALSE(InvoiceLineDataView(js::Record()).isDrug());
}

struct DraftTextCase
{
    const char *name;
    js::Value value;
    QString qty;
    QString cost;
};

// A line saved without its quantity or cost comes back as a new line starts;
// a text the user emptied stays empty.
TEST(PurchaseDraftLineView, MissingTextsComeBackAsANewLineStarts)
{
    // The fallback applies to absent and null only, giving "1" for the quantity and "0.00" for the
    // cost. An emptied field must not be refilled, and a stored 3 comes back as "3", without the
    // decimals of the default.
    const DraftTextCase cases[] = {
        {"absent", js::jsUndefined(), u"1"_s, u"0.00"_s},
        {"null", js::Value(nullptr), u"1"_s, u"0.00"_s},
        {"emptied", js::Value(u""_s), u""_s, u""_s},
        {"number", js::Value(3), u"3"_s, u"3"_s},
    };
    for (const DraftTextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PurchaseDraftLineView(one(PurchaseDraftLineView::kQty, c.value)).qty(), c.qty);
        EXPECT_EQ(PurchaseDraftLineView(one(PurchaseDraftLineView::kCost, c.value)).cost(), c.cost);
    }
    // Line data that is no map reads as an empty record, so the views over it fall back to their
    // own defaults.
    EXPECT_TRUE(PurchaseDraftLineView(one(PurchaseDraftLineView::kData, u"x"_s)).data().isEmpty());
}

} // namespace
} // namespace vamlor::acc
