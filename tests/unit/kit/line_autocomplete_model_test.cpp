/*
 * Drives the item name field of an invoice line through typing, picking, pressing Enter and losing
 * focus, and checks the line that results. Typed text is matched at once against the pharmacy's
 * own stock and also sent to a catalogue search, whose replies the tests release by hand so that
 * they can arrive late, out of order or not at all. The model writes each pick into a line owned
 * by the fixture, so the line can still be inspected after the model is gone. Further tests cover
 * the line itself and a simpler stock search that hands its pick to a callback.
 */
#include "models/kit/line_autocomplete_model.h"

#include "models/kit/invoice_line.h"
#include "models/kit/stock_search_model.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/settle.h"

#include "core/async/detach.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>
#include <stdexcept>

namespace vamlor::test {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using models::InvoiceLine;
using models::LineAutocompleteModel;
using Mode = LineAutocompleteModel::Mode;
using Field = InvoiceLine::Field;
using namespace accstore;

// A finished future resumes its waiting coroutine through the event loop, and that coroutine may
// queue more events, so a single pass might not reach the end of the chain.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A catalogue whose replies the test hands out one by one, in any order.
class FakeCatalogue
{
public:
    // One recorded request. Its index in calls is the order of the requests, which is how reply()
    // and fail() address it.
    struct Call
    {
        QString q;
        int perPage;
        // Shared between this list and the waiting coroutine, so the promise lives on whichever of
        // the two lets go first.
        std::shared_ptr<QPromise<Record>> promise;
    };
    QList<Call> calls;

    // The returned function keeps a plain pointer to this object, so the catalogue must outlive
    // the model that holds it.
    LineAutocompleteModel::CatalogueSearch search()
    {
        return [this](QString q, int perPage) { return serve(this, std::move(q), perPage); };
    }
    void reply(int call, const char *json)
    {
        calls[call].promise->addResult(rec(json));
        // The waiting coroutine resumes on finish, not on the result alone, so leaving this out
        // would keep the request pending.
        calls[call].promise->finish();
        settle();
    }
    void fail(int call)
    {
        // The stored exception is rethrown where the model awaits the search, which is how a lost
        // connection reaches it.
        calls[call].promise->setException(std::make_exception_ptr(std::runtime_error("offline")));
        calls[call].promise->finish();
        settle();
    }

private:
    // A static coroutine taking the pointer as a parameter, because parameters are copied into the
    // coroutine's frame. Had the lambda in search() been the coroutine, its capture would be gone
    // once the lambda object was destroyed. The task runs at once up to its first wait, so a
    // request is already in calls when input() returns.
    static QCoro::Task<Record> serve(FakeCatalogue *self, QString q, int perPage)
    {
        auto promise = std::make_shared<QPromise<Record>>();
        promise->start();
        self->calls.append({std::move(q), perPage, promise});
        co_return co_await promise->future();
    }
};

QStringList names(const List &l)
{
    QStringList out;
    for (const Value &v : l)
        out.append(js::escStr(v.toMap().value(QStringLiteral("name"))));
    return out;
}

// Gives the tests a small stock, one line and a fake catalogue. The line and the catalogue are
// members while each test holds its model locally, so the model is destroyed before the things it
// points to.
class LineFieldTest : public StoreTest<>
{
protected:
    LineFieldTest() : StoreTest(localMs(2025, 3, 10, 10), 5) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        List l;
        // Each item serves a purpose: s2 has the extra barcode 777, s3 has only a loose barcode
        // and a catalogue material number, and s4 belongs to another pharmacy, so its "Panadol"
        // name must never turn up in a search for p1.
        for (const char *r : {
                 R"({"id":"s1","pharmacyId":"p1","name":"Panadol Extra","barcode":"6291001","qty":12,"unitCostPrice":1.5,"unitSalePrice":2.25,"manufacturer":"GSK","strength":"500mg","form":""})",
                 R"({"id":"s2","pharmacyId":"p1","name":"Panadol Night","barcode":"6291002","barcodes":["777"],"qty":3,"unitCostPrice":2,"unitSalePrice":3})",
                 R"({"id":"s3","pharmacyId":"p1","name":"Brufen","looseBarcode":"LB-5","materialId":41,"qty":1,"unitCostPrice":4,"unitSalePrice":5})",
                 R"({"id":"s4","pharmacyId":"p2","name":"Panadol Other","barcode":"999","qty":1})"})
            l.append(json(r));
        db().accWriteAll(AccountingDB::kStock(), l);
    }

