#include "pos_fixture.h"

#include "acc/einvoice.h"
#include "acc/lookup_warmup.h"
#include "acc/sales_book.h"

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;
using SaveKind = PosController::SaveKind;

const QString kCreditMessage =
    u"البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً"_s;

PosController::Confirm answering(bool yes, int *asked = nullptr)
{
    return [yes, asked](QString) {
        if (asked)
            ++*asked;
        return posAnswer(yes);
    };
}

class PosSave : public PosModelTest
{
protected:
    void SetUp() override
    {
        PosModelTest::SetUp();
        addItem(u"a"_s, u"باراسيتامول"_s, 10, 100, 60);
        addItem(u"b"_s, u"إيبوبروفين"_s, 3, 9.99, 5);
        addCustomer(u"c1"_s, u"منى"_s, u"0933111222"_s);
        Record loyalty;
        loyalty.insert("loyaltyPointsPerRiyal"_L1, 0.1);
        db().saveSettings(kPosPid, loyalty);
    }
    PosController::SaveOutcome save(PosController &p, PosController::Confirm confirm = answering(true))
    {
        const Settled<PosController::SaveOutcome> s = settle(p.saveActiveTicket(std::move(confirm)));
        EXPECT_TRUE(s.ok());
        return s.value.value_or(PosController::SaveOutcome{});
    }
    static qsizetype sales() { return db().getSales(kPosPid).size(); }
    // The counter's tickets as stored, and a counter opened again on such
    // tickets: as a crash between a sale and its emptied ticket leaves them.
    static std::optional<QString> storedTickets()
    {
        return settings::LocalPrefs::instance().readNow(PosController::posTicketsKey(kPosPid));
    }
    void reopenWithTickets(const QString &stored)
    {
        settle(settings::LocalPrefs::instance().write(PosController::posTicketsKey(kPosPid), stored));
        reopen();
    }
    // Enough other sales that the lookup by cart is built on the thread pool.
    static void addAYearOfSales()
    {
        List all = db().accReadAll(acc::AccountingDB::kSales());
        for (int i = 0; i < int(acc::LookupWarmup::kIndexedInAStep); ++i) {
            Record other;
            other.insert("id"_L1, u"old%1"_s.arg(i));
            other.insert("pharmacyId"_L1, kPosPid);
            other.insert("ticketToken"_L1, u"t%1"_s.arg(i));
            all.append(other);
        }
        db().accWriteAllLocal(acc::AccountingDB::kSales(), all);
    }
};

struct RefusalCase
{
    const char *name;
    std::function<void(PosController &)> arrange;
    SaveKind kind;
    QString message;
};

