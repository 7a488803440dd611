// Exchange rates: the rate in force at a date, the history (a row only when
// the rate changes), conversions, and the live refresh over a fake network.

#include "acc/fresh_books.h"
#include "admin_fixture.h"

#include "acc/exchange_rate_service.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "support/api_test_base.h"

#include <optional>
#include <cmath>
#include <limits>

using namespace vamlor;
using namespace vamlor::test;
using acc::AccountingDB;
using js::Record;
using js::Value;

namespace {

const Value kRatesPid(1);
// A number like kRatesPid, so rows of the two pharmacies differ in the value of the id and not in
// its type.
const Value kRatesOtherPid(2);

// Builds a row with the same keys in the same order as recordExchangeRate() stores them. The id
// and date must be Latin-1.
Record rateRow(const char *id, const Value &pid, const char *date, double rate)
{
    Record r;
    r.insert(QLatin1StringView("id"), QString::fromLatin1(id));
    r.insert(QLatin1StringView("pharmacyId"), pid);
    r.insert(QLatin1StringView("date"), QString::fromLatin1(date));
    r.insert(QLatin1StringView("rate"), acc::jn(rate));
    r.insert(QLatin1StringView("source"), QStringLiteral("manual"));
    return r;
}

// Writes the rate into the settings without going through recordExchangeRate(), so a test can give
// the settings a rate that differs from the history.
void setSettingsRate(double rate)
{
    Record patch;
    patch.insert(QLatin1StringView("usdRate"), rate);
    AccountingDB::instance().saveSettings(kRatesPid, patch);
}

// --- rate at a date ---------------------------------------------------------------------------

struct AtCase
{
    const char *name;
    const char *date; // JSON
    double rate;
};

class RateAt : public StoreTest, public ::testing::WithParamInterface<AtCase>
{
};

TEST_P(RateAt, LastRecordAtOrBeforeTheDate)
{
    // 15000 appears in no history row, so the result shows whether it came from the settings or
    // from the history. The other pharmacy's 99 is dated 4 March: for 5 March it is the closest
    // earlier row, and it would be returned if rows were not filtered by pharmacy.
    setSettingsRate(15000);
    // Stored newest recorded first; another pharmacy's rate in between.
    db().accWriteAllLocal(AccountingDB::kRates(),
                          js::List{rateRow("fx3", kRatesPid, "2025-03-10T09:00:00.000Z", 13000),
                                   rateRow("fx9", kRatesOtherPid, "2025-03-04T00:00:00.000Z", 99),
                                   rateRow("fx1", kRatesPid, "2025-03-01T09:00:00.000Z", 12000)});
    EXPECT_EQ(db().getRateAt(kRatesPid, jsonValue(GetParam().date)), GetParam().rate);
}

// The bound includes the instant itself: 09:00:00.000 gives 13000, and one millisecond earlier
// gives 12000. A date before all rows or one that cannot be read takes the oldest row, not the
// settings. Just the empty and the null date go to the settings rate.
INSTANTIATE_TEST_SUITE_P(
    Dates, RateAt,
    ::testing::Values(AtCase{"between_records", R"("2025-03-05T12:00:00.000Z")", 12000},
                      AtCase{"same_instant_as_newer", R"("2025-03-10T09:00:00.000Z")", 13000},
                      AtCase{"just_before_newer", R"("2025-03-10T08:59:59.999Z")", 12000},
                      AtCase{"after_all", R"("2026-01-01T00:00:00.000Z")", 13000},
                      AtCase{"before_all_takes_oldest", R"("2025-02-28T00:00:00.000Z")", 12000},
                      AtCase{"unreadable_takes_oldest", R"("not a date")", 12000},
                      AtCase{"empty_date_takes_settings", R"("")", 15000},
                      AtCase{"null_date_takes_settings", "null", 15000}),
    vamlor::test::CaseName());

TEST_F(StoreTest, RateAtWithoutHistoryIsTheCurrentRate)
{
    setSettingsRate(14000);
    EXPECT_EQ(db().getRateAt(kRatesPid, Value(QStringLiteral("2025-03-05"))), 14000);
    // Without a pharmacy, or for one that has no settings stored, the current rate is 0 and not an
    // error.
    EXPECT_EQ(db().getCurrentRate(Value(nullptr)), 0);
    EXPECT_EQ(db().getCurrentRate(kRatesOtherPid), 0);
}

// The stored list has the newest recording first, so fxA was recorded before fxB. For equal dates
// getRateAt() takes the one further down the list, fxA with rate 1, while the history keeps the
// stored order and shows fxB first. A sort that swapped equal dates would break the second half.
TEST_F(StoreTest, SameInstantRecordsGiveTheOneRecordedEarlier)
{
    db().accWriteAllLocal(AccountingDB::kRates(),
                          js::List{rateRow("fxB", kRatesPid, "2025-03-01T09:00:00.000Z", 2),
                                   rateRow("fxA", kRatesPid, "2025-03-01T09:00:00.000Z", 1)});
    EXPECT_EQ(db().getRateAt(kRatesPid, Value(QStringLiteral("2025-03-01T09:00:00.000Z"))), 1);
    const js::List history = db().getExchangeRateHistory(kRatesPid);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history.at(0).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("fxB"));
}