    std::unique_ptr<LineAutocompleteModel> make(Mode mode)
    {
        auto m = std::make_unique<LineAutocompleteModel>(QStringLiteral("p1"), mode, &line);
        m->setCatalogueSearch(catalogue.search());
        m->setOnPicked([this] { ++picks; });
        m->setOnTyped([this] { ++typed; });
        // The field has to count as focused, since a reply that arrives without focus does not
        // open the box.
        m->setFocused(true);
        return m;
    }
    // Typing as the field does it: the line's name follows the input.
    void type(LineAutocompleteModel &m, const QString &text)
    {
        // Comes before input() because enter() submits whatever name the line holds at that
        // moment.
        line.setText(Field::Name, text);
        m.input(text);
    }
    void enter(LineAutocompleteModel &m)
    {
        // The submit task may wait for a catalogue reply that the test gives later, so it is left
        // running instead of being waited for, which would hang here.
        async::detach(m.submit(line.name()));
        settle();
    }

    InvoiceLine line{InvoiceLine::Init{true}};
    FakeCatalogue catalogue;
    int picks = 0;
    int typed = 0;
};

TEST_F(LineFieldTest, BlankTextHidesAndLooksNothingUp)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("pana"));
    ASSERT_TRUE(m->boxWanted());
    type(*m, QStringLiteral("   "));
    EXPECT_FALSE(m->boxWanted());
    // Blank input still counts as typing, so the callback runs for both inputs although only the
    // first one starts a lookup.
    EXPECT_EQ(typed, 2);
    EXPECT_EQ(catalogue.calls.size(), 1);
}

TEST_F(LineFieldTest, StockHitsFirstThenCatalogueMaterialsNotStocked)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral(" Pana "));
    EXPECT_EQ(names(m->stockHits()), (QStringList{"Panadol Extra", "Panadol Night"}));
    ASSERT_EQ(catalogue.calls.size(), 1);
    EXPECT_EQ(catalogue.calls[0].q, QStringLiteral("Pana")); // trimmed, letter case kept
    EXPECT_EQ(catalogue.calls[0].perPage, 8);
    // Four of the five results drop out. Number 41 is the material of s3, " 777" equals the extra
    // barcode of s2 once trimmed, "panadol  EXTRA" equals a stocked name when case and repeated
    // spaces are ignored, and the last entry is not a record.
    catalogue.reply(0, R"({"results":[
        {"id":41,"name":"Brufen 400"},
        {"id":50,"name":"X","barcodes":["1"," 777"]},
        {"id":51,"name":"panadol  EXTRA"},
        {"id":52,"name":"Panadol Cold","type":"drug"},
        "not a map"]})");
    EXPECT_EQ(names(m->catalogueHits()), (QStringList{"Panadol Cold"}));
    EXPECT_TRUE(m->boxWanted());
}

TEST_F(LineFieldTest, OnlyTheNewestKeystrokesReplyCounts)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("zz"));
    type(*m, QStringLiteral("zzy"));
    EXPECT_FALSE(m->boxWanted());
    // The newer request is answered first. The older reply then arrives last and must not replace
    // its result.
    catalogue.reply(1, R"({"results":[{"id":2,"name":"new"}]})");
    catalogue.reply(0, R"({"results":[{"id":1,"name":"old"}]})");
    EXPECT_EQ(names(m->catalogueHits()), QStringList{"new"});
    EXPECT_TRUE(m->boxWanted());
    type(*m, QStringLiteral("zzyx"));
    catalogue.fail(2); // offline: nothing shown, nothing said
    EXPECT_FALSE(m->boxWanted());
}

TEST_F(LineFieldTest, ReplyAfterAPickOrAfterLeavingTheFieldDoesNotOpenTheBox)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("pana"));
    m->pickStock(m->stockHits().first().toMap());
    // The pick does not cancel the request already sent, so its reply still arrives and has to be
    // ignored.
    catalogue.reply(0, R"({"results":[{"id":9,"name":"Panadol Cold"}]})");
    EXPECT_FALSE(m->boxWanted());

    type(*m, QStringLiteral("zz"));
    m->setFocused(false);
    catalogue.reply(1, R"({"results":[{"id":9,"name":"zz"}]})");
    EXPECT_FALSE(m->boxWanted());
}

