/*
 * Checks how stock items are tied to catalogue materials, first through plain functions and then
 * through the store and a fake HTTP catalogue. Tables of cases cover name keys, barcode lists and
 * the patch a material gives an item. The store tests put items into the stock, set the
 * catalogue's replies, run a coroutine to its end, and then read back both the items and the
 * requests that were sent. The store and the picture cache are shared state, so the fixture opens
 * fresh books once the fake clock and random source are in place, and clears up after each test.
 */
#include "acc/fresh_books.h"
#include "acc/accounting_db.h"
#include "acc/material_link.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"
#include "support/api_test_base.h"

#include <optional>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <ostream>

namespace vamlor::test {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using accstore::json;
using accstore::rec;

// Comparing JSON text makes the type count as well as the content: 12 and "12" differ, and so do
// records whose keys stand in another order.
QString txt(const Value &v)
{
    return QString::fromUtf8(js::toJson(v));
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// A query value of a request; the client form-encodes a blank as "+".
QString queryValue(const api::HttpRequest &request, const QString &name)
{
    // The plus signs are replaced while the query is still encoded. At that point a real plus is
    // written %2B and stays apart from a blank; after decoding the two would look the same.
    QString encoded = request.url.query(QUrl::FullyEncoded);
    encoded.replace(u'+', QStringLiteral("%20"));
    return QUrlQuery(encoded).queryItemValue(name, QUrl::FullyDecoded);
}

// --- name keys and barcode lists ------------------------------------------------

struct NameCase {
    const char *name;
    const char *a;
    const char *b;
    // Whether both names must give the same key. The false cases guard against a key so loose that
    // different medicines meet.
    bool same;
};

class NameKeys : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NameKeys, MatchWhenOnlyWritingVariantsDiffer)
{
    const NameCase &c = GetParam();
    EXPECT_EQ(acc::normalizeMaterialName(u8(c.a)) == acc::normalizeMaterialName(u8(c.b)), c.same)
        << acc::normalizeMaterialName(u8(c.a)).toStdString() << " | "
        << acc::normalizeMaterialName(u8(c.b)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CatalogueLink, NameKeys,
    ::testing::Values(NameCase{"diacritics", "بَنَادُول", "بنادول", true},
                      NameCase{"alefForms", "إيبوبروفين أموكسيل آمن", "ايبوبروفين اموكسيل امن", true},
                      NameCase{"taaMarbuta", "كريمة", "كريمه", true},
                      NameCase{"caseAndSpaces", "  Panadol \t\u00A0 Extra ", "panadol extra", true},
                      NameCase{"blanksAroundADiacriticFormOneRun", "بنادول \u064B اكسترا", "بنادول اكسترا", true},
                      NameCase{"otherLettersDiffer", "بنادول", "بانادول", false},
                      NameCase{"wordsStayApart", "بنادولاكسترا", "بنادول اكسترا", false}),
    vamlor::test::CaseName());

TEST(CatalogueLinkBarcodes, ListsKeepTruthyTextsAndOnlyTheMaterialsAreDistinct)
{
    // The primary barcode comes first, then the list: 222 is added, the second 111 is dropped, 0,
    // null and the empty text are skipped, and the number 333 turns into text.
    const Record m = rec(R"({"barcode":"111","barcodes":["222","111",0,null,"",333]})");
    EXPECT_EQ(acc::materialBarcodes(m), QStringList({"111", "222", "333"}));
    const Record s = rec(R"({"barcode":"111","barcodes":["111","222"]})");
    // An item's list keeps repeats, so the primary 111 and the 111 in the list both appear.
    EXPECT_EQ(acc::itemBarcodes(s), QStringList({"111", "111", "222"}));
    // A "barcodes" value that is a text and not a list counts as no barcodes.
    EXPECT_EQ(acc::itemBarcodes(rec(R"({"barcode":null,"barcodes":"x"})")), QStringList());

    // The barcode asked for is trimmed, and a number matches its text form. Blank and null match
    // nothing, and "22" does not match "222", because the whole code must be equal.
    EXPECT_TRUE(acc::materialHasBarcode(m, QStringLiteral(" 222 ")));
    EXPECT_TRUE(acc::materialHasBarcode(m, 333));
    EXPECT_FALSE(acc::materialHasBarcode(m, QStringLiteral("   ")));
    EXPECT_FALSE(acc::materialHasBarcode(m, Value(nullptr)));
    EXPECT_FALSE(acc::materialHasBarcode(m, QStringLiteral("22")));
}

// --- the catalogue patch over stock/catalogue pairs -------------------------------

struct PatchCase {
    const char *name;
    const char *item;
    const char *material;
    // Holds just the keys that must change. An extra key fails the case as surely as a missing
    // one, since the whole patch is compared.
    const char *patch; // the expected patch as JSON
};

class CataloguePatch : public ::testing::TestWithParam<PatchCase>
{
};

TEST_P(CataloguePatch, ChangesExactlyWhatTheCatalogueChanged)
{
    const PatchCase &c = GetParam();
    const Record patch = acc::drugCatalogPatch(rec(c.item), rec(c.material));
    EXPECT_EQ(txt(patch), txt(json(c.patch)));
}

// The item's "catalogBarcodes" remembers which codes came from the catalogue; the rest are its
// own. With A from the catalogue and X its own, a material that now has B replaces A, and X stays
// in the list, so "barcodes" is not in the patch. With C and D from the catalogue and X its own, C
// becomes primary and the list becomes D, X. An empty catalogue list moves the first own code up
// to primary. For prices, null and text that is no number change nothing, while empty text reads
// as 0.
INSTANTIATE_TEST_SUITE_P(
    CatalogueLink, CataloguePatch,
    ::testing::Values(
        PatchCase{"firstRefreshAlwaysWritesCatalogueBarcodes",
                  R"({"name":"Panadol","barcode":"A","barcodes":[],"unitSalePrice":12})",
                  R"({"name":"Panadol","barcode":"A","default_sale_price":12})",
                  R"({"catalogBarcodes":["A"]})"},
        PatchCase{"secondRefreshWithTheSameDataChangesNothing",
                  R"({"name":"Panadol","barcode":"A","barcodes":[],"catalogBarcodes":["A"],"unitSalePrice":12})",
                  R"({"name":"Panadol","barcode":"A","default_sale_price":12})", R"({})"},
        PatchCase{"oldCatalogueBarcodeGoesOwnBarcodeStays",
                  R"({"barcode":"A","barcodes":["X"],"catalogBarcodes":["A"]})", R"({"barcode":"B"})",
                  R"({"barcode":"B","catalogBarcodes":["B"]})"},
        PatchCase{"allCatalogueBarcodesRemovedPrimaryBecomesFirstOwn",
                  R"({"barcode":"A","barcodes":["X","Y"],"catalogBarcodes":["A"]})", R"({"barcodes":[]})",
                  R"({"barcode":"X","barcodes":["Y"],"catalogBarcodes":[]})"},
        PatchCase{"allCatalogueBarcodesRemovedAndNoOwnLeavesNoBarcode",
                  R"({"barcode":"A","barcodes":[],"catalogBarcodes":["A"]})", R"({"barcode":null})",
                  R"({"barcode":"","catalogBarcodes":[]})"},
        PatchCase{"ownPrimaryKeptWhenTheCatalogueHasNone",
                  R"({"barcode":"X","barcodes":[],"catalogBarcodes":[]})", R"({})", R"({})"},
        PatchCase{"catalogueBarcodeListWithoutItsPrimaryTakesTheFirst",
                  R"({"barcode":"X","barcodes":[],"catalogBarcodes":[]})", R"({"barcodes":["C","D"]})",
                  R"({"barcode":"C","barcodes":["D","X"],"catalogBarcodes":["C","D"]})"},
        PatchCase{"blankNameNeverErasesTrimmedNameIsWritten",
                  R"({"name":"Old","manufacturer":"GSK","strength":"5mg","catalogBarcodes":[]})",
                  R"({"name":"   ","manufacturer":"  GSK  ","strength":" 10mg ","form":null})",
                  R"({"strength":"10mg"})"},
        PatchCase{"nullPriceLeavesThePrice", R"({"unitSalePrice":12,"catalogBarcodes":[]})",
                  R"({"default_sale_price":null})", R"({})"},
        PatchCase{"emptyPriceTextReadsAsZero", R"({"unitSalePrice":12,"catalogBarcodes":[]})",
                  R"({"default_sale_price":""})", R"({"unitSalePrice":0})"},
        PatchCase{"wholeDoublePriceIsStoredAsAnInteger", R"({"unitSalePrice":"10","catalogBarcodes":[]})",
                  R"({"default_sale_price":12.0})", R"({"unitSalePrice":12})"},
        PatchCase{"priceTextThatIsNoNumberLeavesThePrice", R"({"unitSalePrice":12,"catalogBarcodes":[]})",
                  R"({"default_sale_price":"12 SYP"})", R"({})"}),
    vamlor::test::CaseName());

TEST(CatalogueLinkPatch, AppliedTwiceTheSecondPatchIsEmpty)
{
    // Whatever the pair, the item patched once is up to date.
    const char *items[] = {R"({"name":"x","barcode":"A","barcodes":["X","A"],"catalogBarcodes":["A","Z"]})",
                           R"({"barcode":"","barcodes":[]})", R"({"barcode":"Q","barcodes":["Q","R"]})"};
    // Three items against three materials give nine pairs. For example, the item without barcodes
    // takes R from the second material, and the second patch must then find R already in place.
    const char *materials[] = {R"({"name":"y","barcode":"B","barcodes":["A","C"],"default_sale_price":"7.5"})",
                               R"({"barcodes":["R"]})", R"({})"};
    for (const char *i : items) {
        for (const char *m : materials) {
            Record item = rec(i);
            const Record patch = acc::drugCatalogPatch(item, rec(m));
            // Each patched key replaces the item's old value whole; lists are not merged here.
            for (auto it = patch.cbegin(); it != patch.cend(); ++it)
                item.insert(it.key(), it.value());
            EXPECT_EQ(txt(acc::drugCatalogPatch(item, rec(m))), QStringLiteral("{}")) << i << " / " << m;
        }
    }
}

// --- against the store and a fake catalogue -------------------------------------------

class CatalogueLinkStore : public ApiTestBase
{
protected:
    void SetUp() override
    {
        ApiTestBase::SetUp();
        // The instances point at members of this fixture, so TearDown has to unset them before the
        // fixture is destroyed.
        platform::Clock::setInstance(&clock_);
        platform::RandomSource::setInstance(&random_);
        // Opened after the fake clock and random source are set, so that times and ids made from
        // here on come from them.
        books_.emplace();
        // The picture cache does not belong to the fixture and would otherwise carry answers from
        // one test into the next.
        acc::clearMaterialImageCache();
    }
    void TearDown() override
    {
        acc::clearMaterialImageCache();
        // The books go while the fake clock and random source are still in place, and those are
        // unset afterwards.
        books_.reset();
        platform::Clock::setInstance(nullptr);
        platform::RandomSource::setInstance(nullptr);
        ApiTestBase::TearDown();
    }

