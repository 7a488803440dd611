/*
 * Checks how document numbers are built and which source supplies them: a number reserved from a
 * shared counter, a device's own counter that carries its code, or the plain local counter. The
 * table tests set the counters, the sign-in state and the fake remote's behaviour, may settle a
 * reservation, then take one number and look at the counters left behind. The reservation has to
 * finish before the number is taken, because taking a number does not wait for the remote. The
 * single tests cover the min sent, the change of year, the prefix and key matching, and a random
 * run in which one database plays two devices.
 */
#include "ledger_fixture.h"

#include "support/settle.h"

#include "core/js/js_values.h"

#include <QSet>

#include <algorithm>

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test;
using namespace vamlor::test::ledger;
using acc::AccountingDB;

namespace {

// ---- the number's text ----------------------------------------------------------

struct FormatCase {
    const char *name;
    const char *prefix;
    const char *code;
    double number;
    const char *expected;
};

class NumberText : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberText, PadsToFourDigitsAndCarriesTheDeviceCode)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(AccountingDB::formatDocNumber(QString::fromUtf8(c.prefix), 2026,
                                            {QString::fromUtf8(c.code), c.number}),
              QString::fromUtf8(c.expected));
}

// Four digits is a minimum width, not a limit: 42 becomes 0042 while 12345 keeps its five digits.
// An empty code drops its whole segment with the dash, giving INV-2026-0042 beside
// RV-2026-D12-0003.
INSTANTIATE_TEST_SUITE_P(
    Numbering, NumberText,
    ::testing::Values(FormatCase{"reserved_or_plain", "INV", "", 42, "INV-2026-0042"},
                      FormatCase{"server_device_code", "RV", "D12", 3, "RV-2026-D12-0003"},
                      FormatCase{"local_device_code", "PRP", "R0K9", 1, "PRP-2026-R0K9-0001"},
                      FormatCase{"single_digit", "PV", "", 7, "PV-2026-0007"},
                      FormatCase{"five_digits_whole", "INV", "", 12345, "INV-2026-12345"},
                      FormatCase{"integral_double_without_fraction", "INV", "", 9.0, "INV-2026-0009"}),
    vamlor::test::CaseName());

// ---- where the number comes from ---------------------------------------------------

enum class Net { None, Answers, Forced, Offline };
// Chooses both the kind passed to reserveNumber and the method that takes the number afterwards,
// so the two must lead to the same counter key.
enum class Doc { Invoice, Receipt, Payment, Batch };

struct SourceCase {
    const char *name;
    const char *counters;      // COUNTERS before, JSON
    bool signedIn;             // bound to pharmacy 7 with a token and a remote
    Net net;                   // reserve first (Answers/Forced/Offline) or not (None)
    // Used only when net is Forced. There nullopt means the remote answers without a value; in the
    // other rows the empty braces have no effect.
    std::optional<qint64> forced;
    const char *storedCode;    // deviceCodes["7"], "" for none
    int pid;                   // pharmacy numbered
    Doc doc;
    const char *expected;
    const char *countersAfter; // keys that must hold these values afterwards, JSON
    int requests;              // counter requests sent
};

class NumberSource : public LedgerTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(NumberSource, TakesReservedThenDeviceThenPlainNumbers)
{
    const SourceCase &c = GetParam();
    FakeCounterRemote remote;
    remote.offline = c.net == Net::Offline;
    // Outside Forced rows the override stays unset, so the fake picks its own answer; with the
    // counter at 41 that leads to 42.
    if (c.net == Net::Forced)
        remote.forced = c.forced;
    db().writeMap(AccountingDB::kCounters(), rec(c.counters));
    if (c.signedIn)
        signIn(7, &remote);
    // Tests the first character, so "" stores no code at all and the database has to make one when
    // it needs it.
    if (*c.storedCode)
        db().deviceCodes.insert(QStringLiteral("7"), QString::fromUtf8(c.storedCode));
    QStringList reported;
    db().onDeviceCode = [&reported](const QString &pid, const QString &code) { reported << pid + u':' + code; };
    // 729 is 20 x 36 + 9, and 20 is the digit K, so padded to three digits it reads 0K9. With the
    // R in front, the locally made code is predictable as R0K9.
    random_.queued = {729}; // base 36 "0K9"