TEST_F(LineFieldTest, FocusLossHidesAfterTheDelayAndTypingCancelsIt)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("pana"));
    m->setFocused(false);
    EXPECT_TRUE(m->hidePending());
    m->setFocused(true); // regaining the focus leaves the hide pending
    EXPECT_TRUE(m->hidePending());
    type(*m, QStringLiteral("panad"));
    EXPECT_FALSE(m->hidePending());
    m->setFocused(false);
    // Waits for the real delay to run out, as nothing after the focus loss cancels it this time.
    ASSERT_TRUE(spinUntil([&] { return !m->boxWanted(); }));
}

struct PickCase
{
    const char *name;
    Mode mode;
    // Chooses which pick method runs, and with it which kind of old data the line starts with.
    bool catalogue;
    const char *record;
    const char *expectName;
    const char *expectPrice;
    const char *expectData; // JSON of the line's data after the pick
};

// LineFieldTest is already a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LinePicks : public LineFieldTest, public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(LinePicks, FillTheLineForTheMode)
{
    const PickCase &c = GetParam();
    auto m = make(c.mode);
    // A price no record contains, so a pick that leaves the price alone can be told from one that
    // sets it.
    line.setText(Field::Price, QStringLiteral("9.99"));
    line.setText(Field::Qty, QStringLiteral("4"));
    // A pick of the other kind first: a line carries one item source only.
    line.setData(rec(c.catalogue ? R"({"stockId":"s9","barcode":"old"})"
                                 : R"({"materialId":3,"materialType":"drug","refSalePrice":0,"barcode":"old"})"));
    if (c.catalogue)
        m->pickCatalogue(rec(c.record));
    else
        m->pickStock(rec(c.record));
    EXPECT_EQ(line.name(), QString::fromUtf8(c.expectName));
    EXPECT_EQ(line.price(), QString::fromUtf8(c.expectPrice));
    // Both sides are written out by the same function, so spacing in the expected JSON does not
    // matter, but the order of the keys does. The old source's keys must be gone too.
    EXPECT_EQ(QString::fromUtf8(js::toJson(line.data())), QString::fromUtf8(js::toJson(json(c.expectData))));
    EXPECT_EQ(line.qty(), QStringLiteral("4"));
    EXPECT_EQ(picks, 1);
}

// Stock picks take the sale price in Sale mode and the cost otherwise, and a missing price becomes
// "0.00". A catalogue pick without a cost keeps the typed 9.99 instead. Empty-like values such as
// a strength of 0 turn into empty text, yet a reference sale price of 0 stays 0; only a missing
// one becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinePicks,
    ::testing::Values(
        PickCase{"purchase_stock_cost", Mode::Purchase, false,
                 R"({"id":"s1","name":"A","barcode":"1","unitCostPrice":1.5,"unitSalePrice":2,"manufacturer":"M","strength":0})",
                 "A", "1.50",
                 R"({"barcode":"1","stockId":"s1","manufacturer":"M","strength":"","form":""})"},
        PickCase{"sale_stock_sale_price", Mode::Sale, false,
                 R"({"id":"s1","name":"A","unitCostPrice":1.5,"unitSalePrice":"2.5"})", "A", "2.50",
                 R"({"barcode":"","stockId":"s1","manufacturer":"","strength":"","form":""})"},
        PickCase{"reminder_stock_cost", Mode::Reminder, false,
                 R"({"id":"s1","name":"A","unitCostPrice":3,"unitSalePrice":4})", "A", "3.00",
                 R"({"barcode":"","stockId":"s1","manufacturer":"","strength":"","form":""})"},
        PickCase{"stock_without_name_or_price", Mode::Purchase, false, R"({"id":"s1"})", "", "0.00",
                 R"({"barcode":"","stockId":"s1","manufacturer":"","strength":"","form":""})"},
        PickCase{"purchase_catalogue_cost", Mode::Purchase, true,
                 R"({"id":7,"name":"C","type":"drug","barcode":"62","default_cost_price":"1.2","default_sale_price":0,"form":"tab"})",
                 "C", "1.20",
                 R"({"barcode":"62","materialId":7,"materialType":"drug","refSalePrice":0,"manufacturer":"","strength":"","form":"tab"})"},
        PickCase{"catalogue_without_cost_keeps_price", Mode::Reminder, true,
                 R"({"id":7,"name":"C","default_cost_price":null})", "C", "9.99",
                 R"({"barcode":"","materialId":7,"materialType":"","refSalePrice":"","manufacturer":"","strength":"","form":""})"}),
    vamlor::test::CaseName());