class PosSaveRefusal : public PosSave, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(PosSaveRefusal, NothingIsStoredAndTheTicketStays)
{
    PosController &p = pos();
    GetParam().arrange(p);
    const Record before = p.ticket();
    const PosController::SaveOutcome out = save(p, answering(false));
    EXPECT_EQ(out.kind, GetParam().kind);
    EXPECT_EQ(out.message, GetParam().message);
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(p.ticket(), before);
    EXPECT_FALSE(p.isSaving());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, PosSaveRefusal,
    ::testing::Values(
        RefusalCase{"emptyCart", [](PosController &) {}, SaveKind::Refused, u"السلة فارغة!"_s},
        RefusalCase{"creditWithoutCustomer",
                    [](PosController &p) {
                        p.addToCart(Value(u"a"_s), u"pack"_s);
                        p.setTicketField(u"payMethod"_s, u"credit"_s);
                    },
                    SaveKind::Refused, kCreditMessage},
        RefusalCase{"creditForAVanishedCustomer",
                    [](PosController &p) {
                        p.addToCart(Value(u"a"_s), u"pack"_s);
                        p.setTicketField(u"payMethod"_s, u"credit"_s);
                        p.setTicketField(u"customerId"_s, u"gone"_s);
                    },
                    SaveKind::Refused, kCreditMessage},
        RefusalCase{"shortLineDeclined",
                    [](PosController &p) {
                        p.addToCart(Value(u"b"_s), u"pack"_s);
                        p.updateCartLine(0, u"qty"_s, u"5"_s);
                    },
                    SaveKind::Declined, QString()},
        RefusalCase{"storeRefusesAboveLiveStock",
                    [](PosController &p) {
                        p.addToCart(Value(u"b"_s), u"pack"_s);
                        p.updateCartLine(0, u"qty"_s, u"3"_s);
                        Record reserve;
                        reserve.insert("reservedQty"_L1, 2);
                        db().updateStockItem(Value(u"b"_s), reserve);
                    },
                    SaveKind::Refused,
                    u"الكمية المطلوبة من \"إيبوبروفين\" (3) أكبر من المتوفر فعليًا (1)"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PosSave, ACashSaleGoesToTheBooksTheTillAndTheElectronicInvoiceWithItsVat)
{
    Record session;
    session.insert("pharmacyId"_L1, kPosPid);
    session.insert("openingBalance"_L1, 0);
    ASSERT_TRUE(db().openTillSession(session));
    PosController &p = pos();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.addToCart(Value(u"b"_s), u"pack"_s);
    p.updateCartLine(1, u"discount"_s, u"15"_s); // 9.99 less 15 %: 8.49 to the cent
    p.setTicketText(u"notes"_s, u"ملاحظة"_s);
    const PosController::SaveOutcome out = save(p);
    ASSERT_EQ(out.kind, SaveKind::Saved) << out.message.toStdString();

    ASSERT_EQ(sales(), 1);
    const Record sale = db().getSales(kPosPid).at(0).toMap();
    EXPECT_TRUE(out.message.startsWith(u"تم حفظ الفاتورة #"_s + js::jsStr(sale.value("invoiceNo"_L1))));
    EXPECT_DOUBLE_EQ(js::pf(sale.value("totalAmount"_L1)), 108.49);
    EXPECT_DOUBLE_EQ(js::pf(sale.value("paidAmount"_L1)), 108.49);
    EXPECT_DOUBLE_EQ(js::pf(sale.value("taxTotal"_L1)), 14.15); // 13.04 + 1.11
    EXPECT_EQ(js::jsStr(sale.value("paymentMethod"_L1)), u"نقدي"_s);
    EXPECT_EQ(js::jsStr(sale.value("userName"_L1)), u"سارة"_s);
    EXPECT_EQ(js::jsStr(sale.value("note"_L1)), u"ملاحظة"_s);
    EXPECT_TRUE(sale.value("customerId"_L1).isNull());
    EXPECT_FALSE(sale.contains("doctorName"_L1));

    const auto till = db().currentTillSession(kPosPid);
    ASSERT_TRUE(till);
    const List moves = till->value("movements"_L1).toArray();
    ASSERT_EQ(moves.size(), 1);
    EXPECT_DOUBLE_EQ(js::pf(moves.at(0).toMap().value("amount"_L1)), 108.49);
    EXPECT_EQ(js::jsStr(moves.at(0).toMap().value("reason"_L1)),
              u"فاتورة بيع #"_s + js::jsStr(sale.value("invoiceNo"_L1)));
    // The sale's cash is the sale's own: marked so, and the till refuses to
    // edit or delete it whatever its reason says.
    const Record move = moves.at(0).toMap();
    EXPECT_EQ(js::jsStr(move.value("source"_L1)), u"sale"_s);
    EXPECT_EQ(move.value("saleId"_L1), sale.value("id"_L1));
    Record relabelled = move;
    relabelled.insert("reason"_L1, u"إيداع"_s);
    EXPECT_TRUE(acc::AccountingDB::isSaleTillMovement(relabelled));
    Record patch;
    patch.insert("amount"_L1, 1);
    EXPECT_FALSE(db().updateTillMovement(till->value("id"_L1), move.value("id"_L1), patch));
    EXPECT_FALSE(db().removeTillMovement(till->value("id"_L1), move.value("id"_L1)));

    ASSERT_EQ(reported.size(), 1);
    const auto body = acc::EInvoice::body(reported[0], 0);
    ASSERT_TRUE(body);
    EXPECT_DOUBLE_EQ(js::pf(body->value("tax_total"_L1)), 14.15);
    const Record firstLine = body->value("lines"_L1).toArray().at(0).toMap();
    EXPECT_DOUBLE_EQ(js::pf(firstLine.value("tax"_L1)), 13.04);
    EXPECT_DOUBLE_EQ(js::pf(firstLine.value("tax_rate"_L1)), 15);

    // The ticket is ready for the next customer, with the same payment method.
    EXPECT_EQ(p.cartSize(), 0);
    EXPECT_EQ(p.ticketText(u"notes"_s), QString());
    EXPECT_EQ(p.ticketText(u"payMethod"_s), u"cash"_s);
    EXPECT_DOUBLE_EQ(js::pf(db().findById(acc::AccountingDB::kStock(), Value(u"b"_s))->value("qty"_L1)), 2);

    // The emptied ticket is never a sale, whoever asks.
    EXPECT_EQ(p.saveSale(u"سارة"_s).msg(), u"السلة فارغة!"_s);
    EXPECT_EQ(sales(), 1);
}

TEST_F(PosSave, ACreditSaleForACustomerEarnsPointsSchedulesRemindersAndStaysCredit)
{
    PosController &p = pos();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.addToCart(Value(u"b"_s), u"pack"_s);
    p.updateCartDosage(0, u"durationDays"_s, u"10"_s);
    p.updateCartDosage(1, u"durationDays"_s, u"5"_s);
    p.setTicketField(u"payMethod"_s, u"credit"_s);
    p.setTicketField(u"customerId"_s, u"c1"_s);
    p.setTicketField(u"saleType"_s, u"بيع بوصفة"_s);
    p.setTicketText(u"rxDoctor"_s, u"  د. سامر  "_s);
    const PosController::SaveOutcome out = save(p);
    ASSERT_EQ(out.kind, SaveKind::Saved) << out.message.toStdString();
    const Record sale = db().getSales(kPosPid).at(0).toMap();
    EXPECT_EQ(out.message, u"تم حفظ الفاتورة #"_s + js::jsStr(sale.value("invoiceNo"_L1)) +
                               u" (+10 نقطة ولاء) — تمت جدولة 2 تذكير واتساب"_s);
    // The sale keeps its points, for its returns to take back.
    EXPECT_EQ(sale.value("loyaltyPointsEarned"_L1), Value(10));
    EXPECT_DOUBLE_EQ(js::pf(sale.value("paidAmount"_L1)), 0);
    EXPECT_EQ(js::jsStr(sale.value("paymentMethod"_L1)), u"دين (آجل)"_s);
    EXPECT_EQ(js::jsStr(sale.value("doctorName"_L1)), u"د. سامر"_s);
    EXPECT_EQ(js::jsStr(sale.value("prescriptionType"_L1)), u"عادية"_s);
    EXPECT_EQ(p.ticketText(u"payMethod"_s), u"credit"_s);
    EXPECT_EQ(p.ticketText(u"customerId"_s), QString());
    EXPECT_EQ(p.ticketText(u"saleType"_s), u"بيع بوصفة"_s);
    EXPECT_EQ(p.ticketText(u"rxDoctor"_s), QString());
}

TEST_F(PosSave, ConfirmedShortLinesAllowTheSaleAndTheDemoBooksAreNeverReported)
{
    addItem(u"d"_s, u"تجريبي"_s, 1, 50, 0, {}, Value(PosController::demoPharmacyId()));
    PosController &p = pos(Value(PosController::demoPharmacyId()));
    p.addToCart(Value(u"d"_s), u"pack"_s);
    p.addToCart(Value(u"d"_s), u"pack"_s);
    int asked = 0;
    const PosController::SaveOutcome out = save(p, answering(true, &asked));
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(out.kind, SaveKind::Saved) << out.message.toStdString();
    const Record sale = db().getSales(Value(PosController::demoPharmacyId())).at(0).toMap();
    EXPECT_TRUE(sale.value("allowOutOfStock"_L1).isTrue());
    EXPECT_TRUE(reported.isEmpty());
}

// While the number is being reserved the cashier switches tickets, scans
// and clears: none of it may reach the sale, and none of it happens.
TEST_F(PosSave, TheTicketIsPinnedWhileTheNumberIsReserved)
{
    holdReservation = true;
    PosController &p = pos();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.createTicket();
    p.addToCart(Value(u"b"_s), u"pack"_s);
    p.switchTicket(0);

    auto pending = std::make_shared<Settled<PosController::SaveOutcome>>();
    QEventLoop never;
    detail::settleInto<PosController::SaveOutcome>(p.saveActiveTicket(answering(true)), pending, &never);
    ASSERT_FALSE(pending->finished);
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(p.isSaving());

    EXPECT_EQ(p.switchTicket(1), PosController::savingMessage());
    EXPECT_EQ(p.addToCart(Value(u"b"_s), u"pack"_s), PosController::savingMessage());
    EXPECT_EQ(p.clearCart(), PosController::savingMessage());
    EXPECT_EQ(p.closeTicket(1), PosController::savingMessage());
    EXPECT_EQ(p.createTicket(), std::nullopt);
    EXPECT_FALSE(p.removeLastItem());
    // A second press of the save button while the first one waits.
    const Settled<PosController::SaveOutcome> second = settle(p.saveActiveTicket(answering(true)));
    EXPECT_EQ(second.value->kind, SaveKind::Ignored);

    held[0].release();
    ASSERT_TRUE(spinUntil([&] { return pending->finished; }));
    ASSERT_EQ(pending->value->kind, SaveKind::Saved) << pending->value->message.toStdString();
    const Record sale = db().getSales(kPosPid).at(0).toMap();
    const List items = sale.value("items"_L1).toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(js::jsStr(items.at(0).toMap().value("stockId"_L1)), u"a"_s);
    EXPECT_EQ(p.activeTicket(), 0);
    EXPECT_EQ(p.tickets().at(1).value("cart"_L1).toArray().size(), 1);
    EXPECT_FALSE(p.isSaving());
}

TEST_F(PosSave, ACustomerGoneDuringTheReservationStopsACreditSale)
{
    holdReservation = true;
    PosController &p = pos();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.setTicketField(u"payMethod"_s, u"credit"_s);
    p.setTicketField(u"customerId"_s, u"c1"_s);
    auto pending = std::make_shared<Settled<PosController::SaveOutcome>>();
    QEventLoop never;
    detail::settleInto<PosController::SaveOutcome>(p.saveActiveTicket(answering(true)), pending, &never);
    ASSERT_EQ(held.size(), 1);
    // A pull from the server removes the customer meanwhile.
    db().accWriteAllLocal(acc::AccountingDB::kCustomers(), List());
    held[0].release();
    ASSERT_TRUE(spinUntil([&] { return pending->finished; }));
    EXPECT_EQ(pending->value->kind, SaveKind::Refused);
    EXPECT_EQ(pending->value->message, kCreditMessage);
    EXPECT_EQ(sales(), 0);
    EXPECT_EQ(p.cartSize(), 1);
    EXPECT_FALSE(p.isSaving());
}

} // namespace
} // namespace vamlor::test::pos

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;