TEST_F(StoreTest, HistoryIsNewestDateFirst)
{
    // Deliberately not in date order, so the history has to sort by date and cannot just return
    // the stored order. fx9 has the latest date but belongs to the other pharmacy, so fx3 comes
    // first.
    db().accWriteAllLocal(AccountingDB::kRates(),
                          js::List{rateRow("fx1", kRatesPid, "2025-03-01T09:00:00.000Z", 1),
                                   rateRow("fx3", kRatesPid, "2025-03-03T09:00:00.000Z", 3),
                                   rateRow("fx9", kRatesOtherPid, "2025-03-09T09:00:00.000Z", 9),
                                   rateRow("fx2", kRatesPid, "2025-03-02T09:00:00.000Z", 2)});
    const js::List history = db().getExchangeRateHistory(kRatesPid);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("fx3"));
    EXPECT_EQ(history.at(2).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("fx1"));
}

// --- recording ---------------------------------------------------------------------------------------

struct RefuseCase
{
    const char *name;
    // A js::Value and not a double, because text and null must be refused as well.
    Value rate;
};

class RefuseRate : public StoreTest, public ::testing::WithParamInterface<RefuseCase>
{
};

TEST_P(RefuseRate, StoresNothing)
{
    EXPECT_EQ(db().recordExchangeRate(kRatesPid, QStringLiteral("manual"), GetParam().rate).msg(),
              AccountingDB::badRateMessage());
    EXPECT_TRUE(db().accReadAll(AccountingDB::kRates()).isEmpty());
    // The rate must be checked before anything is written: a refusal leaves no history row, no
    // settings and no call to the persistence.
    EXPECT_TRUE(db().settingsByPharmacy.isEmpty());
    EXPECT_TRUE(persistence_.lists.isEmpty());
}

// Infinity is greater than zero and NaN fails every ordered comparison, so a check for "rate <= 0"
// alone would let both through.
INSTANTIATE_TEST_SUITE_P(
    Rates, RefuseRate,
    ::testing::Values(RefuseCase{"zero", Value(0)}, RefuseCase{"negative", Value(-5)},
                      RefuseCase{"words", Value(QStringLiteral("abc"))},
                      RefuseCase{"infinite", Value(std::numeric_limits<double>::infinity())},
                      RefuseCase{"nan", Value(std::nan(""))}, RefuseCase{"null", Value(nullptr)}),
    vamlor::test::CaseName());

