/*
 * Checks how typed or scanned text becomes a pick, from the local stock or from the online
 * catalogue. Local hits come from search lookups that small books build at the first key and large
 * books build in the background, while catalogue replies are held by a timer until the test
 * releases them. The model is driven as a page would drive it: input, then the hits or pickFirst,
 * then done. Catalogue replies arrive only while the event loop runs, so tests spin after
 * answering.
 */
#include "pos_fixture.h"

#include "acc/lookup_warmup.h"
#include "acc/stock_search.h"
#include "models/pos/pos_search_model.h"

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;
using models::PosSearchModel;

// Both pointers are taken by value, so the timer and the reply live as long as the suspended
// coroutine. The reply is read only after the timeout, which lets the test fill it in later.
QCoro::Task<Record> posHeldSearch(std::shared_ptr<QTimer> gate, std::shared_ptr<Record> reply)
{
    co_await qCoro(gate.get(), &QTimer::timeout);
    co_return *reply;
}

// Copies share one timer and one reply through the pointers, so answering the copy kept in
// searches releases the coroutine that was started from the original.
struct HeldSearch
{
    QString q;
    std::shared_ptr<QTimer> gate = std::make_shared<QTimer>();
    std::shared_ptr<Record> reply = std::make_shared<Record>();
    void answer(const char *json) const
    {
        *reply = rec(json);
        // The reply is stored before the timer starts. A zero timeout fires on a later pass of the
        // event loop, not inside answer.
        gate->setSingleShot(true);
        gate->start(0);
    }
};

class PosSearch : public PosModelTest
{
protected:
    void SetUp() override
    {
        PosModelTest::SetUp();
        // An item whose name holds the digits of another item's barcode,
        // stored first; a loose barcode of a strip item.
        Record named;
        named.insert("barcode"_L1, u"7001"_s);
        addItem(u"n1"_s, u"فيتامين 500"_s, 5, 10, 0, named);
        Record coded;
        coded.insert("barcode"_L1, u"500"_s);
        addItem(u"c1"_s, u"شراب"_s, 5, 10, 0, coded);
        Record lettered;
        lettered.insert("barcode"_L1, u"ABC-9"_s);
        addItem(u"x1"_s, u"مرهم abc-9 جديد"_s, 5, 10);
        addItem(u"x2"_s, u"كريم"_s, 5, 10, 0, lettered);
        Record strip;
        strip.insert("barcode"_L1, u"800"_s);
        strip.insert("looseBarcode"_L1, u"L500"_s);
        strip.insert("unitsPerPack"_L1, 10);
        addItem(u"s1"_s, u"شريط"_s, 5, 100, 0, strip);
        Record linked;
        linked.insert("materialId"_L1, 900);
        addItem(u"k1"_s, u"أوغمنتين"_s, 5, 10, 0, linked);
    }
    PosSearchModel::Backend backend()
    {
        PosSearchModel::Backend b;
        // Each request is recorded in the order it was made, so searches[0] belongs to the oldest
        // text that was sent out.
        b.searchMaterials = [this](QString q, int) {
            HeldSearch h;
            h.q = q;
            searches.append(h);
            return posHeldSearch(h.gate, h.reply);
        };
        return b;
    }
    QList<HeldSearch> searches;
};

struct EnterCase
{
    const char *name;
    QString typed;
    QString id;
    QString unit;
};

class PosSearchEnter : public PosSearch, public ::testing::WithParamInterface<EnterCase>
{
};