    static AccountingDB &store() { return AccountingDB::instance(); }
    // Optional, so that SetUp and TearDown decide when the books open and close, and not the
    // lifetime of the fixture object.
    std::optional<acc::FreshBooks> books_;
    // Writes the given items as the whole stock list, one JSON text for each item.
    static void putStock(std::initializer_list<const char *> items)
    {
        List l;
        for (const char *i : items)
            l.append(json(i));
        store().accWriteAll(AccountingDB::kStock(), l);
    }
    // An id that is not found gives an empty record, so a check on its fields fails with a message
    // and does not stop the run.
    static Record item(const char *id)
    {
        return store().findById(AccountingDB::kStock(), QString::fromLatin1(id)).value_or(Record());
    }
    // The ids of each catalogue-sync request, in order.
    QList<QStringList> syncRequests() const
    {
        // Requests add up over the whole test, so a check after a second run looks at the last
        // entry.
        QList<QStringList> out;
        for (const api::HttpRequest &r : http_.requests()) {
            if (http_.pathOf(r) == u"/materials/catalog-sync")
                out << queryValue(r, QStringLiteral("ids")).split(u',');
        }
        return out;
    }
    // The texts asked for in each catalogue search, in order; like the sync requests they add up
    // over the test.
    QStringList searches() const
    {
        QStringList out;
        for (const api::HttpRequest &r : http_.requests()) {
            if (http_.pathOf(r) == u"/materials")
                out << queryValue(r, QStringLiteral("q"));
        }
        return out;
    }
    // Answers catalog-sync from the materials given, by id text.
    void serveCatalogue(QList<Record> materials)
    {
        // The materials are captured by value, because the handler is called long after this
        // function has returned.
        http_.setHandler([materials](const api::HttpRequest &request, const QString &path) {
            if (path != u"/materials/catalog-sync")
                return FakeReply::json(404, R"({"message":"no"})");
            const QStringList ids =
                queryValue(request, QStringLiteral("ids")).split(u',');
            List results;
            for (const Record &m : materials) {
                // Ids are compared as text, so the number 1001 answers the "1001" of the query. An
                // id without a material, such as 999, is simply missing from the results and
                // causes no error.
                if (ids.contains(js::jsStr(m.value(QStringLiteral("id")))))
                    results.append(m);
            }
            Record answer;
            answer.insert(QStringLiteral("results"), results);
            return FakeReply::json(200, js::toJson(answer));
        });
    }

