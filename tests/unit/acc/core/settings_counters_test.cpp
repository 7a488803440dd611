/*
 * Checks how the accounting store keeps the settings of a pharmacy and its counters. The settings
 * tests write through saveSettings, writeMap or seedSettingsFromProfile and read back through
 * getSettings or currencySymbolFor, so both the stored and the returned form are pinned down. The
 * counter tests call mergeCountersLocally and restoreCounters and compare the whole counters map.
 * Tests that count writes clear persistence.maps after their setup write, so that what is left in
 * it comes from the step under test.
 */
#include "core_fixture.h"

#include "core/js/js_values.h"
#include "core/security/secret_hash.h"

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// The keys are gathered by iteration and compared as a list, so their order counts as well as
// their presence. Pharmacy 7 has nothing stored here, and getSettings then answers with the
// defaults.
TEST_F(CoreStoreTest, DefaultsAreThirteenKeysInOrder)
{
    const Record d = AccountingDB::defaultSettings();
    QStringList keys;
    for (auto it = d.cbegin(); it != d.cend(); ++it)
        keys.append(it.key().toString());
    EXPECT_EQ(keys, (QStringList{u"taxRate"_s, u"currency"_s, u"invoicePrefix"_s, u"valuationMethod"_s,
                                 u"loyaltyEnabled"_s, u"loyaltyPointsPerRiyal"_s, u"loyaltyRedemptionValue"_s,
                                 u"baseCurrency"_s, u"refCurrency"_s, u"usdRate"_s, u"rateUpdatedAt"_s,
                                 u"rateSource"_s, u"rateAutoFetch"_s}));
    EXPECT_EQ(db().getSettings(7), d);
}

TEST_F(CoreStoreTest, FirstSaveStoresEveryDefault)
{
    db().saveSettings(7, jsonRecord(R"({"taxRate":5})"));
    const Record s = db().getSettings(7);
    // The patch had one field, yet thirteen are stored: the first save lays the patch over the
    // defaults. Later reads rely on this, because getSettings does not add defaults to a stored
    // record.
    EXPECT_EQ(s.size(), 13);
    EXPECT_EQ(s.value("taxRate"_L1), Value(5));
    EXPECT_EQ(db().lastLocalWriteMs.value(AccountingDB::kSettings()), kNowMs);
    ASSERT_FALSE(persistence.maps.isEmpty());
    EXPECT_EQ(persistence.maps.last().first, AccountingDB::kSettings());
}

TEST_F(CoreStoreTest, StoredSettingsAreNotOverlaidOnDefaults)
{
    Record all;
    // Writing the map directly goes around saveSettings, so the stored record really has a single
    // key.
    all.insert(u"7"_s, jsonRecord(R"({"currency":"$"})"));
    db().writeMap(AccountingDB::kSettings(), all);
    EXPECT_EQ(db().getSettings(7).size(), 1);
    EXPECT_EQ(db().currencySymbolFor(u"7"_s), u"$"_s);
}

struct TillCase
{
    const char *name;
    const char *patch;
    bool hashed; // non-empty hash expected
};

class TillPassword : public CoreStoreTest, public ::testing::WithParamInterface<TillCase>
{};