// The sale reaches the disk with its commit; the emptied ticket follows in
// the preferences. Killed in between, the next start restores the cart that
// was sold: it starts empty instead, while a cart never sold is restored.
TEST_F(PosSave, ACartRestoredAfterItsSaleWasCommittedStartsEmpty)
{
    PosController &p = pos();
    p.addToCart(Value(u"b"_s), u"pack"_s);
    p.createTicket(); // the second ticket is the one sold
    p.addToCart(Value(u"a"_s), u"pack"_s);
    p.setTicketField(u"payMethod"_s, u"card"_s);
    p.setTicketText(u"notes"_s, u"ملاحظة"_s);
    p.setTicketField(u"customerId"_s, u"c1"_s);
    const std::optional<QString> onDisk = storedTickets();
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(save(p).kind, SaveKind::Saved);
    const Record sale = db().getSales(kPosPid).at(0).toMap();
    EXPECT_EQ(sale.value("ticketToken"_L1), js::parseJson(onDisk->toUtf8()).value.toMap().value("tickets"_L1)
                                                 .toArray().at(1).toMap().value("ticketToken"_L1));

    reopenWithTickets(*onDisk); // the emptied ticket never reached the disk
    PosController &again = pos();
    ASSERT_EQ(again.tickets().size(), 2);
    const Record sold = again.tickets().at(1);
    EXPECT_TRUE(sold.value("cart"_L1).toArray().isEmpty());
    EXPECT_EQ(js::jsStr(sold.value("notes"_L1)), QString());
    EXPECT_EQ(js::jsStr(sold.value("customerId"_L1)), QString());
    EXPECT_EQ(js::jsStr(sold.value("label"_L1)), u"بيع نقدي 2"_s);
    EXPECT_EQ(js::jsStr(sold.value("payMethod"_L1)), u"card"_s);
    EXPECT_NE(sold.value("ticketToken"_L1), sale.value("ticketToken"_L1)) << "the next cart is a new one";
    EXPECT_EQ(again.tickets().at(0).value("cart"_L1).toArray().size(), 1) << "a cart never sold is kept";
    EXPECT_EQ(again.saveSale(u"سارة"_s).msg(), u"السلة فارغة!"_s);
    EXPECT_EQ(sales(), 1);
}