    platform::FixedClock clock_{1'741'600'000'000};
    accstore::ScriptedRandom random_{7};
};

TEST_F(CatalogueLinkStore, PriceSyncPatchesLinkedDrugsAndReportsChangesOnce)
{
    // Each item stands for one situation: s1 is linked, s2 has no link, s3 holds its link as text,
    // s4 is linked to a material the catalogue does not return, and s5 belongs to another
    // pharmacy.
    putStock({R"({"id":"s1","pharmacyId":"p1","name":"بنادول","barcode":"A","barcodes":["X"],
                 "materialType":"drug","materialId":1001,"unitSalePrice":10})",
              R"({"id":"s2","pharmacyId":"p1","name":"غير مرتبط","materialType":"drug","unitSalePrice":5})",
              R"({"id":"s3","pharmacyId":"p1","name":"شامبو","materialType":"drug","materialId":"1012","unitSalePrice":3})",
              R"({"id":"s4","pharmacyId":"p1","name":"مفقود","materialType":"drug","materialId":999,"unitSalePrice":4})",
              R"({"id":"s5","pharmacyId":"p2","name":"صيدلية أخرى","materialType":"drug","materialId":1001,"unitSalePrice":1})"});
    serveCatalogue({rec(R"({"id":1001,"type":"drug","name":"بنادول 500","barcode":"B","default_sale_price":12})"),
                    rec(R"({"id":1012,"type":"cosmetic","name":"شامبو أطفال","default_sale_price":30})")});