TEST_F(StoreTest, RecordedRateBecomesCurrent)
{
    // The empty source is stored as "manual", and the text "14500" is read as a number.
    const auto row = db().recordExchangeRate(kRatesPid, QString(), Value(QStringLiteral("14500")));
    ASSERT_TRUE(row.isOk());
    const QString id = row->value(QLatin1StringView("id")).toString();
    EXPECT_TRUE(id.startsWith(QLatin1String("fx"))) << id.toStdString();
    // Drops the two letters of "fx"; the rest is a number not below the clock's milliseconds.
    EXPECT_GE(id.mid(2).toLongLong(), kNowMs);
    EXPECT_EQ(js::toJson(*row),
              QByteArray(R"({"id":")") + id.toUtf8() +
                  R"(","pharmacyId":1,"date":"2025-03-07T10:00:00.000Z","rate":14500,"source":"manual"})");
    // The rate came in as text and must be kept as an integer, so that it is written as 14500.
    EXPECT_TRUE(row->value(QLatin1StringView("rate")).isInteger());
    // Recording also updates the settings: the rate, the time of the update and its source.
    // getCurrentRate() then gives the new rate.
    const Record settings = db().getSettings(kRatesPid);
    EXPECT_EQ(settings.value(QLatin1StringView("usdRate")), Value(14500));
    EXPECT_EQ(settings.value(QLatin1StringView("rateUpdatedAt")).toString(),
              QStringLiteral("2025-03-07T10:00:00.000Z"));
    EXPECT_EQ(settings.value(QLatin1StringView("rateSource")).toString(), QStringLiteral("manual"));
    EXPECT_EQ(db().getCurrentRate(kRatesPid), 14500);
}

TEST_F(StoreTest, HistoryGetsARowOnlyWhenTheRateChanges)
{
    db().recordExchangeRate(kRatesPid, QStringLiteral("auto"), Value(13000));
    clock_.advanceMs(31 * 60 * 1000);
    // Now a double where the first call had an integer. The comparison is by value, so this counts
    // as the same rate.
    const auto again = db().recordExchangeRate(kRatesPid, QStringLiteral("auto"), Value(13000.0));
    ASSERT_TRUE(again.isOk());
    EXPECT_EQ(db().getExchangeRateHistory(kRatesPid).size(), 1);
    // The call returns the existing row, still with the date of the first recording, and not a new
    // one.
    EXPECT_EQ(again->value(QLatin1StringView("date")).toString(), QStringLiteral("2025-03-07T10:00:00.000Z"));
    // The confirmation still counts as an update, so the refresh waits again.
    EXPECT_EQ(db().getSettings(kRatesPid).value(QLatin1StringView("rateUpdatedAt")).toString(),
              QStringLiteral("2025-03-07T10:31:00.000Z"));

    clock_.advanceMs(1000);
    db().recordExchangeRate(kRatesPid, QStringLiteral("manual"), Value(13500));
    clock_.advanceMs(1000);
    // 13000 is already in the history, but the latest row says 13500. The comparison is with the
    // latest row, so going back to an older rate adds a third row.
    db().recordExchangeRate(kRatesPid, QStringLiteral("auto"), Value(13000));
    const js::List history = db().getExchangeRateHistory(kRatesPid);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.at(0).toMap().value(QLatin1StringView("rate")), Value(13000));
    EXPECT_EQ(history.at(1).toMap().value(QLatin1StringView("rate")), Value(13500));

    // Another pharmacy's equal rate is its own first row.
    db().recordExchangeRate(kRatesOtherPid, QStringLiteral("auto"), Value(13000));
    EXPECT_EQ(db().getExchangeRateHistory(kRatesOtherPid).size(), 1);
}