TEST_P(TillPassword, IsNeverStoredPlain)
{
    db().saveSettings(7, jsonRecord(GetParam().patch));
    const Record s = db().getSettings(7);
    EXPECT_FALSE(s.contains(u"tillPassword"_s));
    const QString hash = s.value("tillPasswordHash"_L1).toString();
    // A missing hash and an empty one both read as empty text here, so either counts as switched
    // off.
    EXPECT_EQ(!hash.isEmpty(), GetParam().hashed);
    // The number case sends 1234 without quotes and must still verify against the text "1234", so
    // the password has to become text before it is hashed.
    if (GetParam().hashed) {
        EXPECT_TRUE(security::verifySecret(u"1234"_s, hash));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, TillPassword,
                         ::testing::Values(TillCase{"set", R"({"tillPassword":"1234"})", true},
                                           TillCase{"number_password", R"({"tillPassword":1234})", true},
                                           TillCase{"empty_switches_off", R"({"tillPassword":""})", false}),
                         vamlor::test::CaseName());

TEST_F(CoreStoreTest, PlainPasswordFromOutsideIsHashedOnRead)
{
    Record all;
    all.insert(u"7"_s, jsonRecord(R"({"currency":"$","tillPassword":"1234"})"));
    db().writeMap(AccountingDB::kSettings(), all);
    // Drops the setup write, so the one map counted below is the write made by the read itself.
    persistence.maps.clear();
    const Record s = db().getSettings(7);
    EXPECT_FALSE(s.contains(u"tillPassword"_s));
    EXPECT_TRUE(security::verifySecret(u"1234"_s, s.value("tillPasswordHash"_L1).toString()));
    // Written back, so the plain text is gone from the store as well.
    ASSERT_EQ(persistence.maps.size(), 1);
    // Looks at the raw map, since getSettings could hide the field without removing it from the
    // store.
    EXPECT_FALSE(db().settingsByPharmacy.value(u"7"_s).toMap().contains(u"tillPassword"_s));
}

TEST_F(CoreStoreTest, SeedFillsOnlyEmptyKeysAndOnlyExistingOrNewAccounts)
{
    const Record profile = jsonRecord(R"({"name":"صيدلية النور","phone":944123456,"email":null,"license":""})");
    // Without the third argument, a pharmacy that has no stored settings is refused and no record
    // is made for it.
    EXPECT_FALSE(db().seedSettingsFromProfile(7, profile));
    EXPECT_TRUE(db().settingsByPharmacy.isEmpty());
    EXPECT_TRUE(db().seedSettingsFromProfile(7, profile, true));
    Record s = db().getSettings(7);
    EXPECT_EQ(s.value("name"_L1).toString(), u"صيدلية النور"_s);
    // The phone arrives as a number and is kept as text. Null and empty profile fields are left
    // out instead of being stored as blanks.
    EXPECT_EQ(s.value("phone"_L1), Value(u"944123456"_s));
    EXPECT_FALSE(s.contains(u"email"_s));
    EXPECT_FALSE(s.contains(u"license"_s));
    // The name is already filled, so this profile has nothing to add and the call reports false.
    EXPECT_FALSE(db().seedSettingsFromProfile(7, jsonRecord(R"({"name":"other"})")));
    EXPECT_EQ(db().getSettings(7).value("name"_L1).toString(), u"صيدلية النور"_s);
}

struct CurrencyCase
{
    const char *name;
    const char *settings;
    const char *symbol;
};

class Currency : public CoreStoreTest, public ::testing::WithParamInterface<CurrencyCase>
{};

TEST_P(Currency, FallsBackToTheSyrianPound)
{
    Record all;
    all.insert(u"7"_s, jsonRecord(GetParam().settings));
    db().writeMap(AccountingDB::kSettings(), all);
    EXPECT_EQ(db().currencySymbolFor(u"7"_s), QString::fromUtf8(GetParam().symbol));
}

INSTANTIATE_TEST_SUITE_P(Settings, Currency,
                         ::testing::Values(CurrencyCase{"missing", R"({})", "ل.س"},
                                           CurrencyCase{"null", R"({"currency":null})", "ل.س"},
                                           CurrencyCase{"empty", R"({"currency":""})", "ل.س"},
                                           CurrencyCase{"set", R"({"currency":"USD"})", "USD"}),
                         vamlor::test::CaseName());

// ---- counters -------------------------------------------------------------------

struct MergeCase
{
    const char *name;
    const char *incoming;
    const char *expected; // COUNTERS after the merge
    bool written;
};

class CounterMerge : public CoreStoreTest, public ::testing::WithParamInterface<MergeCase>
{};

// A merge takes an incoming number when it is higher than the stored one: 45 replaces 42, 40 does
// not. The text "50.0" is read as a number and stored as the integer 50. The stored "x" is no
// number, so 3 replaces it.
TEST_P(CounterMerge, OnlyEverRaises)
{
    db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":42,"7_bad":"x"})"));
    persistence.maps.clear();
    db().mergeCountersLocally(jsonRecord(GetParam().incoming));
    EXPECT_EQ(db().counters, jsonRecord(GetParam().expected));
    // A merge that raises nothing must not cause a write, so the map is handed over once or not at
    // all.
    EXPECT_EQ(persistence.maps.size(), GetParam().written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counters, CounterMerge,
    ::testing::Values(
        MergeCase{"lower_ignored", R"({"7_INV_2025":40})", R"({"7_INV_2025":42,"7_bad":"x"})", false},
        MergeCase{"higher_taken", R"({"7_INV_2025":45})", R"({"7_INV_2025":45,"7_bad":"x"})", true},
        MergeCase{"text_number_normalised", R"({"7_INV_2025":"50.0"})", R"({"7_INV_2025":50,"7_bad":"x"})", true},
        MergeCase{"id_never_merged", R"({"id":900})", R"({"7_INV_2025":42,"7_bad":"x"})", false},
        MergeCase{"junk_skipped", R"({"7_INV_2025":"abc"})", R"({"7_INV_2025":42,"7_bad":"x"})", false},
        MergeCase{"number_beats_junk", R"({"7_bad":3})", R"({"7_INV_2025":42,"7_bad":3})", true}),
    vamlor::test::CaseName());

TEST_F(CoreStoreTest, RestoreCountersTouchesOnlyThisPharmacy)
{
    db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":10,"70_INV_2025":1,"8_X":1})"));
    // The key 70_INV_2025 also begins with a 7 but belongs to another pharmacy, so the match has
    // to take in the underscore. New keys are added as sent: "3" stays text, unlike in a merge,
    // while the unreadable "n/a" is left out.
    db().restoreCounters(7, jsonRecord(R"({"7_INV_2025":12,"7_RV_2025":"3","70_INV_2025":99,"8_X":99,
        "7_low":1,"7_junk":"n/a"})"));
    EXPECT_EQ(db().counters,
              jsonRecord(R"({"7_INV_2025":12,"70_INV_2025":1,"8_X":1,"7_RV_2025":"3","7_low":1})"));
}

} // namespace
} // namespace vamlor::test::core