    const Settled<bool> first = settle(acc::syncDrugSalePrices(QStringLiteral("p1")));
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(*first.value);
    EXPECT_EQ(syncRequests(), QList<QStringList>({{"1001", "1012", "999"}}))
        << "one chunk of distinct ids; the unlinked item is not asked for";

    // Without "catalogBarcodes" on the item, A and X both count as its own. The catalogue's B
    // becomes primary, so A moves into the list in front of X.
    const Record s1 = item("s1");
    EXPECT_EQ(txt(s1.value(QStringLiteral("name"))), QStringLiteral("\"بنادول 500\""));
    EXPECT_EQ(txt(s1.value(QStringLiteral("barcode"))), QStringLiteral("\"B\""));
    EXPECT_EQ(txt(s1.value(QStringLiteral("barcodes"))), QStringLiteral(R"(["A","X"])"))
        << "the item's barcodes were its own before the first refresh";
    EXPECT_EQ(txt(s1.value(QStringLiteral("catalogBarcodes"))), QStringLiteral(R"(["B"])"));
    EXPECT_EQ(txt(s1.value(QStringLiteral("unitSalePrice"))), QStringLiteral("12"));
    // The step from 10 to 12 must leave exactly one history entry, and its reason must name the
    // catalogue as the source of the change.
    const List history = s1.value(QStringLiteral("priceHistory")).toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).toMap().value(QStringLiteral("reason")).toString(), acc::catalogueReason());

    // The catalogue now classes 1012 as no medicine: only the type changes.
    const Record s3 = item("s3");
    EXPECT_EQ(s3.value(QStringLiteral("materialType")).toString(), QStringLiteral("cosmetic"));
    // The catalogue offers 30 for this material, yet the price stays at 3, because the material is
    // no longer a drug.
    EXPECT_EQ(txt(s3.value(QStringLiteral("unitSalePrice"))), QStringLiteral("3"));
    // s4 was asked for but not answered, and a missing answer must not touch the item.
    EXPECT_EQ(txt(item("s4").value(QStringLiteral("unitSalePrice"))), QStringLiteral("4"));
    // s5 is linked to the same material 1001, whose price is 12, but the sync ran for p1 alone.
    EXPECT_EQ(txt(item("s5").value(QStringLiteral("unitSalePrice"))), QStringLiteral("1"));

    const Settled<bool> second = settle(acc::syncDrugSalePrices(QStringLiteral("p1")));
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(*second.value) << "a second refresh with the same catalogue changes nothing";
    // s3 is no longer a drug after the first run, so 1012 drops out of the request. 999 is asked
    // for again, as its item is still a linked drug.
    EXPECT_EQ(syncRequests().last(), QStringList({"1001", "999"}));
}