TEST_F(StoreTest, HistoryKeepsTheNewestFiveThousandOfAllPharmacies)
{
    js::List seeded;
    // The rows run from newest to oldest recorded, all of the other pharmacy. The temporary
    // Latin-1 bytes live until the whole statement ends, and rateRow() has copied them into a
    // QString by then.
    for (int i = 0; i < 5000; ++i)
        seeded.append(rateRow(QStringLiteral("old%1").arg(i).toLatin1().constData(), kRatesOtherPid,
                              "2025-01-01T00:00:00.000Z", 100 + i));
    db().accWriteAllLocal(AccountingDB::kRates(), seeded);
    db().recordExchangeRate(kRatesPid, QStringLiteral("auto"), Value(13000));
    const js::List all = db().accReadAll(AccountingDB::kRates());
    // The new row makes 5001 and the oldest one, old4999, is dropped. The limit counts the rows of
    // all pharmacies together, so one pharmacy's recording can push out another's history.
    ASSERT_EQ(all.size(), 5000);
    EXPECT_EQ(all.at(0).toMap().value(QLatin1StringView("pharmacyId")), kRatesPid);
    EXPECT_EQ(all.at(4999).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("old4998"));
}

struct ConvertCase
{
    const char *name;
    bool toSyp;
    Value amount;
    Value rate;
    double expected;
};

// The conversions are static and get the rate as an argument, so no store and no clock are needed.
class Convert : public ::testing::TestWithParam<ConvertCase>
{
};

TEST_P(Convert, ConvertsWithLenientNumbers)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.toSyp ? AccountingDB::toSYP(c.amount, c.rate) : AccountingDB::toUSD(c.amount, c.rate),
              c.expected);
}

// To pounds it is 10 * 13000 = 130000, and back it is 130000 / 13000 = 10. An amount that is not a
// number counts as 0. A rate of zero, below zero or NaN gives 0 dollars, so neither infinity nor a
// negative amount comes out of the division.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Convert,
    ::testing::Values(ConvertCase{"syp_of_text", true, Value(QStringLiteral("10")), Value(13000), 130000},
                      ConvertCase{"syp_of_words", true, Value(QStringLiteral("x")), Value(13000), 0},
                      ConvertCase{"usd", false, Value(130000), Value(13000), 10},
                      ConvertCase{"usd_rate_zero", false, Value(130000), Value(0), 0},
                      ConvertCase{"usd_rate_negative", false, Value(130000), Value(-1), 0},
                      ConvertCase{"usd_rate_nan", false, Value(130000), Value(std::nan("")), 0}),
    vamlor::test::CaseName());

// --- the live rate -----------------------------------------------------------------------------------

class RateService : public ApiTestBase
{
protected:
    // The same instant as in StoreTest, 2025-03-07T10:00:00.000Z; the rateUpdatedAt values of the
    // refresh cases are this time.
    static constexpr qint64 kNowMs = 1741341600000;

    void SetUp() override
    {
        ApiTestBase::SetUp();
        // The clock is fixed before the books are created, so whatever the books do while starting
        // sees the fixed time.
        platform::Clock::setInstance(&clock_);
        books_.emplace();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order. The clock instance points at a member of this fixture, so
        // it must be cleared before the fixture is destroyed.
        books_.reset();
        platform::Clock::setInstance(nullptr);
        ApiTestBase::TearDown();
    }
    // Optional, so that SetUp and TearDown decide when the books begin and end, and not the
    // lifetime of the fixture.
    std::optional<acc::FreshBooks> books_;
    static AccountingDB &db() { return AccountingDB::instance(); }
    void answer(int status, const QByteArray &body)
    {
        http_.script("GET", QStringLiteral("/exchange-rate"), FakeReply::json(status, body));
    }
    // A lost connection and not an HTTP error. The service reports the two with different
    // messages.
    void offline()
    {
        http_.setHandler([](const api::HttpRequest &, const QString &) {
            return FakeReply::fail(api::HttpResponse::Failure::Connection);
        });
    }

    platform::FixedClock clock_{kNowMs};
};

struct FetchCase
{
    const char *name;
    int status;
    const char *body;
    double rate;       // when error is nullptr
    const char *error; // expected AccError message; "*" = any other than the two fixed ones
};

class FetchRate : public RateService, public ::testing::WithParamInterface<FetchCase>
{
};