TEST_P(PosSearchEnter, LooseBarcodeThenExactBarcodeThenFirstHit)
{
    PosSearchModel m(kPosPid, backend());
    m.input(GetParam().typed);
    // The barcode steps ask for equality without regard to case or outer spaces. "500" equals the
    // barcode of c1 and beats n1, which was stored earlier and has 500 in its name; "l500" equals
    // the loose barcode of s1 and so picks the loose unit. "50" equals no barcode, so the first
    // hit, n1, is taken.
    const PosSearchModel::Pick pick = m.pickFirst();
    ASSERT_EQ(pick.kind, PosSearchModel::Pick::Kind::Stock);
    EXPECT_EQ(js::jsStr(pick.id), GetParam().id);
    EXPECT_EQ(pick.unit, GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(
    Scans, PosSearchEnter,
    ::testing::Values(EnterCase{"exactBarcodeBeatsAName", u"500"_s, u"c1"_s, u"pack"_s},
                      EnterCase{"trimmedAndWithoutCase", u"  abc-9 "_s, u"x2"_s, u"pack"_s},
                      EnterCase{"looseBarcodeFirst", u"l500"_s, u"s1"_s, u"loose"_s},
                      EnterCase{"partialTakesTheFirstHit", u"50"_s, u"n1"_s, u"pack"_s}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PosSearch, OnlyTheLatestReplyCountsAndStockedMaterialsAreNotOffered)
{
    PosSearchModel m(kPosPid, backend());
    m.input(u"أو"_s);
    m.input(u"أوغ"_s);
    ASSERT_EQ(searches.size(), 2);
    EXPECT_EQ(m.localHits().size(), 1);
    searches[0].answer(R"({"results":[{"id":1,"name":"قديم"}]})");
    spin();
    EXPECT_TRUE(m.catalogueHits().isEmpty());
    // Of three results only 902 is left: 900 is the material id linked to k1, and 901 has the same
    // name as k1 though its id differs.
    searches[1].answer(R"({"results":[{"id":900,"name":"مرتبط"},{"id":901,"name":"أوغمنتين"},{"id":902,"name":"أوغمنتين فوار"}]})");
    ASSERT_TRUE(spinUntil([&] { return !m.catalogueHits().isEmpty(); }));
    ASSERT_EQ(m.catalogueHits().size(), 1);
    EXPECT_EQ(m.catalogueHits().at(0).toMap().value("id"_L1).toInteger(), 902);

    // Blank text hides the list and asks nothing; a reply for an older text
    // after the text changed back within the same request is still dropped.
    m.input(u"   "_s);
    EXPECT_FALSE(m.overlayVisible());
    EXPECT_EQ(searches.size(), 2);
    m.input(u"zzz"_s);
    // Picked before the reply is released: no stock item matches and the catalogue is still empty,
    // so there is nothing to pick. The same call after the reply gives the catalogue entry.
    const PosSearchModel::Pick none = m.pickFirst();
    searches[2].answer(R"({"results":[{"id":5,"name":"zzz"}]})");
    ASSERT_TRUE(spinUntil([&] { return !m.catalogueHits().isEmpty(); }));
    EXPECT_EQ(none.kind, PosSearchModel::Pick::Kind::None);
    EXPECT_EQ(m.pickFirst().kind, PosSearchModel::Pick::Kind::Catalogue);
    m.done();
    EXPECT_TRUE(m.text().isEmpty());
    EXPECT_FALSE(m.overlayVisible());
}

// Right after start-up on large books the stock's search lookups are still
// being built: a key must not build them on the interface thread. The list
// says so, then shows the hits of the text as it is by then, by itself.
TEST_F(PosSearch, AKeyBeforeTheLookupsAreBuiltWaitsForThemAndThenSearches)
{
    List stock = db().accReadAll(acc::AccountingDB::kStock());
    // The loop alone adds one item more than kIndexedInAStep, so the stock is too large for the
    // lookups to be built at the first key. The bulk names and barcodes match none of the texts
    // typed below.
    for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i) {
        Record item;
        item.insert("id"_L1, u"bulk%1"_s.arg(i));
        item.insert("pharmacyId"_L1, kPosPid);
        item.insert("name"_L1, u"صنف %1"_s.arg(i));
        item.insert("barcode"_L1, u"99%1"_s.arg(i));
        stock.append(item);
    }
    db().accWriteAllLocal(acc::AccountingDB::kStock(), stock);
    ASSERT_FALSE(acc::StockSearch::isWarm(db()));

    // The empty backend has no catalogue search, so only the local stock can supply hits here.
    PosSearchModel m(kPosPid, {});
    int told = 0;
    QObject::connect(&m, &PosSearchModel::changed, [&told] { ++told; });
    m.input(u"شر"_s);
    EXPECT_TRUE(m.preparing());
    EXPECT_TRUE(m.overlayVisible());
    EXPECT_TRUE(m.localHits().isEmpty());
    EXPECT_EQ(told, 1);
    // The text changes while the lookups are still being built. "شر" would match both شراب and
    // شريط, so the single hit s1 shows that the search ran with the newer text.
    m.input(u"شريط"_s);
    ASSERT_TRUE(spinUntil([&] { return !m.preparing(); }));
    EXPECT_TRUE(acc::StockSearch::isWarm(db()));
    ASSERT_EQ(m.localHits().size(), 1);
    EXPECT_EQ(m.localHits().at(0).toMap().value("id"_L1).toString(), u"s1"_s);
    // Once built, every key searches at once.
    m.input(u"شراب"_s);
    EXPECT_FALSE(m.preparing());
    ASSERT_EQ(m.localHits().size(), 1);
    EXPECT_EQ(m.localHits().at(0).toMap().value("id"_L1).toString(), u"c1"_s);
}

// Small books build their lookups at the first key: nothing to wait for.
TEST_F(PosSearch, SmallBooksSearchAtTheFirstKey)
{
    // Filling the stock in SetUp must leave the lookups unbuilt, or the first key would have
    // nothing to build and the test would prove nothing.
    ASSERT_FALSE(acc::StockSearch::isWarm(db()));
    PosSearchModel m(kPosPid, {});
    m.input(u"شراب"_s);
    EXPECT_FALSE(m.preparing());
    ASSERT_EQ(m.localHits().size(), 1);
}

} // namespace
} // namespace vamlor::test::pos
