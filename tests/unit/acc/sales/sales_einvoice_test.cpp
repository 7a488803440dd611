// The electronic invoice's outcome kept on the sale, so that a refused
// invoice is listed instead of lost.

#include "acc/fresh_books.h"
#include "acc/accounting_db.h"
#include "acc/einvoice.h"
#include "core/js/json.h"
#include "support/api_test_base.h"

#include <optional>

using namespace vamlor;
using namespace vamlor::test;
using acc::AccountingDB;
using acc::EInvoice;

namespace {

// Must match the pharmacyId written in the stored sales, because the list of failed invoices is
// asked for by pharmacy.
const js::Value kPid{7};

js::Record rec(const char *text)
{
    return js::parseJson(QByteArrayView(text, qstrlen(text))).value.toMap();
}

AccountingDB &db()
{
    return AccountingDB::instance();
}

struct StateCase
{
    const char *name;
    // A function instead of a ready reply, so that the handler can build a fresh one for each
    // request it gets.
    std::function<FakeReply()> reply;
    // Also decides the expected list: a sale is looked for among the failed invoices only when
    // this is "failed".
    const char *status;
    const char *error; // nullptr: no error kept
};

// Two stored sales: sl1 with an invoice number, sl2 without.
class SalesWithInvoices : public ApiTestBase
{
protected:
    // The base class is set up first and the books are opened on top of it. TearDown goes the
    // other way round.
    void SetUp() override
    {
        ApiTestBase::SetUp();
        books_.emplace();
        // Only sl1 can be found by an invoice number. The other sale can be reached by its id
        // alone, which the queued cases use.
        db().accWriteAll(AccountingDB::kSales(),
                         js::List{rec(R"({"id":"sl1","pharmacyId":7,"invoiceNo":"INV-1","totalAmount":100,
                                          "date":"2026-03-07T10:00:00.000Z","items":[]})"),
                                  rec(R"({"id":"sl2","pharmacyId":7,"totalAmount":5,"items":[]})")});
    }
    void TearDown() override
    {
        // Closes the books while the base fixture is still up. Left to the destructor, they would
        // go only after the base TearDown had run.
        books_.reset();
        ApiTestBase::TearDown();
    }
    // Optional so that the books live from SetUp to TearDown and not for the whole life of the
    // fixture object.
    std::optional<acc::FreshBooks> books_;
    // Reads the sale afresh on each call, so a result taken before a change does not follow it.
    // The id must exist, since the lookup is dereferenced unchecked.
    static js::Record stored(const char *id)
    {
        return *db().findById(AccountingDB::kSales(), js::Value(QString::fromLatin1(id)));
    }
};

class SaleEInvoiceState : public SalesWithInvoices, public ::testing::WithParamInterface<StateCase>
{
};

TEST_P(SaleEInvoiceState, KeepsTheOutcomeOnTheStoredSale)
{
    const StateCase &c = GetParam();
    // Answers whatever address is asked, so the case depends on the reply alone. The parameter
    // outlives the test body, which makes the captured reference valid.
    http_.setHandler([&c](const api::HttpRequest &, const QString &) { return c.reply(); });

    // The outcome is written to the stored sale and not reported to the caller: a 422 reply and a
    // lost connection both come back as ok.
    const auto got = settle(EInvoice::submit(stored("sl1"), QStringLiteral("tok-1")));

    EXPECT_TRUE(got.ok()) << "the sale screen must see no error";
    const js::Record sale = stored("sl1");
    EXPECT_EQ(sale.value(QLatin1StringView("einvoiceStatus")).toString(), QString::fromLatin1(c.status));
    if (c.error)
        EXPECT_EQ(sale.value(QLatin1StringView("einvoiceError")).toString(), QString::fromUtf8(c.error));
    else
        EXPECT_FALSE(sale.contains(QLatin1StringView("einvoiceError")));
    const js::List failed = db().getFailedEInvoices(kPid);
    // A pending invoice is still waiting for its answer, so it must not be listed with the failed
    // ones.
    EXPECT_EQ(failed.size(), qstrcmp(c.status, "failed") == 0 ? 1 : 0);
    // A sale never reported keeps no state and is not listed.
    EXPECT_FALSE(stored("sl2").contains(QLatin1StringView("einvoiceStatus")));
}

