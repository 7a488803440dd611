// The settings page's model over a small store: the general keys loaded and
// saved (the VAT rate's texts, an infinite one among them, and a currency
// outside the four kept as stored), the categories, the till-session
// password, the branches, the owner-only rule and a disk that takes nothing.

#include "settings_fixture.h"

#include "acc/admin_book.h"
#include "core/format/money.h"
#include "support/failing_persistence.h"

using namespace vamlor;
using namespace vamlor::test::settings;
using models::SettingsModel;

namespace {

// One text from the VAT field and the value that must be stored for it. The text also labels a
// failure, so a broken row can be told from its neighbours.
struct VatCase
{
    const char *text;
    Value stored;
};

class VatRate : public ::testing::TestWithParam<VatCase>
{};

// Equality alone may not separate 15 from 15.0, so the kind of number is compared as well as its
// value.
TEST_P(VatRate, IsStoredAsItsFiniteNumberElseZero)
{
    const VatCase c = GetParam();
    const Value v = SettingsModel::vatRateOf(QString::fromUtf8(c.text));
    EXPECT_EQ(v, c.stored) << c.text;
    // A whole number is stored as an integer, as the server expects it.
    EXPECT_EQ(v.isInteger(), c.stored.isInteger()) << c.text;
}

// "12.5.3" is refused whole, not read as 12.5. "1e999" is too large for a double and counts as
// infinite, so it falls to 0 like the spelled-out infinities. "1e1" shows that an exponent is
// accepted: it becomes 10 and must be an integer.
INSTANTIATE_TEST_SUITE_P(Texts, VatRate,
                         ::testing::Values(VatCase{"15", Value(15)}, VatCase{"12.5", Value(12.5)},
                                           VatCase{"", Value(0)}, VatCase{"  ", Value(0)},
                                           VatCase{"abc", Value(0)}, VatCase{"12.5.3", Value(0)},
                                           VatCase{"1e999", Value(0)}, VatCase{"Infinity", Value(0)},
                                           VatCase{"-Infinity", Value(0)}, VatCase{"1e1", Value(10)}));

class SettingsModelTest : public SettingsTest<>
{
protected:
    // Saving the general keys changes the currency symbol of the whole process, not just of this
    // store. Without this reset, a test that saved "$" would leak it into the next one, and the
    // full-disk test expects to find the Syrian pound.
    void TearDown() override
    {
        format::setCurrentCurrencySymbol(QStringLiteral("ل.س"));
        SettingsTest::TearDown();
    }
    static SettingsModel::GeneralInput input()
    {
        // Filled by position, so the order must follow GeneralInput. The last two are the currency
        // and the VAT text, which the tests replace by name.
        return {s("صيدلية الشفاء"), QStringLiteral("300-1"), s("المزة، دمشق"), QStringLiteral("L-9"),
                QStringLiteral("0933000000"), QStringLiteral("a@b.sy"), QStringLiteral("$"), QStringLiteral("12.5")};
    }
};

TEST_F(SettingsModelTest, LoadsTheStoredKeysAndLeavesAbsentOnesToTheForm)
{
    // Three shapes in one record: a null (taxNo), a number where text is expected (phone) and a
    // key that is not there at all (address).
    patch(R"({"name":"صيدلية النور","taxNo":null,"phone":933,"currency":"AED"})");
    const SettingsModel::General g = model().general();
    EXPECT_EQ(g.name, s("صيدلية النور"));
    // A null and an absent key both come back as no value, which leaves the field to the form.
    EXPECT_FALSE(g.taxNo.has_value());
    EXPECT_FALSE(g.address.has_value());
    EXPECT_EQ(g.phone, QStringLiteral("933"));
    EXPECT_EQ(g.currency, QStringLiteral("AED"));
    // The defaults of the store count as stored.
    EXPECT_EQ(g.taxRate, QStringLiteral("15"));
    // The stored "AED" stays as it is in general(); only the choice shown to the user falls back
    // to the Syrian pound. Keeping the two apart lets a save write back a currency that the page
    // cannot offer.
    EXPECT_EQ(SettingsModel::shownCurrency(QStringLiteral("AED")), s("ل.س"));
    EXPECT_EQ(SettingsModel::shownCurrency(QStringLiteral("€")), s("€"));
}

TEST_F(SettingsModelTest, SavesTheEightKeysAndShowsAmountsInTheNewCurrency)
{
    ASSERT_TRUE(model().saveGeneral(input()).isOk());
    const Record s1 = stored();
    EXPECT_EQ(s1.value(QStringLiteral("name")), Value(s("صيدلية الشفاء")));
    EXPECT_EQ(s1.value(QStringLiteral("address")), Value(s("المزة، دمشق")));
    EXPECT_EQ(s1.value(QStringLiteral("email")), Value(QStringLiteral("a@b.sy")));
    EXPECT_EQ(s1.value(QStringLiteral("currency")), Value(QStringLiteral("$")));
    EXPECT_EQ(s1.value(QStringLiteral("taxRate")), Value(12.5));
    // The symbol used for formatting follows the save at once, without a reload.
    EXPECT_EQ(format::currentCurrencySymbol(), QStringLiteral("$"));

    // A currency outside the four is saved back as it was loaded.
    SettingsModel::GeneralInput other = input();
    // The same input with two fields changed: "AED" must survive the save, and "1e999" must reach
    // the store as 0 by way of the VAT rule tested above.
    other.currency = QStringLiteral("AED");
    other.taxRate = QStringLiteral("1e999");
    ASSERT_TRUE(model().saveGeneral(other).isOk());
    EXPECT_EQ(stored().value(QStringLiteral("currency")), Value(QStringLiteral("AED")));
    EXPECT_EQ(stored().value(QStringLiteral("taxRate")), Value(0));
}

TEST_F(SettingsModelTest, CategoriesStartFromTheDefaultsAndANewOneComesFirst)
{
    // Each model() call builds a new SettingsModel, so whatever a later call sees has come through
    // the store and not from the model's memory.
    const QStringList defaults = model().categories();
    EXPECT_EQ(defaults.size(), 10);
    EXPECT_EQ(model().addCategory(QStringLiteral("  ")).msg(), s("أدخل اسم التصنيف"));
    ASSERT_TRUE(model().addCategory(s(" أعشاب ")).isOk());
    ASSERT_TRUE(model().addCategory(s("تجميل")).isOk());
    // The first category added replaces the ten defaults instead of joining them, so two additions
    // leave two entries, the newest first. Both names are stored without the blanks around them.
    EXPECT_EQ(model().categories(), (QStringList{s("تجميل"), s("أعشاب")}));
}

TEST_F(SettingsModelTest, TheTillPasswordIsSetAsAHashAndClearedByAnEmptyText)
{
    EXPECT_FALSE(model().hasTillPassword());
    const auto on = model().saveTillPassword(QStringLiteral("4321"));
    ASSERT_TRUE(on.isOk());
    EXPECT_EQ(on.value(), s("تم تفعيل كلمة مرور الجلسة"));
    EXPECT_TRUE(model().hasTillPassword());
    // The typed password must not be left under a key of its own, and the hash key must not simply
    // hold the same text.
    EXPECT_FALSE(stored().contains(QStringLiteral("tillPassword")));
    EXPECT_NE(stored().value(QStringLiteral("tillPasswordHash")), Value(QStringLiteral("4321")));
    EXPECT_EQ(SettingsModel::tillPasswordLine(true), s("🔒 مفعّلة حاليًا"));

    // An empty text is the way to switch the password off. It succeeds with a message of its own
    // and is not refused as missing input.
    const auto off = model().saveTillPassword(QString());
    ASSERT_TRUE(off.isOk());
    EXPECT_EQ(off.value(), s("تم تعطيل كلمة مرور الجلسة"));
    EXPECT_FALSE(model().hasTillPassword());
}

TEST_F(SettingsModelTest, BranchesNeedANameAndShowADashForNoAddress)
{
    EXPECT_TRUE(model().branches().isEmpty());
    // A name of blanks counts as no name, even when an address is given.
    EXPECT_EQ(model().addBranch(QStringLiteral("   "), s("حلب")).msg(), s("اسم الفرع مطلوب"));
    ASSERT_TRUE(model().addBranch(s(" فرع المزة "), QString()).isOk());
    ASSERT_TRUE(model().addBranch(s("فرع حلب"), s(" الجميلية ")).isOk());
    const QList<SettingsModel::BranchRow> rows = model().branches();
    ASSERT_EQ(rows.size(), 2);
    // The number is the row's place in the list, not the order of creation: the branch added last
    // is row 1.
    EXPECT_EQ(rows.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(rows.at(0).name, s("فرع حلب"));
    EXPECT_EQ(rows.at(0).address, s("الجميلية"));
    EXPECT_EQ(rows.at(1).name, s("فرع المزة"));
    EXPECT_EQ(rows.at(1).address, s("—"));
}

TEST_F(SettingsModelTest, AStaffMemberAtTheControlsChangesNothing)
{
    // The model asks through a callback that reads this flag, so setting it here is enough to make
    // the fixture's models treat the user as staff.
    staffAtControls_ = true;
    const SettingsModel m = model();
    const QString owner = SettingsModel::ownerOnlyMessage();
    EXPECT_EQ(m.access().msg(), owner);
    EXPECT_EQ(m.saveGeneral(input()).msg(), owner);
    EXPECT_EQ(m.addCategory(s("أعشاب")).msg(), owner);
    EXPECT_EQ(m.saveTillPassword(QStringLiteral("1")).msg(), owner);
    EXPECT_EQ(m.addBranch(s("فرع"), QString()).msg(), owner);
    // A refusal message alone would not show that nothing was written, so the store is read too:
    // no name, still the ten default categories, no password and no branch.
    EXPECT_FALSE(stored().contains(QStringLiteral("name")));
    EXPECT_EQ(m.categories().size(), 10);
    EXPECT_FALSE(m.hasTillPassword());
    EXPECT_TRUE(m.branches().isEmpty());
}

TEST_F(SettingsModelTest, ADiskThatTakesNothingRefusesWithItsMessageAndChangesNothing)
{
    // Kept as a local so that it stays in place for each save below, until the test ends.
    test::FullDisk disk;
    const auto general = model().saveGeneral(input());
    EXPECT_FALSE(general.isOk());
    EXPECT_FALSE(general.msg().isEmpty());
    // The symbol may change only after the write has succeeded. Otherwise amounts would be shown
    // in "$" while the store still holds the old currency.
    EXPECT_EQ(format::currentCurrencySymbol(), s("ل.س"));
    EXPECT_FALSE(model().addCategory(s("أعشاب")).isOk());
    EXPECT_FALSE(model().addBranch(s("فرع"), QString()).isOk());
    EXPECT_FALSE(model().saveTillPassword(QStringLiteral("1")).isOk());
    EXPECT_FALSE(stored().contains(QStringLiteral("name")));
    EXPECT_TRUE(model().branches().isEmpty());
}

} // namespace
