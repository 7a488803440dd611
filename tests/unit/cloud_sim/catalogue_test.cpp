/*
 * Checks the catalogue endpoints of the cloud simulator through its HTTP-like get and post
 * helpers: searching materials, alternatives, interaction and allergy checks, category trees,
 * substances, material requests, releases, the exchange rate and e-invoices. The expected ids and
 * counts rest on the simulator's seeded catalogue, so a change to that data means changing them
 * here. Calls tied to a pharmacy first make one and issue a token for it, and several tests then
 * look into sim_ to see what was stored.
 */
#include "cloud_sim_test.h"

namespace vamlor::cloudsim::test {
namespace {

using js::List;
using js::Record;
using js::Value;

class Catalogue : public CloudSimTest
{
protected:
    QStringList namesOf(const Answer &a) const
    {
        QStringList names;
        for (const Value &m : a.at(QStringLiteral("results")).toArray())
            names << m.toMap().value(QStringLiteral("name")).toString();
        return names;
    }
    // Keeps the order of the reply, so comparing with a list of ids checks the sorting of the
    // results too, not only which ones were found.
    QList<qint64> idsOf(const List &materials) const
    {
        QList<qint64> ids;
        for (const Value &m : materials)
            ids << m.toMap().value(QStringLiteral("id")).toInteger();
        return ids;
    }
    Answer search(const QList<QPair<QString, QString>> &query)
    {
        return get(withQuery(QStringLiteral("/materials"), query));
    }
};

TEST_F(Catalogue, SearchFindsByArabicAndEnglishNamesAndBarcode)
{
    EXPECT_EQ(idsOf(search({{QStringLiteral("q"), QStringLiteral("بنادول")}}).at(QStringLiteral("results")).toArray()),
              QList<qint64>({1001}));
    EXPECT_EQ(idsOf(search({{QStringLiteral("q"), QStringLiteral("panadol")}}).at(QStringLiteral("results")).toArray()),
              QList<qint64>({1001}));
    EXPECT_EQ(idsOf(search({{QStringLiteral("q"), QStringLiteral("6281086010022")}}).at(QStringLiteral("results")).toArray()),
              QList<qint64>({1002}));
    // Paracetamol is in two brands.
    EXPECT_EQ(idsOf(search({{QStringLiteral("atc_code"), QStringLiteral("N02BE")}}).at(QStringLiteral("results")).toArray()),
              QList<qint64>({1001, 1010}));
}

TEST_F(Catalogue, ACategoryIncludesItsSubcategories)
{
    // Antibiotics hold the penicillins and the macrolides.
    EXPECT_EQ(idsOf(search({{QStringLiteral("category_id"), QStringLiteral("3")}}).at(QStringLiteral("results")).toArray()),
              QList<qint64>({1005, 1006, 1007}));
}

TEST_F(Catalogue, SearchPagesAndReportsTheLastPage)
{
    // No filter is given, so the whole catalogue of 12 is paged. With 5 per page that makes 3
    // pages of 5, 5 and 2, and the third page must hold the last 2.
    const Answer a = search({{QStringLiteral("per_page"), QStringLiteral("5")}, {QStringLiteral("page"), QStringLiteral("3")}});
    ASSERT_EQ(a.status, 200);
    const Record meta = a.at(QStringLiteral("meta")).toMap();
    EXPECT_EQ(meta.value(QStringLiteral("total")), Value(12));
    EXPECT_EQ(meta.value(QStringLiteral("last_page")), Value(3));
    EXPECT_EQ(a.at(QStringLiteral("results")).toArray().size(), 2);
}

TEST_F(Catalogue, MaterialAlternativesAndSync)
{
    const Answer one = get(QStringLiteral("/materials/1005"));
    ASSERT_EQ(one.status, 200);
    const Record material = one.at(QStringLiteral("material")).toMap();
    EXPECT_EQ(material.value(QStringLiteral("atc_code")).toString(), QStringLiteral("J01CA04"));
    EXPECT_EQ(material.value(QStringLiteral("active_ingredients")).toArray().at(0).toMap().value(QStringLiteral("is_primary")),
              Value(true));
    EXPECT_EQ(get(QStringLiteral("/materials/424242")).status, 404);

    const Answer alt = get(QStringLiteral("/materials/1001/alternatives"));
    EXPECT_EQ(alt.at(QStringLiteral("match_type")).toString(), QStringLiteral("atc"));
    // The material asked about is not listed among its own alternatives; only 1010, with the same
    // composition, is.
    EXPECT_EQ(idsOf(alt.at(QStringLiteral("exact")).toArray()), QList<qint64>({1010}));
    // Amoxicillin alone is part of the amoxicillin combination.
    EXPECT_EQ(idsOf(get(QStringLiteral("/materials/1005/alternatives")).at(QStringLiteral("partial")).toArray()),
              QList<qint64>({1006}));
    // This material has no substance codes to compare, so the match falls back to its category,
    // and match_type tells the page which kind of list it got.
    const Answer noCodes = get(QStringLiteral("/materials/1012/alternatives"));
    EXPECT_EQ(noCodes.at(QStringLiteral("match_type")).toString(), QStringLiteral("category"));

    // The unknown id 999 is left out without failing the call, so a client that still holds a
    // removed material gets the rest.
    const Answer sync = get(withQuery(QStringLiteral("/materials/catalog-sync"), {{QStringLiteral("ids"), QStringLiteral("1003,999,1004")}}));
    EXPECT_EQ(idsOf(sync.at(QStringLiteral("results")).toArray()), QList<qint64>({1003, 1004}));
}

TEST_F(Catalogue, InteractionsAreFoundInEitherOrder)
{
    // The two sides of a hit are reported apart: materials_a lists the given materials that hold
    // one substance of the pair, and materials_b those that hold the other. One pair gives one
    // interaction.
    const Answer a = post(QStringLiteral("/drug-interactions/check"), obj({{"material_ids", List({1003, 1004})}}));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.at(QStringLiteral("has_interaction")), Value(true));
    const List found = a.at(QStringLiteral("interactions")).toArray();
    ASSERT_EQ(found.size(), 1);
    const Record hit = found.at(0).toMap();
    EXPECT_EQ(hit.value(QStringLiteral("severity")).toString(), QStringLiteral("major"));
    EXPECT_FALSE(hit.value(QStringLiteral("description_ar")).toString().isEmpty());
    EXPECT_EQ(hit.value(QStringLiteral("materials_a")).toArray().at(0).toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("أسبرين 100 ملغ"));
    EXPECT_EQ(hit.value(QStringLiteral("materials_b")).toArray().at(0).toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("وارفارين 5 ملغ"));