// At a year of sales the lookup by cart takes longer to build than the
// interface may stand still: the counter opens with the restored carts as
// they were, has the lookup built on the thread pool, then empties the one
// already sold and tells the page.
TEST_F(PosSave, OnAYearOfSalesARestoredCartIsLookedUpOffTheInterfaceThread)
{
    PosController &p = pos();
    p.addToCart(Value(u"b"_s), u"pack"_s);
    p.createTicket();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    const std::optional<QString> onDisk = storedTickets();
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(save(p).kind, SaveKind::Saved);
    addAYearOfSales();
    ASSERT_FALSE(acc::LookupWarmup::isWarm(db(), acc::SalesBook::ticketLookups()));

    reopenWithTickets(*onDisk); // the emptied ticket never reached the disk
    PosController &again = pos();
    int told = 0;
    QObject::connect(&again, &PosController::changed, [&told] { ++told; });
    EXPECT_FALSE(acc::LookupWarmup::isWarm(db(), acc::SalesBook::ticketLookups())) << "built as the counter opened";
    EXPECT_EQ(again.tickets().at(1).value("cart"_L1).toArray().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return again.tickets().at(1).value("cart"_L1).toArray().isEmpty(); }));
    EXPECT_TRUE(acc::LookupWarmup::isWarm(db(), acc::SalesBook::ticketLookups()));
    EXPECT_GE(told, 1);
    EXPECT_EQ(again.tickets().at(0).value("cart"_L1).toArray().size(), 1) << "a cart never sold is kept";
    EXPECT_EQ(again.saveSale(u"سارة"_s).msg(), u"السلة فارغة!"_s);
}