TEST_F(CatalogueLinkStore, PriceSyncAsksInChunksAndSkipsAFailedChunk)
{
    List items;
    // 1001 items are one more than two chunks of 500 can hold, so the last chunk has a single id.
    // Item s0 is linked to 5000 and s1000 to 6000.
    for (int i = 0; i < 1001; ++i) {
        Record s;
        s.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(i));
        s.insert(QStringLiteral("pharmacyId"), QStringLiteral("p1"));
        s.insert(QStringLiteral("materialType"), QStringLiteral("drug"));
        s.insert(QStringLiteral("materialId"), 5000 + i);
        s.insert(QStringLiteral("unitSalePrice"), 1);
        // With this key already there, the price is the one thing left to change; without it a
        // first refresh would write the barcodes as well.
        s.insert(QStringLiteral("catalogBarcodes"), List());
        items.append(s);
    }
    store().accWriteAll(AccountingDB::kStock(), items);
    int calls = 0;
    http_.setHandler([&calls](const api::HttpRequest &request, const QString &) {
        ++calls;
        // The failure goes by the number of the call. The second request carries ids 5500 to 5999,
        // which are items s500 to s999.
        if (calls == 2)
            return FakeReply::json(500, R"({"message":"boom"})");
        List results;
        for (const QString &id :
             queryValue(request, QStringLiteral("ids")).split(u',')) {
            Record m;
            m.insert(QStringLiteral("id"), id.toLongLong());
            m.insert(QStringLiteral("default_sale_price"), 2);
            results.append(m);
        }
        Record answer;
        answer.insert(QStringLiteral("results"), results);
        return FakeReply::json(200, js::toJson(answer));
    });

    const Settled<bool> done = settle(acc::syncDrugSalePrices(QStringLiteral("p1")));
    ASSERT_TRUE(done.ok());
    // Changes in the first and third chunk are enough for true, although the second one failed.
    EXPECT_TRUE(*done.value);
    const QList<QStringList> chunks = syncRequests();
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0].size(), 500);
    EXPECT_EQ(chunks[1].size(), 500);
    // A third request shows that the sync goes on after a failed chunk.
    EXPECT_EQ(chunks[2], QStringList({"6000"}));
    EXPECT_EQ(item("s0").value(QStringLiteral("unitSalePrice")).toInteger(), 2);
    // s500 and s999 are the two ends of the failed chunk and keep price 1, while s0 and s1000 on
    // either side of it move to 2.
    EXPECT_EQ(item("s500").value(QStringLiteral("unitSalePrice")).toInteger(), 1) << "its chunk failed";
    EXPECT_EQ(item("s999").value(QStringLiteral("unitSalePrice")).toInteger(), 1);
    EXPECT_EQ(item("s1000").value(QStringLiteral("unitSalePrice")).toInteger(), 2);
}