// An answer from the server settles the invoice, as sent for 201 or failed with the server's
// message for 422. No answer at all leaves it pending, and without an error text.
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleEInvoiceState,
    ::testing::Values(
        StateCase{"accepted", [] { return FakeReply::json(201, R"({"ok":true})"); }, "sent", nullptr},
        StateCase{"refused", [] { return FakeReply::json(422, R"({"message":"الرقم الضريبي غير صالح"})"); },
                  "failed", "الرقم الضريبي غير صالح"},
        StateCase{"offline_waits_in_the_outbox",
                  [] { return FakeReply::fail(api::HttpResponse::Failure::Connection); }, "pending",
                  nullptr}),
    vamlor::test::CaseName());

class SaleEInvoiceRetry : public SalesWithInvoices
{
};

TEST_F(SaleEInvoiceRetry, ASuccessfulRetryClearsTheFailure)
{
    http_.script("POST", QStringLiteral("/pharmacy/einvoice"), FakeReply::json(500, R"({"message":"down"})"));
    settle(EInvoice::submit(stored("sl1"), QStringLiteral("tok-1")));
    // An assertion that ends the test, because the first element of this list is taken below.
    ASSERT_EQ(db().getFailedEInvoices(kPid).size(), 1);

    http_.script("POST", QStringLiteral("/pharmacy/einvoice"), FakeReply::json(200, "{}"));
    // Submits the record just as the list gives it, with the failed state and error of the first
    // attempt still on it. Success has to remove the error as well as change the status.
    settle(EInvoice::submit(db().getFailedEInvoices(kPid).at(0).toMap(), QStringLiteral("tok-1")));

    EXPECT_TRUE(db().getFailedEInvoices(kPid).isEmpty());
    EXPECT_EQ(stored("sl1").value(QLatin1StringView("einvoiceStatus")).toString(), QStringLiteral("sent"));
    EXPECT_FALSE(stored("sl1").contains(QLatin1StringView("einvoiceError")));
}

TEST_F(SaleEInvoiceRetry, ADeletedSaleIsNotBroughtBack)
{
    // Leaves a submit whose sale has been deleted. Recording the outcome may only update a sale
    // that is there, never insert the submitted copy.
    db().accRemove(AccountingDB::kSales(), js::Value(QStringLiteral("sl2")));
    const auto got = settle(
        EInvoice::submit(rec(R"({"id":"sl2","pharmacyId":7,"totalAmount":5})"), QStringLiteral("tok-1")));
    EXPECT_TRUE(got.ok());
    EXPECT_FALSE(db().findById(AccountingDB::kSales(), js::Value(QStringLiteral("sl2"))).has_value());
}

// A queued invoice is settled by the sync engine later, maybe after a
// restart: its answer must still reach the sale.
struct SettledCase
{
    const char *name;
    const char *path;
    // Matched against the invoice number or the sale's id, since a sale without a number can be
    // reported only under its id.
    const char *ref;     // invoice_ref in the queued body
    // Chooses what the outbox hands over: an error text for a refusal, no value for an accepted
    // invoice.
    bool refused;
    const char *sl1;     // status of sl1 afterwards (pending before)
    const char *sl2;     // status of sl2 afterwards (pending before)
};

class QueuedInvoiceSettled : public SalesWithInvoices
{
};

// A class of its own for the table, because the TEST_F cases further down use the plain fixture
// and have no parameter.
class QueuedInvoiceSettledCases : public QueuedInvoiceSettled, public ::testing::WithParamInterface<SettledCase>
{
};