    // The vouchers are reserved as "receiptvoucher" and "paymentvoucher" but taken below with
    // "receipt" and "payment". Both spellings must reach the same key, such as
    // 7_receiptvoucher_2026, or a reservation would never be found.
    const QString kind = c.doc == Doc::Invoice   ? QStringLiteral("sale")
                         : c.doc == Doc::Receipt ? QStringLiteral("receiptvoucher")
                         : c.doc == Doc::Payment ? QStringLiteral("paymentvoucher")
                                                 : QStringLiteral("prepbatch");
    if (c.net != Net::None)
        settle(db().reserveNumber(c.pid, kind));

    QString number;
    switch (c.doc) {
    case Doc::Invoice: number = db().nextInvoiceNumber(c.pid); break;
    case Doc::Receipt: number = db().nextVoucherNumber(c.pid, QStringLiteral("receipt")); break;
    case Doc::Payment: number = db().nextVoucherNumber(c.pid, QStringLiteral("payment")); break;
    case Doc::Batch: number = db().nextPrepBatchNumber(c.pid); break;
    }
    EXPECT_EQ(number, QString::fromUtf8(c.expected));
    const Record after = db().readMap(AccountingDB::kCounters());
    const Record want = rec(c.countersAfter);
    // Only the listed keys are compared, so further counters would go unnoticed. Comparing as text
    // lets a stored 42 match whether it is held as an integer, a double or a string.
    for (auto it = want.cbegin(); it != want.cend(); ++it)
        EXPECT_EQ(js::jsStr(after.value(it.key())), js::jsStr(it.value())) << it.key().toString().toStdString();
    // A call to reserveNumber need not send anything: the rows that are not signed in, or that
    // number pharmacy 8 while bound to 7, reserve but expect 0 requests.
    EXPECT_EQ(remote.calls.size(), c.requests);
    // R0K9 appears only in the row without a stored code. A newly made code must be reported
    // exactly once and kept for later numbers; a code that was already stored must not be reported
    // again.
    if (QString::fromUtf8(c.expected).contains(QStringLiteral("R0K9"))) {
        EXPECT_EQ(reported, QStringList{QStringLiteral("7:R0K9")});
        EXPECT_EQ(db().deviceCodes.value(QStringLiteral("7")), QStringLiteral("R0K9"));
    } else {
        EXPECT_TRUE(reported.isEmpty());
    }
}

