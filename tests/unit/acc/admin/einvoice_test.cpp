// The electronic invoice of a stored sale: the body the server receives, and
// that reporting never disturbs the sale (no token, no reference, no network,
// a refusal).

#include "acc/einvoice.h"
#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/sync/outbox.h"
#include "support/api_test_base.h"

#include <QDateTime>

using namespace vamlor;
using namespace vamlor::test;
using acc::EInvoice;

namespace {

js::Value json(const char *text)
{
    // The length is counted in bytes, so the Arabic text in the cases reaches the parser as whole
    // UTF-8. Bad JSON marks the test as failed but does not stop it.
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

js::Record rec(const char *text)
{
    return json(text).toMap();
}

QByteArray compact(const js::Value &value)
{
    return js::toJson(value);
}

// --- the body ------------------------------------------------------------------

struct BodyCase
{
    const char *name;
    const char *sale;
    const char *body; // compact JSON; nullptr: nothing is reported
};

class EInvoiceBody : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P(EInvoiceBody, BuildsTheServersInvoiceFromTheSale)
{
    // The second argument is the present time in microseconds, used for a sale without a date.
    // Each case that expects a body has a date, so the 0 must not show in the result.
    const auto body = EInvoice::body(rec(GetParam().sale), 0);
    if (!GetParam().body) {
        // gtest evaluates the streamed message only when the expectation fails, which is when body
        // holds a value, so the dereference is valid there.
        EXPECT_FALSE(body.has_value()) << compact(*body).toStdString();
        return;
    }
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(compact(*body), QByteArray(GetParam().body));
}

// A missing or null invoiceNo falls back to the id, but a blank one does not: sl1 has an id and is
// still not reported. Totals given as text become numbers, while a line's qty "3" stays text.
// Missing line fields turn into null, except discount, which turns into 0. The cost of an item is
// left out of the body, and without a currency SYP is used.
INSTANTIATE_TEST_SUITE_P(
    Sales, EInvoiceBody,
    ::testing::Values(
        BodyCase{
            "full_sale_keeps_key_order",
            R"({"id":"sl1","invoiceNo":"INV-2025-0001","totalAmount":1150,"taxTotal":150,"currency":"USD",
                     "date":"2025-03-07T10:00:00.000Z","customerName":"سعاد","customerId":"c9",
                     "items":[{"name":"Panadol","barcode":"622","qty":2,"unitPrice":500,"discount":0,
                               "lineTotal":1000,"cost":300}]})",
            R"({"invoice_ref":"INV-2025-0001","total":1150,"tax_total":150,"currency":"USD",)"
            R"("issued_at":"2025-03-07T10:00:00.000Z","customer":{"name":"سعاد","id":"c9"},)"
            R"("lines":[{"name":"Panadol","barcode":"622","qty":2,"unit_price":500,"discount":0,"line_total":1000}]})"},
        BodyCase{"without_number_reported_under_its_id", R"({"id":"sl17","totalAmount":5,"date":"d"})",
                 R"({"invoice_ref":"sl17","total":5,"tax_total":0,"currency":"SYP","issued_at":"d",)"
                 R"("customer":null,"lines":[]})"},
        BodyCase{"null_number_falls_back_to_id",
                 R"({"id":"sl18","invoiceNo":null,"totalAmount":5,"date":"d"})",
                 R"({"invoice_ref":"sl18","total":5,"tax_total":0,"currency":"SYP","issued_at":"d",)"
                 R"("customer":null,"lines":[]})"},
        BodyCase{"blank_number_is_not_reported", R"({"id":"sl1","invoiceNo":"   ","totalAmount":5})",
                 nullptr},
        BodyCase{"no_number_and_no_id_is_not_reported", R"({"totalAmount":5})", nullptr},
        BodyCase{"reference_is_trimmed", R"({"invoiceNo":"  INV-7 ","totalAmount":5,"date":"d"})",
                 R"({"invoice_ref":"INV-7","total":5,"tax_total":0,"currency":"SYP","issued_at":"d",)"
                 R"("customer":null,"lines":[]})"},
        BodyCase{"text_amounts_become_numbers",
                 R"({"invoiceNo":"A","totalAmount":"1500.50","taxTotal":" 12 ","date":"d"})",
                 R"({"invoice_ref":"A","total":1500.5,"tax_total":12,"currency":"SYP","issued_at":"d",)"
                 R"("customer":null,"lines":[]})"},
        BodyCase{"unreadable_total_is_zero", R"({"invoiceNo":"A","totalAmount":"abc","date":"d"})",
                 R"({"invoice_ref":"A","total":0,"tax_total":0,"currency":"SYP","issued_at":"d",)"
                 R"("customer":null,"lines":[]})"},
        BodyCase{"customer_without_id_keeps_null_id",
                 R"({"invoiceNo":"A","totalAmount":1,"date":"d","customerName":"x"})",
                 R"({"invoice_ref":"A","total":1,"tax_total":0,"currency":"SYP","issued_at":"d",)"
                 R"("customer":{"name":"x","id":null},"lines":[]})"},
        BodyCase{
            "line_without_discount_or_fields",
            R"({"invoiceNo":"A","totalAmount":1,"date":"d","items":[{"name":"n","qty":"3"},{"discount":null}]})",
            R"({"invoice_ref":"A","total":1,"tax_total":0,"currency":"SYP","issued_at":"d","customer":null,)"
            R"("lines":[{"name":"n","barcode":null,"qty":"3","unit_price":null,"discount":0,"line_total":null},)"
            R"({"name":null,"barcode":null,"qty":null,"unit_price":null,"discount":0,"line_total":null}]})"}),
    vamlor::test::CaseName());

