// Refill reminders: made by sales of registered customers with a phone, due
// from the first local midnight not before their date, and their states.

#include "sales_fixture.h"

#include "core/js/js_dates.h"

using namespace vamlor;
using namespace vamlor::test::sales;
using acc::AccountingDB;

namespace {

// UTC ISO text of a local wall time given as text (gaps move forward as the
// books read them).
QString isoOfLocal(const QString &wall)
{
    // A date and time without a zone is read as local time, then written as UTC. The parse result
    // is dereferenced unchecked, so the text must be a readable date.
    return js::toIsoJs(*js::jsDate(Value(wall)));
}

Record saleFor(const Value &customerId, const char *lines, const QString &date = QString())
{
    // Total and paid are both 0, so a registered customer owes nothing from these sales. No phone
    // is given here; the reminder has to get it from the customer's record.
    Record sale =
        rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","customerName":"سعاد","totalAmount":0,"paidAmount":0})");
    sale.insert(QStringLiteral("customerId"), customerId);
    sale.insert(QStringLiteral("items"), json(lines));
    // Without a date the key is left out altogether, rather than stored as an empty text.
    if (!date.isEmpty())
        sale.insert(QStringLiteral("date"), date);
    return sale;
}

// --- which sales make reminders ---------------------------------------------------------

struct MakeCase
{
    const char *name;
    // Kept as JSON so that one field can hold both null, for a cash sale, and a quoted id.
    const char *customerId; // JSON
    const char *phone;      // phone of customer c1
    const char *lines;
    QList<qint64> days; // durationDays of the reminders made, ascending
};

class RefillFromSale : public SalesTest, public ::testing::WithParamInterface<MakeCase>
{
};

TEST_P(RefillFromSale, OneReminderPerLineWithATreatmentLength)
{
    const MakeCase &c = GetParam();
    seedStock(R"([{"id":"st1","name":"Metformin","qty":100,"looseQty":0}])");
    // Customer c1 is stored in every case; the unknown customer case sells to c2, whom nobody has
    // stored.
    seedCustomer(Value(QStringLiteral("c1")), kPid, QString::fromUtf8(c.phone));
    const acc::OpResult<js::Record> result = db().addSale(saleFor(json(c.customerId), c.lines));
    // The sale must succeed even where no reminder is expected: a missing phone or customer does
    // not block it.
    ASSERT_TRUE(result.isOk());
    QList<qint64> days;
    for (const Value &v : db().getRefillReminders(kPid))
        days.append(v.toMap().value(QStringLiteral("durationDays")).toInteger());
    // Sorted because this test is about which reminders exist, not the order they are listed in.
    std::sort(days.begin(), days.end());
    EXPECT_EQ(days, c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Refill, RefillFromSale,
    ::testing::Values(
        MakeCase{"cash_customer", "null", "0933", R"([{"stockId":"st1","qty":1,"durationDays":30}])", {}},
        MakeCase{
            "customer_without_phone", "\"c1\"", "", R"([{"stockId":"st1","qty":1,"durationDays":30}])", {}},
        MakeCase{
            "unknown_customer", "\"c2\"", "0933", R"([{"stockId":"st1","qty":1,"durationDays":30}])", {}},
        MakeCase{"no_treatment_length",
                 "\"c1\"",
                 "0933",
                 R"([{"stockId":"st1","qty":1,"durationDays":0},{"stockId":"st1","qty":1},
                     {"stockId":"st1","qty":1,"durationDays":0.5}])",
                 {}},
        MakeCase{
            "length_as_text", "\"c1\"", "0933", R"([{"stockId":"st1","qty":1,"durationDays":"30"}])", {30}},
        MakeCase{
            "two_lines_two_reminders",
            "\"c1\"",
            "0933",
            R"([{"stockId":"st1","qty":1,"durationDays":30},{"stockId":"st1","qty":1,"durationDays":60}])",
            {30, 60}}),
    vamlor::test::CaseName());

// --- dates ------------------------------------------------------------------------------------

struct DateCase
{
    const char *name;
    const char *saleWall; // local wall time of the sale
    int days;
    const char *endWall; // local wall time the treatment ends
};

