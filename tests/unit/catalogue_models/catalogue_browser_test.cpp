/*
 * Drives a CatalogueBrowser against a fake backend that hands out prepared replies, can delay
 * them, and records each search, monograph request and write. Calls that return a task are waited
 * for with settle. Calls that start work in the background, such as showItem and editTreeSearch,
 * are followed by spinUntil on a visible result. The tests cover the list query built from the
 * selection, the info panel when answers come late, the tree search, and the writes with their
 * double presses, offline queue, missing token and barcode conflict. Each fake is declared before
 * its browser and so outlives it.
 */
#include "catalogue_fake_backend.h"

#include "models/catalogue/catalogue_browser.h"
#include "models/catalogue/catalogue_material.h"
#include "support/settle.h"


using namespace vamlor;
using namespace vamlor::models;
using vamlor::test::catalogue::cjson;
using vamlor::test::catalogue::FakeCatalogue;

namespace {

// The toasts a model sent, in order.
template <class Model> struct ToastLog
{
    // The lambda keeps a pointer to this log while the model is the context object, so Qt drops
    // the connection when the model goes, not when the log goes. The log must therefore stay at
    // its address and no toast may be sent after its end. The toast kind is not recorded.
    explicit ToastLog(Model *m)
    {
        QObject::connect(m, &Model::toast, m, [this](const QString &t, vamlor::models::ToastKind) { texts << t; });
    }
    QStringList texts;
};

// The first three fields are the input and the rest is what the backend must have been asked for.
// An empty categoryId or atcCode means that this filter must not be sent.
struct PagingCase
{
    const char *name;
    // Runs on a fresh browser before the page is fetched, so it can make several selections in a
    // row to test which one remains.
    std::function<void(CatalogueBrowser &)> select;
    // JSON text of the parameters given to fetchPage. Keys may be missing, which tests the
    // defaults.
    const char *params;
    QString q;
    int perPage;
    int page;
    QString categoryId;
    QString atcCode;
};

class CatalogueListPaging : public ::testing::TestWithParam<PagingCase>
{
};

TEST_P(CatalogueListPaging, AsksForTheSelectionAndTurnsTheReplyIntoAPage)
{
    const PagingCase &c = GetParam();
    FakeCatalogue fake;
    // The same reply serves all cases, whatever page was asked for. Its total of 42 and last page
    // of 5 cannot come from counting the two items, so they must have been read from meta.
    fake.searchReply = cjson(R"({"results":[{"id":1,"name":"a"},{"id":2,"name":"b"}],
        "meta":{"total":42,"current_page":3,"per_page":10,"last_page":5}})");
    CatalogueBrowser browser(fake.backend());
    c.select(browser);
    const auto page = test::settle(browser.fetchPage(cjson(c.params)));
    ASSERT_TRUE(page.ok());
    ASSERT_EQ(fake.searches.size(), 1);
    const auto &call = fake.searches.first();
    EXPECT_EQ(call.q, c.q);
    EXPECT_EQ(call.perPage, c.perPage);
    // A search sent without a page shows up as -1, which no case expects, so a lost page number
    // fails here.
    EXPECT_EQ(call.search.page.value_or(-1), c.page);
    EXPECT_EQ(call.search.categoryId, c.categoryId);
    EXPECT_EQ(call.search.atcCode, c.atcCode);
    EXPECT_EQ(page.value->items.size(), 2);
    EXPECT_EQ(page.value->total, 42);
    EXPECT_EQ(page.value->lastPage, 5);
}