TEST(EInvoiceBodyDate, SaleWithoutDateIsIssuedAtTheLocalTimeWithoutZone)
{
    // QDateTime takes these parts as local time, so the expected text is the same in whatever zone
    // the test runs.
    const QDateTime local(QDate(2025, 3, 7), QTime(14, 5, 9, 123));
    // From milliseconds to the microseconds that body() and localIsoNoZone() take.
    const qint64 us = local.toMSecsSinceEpoch() * 1000;
    const auto body = EInvoice::body(rec(R"({"invoiceNo":"A","totalAmount":1,"date":null})"), us);
    ASSERT_TRUE(body.has_value());
    // A time of whole milliseconds is written with three decimals, and no zone follows it.
    EXPECT_EQ(body->value(QLatin1StringView("issued_at")).toString(),
              QStringLiteral("2025-03-07T14:05:09.123"));
    // With 45 microseconds added the fraction needs six digits: 123 ms and 45 us give .123045.
    EXPECT_EQ(EInvoice::localIsoNoZone(us + 45), QStringLiteral("2025-03-07T14:05:09.123045"));
}

// --- number reading -------------------------------------------------------------

struct NumCase
{
    const char *name;
    const char *value;    // JSON
    const char *expected; // compact JSON of the result
};

class EInvoiceNum : public ::testing::TestWithParam<NumCase>
{
};

// Goes through the serialised result, so a whole number must print as 12 and not as 12.0.
TEST_P(EInvoiceNum, ReadsAmountsLeniently)
{
    const js::Value got = EInvoice::num(json(GetParam().value));
    EXPECT_EQ(compact(got), QByteArray(GetParam().expected));
}

// Numbers pass through unchanged. Text is trimmed and must be a number from end to end: "0x1F"
// gives 1 * 16 + 15 = 31 and "1e3" gives 1000, but "12abc" gives 0 and not 12. Null and true count
// as 0.
INSTANTIATE_TEST_SUITE_P(
    Values, EInvoiceNum,
    ::testing::Values(NumCase{"integer_unchanged", "7", "7"}, NumCase{"double_unchanged", "2.25", "2.25"},
                      NumCase{"integer_text", "\" 12 \"", "12"},
                      NumCase{"decimal_text", "\"1500.50\"", "1500.5"},
                      NumCase{"exponent_text", "\"1e3\"", "1000"}, NumCase{"hex_text", "\"0x1F\"", "31"},
                      NumCase{"words", "\"abc\"", "0"}, NumCase{"null", "null", "0"},
                      NumCase{"boolean", "true", "0"}, NumCase{"leading_number_only", "\"12abc\"", "0"}),
    vamlor::test::CaseName());