    // No hit is a normal answer: the flag is false and the list is empty. Leaving material_ids out
    // altogether, as in the last call of this test, is refused with 422 instead.
    const Answer none = post(QStringLiteral("/drug-interactions/check"),
                             obj({{"material_ids", List({QStringLiteral("1001"), QStringLiteral("1008")})}}));
    EXPECT_EQ(none.at(QStringLiteral("has_interaction")), Value(false));
    EXPECT_TRUE(none.at(QStringLiteral("interactions")).toArray().isEmpty());
    EXPECT_EQ(post(QStringLiteral("/drug-interactions/check"), obj({})).status, 422);
}

TEST_F(Catalogue, AllergyCheckMatchesTheCustomersSubstances)
{
    // The allergy is stored as J01C, a whole group and not one substance, so it must match every
    // code below it. The customer belongs to this pharmacy, and the token is issued for the same
    // one.
    const QString pid = makePharmacy();
    const QString token = sim_.issueToken(pid);
    const QString customer = sim_.addCustomer(
        pid, obj({{"name", QStringLiteral("محمد")}, {"allergy_atc_codes", List({QStringLiteral("J01C")})}}));
    const QString path = QStringLiteral("/customers/") + customer + QStringLiteral("/check-allergy");

    const Answer a = post(path, obj({{"material_ids", List({1006, 1001})}}), token);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    EXPECT_EQ(a.at(QStringLiteral("has_alert")), Value(true));
    const List alerts = a.at(QStringLiteral("alerts")).toArray();
    // Two materials are sent but only 1006 matches, so there is one alert. Both of its ingredients
    // fall under J01C, so matched_ingredients has 2 entries: alerts are counted by material, not
    // by substance.
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.at(0).toMap().value(QStringLiteral("material_name")).toString(), QStringLiteral("أوغمنتين 1 غ"));
    EXPECT_EQ(alerts.at(0).toMap().value(QStringLiteral("matched_ingredients")).toArray().size(), 2);