class RefillDates : public SalesTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P(RefillDates, EndKeepsTheLocalClockTimeAndRemindsTwoDaysBefore)
{
    const DateCase &c = GetParam();
    seedStock(R"([{"id":"st1","name":"Metformin","qty":100,"looseQty":0}])");
    seedCustomer(Value(QStringLiteral("c1")));
    const QString saleDate = isoOfLocal(QString::fromLatin1(c.saleWall));
    // The number is spliced into the JSON, so 30 days ends the line with "durationDays":30}].
    QByteArray lines = R"([{"stockId":"st1","name":"Metformin 500","qty":1,"durationDays":)" +
                       QByteArray::number(c.days) + "}]";
    const Record sale = *db().addSale(saleFor(Value(QStringLiteral("c1")), lines.constData(), saleDate));

    const List all = db().getRefillReminders(kPid);
    ASSERT_EQ(all.size(), 1);
    const Record r = all.at(0).toMap();
    const QString end = isoOfLocal(QString::fromLatin1(c.endWall));
    // The end is read back from its UTC text instead of using endWall, because a wall time that
    // falls in a clock gap has moved. Where clocks skip from 02:00 to 03:00 on 8 March 2026, an
    // end of 02:30 becomes 03:30, and the reminder must follow that time.
    const QDateTime endLocal = *js::jsDate(Value(end));
    // Two calendar days are taken off and the clock time is kept. Taking off 48 hours would shift
    // the reminder by an hour when a clock change lies between.
    const QString remind = isoOfLocal(endLocal.date().addDays(-2).toString(Qt::ISODate) + u'T' +
                                      endLocal.time().toString(QStringLiteral("HH:mm:ss.zzz")));
    EXPECT_EQ(r.value(QStringLiteral("endDate")).toString(), end);
    EXPECT_EQ(r.value(QStringLiteral("reminderDate")).toString(), remind);
    EXPECT_TRUE(r.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("rr")));
    EXPECT_EQ(r.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    EXPECT_EQ(r.value(QStringLiteral("channel")).toString(), QStringLiteral("whatsapp"));
    EXPECT_EQ(r.value(QStringLiteral("customerId")).toString(), QStringLiteral("c1"));
    EXPECT_EQ(r.value(QStringLiteral("customerName")).toString(), QStringLiteral("سعاد"));
    // The sale carried no phone, so this one comes from the stored customer.
    EXPECT_EQ(r.value(QStringLiteral("customerPhone")).toString(), QStringLiteral("0933"));
    EXPECT_EQ(r.value(QStringLiteral("stockId")).toString(), QStringLiteral("st1"));
    // The name is that of the sale line, not the stock item's plain "Metformin".
    EXPECT_EQ(r.value(QStringLiteral("itemName")).toString(), QStringLiteral("Metformin 500"));
    EXPECT_EQ(r.value(QStringLiteral("saleId")), sale.value(QStringLiteral("id")));
    EXPECT_EQ(r.value(QStringLiteral("saleDate")).toString(), saleDate);
    EXPECT_EQ(r.value(QStringLiteral("durationDays")), Value(c.days));
}

// Days are counted on the calendar: 10 January plus 30 is 9 February, with the reminder on 7
// February at 14:00. The other two span the spring and autumn clock changes, where adding 24 hours
// per day would miss the expected clock time.
INSTANTIATE_TEST_SUITE_P(
    Refill, RefillDates,
    ::testing::Values(DateCase{"thirty_days", "2026-01-10T14:00:00", 30, "2026-02-09T14:00:00"},
                      DateCase{"across_spring_forward", "2026-03-01T02:30:00", 7, "2026-03-08T02:30:00"},
                      DateCase{"across_fall_back", "2026-10-20T12:00:00", 30, "2026-11-19T12:00:00"}),
    vamlor::test::CaseName());

// --- due reminders -------------------------------------------------------------------------------

