// Category trees as the catalogue browser and the stock item form show them.

#include "core/api/category_tree.h"
#include "core/api/materials_api.h"
#include "endpoint_fixture.h"

#include <QUrlQuery>

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using api::CategoryTree;

namespace {

// Parents come out ahead of their children, so the ids run 1, 2, 3, 4, 5 with depths 0, 1, 2, 1,
// 0. The output entries lose their children key and gain depth as the last one. Node 4 has null
// children, which counts as having none.
TEST(CategoryTreeFlatten, WalksEachNodeBeforeItsChildren)
{
    const js::List nodes = list(R"([
        {"id":1,"name":"أدوية","children":[
            {"id":2,"name":"مسكنات","children":[{"id":3,"name":"باراسيتامول"}]},
            {"id":4,"name":"مضادات","children":null}]},
        {"id":5,"name":"تجميل"}])");
    EXPECT_EQ(jsonText(CategoryTree::flatten(nodes)),
              QStringLiteral(R"([{"id":1,"name":"أدوية","depth":0},{"id":2,"name":"مسكنات","depth":1},)"
                             R"({"id":3,"name":"باراسيتامول","depth":2},{"id":4,"name":"مضادات","depth":1},)"
                             R"({"id":5,"name":"تجميل","depth":0}])"));
}

// The third argument is the list to extend: its entry 0 stays first and gets no depth, while node
// 9 follows with depth 2, the given start.
TEST(CategoryTreeFlatten, AppendsToTheGivenListFromTheGivenDepth)
{
    const js::List out = CategoryTree::flatten(list(R"([{"id":9,"name":"x"}])"), 2, list(R"([{"id":0}])"));
    EXPECT_EQ(jsonText(out), QStringLiteral(R"([{"id":0},{"id":9,"name":"x","depth":2}])"));
}

TEST(CategoryTreeFlatten, MissingListIsEmptyAndAWrongShapeIsATypeError)
{
    EXPECT_TRUE(CategoryTree::flatten(js::Value(nullptr)).isEmpty());
    EXPECT_TRUE(CategoryTree::flatten(js::jsUndefined()).isEmpty());
    // Null stands for an absent list, but a node that is not a map, or children that are a map,
    // must throw rather than be skipped.
    EXPECT_THROW(CategoryTree::flatten(list("[7]")), std::invalid_argument);
    EXPECT_THROW(CategoryTree::flatten(list(R"([{"id":1,"children":{"id":2}}])")), std::invalid_argument);
}

// --- loading both trees ----------------------------------------------------------

struct LoadCase
{
    const char *name;
    QByteArray drug;    // answer to type=drug
    QByteArray nonDrug; // answer to type=non_drug
    // Passed to loadTreeData(); when true, the drug roots after the first are appended as whole
    // nodes.
    bool multiRootDrug;
    const char *expected; // nullptr: std::invalid_argument
};

// Serves the table and the plain tests below. A TEST_F on it must not call GetParam(), which has a
// value only inside a TEST_P.
class CategoryTreeLoad : public ApiTestBase, public ::testing::WithParamInterface<LoadCase>
{
protected:
    void answerTrees(const QByteArray &drug, const QByteArray &nonDrug, int drugStatus = 200)
    {
        // The handler runs after this function has returned, so it captures the answers by copy.
        // An unexpected path or type gets an error status and cannot pass for an empty tree.
        http_.setHandler([=](const api::HttpRequest &request, const QString &path) {
            const QString type = QUrlQuery(request.url).queryItemValue(QStringLiteral("type"));
            if (path != QLatin1String("/categories"))
                return FakeReply::json(404);
            if (type == QLatin1String("drug"))
                return FakeReply::json(drugStatus, drug);
            if (type == QLatin1String("non_drug"))
                return FakeReply::json(200, nonDrug);
            return FakeReply::json(400);
        });
    }
};