TEST_F(CatalogueLinkStore, PriceSyncKeepsEditsMadeWhileTheCatalogueWasAsked)
{
    putStock({R"({"id":"s1","pharmacyId":"p1","name":"بنادول","materialType":"drug","materialId":1001,
                 "qty":5,"unitSalePrice":10,"catalogBarcodes":[]})"});
    // The held reply keeps the sync waiting until release, which opens a gap where the stock can
    // change under it.
    http_.script("GET", QStringLiteral("/materials/catalog-sync"),
                 FakeReply::json(200, R"({"results":[{"id":1001,"default_sale_price":12}]})").hold());
    QCoro::Task<bool> running = acc::syncDrugSalePrices(QStringLiteral("p1"));
    // The request must be on its way before the sale is made. A sale made earlier would already be
    // in the stock the sync reads, and the test would prove nothing.
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    // A sale meanwhile.
    Record patch;
    patch.insert(QStringLiteral("qty"), 4);
    store().updateStockItem(QStringLiteral("s1"), patch);
    http_.release();
    ASSERT_TRUE(settle(std::move(running)).ok());
    // Writing back the item as it was read before the request would bring the quantity back to 5.
    // Both the sale's 4 and the catalogue's price of 12 have to survive.
    EXPECT_EQ(item("s1").value(QStringLiteral("qty")).toInteger(), 4);
    EXPECT_EQ(item("s1").value(QStringLiteral("unitSalePrice")).toInteger(), 12);
}

TEST_F(CatalogueLinkStore, EnsureStockFindsByIdOrBarcodeAndCreatesOtherwise)
{
    putStock({R"({"id":"s1","pharmacyId":"p1","name":"مربوط","materialId":12})",
              R"({"id":"s2","pharmacyId":"p1","name":"باركود","barcode":"555","materialId":77})",
              R"({"id":"s3","pharmacyId":"p1","name":"نص","materialId":"40"})"});

    struct Row {
        const char *material;
        // The id of the item that must be returned. A null pointer means that no item fits and a
        // new one is made.
        const char *foundId; // nullptr: created
    };
    const Row rows[] = {
        {R"({"id":12,"barcode":"x"})", "s1"},
        {R"({"id":12.0})", "s1"},              // the same number as a double
        {R"({"id":"12","name":"نص","barcode":"zz"})", nullptr}, // a text is another id
        {R"({"id":90,"barcodes":["555"]})", "s2"},  // linked to another material, same barcode
        {R"({"id":40,"name":"أربعون"})", nullptr},
    };
    // The rows share one stock and run in order. The third and fifth each add an item, so the size
    // is taken afresh for every row.
    for (const Row &row : rows) {
        const int before = store().getStock(QStringLiteral("p1")).size();
        // The star opens the result, which holds an item only on success, so each material in the
        // table needs a usable name or an item that already fits.
        const acc::EnsuredStock got = *acc::ensureStockFromMaterial(QStringLiteral("p1"), rec(row.material));
        if (row.foundId) {
            EXPECT_FALSE(got.created) << row.material;
            EXPECT_EQ(got.item.value(QStringLiteral("id")).toString(), QString::fromLatin1(row.foundId));
            EXPECT_EQ(store().getStock(QStringLiteral("p1")).size(), before) << row.material;
        } else {
            EXPECT_TRUE(got.created) << row.material;
            EXPECT_EQ(store().getStock(QStringLiteral("p1")).size(), before + 1) << row.material;
        }
    }
}

TEST_F(CatalogueLinkStore, EnsureStockBuildsTheItemFromTheMaterial)
{
    // The primary barcode is null, so the first of the list takes its place, and the repeated B1
    // is dropped: B1 is primary and B2 remains. The cost "9000" becomes a number, 24.0 is stored
    // as 24, and the null strength becomes empty text.
    const acc::EnsuredStock got = *acc::ensureStockFromMaterial(
        QStringLiteral("p1"),
        rec(R"({"id":1001,"type":"drug","name":"بنادول","barcode":null,"barcodes":["B1","B2","B1"],
               "manufacturer":"GSK","strength":null,"units_per_pack":24.0,"default_cost_price":"9000",
               "default_sale_price":12000.0,"image_url":"https://img.test/p.png"})"));
    ASSERT_TRUE(got.created);
    Record item = got.item;
    // The id is generated, so its prefix is checked by itself and the id is then removed before
    // the rest is compared.
    EXPECT_TRUE(item.value(QStringLiteral("id")).toString().startsWith(u"st"));
    item.remove(QStringLiteral("id"));
    // The full text fixes the order of the keys as well. It has no "catalogBarcodes", which is why
    // the first refresh below still writes them.
    EXPECT_EQ(txt(item), QString::fromUtf8(
        R"({"pharmacyId":"p1","name":"بنادول","barcode":"B1","barcodes":["B2"],"category":"","materialId":1001,)"
        R"("materialType":"drug","manufacturer":"GSK","strength":"","form":"","unit":"قطعة","unitsPerPack":24,)"
        R"("unitCostPrice":9000,"unitSalePrice":12000,"imageUrl":"https://img.test/p.png","qty":0,)"
        R"("reservedQty":0,"looseQty":0})"));

    // Its first catalogue refresh writes the catalogue barcodes.
    EXPECT_EQ(txt(acc::drugCatalogPatch(got.item, rec(R"({"barcodes":["B1","B2"]})"))),
              QStringLiteral(R"({"catalogBarcodes":["B1","B2"]})"));
}