TEST_F(LineFieldTest, SaleCatalogueStockedByBarcodeUsesThatItemSilently)
{
    auto m = make(Mode::Sale);
    QStringList notices;
    QObject::connect(m.get(), &LineAutocompleteModel::notice, [&](const QString &t) { notices.append(t); });
    const qsizetype before = db().getStock(QStringLiteral("p1")).size();
    // The catalogue name "Night" differs from the stocked "Panadol Night", so the match can only
    // come from barcode 777, which s2 lists as an extra one.
    m->pickCatalogue(rec(R"({"id":90,"name":"Night","barcodes":["777"]})"));
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s2"));
    EXPECT_EQ(line.price(), QStringLiteral("3.00"));
    EXPECT_EQ(notices.size(), 0);
    EXPECT_EQ(db().getStock(QStringLiteral("p1")).size(), before);
}

TEST_F(LineFieldTest, SaleCatalogueNotStockedAddsItAtQuantityZero)
{
    auto m = make(Mode::Sale);
    QStringList notices;
    QObject::connect(m.get(), &LineAutocompleteModel::notice, [&](const QString &t) { notices.append(t); });
    m->pickCatalogue(rec(R"({"id":91,"name":"فيتامين سي","type":"drug","barcode":"555","default_sale_price":"7"})"));
    const List stock = db().getStock(QStringLiteral("p1"));
    // The new item is expected at the front of the stock list.
    const Record added = stock.first().toMap();
    EXPECT_EQ(added.value(QStringLiteral("materialId")), 91);
    EXPECT_EQ(added.value(QStringLiteral("qty")), 0);
    // The line must point at the stock item just created, not only at the catalogue material.
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), added.value(QStringLiteral("id")));
    EXPECT_EQ(line.price(), QStringLiteral("7.00"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0],
              QString::fromUtf8("أُضيف \"فيتامين سي\" من شجرة المواد إلى مخزون الصيدلية بكمية 0"));
}

// Making the stock item for a catalogue pick writes the books: on a full
// disk the user is told, the line stays as it was and nothing is thrown
// into the event loop.
TEST_F(LineFieldTest, SaleCatalogueOnAFullDiskTellsAndLeavesTheLine)
{
    auto m = make(Mode::Sale);
    QStringList failures;
    QObject::connect(m.get(), &LineAutocompleteModel::failed, [&](const QString &t) { failures.append(t); });
    line.setText(Field::Name, QStringLiteral("فيتا"));
    // Read before the disk fails, so that the later count shows whether a half-made item stayed
    // behind.
    const qsizetype before = db().getStock(QStringLiteral("p1")).size();
    {
        // The inner block limits the failure object to the pick itself, ahead of the stock being
        // read back.
        FullDisk disk;
        EXPECT_NO_THROW(m->pickCatalogue(rec(R"({"id":91,"name":"فيتامين سي","type":"drug","barcode":"555"})")));
    }
    EXPECT_EQ(failures, QStringList{AccountingDB::saveFailedMessage()});
    EXPECT_EQ(db().getStock(QStringLiteral("p1")).size(), before);
    EXPECT_FALSE(line.data().contains(QStringLiteral("stockId")));
    EXPECT_EQ(line.name(), QStringLiteral("فيتا"));
    EXPECT_EQ(picks, 0);
}

TEST_F(LineFieldTest, EnterTakesAnExactCodeBeforeTheShownHits)
{
    auto m = make(Mode::Purchase);
    // "777" is an extra barcode of the second item; the first hit would be
    // another item if it were shown first.
    type(*m, QStringLiteral("6291"));
    // Only the loose barcode of s3 equals this text, so it also shows that Enter checks more than
    // the main barcode.
    type(*m, QStringLiteral("LB-5"));
    enter(*m);
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s3"));
    // The spaces show that the code is trimmed before it is compared.
    type(*m, QStringLiteral(" 777 "));
    enter(*m);
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s2"));
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(catalogue.calls.size(), 3); // the keystrokes' lookups only
}

TEST_F(LineFieldTest, EnterTakesTheFirstShownStockThenCatalogueHit)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("night"));
    enter(*m);
    EXPECT_EQ(line.data().value(QStringLiteral("stockId")), QStringLiteral("s2"));

    type(*m, QStringLiteral("cold"));
    // Index 1, because typing "night" made request 0, which is never answered.
    catalogue.reply(1, R"({"results":[{"id":60,"name":"Cold A"},{"id":61,"name":"Cold B"}]})");
    enter(*m);
    EXPECT_EQ(line.data().value(QStringLiteral("materialId")), 60);
    EXPECT_EQ(picks, 2);
}

