// The catalogue page over a stand-in of the shared catalogue: the materials
// of the server's answer, the search asking the server again, and a request
// for a missing medicine: a refusal is shown and keeps what was typed, a sent
// one empties the form.

#include "core/api/api_exception.h"
#include "models/catalogue/material_request_form.h"
#include "support/page_probe.h"
#include "ui/kit/kv_collapsible_section.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/catalogue/materials_screen.h"
#include "unit/catalogue_models/catalogue_fake_backend.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using vamlor::test::catalogue::cjson;
using vamlor::test::catalogue::FakeCatalogue;

namespace {

// Column positions count from 0 and must follow the column order of the materials grid.
constexpr int kBarcodeColumn = 1;
constexpr int kMakerColumn = 2;

// Runs the real page over FakeCatalogue, which returns preset replies and records the searches and
// writes it receives.
class CataloguePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The replies are set before the page is created, since it loads its first list on its
        // own. The second row carries the awkward values: spaces around the barcode and a null
        // maker.
        fake_.searchReply = cjson(R"({"results":[
            {"id":1,"name":"بنادول","barcode":"6001","manufacturer":"GSK","type":"drug"},
            {"id":2,"name":"شاش معقّم","barcode":" 6002 ","manufacturer":null,"type":"other"}],
            "meta":{"total":2,"current_page":1,"per_page":10,"last_page":1}})");
        fake_.treeReply = cjson(R"({"drug":[],"nonDrug":[]})");
        page_ = std::make_unique<MaterialsScreen>(fake_.backend());
        page_->resize(1500, 1000);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        // Tests begin with both rows loaded, so a later change in the row count comes from the
        // test's own action.
        ASSERT_TRUE(spinUntil([this] { return grid()->rowCount() == 2; }));
    }
    // The page uses the fake's backend, so it is destroyed first. The order of the members gives
    // the same result.
    void TearDown() override { page_.reset(); }

    KvGrid *grid() const { return page_->materialList()->grid(); }

    FakeCatalogue fake_;
    std::unique_ptr<MaterialsScreen> page_;
};

TEST_F(CataloguePage, OpensWithTheServersMaterialsAsPlainCells)
{
    // The barcode sent as " 6002 " is shown without its spaces.
    EXPECT_EQ(columnTexts(grid(), kBarcodeColumn), (QStringList{QStringLiteral("6001"), QStringLiteral("6002")}));
    // A maker the server left empty shows a dash, never "null".
    EXPECT_EQ(columnTexts(grid(), kMakerColumn), (QStringList{QStringLiteral("GSK"), QStringLiteral("—")}));
}

TEST_F(CataloguePage, TheSearchAsksTheServerAndShowsItsAnswer)
{
    // The new reply has to be in place before typing starts, as the search goes out by itself.
    fake_.searchReply = cjson(R"({"results":[{"id":1,"name":"بنادول","barcode":"6001","type":"drug"}],
        "meta":{"total":1,"current_page":1,"per_page":10,"last_page":1}})");
    page_->listSearch()->setFocus();
    typeText(page_->listSearch(), QStringLiteral("بنا"));
    ASSERT_TRUE(spinUntil([this] { return grid()->rowCount() == 1; }));
    // Typing may set off more than one search, so only the last is checked; it must carry the
    // whole text.
    EXPECT_EQ(fake_.searches.last().q, QStringLiteral("بنا"));
    EXPECT_EQ(columnTexts(grid(), kBarcodeColumn), QStringList{QStringLiteral("6001")});
    // Showing the answer must not disturb the text in the search box.
    EXPECT_EQ(page_->listSearch()->text(), QStringLiteral("بنا"));
}

TEST_F(CataloguePage, ARefusedRequestKeepsWhatWasTypedAndASentOneEmptiesTheForm)
{
    KvCollapsibleSection *section = page_->requestSection();
    // A click toggles the section, so one that is already open is left alone. The point 12 pixels
    // below the top edge is meant to hit the header.
    if (!section->isOpen())
        QTest::mouseClick(section, Qt::LeftButton, {}, QPoint(section->width() / 2, 12));
    ASSERT_TRUE(spinUntil([section] { return section->isOpen(); }));
    typeText(page_->requestName(), QStringLiteral("دواء جديد"));

    // The fake answers writes with this error until it is reset. The form cannot know that in
    // advance, so it really sends the request.
    fake_.writeFailure = api::ApiException(QStringLiteral("الطلب مكرر"), 422, js::Value(), false);
    QTest::mouseClick(page_->sendRequestButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !toastTexts(page_.get()).isEmpty(); }));
    EXPECT_TRUE(toastTexts(page_.get()).last().startsWith(QStringLiteral("خطأ: ")))
        << toastTexts(page_.get()).last().toStdString();
    EXPECT_EQ(page_->requestName()->text(), QStringLiteral("دواء جديد"));

    // The second attempt sends without retyping, so it succeeds only if the refusal left the form
    // filled.
    fake_.writeFailure.reset();
    QTest::mouseClick(page_->sendRequestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(page_.get(), models::MaterialRequestForm::sentText()));
    // The fake records the refused write too, which makes two: one refused and one sent.
    EXPECT_EQ(fake_.writes.size(), 2);
    EXPECT_EQ(fake_.writes.last().value(QStringLiteral("name")).toString(), QStringLiteral("دواء جديد"));
    // The form may be emptied slightly after the toast appears, so this is waited for.
    ASSERT_TRUE(spinUntil([this] { return page_->requestName()->text().isEmpty(); }));
}

} // namespace