TEST_P(FetchRate, ReadsTheLiveRateOrFailsWithOneMessage)
{
    answer(GetParam().status, GetParam().body);
    const auto got = settle(acc::ExchangeRateService::instance().fetchLiveUSDRate());
    ASSERT_EQ(http_.sent(), QStringList{QStringLiteral("GET /exchange-rate")});
    // The rate is asked for without a token.
    EXPECT_FALSE(FakeHttpTransport::hasHeader(http_.requests().at(0), "Authorization"));
    if (!GetParam().error) {
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got.value, GetParam().rate);
        return;
    }
    // A failure must arrive as AccError; any other kind of error leaves this empty and fails the
    // test.
    const auto error = got.errorAs<acc::AccError>();
    ASSERT_TRUE(error.has_value());
    // For a server error the exact wording is left open. It must just not be empty, nor one of the
    // messages for an unusable rate or a lost connection.
    if (QByteArray(GetParam().error) == "*") {
        EXPECT_FALSE(error->message.isEmpty());
        EXPECT_NE(error->message, acc::ExchangeRateService::unavailableMessage());
        EXPECT_NE(error->message, QStringLiteral("Failed to fetch"));
    } else {
        EXPECT_EQ(error->message, QString::fromUtf8(GetParam().error));
    }
}

// Written out here and not taken from unavailableMessage(), so a change of the text the user sees
// makes these cases fail.
const char *const kUnavailable = "سعر الصرف غير متوفر حاليًا من مصدر أسعار الصرف — أدخل السعر يدويًا";

// An answer with status 200 is still a failure when it holds no positive number under "rate"; a
// bare list counts as such. The rate may come as text, as in "13500.5".
INSTANTIATE_TEST_SUITE_P(
    Answers, FetchRate,
    ::testing::Values(FetchCase{"number", 200, R"({"rate":13000})", 13000, nullptr},
                      FetchCase{"numeric_text", 200, R"({"rate":"13500.5"})", 13500.5, nullptr},
                      FetchCase{"zero", 200, R"({"rate":0})", 0, kUnavailable},
                      FetchCase{"negative", 200, R"({"rate":-3})", 0, kUnavailable},
                      FetchCase{"no_rate_field", 200, R"({"usd":13000})", 0, kUnavailable},
                      FetchCase{"list_answer", 200, R"([13000])", 0, kUnavailable},
                      FetchCase{"words", 200, R"({"rate":"n/a"})", 0, kUnavailable},
                      FetchCase{"server_error", 500, R"({"message":"down"})", 0, "*"}),
    vamlor::test::CaseName());

TEST_F(RateService, OfflineNeverFallsBackToAnOldAnswer)
{
    answer(200, R"({"rate":13000})");
    // This call must succeed first: it leaves an earlier answer of 13000 that a fallback could
    // have returned in the offline call.
    ASSERT_TRUE(settle(acc::ExchangeRateService::instance().fetchLiveUSDRate()).ok());
    offline();
    const auto got = settle(acc::ExchangeRateService::instance().fetchLiveUSDRate());
    const auto error = got.errorAs<acc::AccError>();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, QStringLiteral("Failed to fetch"));
}

struct RefreshCase
{
    const char *name;
    const char *settings; // stored settings of the pharmacy; nullptr: none (defaults)
    // Added to the clock after the settings are saved, so where the case sets rateUpdatedAt to
    // 10:00 this is the age of the rate.
    qint64 minutesLater;
    bool fetches;
};

class RefreshRate : public RateService, public ::testing::WithParamInterface<RefreshCase>
{
};