// A success reply whose material is not a record, or a material without a
// name, makes no stock item: it would be sold and uploaded without a name
// and at price 0.
TEST_F(CatalogueLinkStore, NoNamelessItemFromACatalogueReply)
{
    // A missing material, null, a text and a list must each raise an error and not pass as an
    // empty record.
    for (const char *reply : {R"({})", R"({"material":null})", R"({"material":"x"})", R"({"material":[1]})"})
        EXPECT_THROW(acc::materialOfReply(rec(reply)), acc::AccError) << reply;
    EXPECT_EQ(txt(acc::materialOfReply(rec(R"({"material":{"id":5,"name":"ب"}})"))), QStringLiteral(R"({"id":5,"name":"ب"})"));
    // A name may be absent, null or blanks alone; all three count as no name and get the same
    // refusal.
    for (const char *material : {R"({"id":5})", R"({"id":6,"name":null})", R"({"id":7,"name":"  "})"}) {
        EXPECT_EQ(acc::ensureStockFromMaterial(QStringLiteral("p1"), rec(material)).msg(),
                  acc::AccountingDB::nameRequiredMessage())
            << material;
        // Checked after each material, so a refusal that still left an item behind is tied to the
        // material that caused it.
        EXPECT_TRUE(store().getStock(QStringLiteral("p1")).isEmpty()) << material;
    }
}

TEST_F(CatalogueLinkStore, NameResolutionAsksShorterNamesUntilOneMatches)
{
    http_.setHandler([](const api::HttpRequest &request, const QString &) {
        const QString q = queryValue(request, QStringLiteral("q"));
        // Of the two results the first does not fit the name. Expecting 7 shows that the names are
        // compared and that the first result is not simply taken.
        if (q == u8("أموكسيل"))
            return FakeReply::json(200, R"({"results":[{"id":1,"name":"Other"},{"id":7,"name":"اموكسيل 500"}]})");
        return FakeReply::json(200, R"({"results":[]})");
    });
    Settled<Value> found = settle(acc::resolveMaterialIdByName(u8("أموكسيل 500 ملغ كبسولات")));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value->toInteger(), 7) << "the prefix rule: the name's key starts with the catalogue's";
    // Each step drops the last word, from four words down to one, and the search stops at the
    // first query with a fitting result. The key of the full name begins with the key of the
    // second result, because both forms of the alef give the same key.
    EXPECT_EQ(searches(), QStringList({u8("أموكسيل 500 ملغ كبسولات"), u8("أموكسيل 500 ملغ"), u8("أموكسيل 500"),
                                       u8("أموكسيل")}));

    // This catalogue answers every search with a name that does not fit. A result list that is not
    // empty must still not count as a match.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::json(200, R"({"results":[{"id":3,"name":"zzz"}]})");
    });
    // Earlier searches stay in the record, so the count up to here is needed to cut out the new
    // ones.
    const qsizetype before = searches().size();
    found = settle(acc::resolveMaterialIdByName(u8("بنادول اكسترا")));
    ASSERT_TRUE(found.ok());
    // When even the shortest name finds nothing that fits, the outcome is null and not an error.
    EXPECT_TRUE(found.value->isNull());
    EXPECT_EQ(searches().mid(before), QStringList({u8("بنادول اكسترا"), u8("بنادول")}));

    found = settle(acc::resolveMaterialIdByName(QStringLiteral(" x ")));
    EXPECT_TRUE(found.value->isNull());
    // " x " is one letter once trimmed. The two searches since the mark are those of the name
    // before it.
    EXPECT_EQ(searches().size(), before + 2) << "a one-letter name asks nothing";
}