// A device counter has its own key, ending in the lower-case code, and starts at 1 whatever the
// plain counter holds: offline with 7_sale_2026 at 41, the result is D12-0001 and 41 stays. An
// answer of 40 against that 41 is different from no usable answer: it yields the plain 42 and not
// a device number, whereas 0, -3 or a missing value yield D12-0001.
INSTANTIATE_TEST_SUITE_P(
    Numbering, NumberSource,
    ::testing::Values(
        SourceCase{"reserved_above_counter", R"({"7_sale_2026":41})", true, Net::Answers, {}, "D12", 7, Doc::Invoice,
                   "INV-2026-0042", R"({"7_sale_2026":42})", 1},
        SourceCase{"reserved_not_above_counter_is_dropped", R"({"7_sale_2026":41})", true, Net::Forced, 40, "D12", 7,
                   Doc::Invoice, "INV-2026-0042", R"({"7_sale_2026":42})", 1},
        SourceCase{"offline_uses_server_device_code", R"({"7_sale_2026":41})", true, Net::Offline, {}, "D12", 7,
                   Doc::Invoice, "INV-2026-D12-0001", R"({"7_sale_2026":41,"7_sale_2026_d12":1})", 1},
        SourceCase{"offline_makes_a_local_code", R"({"7_sale_2026":41})", true, Net::Offline, {}, "", 7,
                   Doc::Invoice, "INV-2026-R0K9-0001", R"({"7_sale_2026":41,"7_sale_2026_r0k9":1})", 1},
        SourceCase{"device_counter_continues", R"({"7_receiptvoucher_2026_d12":2})", true, Net::None, {}, "D12", 7,
                   Doc::Receipt, "RV-2026-D12-0003", R"({"7_receiptvoucher_2026_d12":3})", 0},
        SourceCase{"not_signed_in_plain_counter", R"({"7_sale_2026":41})", false, Net::Answers, {}, "D12", 7,
                   Doc::Invoice, "INV-2026-0042", R"({"7_sale_2026":42})", 0},
        SourceCase{"other_pharmacy_plain_counter", R"({"8_sale_2026":4})", true, Net::Answers, {}, "D12", 8,
                   Doc::Invoice, "INV-2026-0005", R"({"8_sale_2026":5})", 0},
        SourceCase{"zero_answer_reserves_nothing", R"({})", true, Net::Forced, 0, "D12", 7, Doc::Payment,
                   "PV-2026-D12-0001", R"({"7_paymentvoucher_2026_d12":1})", 1},
        SourceCase{"negative_answer_reserves_nothing", R"({})", true, Net::Forced, -3, "D12", 7, Doc::Batch,
                   "PRP-2026-D12-0001", R"({"7_prepbatch_2026_d12":1})", 1},
        SourceCase{"no_answer_value_reserves_nothing", R"({})", true, Net::Forced, std::nullopt, "D12", 7,
                   Doc::Invoice, "INV-2026-D12-0001", R"({"7_sale_2026_d12":1})", 1},
        SourceCase{"five_digit_number_whole", R"({"7_sale_2026":12344})", false, Net::None, {}, "", 7, Doc::Invoice,
                   "INV-2026-12345", R"({"7_sale_2026":12345})", 0},
        SourceCase{"unreadable_counter_counts_as_zero", R"({"7_receiptvoucher_2026":"abc"})", false, Net::None, {},
                   "", 7, Doc::Receipt, "RV-2026-0001", R"({"7_receiptvoucher_2026":1})", 0},
        SourceCase{"last_years_counter_not_continued", R"({"7_prepbatch_2025":99})", false, Net::None, {}, "", 7,
                   Doc::Batch, "PRP-2026-0001", R"({"7_prepbatch_2025":99,"7_prepbatch_2026":1})", 0}),
    vamlor::test::CaseName());

using Numbering = LedgerTest;

// The next min has to include numbers reserved but not yet used; otherwise a second reservation
// could be given the same number as the first.
TEST_F(Numbering, ReservationSendsTheHighestKnownNumberAsMin)
{
    FakeCounterRemote remote;
    remote.forced = std::optional<qint64>(50);
    signIn(7, &remote);
    // The counter is text with a fraction: "41.5" is read as a number and sent as the whole number
    // 41.
    db().writeMap(AccountingDB::kCounters(), rec(R"({"7_sale_2026":"41.5"})"));
    settle(db().reserveNumber(7, QStringLiteral("sale")));
    // A different answer, so that two distinct reservations are waiting and the order in which
    // they are used can be seen.
    remote.forced = std::optional<qint64>(51);
    settle(db().reserveNumber(7, QStringLiteral("sale")));
    ASSERT_EQ(remote.calls.size(), 2);
    EXPECT_EQ(remote.calls[0].key, QStringLiteral("7_sale_2026"));
    EXPECT_EQ(remote.calls[0].min, 41); // a numeric text counts
    EXPECT_EQ(remote.calls[1].min, 50); // the unused reservation counts
    // Used oldest first.
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0050"));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0051"));
}

