// The item panels by keyboard: an available alternative goes to the cart
// with Space, a dimmed one is skipped by the focus chain, the manual link
// searches on Enter and links with a result's button; the monograph's
// chips switch the section shown.

#include "unit/item_info_models/item_info_fixture.h"

#include "models/pos/item_alternatives.h"
#include "models/pos/item_medical_info.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/pos/item_alternatives_panel.h"
#include "ui/screens/pos/item_medical_panel.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::iteminfo;
using namespace vamlor::ui;

namespace {

// Matches by prefix because a button's text goes on after the name. isVisibleTo() passes over
// buttons hidden inside the panel without needing the panel itself on screen. Null means no match
// yet, which lets callers poll with it.
KvButton *buttonStartingWith(QWidget *root, const QString &text)
{
    for (KvButton *b : root->findChildren<KvButton *>())
        if (b->text().startsWith(text) && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// The catalogue answers material 1 with the alternatives 2 and 3, and the stock holds an item just
// for material 2. So Brufen can be sold and Nurofen is dimmed. The callback must receive Brufen's
// stock id, not its catalogue id 2.
TEST_F(ItemInfoTest, AlternativesGoToTheCartByKeyboard)
{
    const Record local = addItem(R"({"name":"Brufen","materialId":"2","qty":4,"unitSalePrice":1500})");
    const Record item = addItem(R"({"name":"Ibuprofen Teva","materialId":"1","qty":1})");
    catalogue.alternatives.insert(QStringLiteral("1"), jrec(R"({"match_type":"atc",
        "exact":[{"id":2,"name":"Brufen"},{"id":3,"name":"Nurofen"}]})"));
    QStringList added;
    ItemAlternativesPanel panel(kItemPid, [&added](const QString &id) { added << id; }, &catalogue);
    panel.resize(400, 500);
    panel.show();
    panel.showItem(item);
    ASSERT_TRUE(test::spinUntil([&] { return buttonStartingWith(&panel, QStringLiteral("Nurofen")) != nullptr; }));
    KvButton *brufen = buttonStartingWith(&panel, QStringLiteral("Brufen"));
    KvButton *nurofen = buttonStartingWith(&panel, QStringLiteral("Nurofen"));
    ASSERT_TRUE(brufen && nurofen);
    EXPECT_EQ(nurofen->focusPolicy(), Qt::NoFocus) << "a substitute not on the shelf is not offered";
    brufen->setFocus();
    QTest::keyClick(brufen, Qt::Key_Space);
    // Comparing the whole list also proves that one press of Space adds the item once.
    EXPECT_EQ(added, QStringList{js::jsStr(local.value(QStringLiteral("id")))});
}

// The item has no materialId, so the panel falls back to the manual link. Typing the query,
// pressing Enter and activating a result must store the link in the stock record and then load the
// alternatives of the linked material.
TEST_F(ItemInfoTest, TheManualLinkSearchesOnEnterAndLinksByItsButton)
{
    const Record item = addItem(R"({"name":"Unknown","qty":1})");
    catalogue.searches.insert(QStringLiteral("augm"), jrec(R"({"results":[{"id":6,"name":"Augmentin","strength":"1 g"}]})"));
    ItemAlternativesPanel panel(kItemPid, {}, &catalogue);
    panel.resize(400, 500);
    panel.show();
    panel.showItem(item);
    // The input is null until the panel has built the fallback, so the test waits for it before
    // typing.
    ASSERT_TRUE(test::spinUntil([&] { return panel.manualLinkInput() != nullptr; }));
    KvInput *input = panel.manualLinkInput();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("augm"));
    QTest::keyClick(input, Qt::Key_Return);
    KvButton *result = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (result = buttonStartingWith(&panel, QStringLiteral("Augmentin (1 g)"))); }));
    // The answer for material 6 has to be in place before the key press, because linking makes the
    // panel ask for it.
    catalogue.alternatives.insert(QStringLiteral("6"), jrec(R"({"match_type":"atc","exact":[]})"));
    QTest::keyClick(result, Qt::Key_Space);
    // The id is stored as the number 6, as the search result gave it, not as text.
    EXPECT_EQ(db().findById(acc::AccountingDB::kStock(), item.value(QStringLiteral("id")))->value(QStringLiteral("materialId")),
              Value(6));
    // The linked item's catalogue answer replaces the fallback.
    ASSERT_TRUE(test::spinUntil([&] { return catalogue.calls.contains(QStringLiteral("alternatives:6")); }));
}

// The monograph is reached in two steps: material 2 names an ingredient with the code M01AE01, and
// that code finds the monograph. Both answers are therefore registered before showItem().
TEST_F(ItemInfoTest, MonographChipsSwitchTheSection)
{
    const Record item = addItem(R"({"name":"Brufen","materialId":"2"})");
    catalogue.materials.insert(QStringLiteral("2"), jrec(R"({"active_ingredients":[{"ingredient_name_ar":"إيبوبروفين","atc_code":"M01AE01"}]})"));
    Record monograph = jrec(R"({"code":"M01AE01","source":"ai","lang":"ar"})");
    monograph.insert(QStringLiteral("sections"), jrec(R"({"indications":"الألم والحمى","dosage":"400 ملغ"})"));
    catalogue.monographs.insert(QStringLiteral("M01AE01"), monograph);
    ItemMedicalPanel panel(&catalogue);
    panel.resize(320, 400);
    panel.show();
    panel.showItem(item);
    ASSERT_TRUE(test::spinUntil([&] { return panel.model().monograph().has_value(); }));
    // The indications show without any chip being pressed, which gives the later switch to the
    // dosage a known start.
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("الألم والحمى"));
    EXPECT_EQ(panel.textLabel()->layoutDirection(), Qt::RightToLeft);
    KvButton *dosage = buttonStartingWith(&panel, QStringLiteral("⚖️ الجرعة"));
    ASSERT_TRUE(dosage);
    dosage->setFocus();
    QTest::keyClick(dosage, Qt::Key_Space);
    ASSERT_TRUE(test::spinUntil([&] { return panel.textLabel()->text() == QStringLiteral("400 ملغ"); }));
}

} // namespace