TEST_F(LineFieldTest, EnterWithNothingShownSearchesAndPrefersABarcodeMatch)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("8001"));
    // Failing the keystroke's own lookup leaves nothing shown, so Enter has to send a second
    // request.
    catalogue.fail(0);
    enter(*m);
    ASSERT_EQ(catalogue.calls.size(), 2);
    EXPECT_EQ(catalogue.calls[1].q, QStringLiteral("8001"));
    // The first result would win by position, but the second carries the typed code once its
    // leading space is trimmed, so it is taken.
    catalogue.reply(1, R"({"results":[{"id":1,"name":"first"},{"id":2,"name":"coded","barcodes":[" 8001"]}]})");
    EXPECT_EQ(line.data().value(QStringLiteral("materialId")), 2);
    EXPECT_EQ(line.name(), QStringLiteral("coded"));
    EXPECT_EQ(picks, 1);
}

TEST_F(LineFieldTest, EnterThatFindsNothingKeepsTheTypedLine)
{
    auto m = make(Mode::Purchase);
    line.setData(rec(R"({"note":1})"));
    type(*m, QStringLiteral("مستحضر محلي"));
    enter(*m);
    catalogue.reply(1, R"({"results":[]})");
    // The picked callback runs even though nothing was found, so a product typed by hand is
    // accepted and the line's data stays untouched.
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(line.name(), QString::fromUtf8("مستحضر محلي"));
    EXPECT_EQ(QString::fromUtf8(js::toJson(line.data())), QStringLiteral(R"({"note":1})"));
}

// The user went on typing while the Enter search was on its way: the old
// Enter neither fills the line nor moves the focus on to the quantity.
TEST_F(LineFieldTest, EnterSearchOvertakenByTypingIsLeftAlone)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("zz"));
    enter(*m);
    type(*m, QStringLiteral("zzq"));
    // Request 0 belongs to "zz", 1 to the Enter search and 2 to "zzq", so this answers the
    // overtaken Enter.
    catalogue.reply(1, R"({"results":[{"id":5,"name":"zz"}]})");
    EXPECT_EQ(line.name(), QStringLiteral("zzq"));
    EXPECT_FALSE(line.data().contains(QStringLiteral("materialId")));
    EXPECT_EQ(picks, 0);
}

TEST_F(LineFieldTest, ReplyAfterTheFieldWentAwayIsDropped)
{
    auto m = make(Mode::Purchase);
    type(*m, QStringLiteral("zz"));
    enter(*m);
    // Destroys the model while both the keystroke's lookup and the Enter search are waiting. Their
    // replies below resume coroutines whose model no longer exists, so neither may touch it or the
    // line.
    m.reset();
    catalogue.reply(0, R"({"results":[{"id":5,"name":"zz"}]})");
    catalogue.reply(1, R"({"results":[{"id":5,"name":"zz"}]})");
    EXPECT_EQ(picks, 0);
    EXPECT_FALSE(line.data().contains(QStringLiteral("materialId")));
}

TEST_F(LineFieldTest, RowTextsFollowTheMode)
{
    auto purchase = make(Mode::Purchase);
    auto sale = make(Mode::Sale);
    const Record item = rec(R"({"name":"A","qty":3,"unitCostPrice":1,"unitSalePrice":2,"manufacturer":"M","form":"tab"})");
    EXPECT_EQ(purchase->stockRow(item).subtitle, QString::fromUtf8("باركود: — · متوفر: 3 · 1.00 ل.س"));
    EXPECT_EQ(sale->stockRow(item).subtitle, QString::fromUtf8("باركود: — · متوفر: 3 · 2.00 ل.س"));
    // The missing strength is skipped together with its separator.
    EXPECT_EQ(sale->stockRow(item).specs, QString::fromUtf8("M · tab"));
    const Record drug = rec(R"({"name":"D","type":"drug","barcode":"62","default_cost_price":null,"default_sale_price":4})");
    const auto p = purchase->catalogueRow(drug);
    EXPECT_EQ(p.tag, QString::fromUtf8(" (دواء — فهرس مشترك)"));
    EXPECT_EQ(p.tagColor, 0xFF1565C0u);
    // A null price shows a dash, not 0.00, so an unknown price cannot be read as free.
    EXPECT_EQ(p.subtitle, QString::fromUtf8("باركود: 62 · سعر شراء مرجعي: —"));
    EXPECT_EQ(sale->catalogueRow(rec(R"({"name":"N","type":"other"})")).subtitle,
              QString::fromUtf8("باركود: — · سعر بيع مرجعي: — · غير موجود في المخزون"));
    // Without a type the material is labelled as a non-drug.
    EXPECT_EQ(sale->catalogueRow(rec(R"({"name":"N"})")).tag, QString::fromUtf8(" (غير دواء — فهرس مشترك)"));
}

