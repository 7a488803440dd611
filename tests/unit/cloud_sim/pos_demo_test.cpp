/*
 * Checks the optional point-of-sale demo data through the endpoints a till would call:
 * alternatives, interactions, substance texts and customer allergies. The test seeds the demo
 * pharmacy first and the point-of-sale data after it, then compares answers with fixed ids and
 * Arabic texts from that data. Changing the demo data therefore means changing this test too.
 */
#include "cloud_sim_test.h"

#include "core/js/js_values.h"

namespace vamlor::cloudsim::test {
namespace {

using js::List;
using js::Record;
using js::Value;

class PosDemo : public CloudSimTest
{
protected:
    // Reduces a list of materials to their ids in the order received, so one comparison covers
    // both content and order.
    QList<qint64> materialIds(const Value &list) const
    {
        QList<qint64> ids;
        for (const Value &m : list.toArray())
            ids << m.toMap().value(QStringLiteral("id")).toInteger();
        return ids;
    }
};

// The point-of-sale demo answers its checks with Arabic texts and offers
// brands that stand in for each other; it is there only when asked for.
TEST_F(PosDemo, AlternativesInteractionsAllergyAndMonographs)
{
    // Before any seeding the material must not exist.
    EXPECT_EQ(get(QStringLiteral("/materials/2001")).status, 404);
    const QString pid = sim_.seedDemo();
    sim_.seedPointOfSale();
    sim_.seedPointOfSale(); // once only

    const Answer alt = get(QStringLiteral("/materials/2001/alternatives"));
    ASSERT_EQ(alt.status, 200);
    // Exactly one match is expected: 2002 is listed, and 2001 is not offered as its own
    // alternative.
    EXPECT_EQ(materialIds(alt.at(QStringLiteral("exact"))), QList<qint64>({2002}));

    const Answer check = post(QStringLiteral("/drug-interactions/check"), obj({{"material_ids", List({2003, 1004, 1001})}}));
    ASSERT_EQ(check.status, 200);
    EXPECT_EQ(check.at(QStringLiteral("has_interaction")), Value(true));
    // The texts are collected and then searched, so their order and any further interactions do
    // not matter.
    QStringList texts;
    for (const Value &i : check.at(QStringLiteral("interactions")).toArray())
        texts << i.toMap().value(QStringLiteral("description_ar")).toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("السيبروفلوكساسين يرفع تأثير الوارفارين وخطر النزف؛ راقب INR."))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("الجرعات العالية المنتظمة من الباراسيتامول قد ترفع INR عند مرضى الوارفارين.")));

    const Answer info = get(QStringLiteral("/atc-substances/R06AE07/info"));
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(info.at(QStringLiteral("info")).toMap().value(QStringLiteral("dosage")).toString(),
              QStringLiteral("10 ملغ مرة واحدة يوميًا للبالغين."));

    // The allergic customer of the demo pharmacy.
    QString customerId;
    for (const Value &c : sim_.customers(pid)) {
        if (c.toMap().value(QStringLiteral("name")).toString() == QStringLiteral("مريم العلي"))
            customerId = js::jsStr(c.toMap().value(QStringLiteral("id")));
    }
    // Stops here if the name was not found, since an empty id would produce a wrong path below.
    ASSERT_FALSE(customerId.isEmpty());
    const Answer allergy = post(QStringLiteral("/customers/") + customerId + QStringLiteral("/check-allergy"),
                                obj({{"material_ids", List({1002})}}), sim_.issueToken(pid));
    ASSERT_EQ(allergy.status, 200) << allergy.body.toStdString();
    EXPECT_EQ(allergy.at(QStringLiteral("has_alert")), Value(true));
}

} // namespace
} // namespace vamlor::cloudsim::test