// The same restored cart, its sale asked for at once as the counter opens,
// before the lookup by cart is built: the sale waits for the check, and a
// cart already sold before the crash is not sold a second time.
TEST_F(PosSave, OnAYearOfSalesASaleAskedAtOnceWaitsForTheRestoredCartsCheck)
{
    PosController &p = pos();
    p.addToCart(Value(u"a"_s), u"pack"_s);
    const std::optional<QString> onDisk = storedTickets();
    ASSERT_TRUE(onDisk);
    ASSERT_EQ(save(p).kind, SaveKind::Saved);
    addAYearOfSales();
    const qsizetype before = sales();

    reopenWithTickets(*onDisk); // the emptied ticket never reached the disk
    PosController &again = pos();
    ASSERT_EQ(again.cart().size(), 1) << "the restored cart is shown until it is checked";
    const PosController::SaveOutcome out = save(again);
    EXPECT_EQ(out.kind, SaveKind::Refused);
    EXPECT_EQ(out.message, u"السلة فارغة!"_s);
    EXPECT_EQ(sales(), before) << "a cart sold before the crash was sold again";
    EXPECT_TRUE(again.cart().isEmpty());
}

// The demo books of a screen opened without a session stay on this
// computer: a sale on them is never marked for the upload of the pharmacy
// the store is bound to, while that pharmacy's own sale is.
TEST_F(PosModelTest, DemoSalesAreNeverMarkedForTheBoundPharmacysUpload)
{
    const Value demo(PosController::demoPharmacyId());
    addItem(u"d1"_s, u"تجريبي"_s, 5, 10, 0, {}, demo);
    addItem(u"r1"_s, u"حقيقي"_s, 5, 10);
    db().pharmacyId = kPosPid;
    {
        PosController p(demo, backend());
        p.init();
        p.addToCart(Value(u"d1"_s), u"pack"_s);
        ASSERT_TRUE(p.saveSale(u"x"_s).isOk());
    }
    const QString demoSale = js::jsStr(db().getSales(demo).at(0).toMap().value("id"_L1));
    EXPECT_FALSE(db().uploadMarkOf(acc::AccountingDB::kSales(), demoSale));
    EXPECT_FALSE(db().hasUnsyncedChanges(acc::AccountingDB::kSales()));
    {
        PosController p(kPosPid, backend());
        p.init();
        p.addToCart(Value(u"r1"_s), u"pack"_s);
        ASSERT_TRUE(p.saveSale(u"x"_s).isOk());
    }
    const QString ownSale = js::jsStr(db().getSales(kPosPid).at(0).toMap().value("id"_L1));
    EXPECT_TRUE(db().uploadMarkOf(acc::AccountingDB::kSales(), ownSale));
}

} // namespace
} // namespace vamlor::test::pos