TEST(InvoiceLineTest, StartsAsANewLine)
{
    InvoiceLine line;
    EXPECT_EQ(line.qty(), QStringLiteral("1"));
    EXPECT_EQ(line.price(), QStringLiteral("0.00"));
    EXPECT_EQ(line.gift(), QStringLiteral("0"));
    EXPECT_EQ(line.discount(), QStringLiteral("0"));
    EXPECT_TRUE(line.name().isEmpty() && line.batch().isEmpty() && line.expiry().isEmpty());
    EXPECT_TRUE(line.data().isEmpty());
    EXPECT_FALSE(line.typed());
    InvoiceLine given(InvoiceLine::Init{true, QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("1")});
    EXPECT_TRUE(given.typed());
    // Joining "2", "5" and "1" checks all three values at once and would show two of them swapped.
    EXPECT_EQ(given.qty() + given.price() + given.gift(), QStringLiteral("251"));
}

TEST(InvoiceLineTest, CopyKeepsPresentNonEmptyItemKeysInOrder)
{
    InvoiceLine line;
    // Null and empty text count as absent, while 0 and false are real values and are kept. The key
    // "extra" is not an item key and is dropped. The copy has its own fixed order: "form" comes
    // first here and last in the result.
    line.setData(rec(R"({"form":"tab","refSalePrice":"","stockId":null,"materialId":0,"barcode":"","extra":1,
                        "strength":false,"materialType":"drug"})"));
    EXPECT_EQ(QString::fromUtf8(js::toJson(line.copiedItemData())),
              QStringLiteral(R"({"materialId":0,"materialType":"drug","strength":false,"form":"tab"})"));
}

TEST(InvoiceLineTest, TellsOnlyRealChanges)
{
    InvoiceLine line;
    int spy = 0;
    QObject::connect(&line, &InvoiceLine::textChanged, [&] { ++spy; });
    // A new line already has quantity "1", so this sets the same text again and must not signal.
    line.setText(Field::Qty, QStringLiteral("1"));
    line.setText(Field::Qty, QStringLiteral("2"));
    EXPECT_EQ(spy, 1);
}

class StockFieldTest : public LineFieldTest
{
};

TEST_F(StockFieldTest, SuggestsTheFirstMatchesAndHandsThePickOver)
{
    List l;
    // One arg(i) fills every %1, so item 12 gets id m12, barcode 412 and loose barcode L12.
    for (int i = 0; i < 15; ++i)
        l.append(json(QStringLiteral(R"({"id":"m%1","pharmacyId":"p1","name":"مادة %1","barcode":"4%1","looseBarcode":"L%1"})")
                          .arg(i).toUtf8().constData()));
    db().accWriteAll(AccountingDB::kStock(), l);
    models::StockSearchModel m(QStringLiteral("p1"));
    int changes = 0;
    QList<Record> picked;
    m.setOnChanged([&] { ++changes; });
    m.setOnPicked([&](const Record &r) { picked.append(r); });
    m.input(QString::fromUtf8("مادة"));
    // All 15 names match, so this shows the limit of ten suggestions.
    EXPECT_EQ(m.suggestions().size(), 10);
    EXPECT_EQ(m.suggestions().first().toMap().value(QStringLiteral("id")), QStringLiteral("m0"));
    // Lower case on purpose: it has to find the loose barcode L12, and no other item contains it.
    m.input(QStringLiteral("l12"));
    ASSERT_EQ(m.suggestions().size(), 1);
    m.input(QStringLiteral("41"));
    EXPECT_EQ(m.suggestions().size(), 6); // 41 and 410..414
    m.input(QStringLiteral("zz"));
    EXPECT_FALSE(m.listWanted());
    m.input(QStringLiteral("  "));
    // One change for each of the five inputs so far, including those that end with nothing to
    // show.
    EXPECT_EQ(changes, 5);
    // Matches L1 and L10 to L14; the first in stock order is m1, which is the one picked.
    m.input(QStringLiteral("l1"));
    m.pick(m.suggestions().first().toMap());
    EXPECT_FALSE(m.listWanted());
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0].value(QStringLiteral("id")), QStringLiteral("m1"));
}

} // namespace
} // namespace vamlor::test
