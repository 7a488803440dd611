/*
 * Checks the customer, formula, batch and reminder views on values that are missing, falsy or of
 * the wrong type. The tests wrap a record, usually of a single field, in a view and compare its
 * readers side by side, because one stored value may mean "nothing" to one reader and a real value
 * to another. Numbers typed with a unit are expected to give their leading number, and lists are
 * read only from real lists.
 */
#include "acc/views/batch_view.h"
#include "acc/views/customer_view.h"
#include "acc/views/formula_view.h"
#include "acc/views/reminder_view.h"

#include "one_field_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vamlor::acc {
namespace {

using namespace Qt::StringLiterals;

using test::one;

// The readers that show a field only when given (the phone in a label, the
// patient on a batch) and those that show any stored value differ on 0 and
// false; both are kept where pages differ.
struct GivenCase
{
    const char *name;
    js::Value value;
    QString given;
    QString text;
};

TEST(CustomerView, GivenAndStoredPhoneDifferOnlyOnFalsyValues)
{
    // The two text columns part at zero and false: givenPhone hides them, phone shows "0" and
    // "false". The other rows give the same text from both readers.
    const GivenCase cases[] = {
        {"absent", js::jsUndefined(), u""_s, u""_s},
        {"null", js::Value(nullptr), u""_s, u""_s},
        {"number", js::Value(933111222), u"933111222"_s, u"933111222"_s},
        {"zero", js::Value(0), u""_s, u"0"_s},
        {"false", js::Value(false), u""_s, u"false"_s},
        {"text", js::Value(u"0933 111"_s), u"0933 111"_s, u"0933 111"_s},
        {"empty", js::Value(u""_s), u""_s, u""_s},
    };
    for (const GivenCase &c : cases) {
        SCOPED_TRACE(c.name);
        const CustomerView v(one(CustomerView::kPhone, c.value));
        EXPECT_EQ(v.givenPhone(), c.given);
        EXPECT_EQ(v.phone(), c.text);
        // hasPhone has to agree with givenPhone and not with phone, so a stored 0 counts as no
        // phone although phone would print it.
        EXPECT_EQ(v.hasPhone(), !c.given.isEmpty());
    }
}

TEST(CustomerView, PointsAreWholeAndCodesOnlyFromAList)
{
    // Points lose their fraction, 12.9 giving 12, and a text gives its leading number, 40 here.
    // Infinity must become 0 before it reaches a qint64, since converting a double outside the
    // integer's range is undefined in C++.
    const struct
    {
        const char *name;
        js::Value value;
        qint64 points;
    } cases[] = {
        {"absent", js::jsUndefined(), 0},   {"null", js::Value(nullptr), 0},
        {"fraction", js::Value(12.9), 12},  {"text", js::Value(u"40 نقطة"_s), 40},
        {"junk", js::Value(u"abc"_s), 0},   {"infinite", js::Value(std::numeric_limits<double>::infinity()), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomerView(one(CustomerView::kLoyaltyPoints, c.value)).loyaltyPoints(), c.points);
    }
    // Codes come back as texts in list order, so the number 5 becomes "5" and is not dropped. A
    // lone text is not taken as a list of one code.
    EXPECT_EQ(CustomerView(one(CustomerView::kAllergyAtcCodes, js::List{u"J01"_s, 5})).allergyAtcCodes(),
              (QStringList{u"J01"_s, u"5"_s}));
    EXPECT_TRUE(CustomerView(one(CustomerView::kAllergyAtcCodes, u"J01"_s)).allergyAtcCodes().isEmpty());
}

TEST(FormulaView, OnlyAnExplicitFalseRetiresAndZeroMarkupIsAValue)
{
    // A formula stays active unless the stored value is the boolean false. Zero and null are falsy
    // too, so a plain truth test would wrongly retire these records.
    EXPECT_FALSE(FormulaView(one(FormulaView::kActive, js::jsUndefined())).isRetired());
    EXPECT_FALSE(FormulaView(one(FormulaView::kActive, js::Value(0))).isRetired());
    EXPECT_FALSE(FormulaView(one(FormulaView::kActive, js::Value(nullptr))).isRetired());
    EXPECT_TRUE(FormulaView(one(FormulaView::kActive, js::Value(false))).isRetired());

    // Zero is a real markup and must show as "0"; among these rows only null means that none was
    // set.
    EXPECT_TRUE(FormulaView(one(FormulaView::kSuggestedMarkupPct, js::Value(0))).hasMarkupPct());
    EXPECT_EQ(FormulaView(one(FormulaView::kSuggestedMarkupPct, js::Value(0))).markupPctText(), u"0"_s);
    EXPECT_FALSE(FormulaView(one(FormulaView::kSuggestedMarkupPct, js::Value(nullptr))).hasMarkupPct());
    // A cost of 0 is no cost typed: the form shows its own 0.
    EXPECT_EQ(FormulaView(one(FormulaView::kLaborCost, js::Value(0))).laborCostText(), u""_s);
    EXPECT_EQ(FormulaView(one(FormulaView::kLaborCost, js::Value(2.5))).laborCostText(), u"2.5"_s);
}

TEST(FormulaView, ShelfLifeAndYieldReadTheirLeadingNumber)
{
    const struct
    {
        const char *name;
        js::Value value;
        double leading; // NaN: none reads
    } cases[] = {
        {"absent", js::jsUndefined(), NAN}, {"null", js::Value(nullptr), NAN},
        {"number", js::Value(90), 90},      {"text with unit", js::Value(u"30 يوم"_s), 30},
        {"junk", js::Value(u"abc"_s), NAN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const double shelf = FormulaView(one(FormulaView::kShelfLifeDays, c.value)).shelfLifeDays();
        // NaN is unequal to itself, so EXPECT_EQ could not pass on it and the row needs isnan
        // instead.
        if (std::isnan(c.leading))
            EXPECT_TRUE(std::isnan(shelf));
        else
            EXPECT_EQ(shelf, c.leading);
        // The yield has no "none": it reads 0.
        EXPECT_EQ(FormulaView(one(FormulaView::kYieldQty, c.value)).yieldQty(),
                  std::isnan(c.leading) ? 0 : c.leading);
    }
}

TEST(FormulaView, IngredientsReadFromTheStoredList)
{
    js::Record ing;
    ing.insert(FormulaIngredientView::kName, u"فازلين"_s);
    // The zero quantity reads as an empty text, as the labor cost does, while the ingredient still
    // counts and keeps its name.
    ing.insert(FormulaIngredientView::kQtyPerBatch, 0);
    ing.insert(FormulaIngredientView::kStockId, 12);
    const FormulaView f(one(FormulaView::kIngredients, js::List{ing}));
    ASSERT_EQ(f.ingredientCount(), 1);
    EXPECT_EQ(f.ingredient(0).name(), u"فازلين"_s);
    EXPECT_EQ(f.ingredient(0).qtyPerBatchText(), u""_s);
    EXPECT_TRUE(f.ingredient(0).hasStockId());
    // A text in place of the list counts as no ingredients, so a loop over ingredientCount does
    // not run.
    EXPECT_EQ(FormulaView(one(FormulaView::kIngredients, u"x"_s)).ingredientCount(), 0);
}

TEST(BatchView, PeopleShowOnlyWhenGivenButSearchSeesTheStoredName)
{
    // One stored 0 is read two ways: hidden where the patient is displayed, kept as "0" in the
    // text reader.
    const BatchView zero(one(BatchView::kPatientName, js::Value(0)));
    EXPECT_EQ(zero.patientName(), u""_s);
    EXPECT_EQ(zero.patientNameText(), u"0"_s);
    // The unit cost takes the leading number, so a currency typed after it does not lose the 1.5.
    EXPECT_EQ(BatchView(one(BatchView::kUnitCost, u"1.5 ل.س"_s)).unitCost(), 1.5);
}

TEST(ReminderView, StatusIsMatchedAsStoredText)
{
    // A missing status is not taken as pending, unlike a count's status, which falls back to
    // "draft". Matching is also case-sensitive: "Sent" is not "sent".
    EXPECT_TRUE(ReminderView(one(ReminderView::kStatus, u"pending"_s)).isPending());
    EXPECT_FALSE(ReminderView(one(ReminderView::kStatus, js::jsUndefined())).isPending());
    EXPECT_TRUE(ReminderView(one(ReminderView::kStatus, u"sent"_s)).hasStatus(u"sent"_s));
    EXPECT_FALSE(ReminderView(one(ReminderView::kStatus, u"Sent"_s)).hasStatus(u"sent"_s));
    EXPECT_EQ(ReminderView(one(ReminderView::kCustomerName, js::Value(false))).customerName(), u""_s);
}

} // namespace
} // namespace vamlor::acc