TEST_P(QueuedInvoiceSettledCases, MarksTheWaitingSale)
{
    const SettledCase &c = GetParam();
    // Both sales must be waiting first, because an answer is applied only to a pending sale. The
    // second one shows that the wrong sale is not marked.
    db().setSaleEInvoiceStatus(js::Value(QStringLiteral("sl1")), QStringLiteral("pending"));
    db().setSaleEInvoiceStatus(js::Value(QStringLiteral("sl2")), QStringLiteral("pending"));
    js::Record item;
    item.insert(QLatin1StringView("path"), QString::fromLatin1(c.path));
    // The body is JSON text inside the item, not a nested record, so the reference has to be
    // parsed out of it.
    item.insert(QLatin1StringView("body"),
                QStringLiteral(R"({"invoice_ref":"%1","total":5})").arg(QString::fromLatin1(c.ref)));
    EInvoice::outboxItemSettled(item, c.refused ? std::optional<QString>(QStringLiteral("مرفوض")) : std::nullopt);
    EXPECT_EQ(stored("sl1").value(QLatin1StringView("einvoiceStatus")).toString(), QString::fromLatin1(c.sl1));
    EXPECT_EQ(stored("sl2").value(QLatin1StringView("einvoiceStatus")).toString(), QString::fromLatin1(c.sl2));
    // The error is expected only where the refusal reached sl1. An unknown reference and an item
    // of another path are refused too, but leave both sales pending.
    if (c.refused && QByteArrayView(c.sl1) == "failed") {
        EXPECT_EQ(stored("sl1").value(QLatin1StringView("einvoiceError")).toString(), QStringLiteral("مرفوض"));
    }
}

// The last case carries a reference that would match sl1, so only its path keeps the sale from
// being marked.
INSTANTIATE_TEST_SUITE_P(
    EInvoice, QueuedInvoiceSettledCases,
    ::testing::Values(SettledCase{"sent_by_number", "/pharmacy/einvoice", "INV-1", false, "sent", "pending"},
                      SettledCase{"refused_by_number", "/pharmacy/einvoice", "INV-1", true, "failed", "pending"},
                      SettledCase{"sent_by_id", "/pharmacy/einvoice", "sl2", false, "pending", "sent"},
                      SettledCase{"unknown_reference", "/pharmacy/einvoice", "INV-9", true, "pending", "pending"},
                      SettledCase{"another_request", "/pharmacy-data/sales", "INV-1", true, "pending", "pending"}),
    vamlor::test::CaseName());

TEST_F(QueuedInvoiceSettled, AnInvoiceDroppedForADamagedBodyIsFoundByItsDescription)
{
    db().setSaleEInvoiceStatus(js::Value(QStringLiteral("sl1")), QStringLiteral("pending"));
    db().setSaleEInvoiceStatus(js::Value(QStringLiteral("sl2")), QStringLiteral("pending"));
    js::Record item;
    item.insert(QLatin1StringView("path"), QStringLiteral("/pharmacy/einvoice"));
    // Cut off inside the string, so the body cannot be parsed and gives no reference.
    item.insert(QLatin1StringView("body"), QStringLiteral(R"({"invoice_ref":"INV-)"));
    // The invoice number stands at the end of the description, which is what leads back to sl1
    // here.
    item.insert(QLatin1StringView("description"), QStringLiteral("فوترة إلكترونية INV-1"));
    EInvoice::outboxItemSettled(item, QStringLiteral("تالف"));
    EXPECT_EQ(stored("sl1").value(QLatin1StringView("einvoiceStatus")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(stored("sl2").value(QLatin1StringView("einvoiceStatus")).toString(), QStringLiteral("pending"));
}

TEST_F(QueuedInvoiceSettled, ASaleNoLongerWaitingIsLeftAsItIs)
{
    // The sale was accepted before the queued answer arrives. The reference matches, so it is the
    // status alone that makes the late refusal have no effect.
    db().setSaleEInvoiceStatus(js::Value(QStringLiteral("sl1")), QStringLiteral("sent"));
    js::Record item;
    item.insert(QLatin1StringView("path"), QStringLiteral("/pharmacy/einvoice"));
    item.insert(QLatin1StringView("body"), QStringLiteral(R"({"invoice_ref":"INV-1"})"));
    EInvoice::outboxItemSettled(item, QStringLiteral("late refusal"));
    EXPECT_EQ(stored("sl1").value(QLatin1StringView("einvoiceStatus")).toString(), QStringLiteral("sent"));
}

} // namespace