TEST_F(SalesTest, DueFromTheFirstLocalMidnightNotBeforeTheReminderEarliestFirst)
{
    // The clock stands at 15 March 2026, 10:00 local.
    auto add = [](const QString &date, const char *status = "pending") {
        Record r = rec(R"({"pharmacyId":7,"customerId":"c1"})");
        // The date goes in as given, even when it is no date at all, which the last reminder below
        // relies on.
        r.insert(QStringLiteral("reminderDate"), date);
        r.insert(QStringLiteral("status"), QString::fromLatin1(status));
        return db().addRefillReminder(r).value(QStringLiteral("id"));
    };
    // Due since midnight at the start of the 15th, an hour after its own time.
    const Value yesterdayLate = add(localIso(2026, 3, 14, 23, 0));
    // Not due, although the clock has just reached it: the first midnight not before 10:00 on the
    // 15th is that of the 16th.
    add(localIso(2026, 3, 15, 10, 0));
    // A reminder set exactly at midnight is due at that same midnight.
    const Value midnight = add(localIso(2026, 3, 15));
    const Value lastWeek = add(localIso(2026, 3, 8, 9, 0));
    // This one and the dismissed one are old enough to be due, so only their status keeps them
    // out.
    add(localIso(2026, 3, 1), "sent");
    add(localIso(2026, 3, 1), "dismissed");
    add(QStringLiteral("not a date"));

    QList<Value> due;
    for (const Value &v : db().getDueRefillReminders(kPid))
        due.append(v.toMap().value(QStringLiteral("id")));
    // The order follows the reminder date, not the order of adding: lastWeek was added after the
    // other two and still comes first.
    EXPECT_EQ(due, (QList<Value>{lastWeek, yesterdayLate, midnight}));
}

TEST_F(SalesTest, ManualReminderTakesTheGivenKeysOverTheDefaults)
{
    // The status is given and must win over the default "pending"; the channel is not given and
    // must be filled in.
    const Record r = db().addRefillReminder(rec(R"({"pharmacyId":7,"customerId":"c1","itemName":"Insulin",
        "saleId":null,"durationDays":0,"status":"sent"})"));
    EXPECT_TRUE(r.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("rr")));
    EXPECT_EQ(r.value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
    EXPECT_EQ(r.value(QStringLiteral("channel")).toString(), QStringLiteral("whatsapp"));
    EXPECT_EQ(js::jsTime(r.value(QStringLiteral("createdAt"))), double(clock_.nowMs()));
    const auto stored = db().findById(AccountingDB::kRefill(), r.value(QStringLiteral("id")));
    ASSERT_TRUE(stored.has_value());
    // The returned record and the stored one are compared as JSON text, so a default filled into
    // only one of them would show.
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(r));
}

TEST_F(SalesTest, SentDismissedAndReactivated)
{
    Record given = rec(R"({"pharmacyId":7,"customerId":"c1"})");
    // Five days before the fixture's clock, so this reminder is due whenever it is pending, and
    // the due list shows the effect of each state.
    given.insert(QStringLiteral("reminderDate"), localIso(2026, 3, 10));
    const Value id = db().addRefillReminder(given).value(QStringLiteral("id"));

    const auto sent = db().markRefillReminderSent(id);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
    EXPECT_EQ(js::jsTime(sent->value(QStringLiteral("sentAt"))), double(clock_.nowMs()));
    EXPECT_TRUE(db().getDueRefillReminders(kPid).isEmpty());

    const auto dismissed = db().dismissRefillReminder(id);
    ASSERT_TRUE(dismissed.has_value());
    EXPECT_EQ(dismissed->value(QStringLiteral("status")).toString(), QStringLiteral("dismissed"));
    // Dismissing changes the status but keeps the time of sending.
    EXPECT_EQ(dismissed->value(QStringLiteral("sentAt")), sent->value(QStringLiteral("sentAt")));

    const auto again = db().reactivateRefillReminder(id);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // Reactivating clears the time of sending, so the reminder does not look sent while it is
    // pending, and it is due again at once.
    EXPECT_TRUE(again->value(QStringLiteral("sentAt")).isNull());
    EXPECT_EQ(db().getDueRefillReminders(kPid).size(), 1);
    const auto stored = db().findById(AccountingDB::kRefill(), id);
    ASSERT_TRUE(stored.has_value());
    // The stored record must match the last change, not just the value handed back.
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(*again));

    // An unknown id gives an empty result from each state change, and deleting it removes nothing:
    // the count stays at 1 until the real id is deleted.
    const Value unknown(QStringLiteral("rr0"));
    EXPECT_FALSE(db().markRefillReminderSent(unknown).has_value());
    EXPECT_FALSE(db().dismissRefillReminder(unknown).has_value());
    EXPECT_FALSE(db().reactivateRefillReminder(unknown).has_value());
    db().deleteRefillReminder(unknown);
    EXPECT_EQ(countOf(AccountingDB::kRefill()), 1);
    db().deleteRefillReminder(id);
    EXPECT_EQ(countOf(AccountingDB::kRefill()), 0);
}

} // namespace