TEST_F(CatalogueLinkStore, LocalMaterialIdByBarcodeIsStoredIntoTheItem)
{
    putStock({R"({"id":"s1","pharmacyId":"p1","name":"بنادول","barcode":"6281"})"});
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        // The catalogue's search may return near matches: 62810 begins with the barcode 6281 but
        // is another code. Id 6 holds the exact code in its list and must win.
        return FakeReply::json(200, R"({"results":[{"id":5,"barcode":"62810"},{"id":6,"barcodes":["6281"]}]})");
    });
    const Settled<Value> found = settle(acc::resolveLocalStockMaterialId(item("s1")));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value->toInteger(), 6);
    // The item is read again from the store, as the record passed in was a copy and would not show
    // what was stored.
    EXPECT_EQ(item("s1").value(QStringLiteral("materialId")).toInteger(), 6);
}

TEST_F(CatalogueLinkStore, PictureAddressesAreSharedCachedAndRetriedAfterAFailure)
{
    int materialCalls = 0;
    // Captured by reference, so that the test can turn the failure off without setting a new
    // handler.
    bool fail = true;
    http_.setHandler([&](const api::HttpRequest &, const QString &path) {
        if (path == u"/materials")
            return FakeReply::json(200, R"({"results":[{"id":1,"barcode":"S"},{"id":2,"barcodes":["S"]}]})");
        // Searches return before this line, so the counter covers requests for a single material
        // alone.
        ++materialCalls;
        if (fail)
            return FakeReply::fail(api::HttpResponse::Failure::Connection);
        if (path == u"/materials/9")
            return FakeReply::json(200, R"({"material":{"id":9,"image_url":"file:///etc/passwd"}})");
        return FakeReply::json(200, R"({"material":{"id":4,"image_url":"https://img.test/4.png"}})");
    });
    const Record linked = rec(R"({"id":"s1","materialId":4})");

    // The failure gives no picture, but it must not be kept as an answer, or the calls below would
    // never ask again.
    EXPECT_TRUE(settle(acc::materialImageFor(linked)).value->isNull()) << "a failed fetch";
    fail = false;
    // Both tasks are started before either is settled, so the second has to join the first one's
    // request and not send its own.
    QCoro::Task<Value> a = acc::materialImageFor(linked);
    QCoro::Task<Value> b = acc::materialImageFor(linked);
    EXPECT_EQ(settle(std::move(a)).value->toString(), QStringLiteral("https://img.test/4.png"));
    EXPECT_EQ(settle(std::move(b)).value->toString(), QStringLiteral("https://img.test/4.png"));
    // One call failed and one was shared by both tasks, which makes two. A request for each task
    // would make three.
    EXPECT_EQ(materialCalls, 2) << "retried once after the failure, then shared";
    settle(acc::materialImageFor(linked));
    EXPECT_EQ(materialCalls, 2) << "cached";

    // Two materials carry the barcode: no picture, and the item is not asked again.
    const Record byBarcode = rec(R"({"id":"s2","barcode":"S"})");
    // Materials 1 and 2 both carry the code S, and nothing tells which one is meant. The null is
    // remembered too, so asking twice sends one search.
    EXPECT_TRUE(settle(acc::materialImageFor(byBarcode)).value->isNull());
    EXPECT_TRUE(settle(acc::materialImageFor(byBarcode)).value->isNull());
    EXPECT_EQ(http_.count("GET", QStringLiteral("/materials")), 1);

    // Only web addresses come out.
    EXPECT_TRUE(settle(acc::materialImageFor(rec(R"({"id":"s3","materialId":9})"))).value->isNull());
    // An item without an id gets no picture, even though material 4 has one that was fetched
    // above.
    EXPECT_TRUE(settle(acc::materialImageFor(rec(R"({"materialId":4})"))).value->isNull());
}

} // namespace
} // namespace vamlor::test
