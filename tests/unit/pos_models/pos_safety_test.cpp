/*
 * Drives the drug safety check of the cart through replies that the test holds back. A cart or
 * customer change leads to a request that lands in held once the event loop has run, and the test
 * then answers it, in whatever order it likes, or reports it offline. This makes overtaken and
 * late replies repeatable. A test must spin after a change before it reads held, and after an
 * answer before it reads the alerts.
 */
#include "pos_fixture.h"

namespace vamlor::test::pos {
namespace {

using namespace Qt::StringLiterals;

// Builds a reply with one interaction between one drug and a pair. Only the severity code and the
// description vary; severity_ar is fixed, so the alert text reads the same for moderate and major
// while the level differs.
Record interactionReply(const QString &severity, const QString &description)
{
    return rec(QString::fromUtf8(R"({"interactions":[{"materials_a":[{"name":"وارفارين"}],"materials_b":[{"name":"أسبرين"},{"name":"ASA"}],"severity":"%1","severity_ar":"خطير","description_ar":"%2"}]})")
                   .arg(severity, description)
                   .toUtf8()
                   .constData());
}

class PosSafety : public PosModelTest
{
protected:
    void SetUp() override
    {
        PosModelTest::SetUp();
        for (int i = 1; i <= 3; ++i) {
            // Items m1 to m3 get the material ids 101 to 103, which the requests are compared
            // with; "plain" has none and so cannot take part in a check.
            Record link;
            link.insert("materialId"_L1, 100 + i);
            addItem(u"m%1"_s.arg(i), u"دواء %1"_s.arg(i), 10, 100, 0, link);
        }
        addItem(u"plain"_s, u"بلا ربط"_s, 10, 100);
    }
};

TEST_F(PosSafety, OneLinkedDrugForACashCustomerAsksNothingAndPackAndLooseCountOnce)
{
    PosController &p = pos();
    p.addToCart(Value(u"m1"_s), u"pack"_s);
    p.addToCart(Value(u"plain"_s), u"pack"_s);
    // More of the same drug is still one material id, and one id has nothing to interact with.
    p.updateCartLine(0, u"qty"_s, u"2"_s);
    spin();
    EXPECT_TRUE(held.isEmpty());
}

TEST_F(PosSafety, OnlyTheNewestRunMayWriteTheAlerts)
{
    PosController &p = pos();
    p.addToCart(Value(u"m1"_s), u"pack"_s);
    p.addToCart(Value(u"m2"_s), u"pack"_s);
    // Both additions happen before the event loop runs, so they end in one request that carries
    // both ids.
    spin();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].ids, (List{101, 102}));
    p.addToCart(Value(u"m3"_s), u"pack"_s);
    spin();
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(held[1].ids, (List{101, 102, 103}));

    // The newer reply comes first, the overtaken one after it.
    held[1].answer(interactionReply(u"moderate"_s, u"ثلاثة"_s));
    ASSERT_TRUE(spinUntil([&] { return !p.safetyAlerts().isEmpty(); }));
    // If this late reply were accepted, the level would become error and the text would end in its
    // own description. The surviving warn shows it was dropped.
    held[0].answer(interactionReply(u"major"_s, u"اثنان"_s));
    spin();
    ASSERT_EQ(p.safetyAlerts().size(), 1);
    EXPECT_EQ(p.safetyAlerts()[0].level, u"warn"_s);
    EXPECT_EQ(p.safetyAlerts()[0].text, u"⚕ تداخل دوائي (خطير): وارفارين مع أسبرين/ASA — ثلاثة"_s);
}

TEST_F(PosSafety, MajorIsAnErrorAndEmptyingTheCartClearsAtOnceDroppingTheLateReply)
{
    PosController &p = pos();
    p.addToCart(Value(u"m1"_s), u"pack"_s);
    p.addToCart(Value(u"m2"_s), u"pack"_s);
    spin();
    ASSERT_EQ(held.size(), 1);
    held[0].answer(interactionReply(u"major"_s, u"نزف"_s));
    ASSERT_TRUE(spinUntil([&] { return !p.safetyAlerts().isEmpty(); }));
    EXPECT_EQ(p.safetyAlerts()[0].level, u"error"_s);

    p.addToCart(Value(u"m3"_s), u"pack"_s);
    spin();
    ASSERT_EQ(held.size(), 2);
    // There is no spin between clearing and the next check: the old alert has to go within the
    // call itself, while the request for three drugs is still open.
    p.clearCart();
    EXPECT_TRUE(p.safetyAlerts().isEmpty());
    held[1].answer(interactionReply(u"major"_s, u"متأخر"_s));
    spin();
    spin();
    EXPECT_TRUE(p.safetyAlerts().isEmpty());
}

TEST_F(PosSafety, OfflineGivesNoAlertsButSaysTheCartWasNotChecked)
{
    PosController &p = pos();
    p.addToCart(Value(u"m1"_s), u"pack"_s);
    p.addToCart(Value(u"m2"_s), u"pack"_s);
    spin();
    ASSERT_EQ(held.size(), 1);
    held[0].offline();
    ASSERT_TRUE(spinUntil([&] { return !p.safetyNotChecked().isEmpty(); }));
    EXPECT_TRUE(p.safetyAlerts().isEmpty());
    // Back online: the next answer replaces the notice.
    p.updateCartLine(0, u"qty"_s, u"2"_s);
    spin();
    ASSERT_EQ(held.size(), 2);
    held[1].answer(Record());
    ASSERT_TRUE(spinUntil([&] { return p.safetyNotChecked().isEmpty(); }));
}

TEST_F(PosSafety, ACustomerWithAllergyCodesIsCheckedForOneDrugAndNeedsTheToken)
{
    addCustomer(u"c1"_s, u"منى"_s, {}, List{u"J01CA"_s});
    PosController &p = pos();
    p.addToCart(Value(u"m1"_s), u"pack"_s);
    p.setTicketField(u"customerId"_s, u"c1"_s);
    spin();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].kind, u"allergy"_s);
    EXPECT_EQ(held[0].customerId, u"c1"_s);
    held[0].answer(rec(R"({"has_alert":true,"alerts":[{"material_name":"أموكسيل","matched_ingredients":["أموكسيسيلين","بنسلين"]}]})"));
    ASSERT_TRUE(spinUntil([&] { return !p.safetyAlerts().isEmpty(); }));
    EXPECT_EQ(p.safetyAlerts()[0],
              (PosController::SafetyAlert{u"error"_s, u"🚫 تحسّس مسجَّل للعميل \"منى\" من \"أموكسيل\" (أموكسيسيلين، بنسلين)"_s}));

    // Without a token the next change sends no request, so held stays at one, and the earlier
    // allergy alert is removed instead of being left on a cart that was not checked again.
    token.clear();
    p.updateCartLine(0, u"qty"_s, u"2"_s);
    spin();
    spin();
    EXPECT_EQ(held.size(), 1);
    EXPECT_TRUE(p.safetyAlerts().isEmpty());
}

} // namespace
} // namespace vamlor::test::pos
