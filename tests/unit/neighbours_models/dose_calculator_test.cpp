// The dose calculator over the cases a pharmacist meets: the worked example,
// counts read as whole numbers, the weight warning's edges, the optional
// syrup strength and numbers no dose can be.

#include "models/dose/dose_calculator.h"

#include <gtest/gtest.h>

using namespace vamlor;
using models::DoseCalculator;
using namespace Qt::StringLiterals;

namespace {

// Runs DoseCalculator::compute on typed texts and compares the value texts, the labels and the
// weight warning it returns. Each table row goes through one parameterised test, with an empty
// values list standing for no result at all. The last test ties the form's starting texts to the
// defaults of Input, so that both begin from the same count.
struct DoseCase
{
    const char *name;
    const char *weight;
    const char *dose;
    const char *doses;
    const char *strength;
    QStringList values; // the result rows' values; empty: no result
    bool warns;
};

class Dose : public ::testing::TestWithParam<DoseCase>
{
};

TEST_P(Dose, ComputesTheDailySingleAndSyrupDose)
{
    const DoseCase &c = GetParam();
    DoseCalculator::Input in;
    in.weight = QString::fromUtf8(c.weight);
    in.dosePerKg = QString::fromUtf8(c.dose);
    in.dosesPerDay = QString::fromUtf8(c.doses);
    in.strength = QString::fromUtf8(c.strength);
    const DoseCalculator::Result r = DoseCalculator::compute(in);
    QStringList values;
    for (const DoseCalculator::Row &row : r.rows)
        values.append(row.value);
    // Comparing whole lists also checks the number of rows, so an unwanted syrup row fails here.
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(r.weightWarning, c.warns);
    if (!r.rows.isEmpty()) {
        EXPECT_EQ(r.rows.at(0).label, u"الجرعة اليومية الكلية"_s);
        EXPECT_EQ(r.rows.at(1).label, u"جرعة الوحدة الواحدة"_s);
    }
    if (r.rows.size() == 3) {
        EXPECT_EQ(r.rows.at(2).label, u"حجم الجرعة الواحدة (شراب)"_s);
        EXPECT_TRUE(r.rows.at(2).green);
    }
}

// 15 × 10 = 150 a day, and 150 / 3 = 50 a dose.
const QStringList kExample{u"150.0 مجم/يوم"_s, u"50.0 مجم/جرعة"_s};

// A count of 2.5 is read as 2, so 150 / 2 = 75. Results are rounded to one decimal: 20 / 3 prints
// as 6.7 and 610 / 3 as 203.3. Weights of 2 and 60 still lie within the range, while 1.5 and 61
// give a dose too, but with the warning. 1e999 overflows to infinity: as a weight it hides the
// result, as the optional strength it only drops the syrup row.
INSTANTIATE_TEST_SUITE_P(
    Table, Dose,
    ::testing::Values(
        DoseCase{"worked_example", "15", "10", "3", "", kExample, false},
        DoseCase{"with_syrup_strength", "15", "10", "3", "125", kExample + QStringList{u"2.0 مل"_s}, false},
        DoseCase{"zero_strength_gives_two_rows", "15", "10", "3", "0", kExample, false},
        DoseCase{"count_read_as_whole_number", "15", "10", "2.5", "", {u"150.0 مجم/يوم"_s, u"75.0 مجم/جرعة"_s}, false},
        DoseCase{"empty_count_hides", "15", "10", "", "", {}, false},
        DoseCase{"zero_count_hides", "15", "10", "0", "", {}, false},
        DoseCase{"empty_weight_hides", "", "10", "3", "", {}, false},
        DoseCase{"empty_dose_hides", "15", "", "3", "", {}, false},
        DoseCase{"light_child_warns", "1.5", "10", "3", "", {u"15.0 مجم/يوم"_s, u"5.0 مجم/جرعة"_s}, true},
        DoseCase{"two_kilograms_do_not_warn", "2", "10", "3", "", {u"20.0 مجم/يوم"_s, u"6.7 مجم/جرعة"_s}, false},
        DoseCase{"sixty_kilograms_do_not_warn", "60", "10", "3", "", {u"600.0 مجم/يوم"_s, u"200.0 مجم/جرعة"_s},
                 false},
        DoseCase{"heavy_warns", "61", "10", "3", "", {u"610.0 مجم/يوم"_s, u"203.3 مجم/جرعة"_s}, true},
        DoseCase{"leading_number_read", "15kg", "10", "3", "", kExample, false},
        DoseCase{"arabic_indic_digits_read", "١٥", "١٠", "٣", "", kExample, false},
        DoseCase{"infinite_weight_hides", "1e999", "10", "3", "", {}, false},
        DoseCase{"infinite_strength_left_out", "15", "10", "3", "1e999", kExample, false},
        DoseCase{"count_too_long_hides", "15", "10", "99999999999999999999999", "", {}, false}),
    vamlor::test::CaseName());

TEST(DoseFields, StartEmptyWithThreeDosesADay)
{
    const QList<DoseCalculator::FieldSpec> &f = DoseCalculator::fields();
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f.at(0).label, u"وزن الطفل (كغ):"_s);
    EXPECT_EQ(f.at(2).initial, u"3"_s);
    EXPECT_TRUE(f.at(2).hint.isEmpty());
    EXPECT_EQ(f.at(3).hint, u"مثال: 125"_s);
    // An Input nobody filled must agree with the field's initial text above.
    EXPECT_EQ(DoseCalculator::Input().dosesPerDay, u"3"_s);
}

} // namespace