TEST_F(Numbering, YearOfTheLocalClockStartsANewCounter)
{
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0001"));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0002"));
    // Thirty seconds past local midnight on 1 January. The year is part of the counter key, so
    // 2027 starts at 1 while the 2026 counter keeps its 2.
    clock_.setMs(localMs(2027, 1, 1, 0, 0, 30));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2027-0001"));
    EXPECT_EQ(js::jsStr(db().readMap(AccountingDB::kCounters()).value(QStringLiteral("7_sale_2026"))),
              QStringLiteral("2"));
}

// The prefix is only text in front of the number and not part of the key: changing it continues
// the same counter, so S-2026-0001 is followed by INV-2026-0002. An empty setting falls back to
// INV.
TEST_F(Numbering, InvoicePrefixSetting)
{
    db().saveSettings(7, rec(R"({"invoicePrefix":"S"})"));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("S-2026-0001"));
    db().saveSettings(7, rec(R"({"invoicePrefix":""})"));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0002"));
}

// Keys must match whole. If 70_sale_2026 were taken for pharmacy 7 by its first character, the
// result would be 501 and not 1.
TEST_F(Numbering, PharmacySevenDoesNotCountUnderSeventy)
{
    db().writeMap(AccountingDB::kCounters(), rec(R"({"70_sale_2026":500})"));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-2026-0001"));
}

// Two computers of one pharmacy, each with its own COUNTERS copy and device
// code, sharing the server's counter; at random they are online (reserve
// first), offline, or exchange their counters as the sync would. No number
// may ever be handed out twice.
TEST_F(Numbering, TwoDevicesNeverRepeatANumber)
{
    struct Device {
        Record counters;
        QString code;
    };
    Device devices[2] = {{Record(), QStringLiteral("D1")}, {Record(), QStringLiteral("R7QZ")}};
    FakeCounterRemote remote;
    signIn(7, &remote);
    // A fixed seed gives the same sequence of steps on every run, so the step number in a failure
    // message can be reproduced.
    std::mt19937 gen(20261214);
    QSet<QString> seen;
    int current = -1;
    // Makes the single database act as device d: the outgoing device's counters are saved before
    // the incoming ones overwrite them. Without that save a device would go back to old counters
    // and repeat its numbers. The -1 means no device is loaded yet, so there is nothing to save
    // the first time.
    auto use = [&](int d) {
        if (current == d)
            return;
        if (current >= 0)
            devices[current].counters = db().readMap(AccountingDB::kCounters());
        db().writeMap(AccountingDB::kCounters(), devices[d].counters);
        db().deviceCodes.insert(QStringLiteral("7"), devices[d].code);
        current = d;
    };
    for (int step = 0; step < 400; ++step) {
        const int d = int(gen() % 2);
        use(d);
        const int what = int(gen() % 10);
        // Draws 0 to 9 split the steps: 0 exchanges counters, 1 to 3 are offline, 4 to 7 and 9
        // reserve online, and 8 takes a number without reserving.
        if (what == 0) {
            // Counters travel: the other device merges this one's by maximum.
            const Record mine = db().readMap(AccountingDB::kCounters());
            // The counters were copied out first because switching devices replaces COUNTERS. The
            // merged result stays in the database and is saved at the next switch.
            use(1 - d);
            db().mergeCountersLocally(mine);
            continue;
        }
        if (what == 9)
            clock_.setMs(localMs(2027, 1, 2, 9)); // a new year part way through
        remote.offline = what < 4;
        const bool reserve = what != 8; // sometimes a screen saves without reserving
        if (reserve)
            settle(db().reserveNumber(7, QStringLiteral("receiptvoucher")));
        const QString n = db().nextVoucherNumber(7, QStringLiteral("receipt"));
        EXPECT_FALSE(seen.contains(n)) << "repeated " << n.toStdString() << " at step " << step;
        seen.insert(n);
    }
    // Guards against a run that proves nothing: about one step in ten only exchanges counters, so
    // some 360 of the 400 should give a new number.
    EXPECT_GT(seen.size(), 300);
}

} // namespace