TEST_P(RefreshRate, FetchesOnlyAStaleRateWhenAllowed)
{
    // With nullptr nothing is saved at all, which is not the same as saving an empty record.
    if (GetParam().settings)
        db().saveSettings(kRatesPid, jsonRecord(GetParam().settings));
    clock_.advanceMs(GetParam().minutesLater * 60 * 1000);
    answer(200, R"({"rate":"14100"})");
    const auto got = settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(http_.count("GET", QStringLiteral("/exchange-rate")), GetParam().fetches ? 1 : 0);
    if (!GetParam().fetches) {
        // No fetch is a success without a rate: the outer value is there and the inner optional is
        // empty.
        EXPECT_FALSE(got.value->has_value());
        EXPECT_TRUE(db().getExchangeRateHistory(kRatesPid).isEmpty());
        return;
    }
    ASSERT_TRUE(got.value->has_value());
    // The first dereference reaches the result of the task, the second the rate inside it. The
    // text "14100" has become a number.
    EXPECT_EQ(**got.value, 14100);
    const js::List history = db().getExchangeRateHistory(kRatesPid);
    ASSERT_EQ(history.size(), 1);
    // Refreshed rates are marked "auto", which sets them apart from those entered by hand.
    EXPECT_EQ(history.at(0).toMap().value(QLatin1StringView("source")).toString(), QStringLiteral("auto"));
    EXPECT_EQ(db().getCurrentRate(kRatesPid), 14100);
}

// A rate is stale from exactly 30 minutes on: 29 wait, 30 fetch. A time that is missing or cannot
// be read counts as stale. Fetching is turned off just by the boolean false; a missing setting or
// the text "false" leaves it on. The auto_fetch_off case has no update time and would be due
// otherwise, so the switch alone holds it back.
INSTANTIATE_TEST_SUITE_P(
    Refresh, RefreshRate,
    ::testing::Values(
        RefreshCase{"never_fetched", nullptr, 0, true},
        RefreshCase{"after_29_minutes", R"({"rateUpdatedAt":"2025-03-07T10:00:00.000Z"})", 29, false},
        RefreshCase{"after_30_minutes", R"({"rateUpdatedAt":"2025-03-07T10:00:00.000Z"})", 30, true},
        RefreshCase{"auto_fetch_off", R"({"rateAutoFetch":false})", 600, false},
        RefreshCase{"auto_fetch_missing", R"({"taxRate":15})", 0, true},
        RefreshCase{"auto_fetch_text_false_is_not_off", R"({"rateAutoFetch":"false"})", 0, true},
        RefreshCase{"unreadable_update_time", R"({"rateUpdatedAt":"yesterday-ish"})", 0, true}),
    vamlor::test::CaseName());

TEST_F(RateService, RefreshSwallowsFailuresAndTriesAgainNextTime)
{
    offline();
    const auto first = settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    ASSERT_TRUE(first.ok());
    // The failure shows as a success without a rate, and the settings and the history stay as they
    // were.
    EXPECT_FALSE(first.value->has_value());
    EXPECT_TRUE(db().getExchangeRateHistory(kRatesPid).isEmpty());
    EXPECT_EQ(db().getCurrentRate(kRatesPid), 0);

    // Takes the offline handler away so that the scripted answer is used. The clock has not moved
    // since the failure: the second call fetches because a failed attempt does not count as an
    // update and starts no new wait.
    http_.setHandler(nullptr);
    answer(200, R"({"rate":13000})");
    const auto second = settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value->value_or(0), 13000);
}

TEST_F(RateService, UnchangedRefreshAddsNoRowButResetsTheWait)
{
    answer(200, R"({"rate":13000})");
    settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    // 31 minutes is past the limit of 30, so the next call fetches again and gets the same rate.
    clock_.advanceMs(31 * 60 * 1000);
    answer(200, R"({"rate":13000})");
    settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    EXPECT_EQ(db().getExchangeRateHistory(kRatesPid).size(), 1);
    // Now 29 minutes have passed since the second fetch but 60 since the date of the single
    // history row. The wait has to be measured from rateUpdatedAt: measured from the row, the
    // third call would fetch and the count would be 3.
    clock_.advanceMs(29 * 60 * 1000);
    settle(acc::ExchangeRateService::instance().refreshRateIfNeeded(kRatesPid));
    EXPECT_EQ(http_.count("GET", QStringLiteral("/exchange-rate")), 2);
}

} // namespace