// With no parameters the browser asks for page 1 with 20 entries and an empty search. A category
// id may be a number or a text, and the number 12 arrives as "12". The last two cases select
// twice, in both orders, because category and substance exclude each other.
INSTANTIATE_TEST_SUITE_P(
    Selections, CatalogueListPaging,
    ::testing::Values(
        PagingCase{"nothing", [](CatalogueBrowser &) {}, R"({"q":"","page":3,"per_page":10})", "", 10, 3, "", ""},
        PagingCase{"absentPaging", [](CatalogueBrowser &) {}, R"({})", "", 20, 1, "", ""},
        PagingCase{"numericCategory",
                   [](CatalogueBrowser &b) { b.selectCategory(12, QStringLiteral("مسكنات"), QStringLiteral("drug")); },
                   R"({"q":"para","page":1,"per_page":10})", "para", 10, 1, "12", ""},
        PagingCase{"substanceWithSearch",
                   [](CatalogueBrowser &b) { b.selectSubstance(QStringLiteral("N02BE01"), QStringLiteral("paracetamol")); },
                   R"({"q":"500","page":2,"per_page":50})", "500", 50, 2, "", "N02BE01"},
        PagingCase{"substanceDropsCategory",
                   [](CatalogueBrowser &b) {
                       // This category must leave no trace: the search after the second selection
                       // carries J01CA04 and an empty categoryId.
                       b.selectCategory(5, QStringLiteral("x"), QStringLiteral("drug"));
                       b.selectSubstance(QStringLiteral("J01CA04"), QStringLiteral("amoxicillin"));
                   },
                   R"({"page":1,"per_page":10})", "", 10, 1, "", "J01CA04"},
        PagingCase{"categoryDropsSubstance",
                   [](CatalogueBrowser &b) {
                       b.selectSubstance(QStringLiteral("J01CA04"), QStringLiteral("amoxicillin"));
                       b.selectCategory(QStringLiteral("21"), QStringLiteral("x"), QStringLiteral("non_drug"));
                   },
                   R"({"page":1,"per_page":10})", "", 10, 1, "21", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The steps share one browser, so each title must also replace the one before it. The add button
// appears for a non_drug category and goes away again when a substance is selected.
TEST(CatalogueBrowserTitle, FollowsTheSelectionAndOffersAddingOnlyInANonDrugCategory)
{
    FakeCatalogue fake;
    CatalogueBrowser b(fake.backend());
    EXPECT_EQ(b.listTitle(), QStringLiteral("🌳 كل المواد — اختر قسمًا أو مادة فعالة من الشجرة لتضييق القائمة"));
    EXPECT_FALSE(b.showsAddMaterial());
    b.selectCategory(3, QStringLiteral("مضادات حيوية"), QStringLiteral("drug"));
    EXPECT_EQ(b.listTitle(), QStringLiteral("مضادات حيوية — أدوية (عرض فقط)"));
    EXPECT_FALSE(b.showsAddMaterial());
    b.selectCategory(21, QStringLiteral("فيتامينات"), QStringLiteral("non_drug"));
    EXPECT_EQ(b.listTitle(), QStringLiteral("فيتامينات — غير أدوية (قابلة للتعديل)"));
    EXPECT_TRUE(b.showsAddMaterial());
    b.selectSubstance(QStringLiteral("N02BE01"), QStringLiteral("Paracetamol"));
    EXPECT_EQ(b.listTitle(), QStringLiteral("💊 الأدوية المحتوية على المادة الفعالة: Paracetamol (N02BE01)"));
    EXPECT_FALSE(b.showsAddMaterial());
}

TEST(CatalogueInfoPanel, OnlyTheLastShownMaterialsAnswersAreApplied)
{
    FakeCatalogue fake;
    fake.alternatives.insert(QStringLiteral("1"), cjson(R"({"match_type":"atc","exact":[{"name":"slow"}]})"));
    // The delay keeps the drug's answers on their way until the second material is shown. Without
    // it they could be applied rightly before the switch, and the test would prove nothing.
    fake.alternativesDelay.insert(QStringLiteral("1"), 80);
    fake.monographDelay.insert(QStringLiteral("N02BE01"), 80);
    fake.monographReply = cjson(R"({"code":"N02BE01","lang":"ar","sections":{"indications":"خافض حرارة"}})");
    CatalogueBrowser b(fake.backend());
    // A drug first, then at once a non-drug material without ingredients.
    b.showItem(cjson(R"({"id":1,"type":"drug","name":"بنادول",
        "active_ingredients":[{"atc_code":"N02BE01","ingredient_name_en":"Paracetamol"}]})"));
    EXPECT_TRUE(b.medicalStatus().startsWith(QStringLiteral("جارٍ تحميل نشرة \"Paracetamol\"")));
    b.showItem(cjson(R"({"id":2,"type":"cosmetic","name":"كريم"})"));
    // Just the drug caused a request. For the cosmetic without ingredients the panel is filled
    // without asking for alternatives or a monograph.
    EXPECT_EQ(fake.alternativesAsked.size(), 1);
    EXPECT_EQ(fake.monographsAsked.size(), 1);
    // Both late answers for the drug have arrived, and were dropped.
    ASSERT_TRUE(test::spinUntil([&] { return *fake.answered == 2; }));
    // The answers have been counted, but code waiting on them may still sit in the event queue.
    // Running it now gives a wrongly applied answer the chance to show itself.
    QCoreApplication::processEvents();
    ASSERT_EQ(b.alternatives().entries.size(), 1);
    // The single entry is the notice for materials that are not drugs. An applied late answer
    // would have put "slow" here.
    EXPECT_EQ(b.alternatives().entries.first().text, AlternativesView::notDrugText());
    EXPECT_FALSE(b.monograph().has_value());
    EXPECT_EQ(b.medicalStatus(), QStringLiteral("لا توجد مادة فعالة مسجَّلة لهذا الصنف"));
}

TEST(CatalogueInfoPanel, ACodeWithoutTheAtcShapeIsNeverSentInAPath)
{
    FakeCatalogue fake;
    CatalogueBrowser b(fake.backend());
    // Placed in a request path, a code with "../" could lead to another address. The panel must
    // treat it like a substance without information, which is a plain status and not an error.
    b.showItem(cjson(R"({"id":1,"type":"drug","name":"x",
        "active_ingredients":[{"atc_code":"../../admin","ingredient_name_ar":"مادة"}]})"));
    EXPECT_TRUE(test::spinUntil([&] { return b.medicalStatus() == u"لا تتوفر معلومات طبية لهذه المادة حاليًا."; }));
    EXPECT_TRUE(fake.monographsAsked.isEmpty());
    EXPECT_FALSE(b.medicalError());
}

TEST(CatalogueInfoPanel, AMonographOpensOnItsFirstTab)
{
    FakeCatalogue fake;
    fake.monographReply = cjson(R"({"code":"N02BE01","lang":"en","sections":{"dosage":"500 mg","side_effects":"rare"}})");
    CatalogueBrowser b(fake.backend());
    // Chosen before the material is shown, to stand for a tab left over from an earlier monograph.
    // The new monograph has this section as well, so the tab must be reset even though it would
    // still be valid.
    b.selectTab(QStringLiteral("side_effects"));
    b.showItem(cjson(R"({"id":1,"type":"drug","active_ingredients":[
        {"atc_code":"A01AA01","ingredient_name_en":"first"},
        {"atc_code":"N02BE01","ingredient_name_en":"Paracetamol","is_primary":true}]})"));
    ASSERT_TRUE(test::spinUntil([&] { return b.monograph().has_value(); }));
    // The ingredient marked is_primary is asked for although another one stands before it in the
    // list.
    EXPECT_EQ(fake.monographsAsked, QStringList{QStringLiteral("N02BE01")});
    EXPECT_FALSE(b.tabKey().isEmpty());
    EXPECT_NE(b.tabKey(), QStringLiteral("side_effects"));
}

TEST(CatalogueTreeSearch, SearchesAfterTypingStopsAndPicksASubstance)
{
    FakeCatalogue fake;
    fake.childrenReply = cjson(R"({"results":[{"code":"N02BE01","name":"paracetamol"}]})");
    CatalogueBrowser b(fake.backend());
    b.selectCategory(5, QStringLiteral("x"), QStringLiteral("drug"));
    b.editTreeSearch(QStringLiteral("par"));
    b.editTreeSearch(QStringLiteral(" para "));
    // Typing alone gives no result yet: the search waits for a pause, so right after the second
    // edit there is nothing to show.
    EXPECT_FALSE(b.treeSearchResults().has_value());
    ASSERT_TRUE(test::spinUntil([&] { return b.treeSearchResults().has_value(); }, 2000));
    ASSERT_EQ(b.treeSearchResults()->size(), 1);
    // Picking a result does three things at once: it closes the list, selects the substance and
    // drops the category chosen at the start.
    b.pickTreeResult(b.treeSearchResults()->first().toMap());
    EXPECT_FALSE(b.treeSearchResults().has_value());
    ASSERT_TRUE(b.substance().has_value());
    EXPECT_EQ(b.substance()->code, QStringLiteral("N02BE01"));
    EXPECT_FALSE(b.category().has_value());
    // Clearing the field hides the list at once.
    b.editTreeSearch(QStringLiteral("para"));
    ASSERT_TRUE(test::spinUntil([&] { return b.treeSearchResults().has_value(); }, 2000));
    // Spaces alone count as an empty field. The list must be gone right after the call, without
    // the wait that a real search has.
    b.editTreeSearch(QStringLiteral("  "));
    EXPECT_FALSE(b.treeSearchResults().has_value());
}

// A write refused while the same write is still under way: a double press
// sends one request.
TEST(CatalogueWrites, ASecondPressWhileAWriteRunsSendsNothing)
{
    FakeCatalogue fake;
    // Keeps each write open long enough for the second press to arrive while the first is still
    // running.
    fake.writeDelayMs = 60;
    CatalogueBrowser b(fake.backend());
    fake.treeReply = cjson(R"({"drug":[],"nonDrug":[],"nonDrugRootId":20})");
    b.newCategoryText = QStringLiteral("مستلزمات أطفال");
    // The work starts with the call and not with the wait, since isAddingCategory() is already
    // true before either task is settled.
    auto first = b.addCategory();
    auto second = b.addCategory();
    EXPECT_TRUE(b.isAddingCategory());
    EXPECT_TRUE(test::settle(std::move(first)).ok());
    // The refused press ends normally, without an error, so the caller needs no special handling
    // for it.
    EXPECT_TRUE(test::settle(std::move(second)).ok());
    EXPECT_EQ(fake.writes.size(), 1);
    EXPECT_TRUE(b.newCategoryText.isEmpty());

    b.request.name = QStringLiteral("دواء جديد");
    auto r1 = b.submitRequest();
    auto r2 = b.submitRequest();
    EXPECT_TRUE(test::settle(std::move(r1)).ok());
    EXPECT_TRUE(test::settle(std::move(r2)).ok());
    // The counts in this test add up across the three kinds of write: one category, then one
    // request, then one material.
    EXPECT_EQ(fake.writes.size(), 2);

    b.selectCategory(21, QStringLiteral("x"), QStringLiteral("non_drug"));
    NewMaterialForm form;
    form.name = QStringLiteral("مشط");
    auto s1 = b.saveMaterial(form, {});
    auto s2 = b.saveMaterial(form, {});
    const auto o1 = test::settle(std::move(s1));
    const auto o2 = test::settle(std::move(s2));
    EXPECT_EQ(fake.writes.size(), 3);
    EXPECT_TRUE(o1.value->saved);
    // For a material the two outcomes differ: the refused press finishes without failure but
    // reports saved as false, so it cannot be taken for a second new material.
    EXPECT_FALSE(o2.value->saved);
}

// Offline, a request or a new material waits in the outbox and will be sent:
// its form is done with (the request form emptied, the material dialog
// closed), so a second press cannot queue the same one again.
TEST(CatalogueWrites, AQueuedWriteEndsItsFormSoItCannotBeQueuedTwice)
{
    FakeCatalogue fake;
    // With this text set, the fake answers a write as queued and not as done. The same text must
    // reach the user as a toast.
    fake.writeQueued = QStringLiteral("لا يوجد اتصال — سيُرسل لاحقًا");
    CatalogueBrowser b(fake.backend());
    ToastLog<CatalogueBrowser> toasts(&b);

    b.request.name = QStringLiteral("دواء جديد");
    b.request.barcode = QStringLiteral("629");
    test::settle(b.submitRequest());
    EXPECT_EQ(fake.writes.size(), 1);
    EXPECT_TRUE(b.request.name.isEmpty());
    EXPECT_TRUE(b.request.barcode.isEmpty());
    // The first submit emptied the form, so this one has no name to send and the number of writes
    // stays at 1.
    test::settle(b.submitRequest());
    EXPECT_EQ(fake.writes.size(), 1);

    b.selectCategory(21, QStringLiteral("x"), QStringLiteral("non_drug"));
    NewMaterialForm form;
    form.name = QStringLiteral("مشط");
    const auto outcome = test::settle(b.saveMaterial(form, {}));
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome.value->keepOpen);
    // A queued material is not saved yet, so saved stays false although the dialog closes. The two
    // flags must be read separately.
    EXPECT_FALSE(outcome.value->saved);
    EXPECT_FALSE(outcome.value->openExisting);
    EXPECT_EQ(fake.writes.size(), 2);
    // The submit with the empty form may add a toast of its own in between, so the test fixes only
    // the first and the last text.
    ASSERT_GE(toasts.texts.size(), 2);
    EXPECT_EQ(toasts.texts.at(0), QStringLiteral("لا يوجد اتصال — سيُرسل لاحقًا"));
    EXPECT_EQ(toasts.texts.last(), QStringLiteral("لا يوجد اتصال — سيُرسل لاحقًا"));
}

// Closing the page while a category is being created: nothing of the page
// is touched after the answer.
TEST(CatalogueWrites, APageClosedDuringTheRequestIsLeftAlone)
{
    FakeCatalogue fake;
    fake.writeDelayMs = 40;
    // Created on the heap so that the test can destroy it while its task is still waiting for the
    // answer.
    auto *b = new CatalogueBrowser(fake.backend());
    b->newCategoryText = QStringLiteral("قسم");
    auto task = b->addCategory();
    delete b;
    // The task outlives the browser and must still run to its end without touching it. The one
    // write recorded below shows that the request had already gone out.
    EXPECT_TRUE(test::settle(std::move(task)).ok());
    EXPECT_EQ(fake.writes.size(), 1);
}

TEST(CatalogueWrites, NoTokenStopsEachWriteBeforeAnythingIsSent)
{
    FakeCatalogue fake;
    // Cleared before the browser is created, so no call in this test ever has a token.
    fake.token.clear();
    CatalogueBrowser b(fake.backend());
    ToastLog<CatalogueBrowser> toasts(&b);
    b.newCategoryText = QStringLiteral("قسم");
    test::settle(b.addCategory());
    b.request.name = QStringLiteral("دواء");
    test::settle(b.submitRequest());
    test::settle(b.loadMyRequests());
    EXPECT_TRUE(fake.writes.isEmpty());
    // Three calls but two toasts: loading the user's own requests puts its sign-in message in the
    // empty list text instead.
    ASSERT_EQ(toasts.texts.size(), 2);
    EXPECT_EQ(toasts.texts.at(0), CatalogueBrowser::tokenMissingText());
    EXPECT_EQ(b.myRequestsEmptyText(), QStringLiteral("سجّل الدخول لعرض طلباتك"));
}

// Each case gives the server's reply, the user's answer to the question and whether the existing
// material is then opened. That takes both a yes and a material in the reply, so the third case
// opens nothing despite the yes.
TEST(CatalogueWrites, ABarcodeConflictOpensTheExistingMaterialOnlyWhenAskedTo)
{
    struct Case
    {
        const char *body;
        bool answer;
        bool opens;
    };
    const Case cases[] = {
        {R"({"barcode_conflict":true,"conflicting_material":{"id":9,"name":"old"}})", true, true},
        {R"({"barcode_conflict":true,"conflicting_material":{"id":9,"name":"old"}})", false, false},
        {R"({"barcode_conflict":true})", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        FakeCatalogue fake;
        // The fake rejects the write with status 422 and the case's body, and the browser reads
        // the conflict from that body.
        fake.writeFailure = api::ApiException(QStringLiteral("الباركود مستخدم"), 422, cjson(c.body), false);
        CatalogueBrowser b(fake.backend());
        ToastLog<CatalogueBrowser> toasts(&b);
        b.selectCategory(21, QStringLiteral("x"), QStringLiteral("non_drug"));
        NewMaterialForm form;
        form.name = QStringLiteral("مشط");
        QString asked;
        const bool answer = c.answer;
        // A coroutine lambda reads its captures from the closure object and not from its own
        // frame, so the closure that is called must live until the answer is returned. The
        // question is taken by value, which puts it in the frame.
        auto confirm = [&asked, answer](QString q) -> QCoro::Task<bool> {
            asked = q;
            co_return answer;
        };
        const auto outcome = test::settle(b.saveMaterial(form, confirm));
        ASSERT_TRUE(outcome.ok());
        // The question is the server's message, a blank line and the offer to open the material.
        // It is asked in all three cases, even when the reply names no material.
        EXPECT_EQ(asked, QStringLiteral("الباركود مستخدم\n\nفتح الصنف الموجود في أصناف صيدليتك؟"));
        EXPECT_EQ(outcome.value->openExisting.has_value(), c.opens);
        // If nothing is opened, the dialog stays open so that the entered material is not lost and
        // the barcode can be corrected.
        EXPECT_EQ(outcome.value->keepOpen, !c.opens);
        // The question has already told the user about the conflict, so no toast repeats it, not
        // even after a no.
        EXPECT_EQ(toasts.texts.size(), 0);
    }
}

} // namespace