    EXPECT_EQ(post(path, obj({{"material_ids", List({1001})}}), token).at(QStringLiteral("has_alert")), Value(false));
    // The same call without a token gets 401. The unknown customer in the next call is sent with a
    // valid token, so its 404 comes from the lookup and not from the sign-in check.
    EXPECT_EQ(post(path, obj({{"material_ids", List({1006})}})).status, 401);
    EXPECT_EQ(post(QStringLiteral("/customers/999/check-allergy"), obj({{"material_ids", List()}}), token).status, 404);
}

TEST_F(Catalogue, CategoryTreesByType)
{
    const List drug = get(withQuery(QStringLiteral("/categories"), {{QStringLiteral("type"), QStringLiteral("drug")}}))
                          .at(QStringLiteral("tree"))
                          .toArray();
    // Each type has one root, and the call without a type returns both, 1 + 1 = 2. The roots must
    // have different ids, or the two trees would be mixed up.
    ASSERT_EQ(drug.size(), 1);
    EXPECT_FALSE(drug.at(0).toMap().value(QStringLiteral("children")).toArray().isEmpty());
    const List nonDrug = get(withQuery(QStringLiteral("/categories"), {{QStringLiteral("type"), QStringLiteral("non_drug")}}))
                             .at(QStringLiteral("tree"))
                             .toArray();
    ASSERT_EQ(nonDrug.size(), 1);
    EXPECT_NE(drug.at(0).toMap().value(QStringLiteral("id")), nonDrug.at(0).toMap().value(QStringLiteral("id")));
    EXPECT_EQ(get(QStringLiteral("/categories")).at(QStringLiteral("tree")).toArray().size(), 2);

    // Creating a category needs a token, while the trees above are read without one. Parent 1 is
    // the root of the drug tree.
    const QString token = sim_.issueToken(makePharmacy());
    const Answer created = post(QStringLiteral("/categories"),
                                obj({{"name", QStringLiteral("قطرات عينية")}, {"parent_id", 1}}), token);
    ASSERT_EQ(created.status, 201);
    // The tree is fetched again so the check covers what was stored, not just the answer to the
    // post. A new category goes to the end of its parent's children, hence last().
    const List children = get(withQuery(QStringLiteral("/categories"), {{QStringLiteral("type"), QStringLiteral("drug")}}))
                              .at(QStringLiteral("tree"))
                              .toArray()
                              .at(0)
                              .toMap()
                              .value(QStringLiteral("children"))
                              .toArray();
    EXPECT_EQ(children.last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("قطرات عينية"));
    // An unknown parent is an error in the data sent, so it gives 422, not 404.
    EXPECT_EQ(post(QStringLiteral("/categories"), obj({{"name", QStringLiteral("x")}, {"parent_id", 9999}}), token).status, 422);
}

TEST_F(Catalogue, ActiveSubstances)
{
    // level4 takes a five-character ATC code and returns the substances below it: J01CA gives
    // J01CA04. The q search further down works by name instead, here an Arabic one.
    const Answer children = get(withQuery(QStringLiteral("/atc-substances"), {{QStringLiteral("level4"), QStringLiteral("J01CA")}}));
    ASSERT_EQ(children.at(QStringLiteral("results")).toArray().size(), 1);
    EXPECT_EQ(children.at(QStringLiteral("results")).toArray().at(0).toMap().value(QStringLiteral("code")).toString(),
              QStringLiteral("J01CA04"));
    const Answer byName = get(withQuery(QStringLiteral("/atc-substances"), {{QStringLiteral("q"), QStringLiteral("وارفارين")}}));
    EXPECT_EQ(byName.at(QStringLiteral("results")).toArray().size(), 1);

    const Answer info = get(withQuery(QStringLiteral("/atc-substances/N02BE01/info"), {{QStringLiteral("name"), QStringLiteral("paracetamol")}}));
    ASSERT_EQ(info.status, 200);
    EXPECT_FALSE(info.at(QStringLiteral("info")).toMap().value(QStringLiteral("indication")).toString().isEmpty());
    // A code without an information sheet gives 404 and not an empty sheet.
    EXPECT_EQ(get(QStringLiteral("/atc-substances/Z99/info")).status, 404);
}