// --- submission -----------------------------------------------------------------

class EInvoiceSubmit : public ApiTestBase
{
protected:
    // The sale has its own date, so its body does not depend on the time of the call. The
    // comparison with body(sale_, 0) in the first test relies on that.
    const js::Record sale_ = rec(
        R"({"id":"sl1","invoiceNo":"INV-1","totalAmount":100,"date":"2025-03-07T10:00:00.000Z","items":[]})");
};

TEST_F(EInvoiceSubmit, PostsTheInvoiceWithTheToken)
{
    const auto got = settle(EInvoice::submit(sale_, QStringLiteral("tok-1")));
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(http_.sent(), QStringList{QStringLiteral("POST /pharmacy/einvoice")});
    const api::HttpRequest request = http_.requests().at(0);
    EXPECT_EQ(FakeHttpTransport::header(request, "Authorization"), QByteArray("Bearer tok-1"));
    // The request must carry exactly what body() builds, so the cases of EInvoiceBody hold for
    // what is sent as well.
    EXPECT_EQ(request.body, compact(*EInvoice::body(sale_, 0)));
}

// A missing token is not an error for the sale. Nothing is queued either, so the invoice is not
// sent later on.
TEST_F(EInvoiceSubmit, WithoutTokenNothingIsSent)
{
    const auto got = settle(EInvoice::submit(sale_, QString()));
    EXPECT_TRUE(got.ok());
    EXPECT_TRUE(http_.sent().isEmpty());
    EXPECT_TRUE(sync::Outbox::current().queue().isEmpty());
}

TEST_F(EInvoiceSubmit, WithoutReferenceNothingIsSent)
{
    // The number is blank and there is no id, so body() has nothing to report, and a valid token
    // does not change that.
    const auto got =
        settle(EInvoice::submit(rec(R"({"invoiceNo":" ","totalAmount":1})"), QStringLiteral("tok-1")));
    EXPECT_TRUE(got.ok());
    EXPECT_TRUE(http_.sent().isEmpty());
}

TEST_F(EInvoiceSubmit, OfflineTheInvoiceWaitsInTheOutboxAndTheSaleSeesNoError)
{
    // Each request fails as a lost connection, without any HTTP status. This is the failure that
    // puts the invoice into the outbox, unlike the 422 further down.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(api::HttpResponse::Failure::Connection);
    });
    const auto got = settle(EInvoice::submit(sale_, QStringLiteral("tok-1")));
    EXPECT_TRUE(got.ok()) << "the queued notice must not reach the sale";
    const QList<js::Record> items = sync::Outbox::current().queue();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).value(QLatin1StringView("path")).toString(), QStringLiteral("/pharmacy/einvoice"));
    // The description ends with the invoice reference, which tells the waiting entries apart.
    EXPECT_EQ(items.at(0).value(QLatin1StringView("description")).toString(),
              QStringLiteral("فوترة إلكترونية INV-1"));
}

// A 422 is an answer of the server and not a lost connection, so the invoice is neither kept for
// later nor sent a second time. The caller still sees success.
TEST_F(EInvoiceSubmit, ARefusalIsSwallowedAndNotQueued)
{
    http_.script("POST", QStringLiteral("/pharmacy/einvoice"), FakeReply::json(422, R"({"message":"bad"})"));
    const auto got = settle(EInvoice::submit(sale_, QStringLiteral("tok-1")));
    EXPECT_TRUE(got.ok());
    EXPECT_EQ(http_.count("POST", QStringLiteral("/pharmacy/einvoice")), 1);
    EXPECT_TRUE(sync::Outbox::current().queue().isEmpty());
}

TEST_F(EInvoiceSubmit, RecordWithoutSignedInPharmacySendsNothing)
{
    // submit() is handed a token, but record() gets the sale alone. This test signs nobody in, and
    // the call must then end quietly.
    const auto got = settle(EInvoice::record(sale_));
    EXPECT_TRUE(got.ok());
    EXPECT_TRUE(http_.sent().isEmpty());
}

} // namespace