TEST_P(CategoryTreeLoad, BuildsBothListsFromTheFirstRoot)
{
    const LoadCase &c = GetParam();
    answerTrees(c.drug, c.nonDrug);
    const auto got = settle(CategoryTree::loadTreeData(c.multiRootDrug));
    // Checked before the outcome, so it also holds for the failing cases: a malformed drug tree
    // does not keep the second request from being sent.
    EXPECT_EQ(http_.sent(),
              (QStringList{QStringLiteral("GET /categories"), QStringLiteral("GET /categories")}));
    if (!c.expected) {
        EXPECT_TRUE(got.errorAs<std::invalid_argument>());
        // A failed load has no value to compare.
        return;
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(jsonText(*got.value), QString::fromUtf8(c.expected));
}

const char kTwoDrugRoots[] = R"({"tree":[
    {"id":1,"name":"أدوية","children":[{"id":11,"name":"a"},{"id":12,"name":"b"}]},
    {"id":2,"name":"لقاحات","children":[{"id":21,"name":"c"}]}]})";
const char kNonDrug[] = R"({"tree":[{"id":100,"name":"غير دوائي","children":[{"id":101,"name":"d"}]}]})";

// With the two drug roots, the first case yields children 11 and 12 of root 1 and drops root 2;
// the second adds root 2 itself, its children still nested, and drugRootId stays 1. A missing,
// null or empty tree gives an empty list and a null root id, and so does a bare list as the reply.
// Root ids keep their JSON type, as "r" shows.
INSTANTIATE_TEST_SUITE_P(
    Trees, CategoryTreeLoad,
    ::testing::Values(
        LoadCase{"first_root_only", kTwoDrugRoots, kNonDrug, false,
                 R"({"drug":[{"id":11,"name":"a"},{"id":12,"name":"b"}],"drugRootId":1,)"
                 R"("nonDrug":[{"id":101,"name":"d"}],"nonDrugRootId":100})"},
        LoadCase{"multi_root_adds_the_other_roots_themselves", kTwoDrugRoots, kNonDrug, true,
                 R"({"drug":[{"id":11,"name":"a"},{"id":12,"name":"b"},)"
                 R"({"id":2,"name":"لقاحات","children":[{"id":21,"name":"c"}]}],"drugRootId":1,)"
                 R"("nonDrug":[{"id":101,"name":"d"}],"nonDrugRootId":100})"},
        LoadCase{"empty_drug_tree", R"({"tree":[]})", kNonDrug, true,
                 R"({"drug":[],"drugRootId":null,"nonDrug":[{"id":101,"name":"d"}],"nonDrugRootId":100})"},
        LoadCase{"trees_missing_or_null", R"({})", R"({"tree":null})", false,
                 R"({"drug":[],"drugRootId":null,"nonDrug":[],"nonDrugRootId":null})"},
        LoadCase{"root_without_children", R"({"tree":[{"id":"r"}]})", R"([])", false,
                 R"({"drug":[],"drugRootId":"r","nonDrug":[],"nonDrugRootId":null})"},
        LoadCase{"tree_not_a_list", R"({"tree":{"id":1}})", kNonDrug, false, nullptr},
        LoadCase{"top_level_node_not_a_map", R"({"tree":[{"id":1},"x"]})", kNonDrug, true, nullptr},
        LoadCase{"root_children_not_a_list", kNonDrug, R"({"tree":[{"id":1,"children":"x"}]})", false,
                 nullptr}),
    vamlor::test::CaseName());

// Only the drug request fails, yet the whole load reports its 503 and the good answer for the
// other type is not returned. The count of 2 shows that the second request was still made.
TEST_F(CategoryTreeLoad, AFailedRequestFailsTheLoadAfterBothEnded)
{
    answerTrees(R"({"message":"معطل"})", kNonDrug, 503);
    const auto got = settle(CategoryTree::loadTreeData());
    ASSERT_TRUE(got.apiError());
    EXPECT_EQ(got.apiError()->statusCode(), 503);
    EXPECT_EQ(http_.requests().size(), 2);
}

TEST_F(CategoryTreeLoad, AsksForEachTypeByName)
{
    answerTrees(R"({"tree":[]})", R"({"tree":[]})");
    ASSERT_TRUE(settle(CategoryTree::loadTreeData()).ok());
    // Fatal, because the lines below index both requests; drug has to come first.
    ASSERT_EQ(http_.requests().size(), 2);
    EXPECT_EQ(sentRequest(http_.requests().at(0)).query, QStringLiteral("type=drug"));
    EXPECT_EQ(sentRequest(http_.requests().at(1)).query, QStringLiteral("type=non_drug"));
}

} // namespace