TEST_F(Catalogue, MaterialRequestsBelongToThePharmacy)
{
    const QString pid = makePharmacy();
    const QString token = sim_.issueToken(pid);
    // The two refusals have different causes: this call has a name but no token, the next has a
    // token but no name.
    EXPECT_EQ(post(QStringLiteral("/material-requests"), obj({{"name", QStringLiteral("دواء جديد")}})).status, 401);
    EXPECT_EQ(post(QStringLiteral("/material-requests"), obj({{"barcode", QStringLiteral("1")}}), token).status, 422);
    const Answer a = post(QStringLiteral("/material-requests"),
                          obj({{"name", QStringLiteral("دواء جديد")}, {"barcode", QStringLiteral("6200000000001")}}), token);
    ASSERT_EQ(a.status, 201);
    const List mine = get(QStringLiteral("/material-requests/mine"), token).at(QStringLiteral("results")).toArray();
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.at(0).toMap().value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // Only the accepted request is stored. The two refused ones above must leave nothing behind,
    // or this count and the list from "mine" would be larger than 1.
    EXPECT_EQ(sim_.materialRequests(pid).size(), 1);
}

TEST_F(Catalogue, ReleaseRateAndInvoiceEndpoints)
{
    const Answer release = get(QStringLiteral("/desktop/latest"));
    ASSERT_EQ(release.status, 200);
    EXPECT_FALSE(release.at(QStringLiteral("version")).toString().isEmpty());
    sim_.setDesktopRelease(obj({{"version", QStringLiteral("1.2.20")},
                                {"url", QStringLiteral("https://downloads.example.test/setup.exe")},
                                {"size", 1024},
                                {"sha256", QStringLiteral("ABCDEF")}}));
    EXPECT_EQ(get(QStringLiteral("/desktop/latest")).at(QStringLiteral("version")).toString(), QStringLiteral("1.2.20"));
    // Undefined takes the release away, and the endpoint then answers 404. The exchange rate below
    // is cleared in the same way but gives 503, so a client can tell "no release" from "no rate
    // just now".
    sim_.setDesktopRelease(js::jsUndefined());
    EXPECT_EQ(get(QStringLiteral("/desktop/latest")).status, 404);

    // The rate is given as text and compared as text, so its digits are checked exactly, with no
    // rounding in between.
    sim_.setExchangeRate(QStringLiteral("13600.5"));
    EXPECT_EQ(get(QStringLiteral("/exchange-rate")).at(QStringLiteral("rate")).toString(), QStringLiteral("13600.5"));
    sim_.setExchangeRate(js::jsUndefined());
    EXPECT_EQ(get(QStringLiteral("/exchange-rate")).status, 503);

    const QString pid = makePharmacy();
    const QString token = sim_.issueToken(pid);
    // invoice_ref is the field that must be there: without it the answer is 422, even with a valid
    // token. An empty list of lines is accepted, as the 201 below shows.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/einvoice"), obj({{"total", 5}}), token).status, 422);
    EXPECT_EQ(post(QStringLiteral("/pharmacy/einvoice"), obj({{"invoice_ref", QStringLiteral("INV-1")}})).status, 401);
    EXPECT_EQ(post(QStringLiteral("/pharmacy/einvoice"), obj({{"invoice_ref", QStringLiteral("INV-1")}, {"lines", List()}}), token)
                  .status,
              201);
    // Three invoices were posted, but the one without a reference and the one without a token were
    // refused, so only one is kept for the pharmacy.
    EXPECT_EQ(sim_.einvoices(pid).size(), 1);
}

} // namespace
} // namespace vamlor::cloudsim::test
