// Identifiers and names that go into a request path stay one segment: they can
// neither reach another resource nor add a query or a fragment.

#include "core/api/materials_api.h"
#include "core/api/pharmacy_data_api.h"
#include "endpoint_fixture.h"

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using api::MaterialsApi;

namespace {

struct SegmentCase
{
    const char *name;
    const char *id;
    const char *segment; // percent-encoded; nullptr: refused, nothing sent
};

class PathSegments : public ApiTestBase, public ::testing::WithParamInterface<SegmentCase>
{
protected:
    // Checks one wrapper: the request goes to prefix + segment + suffix, or
    // nothing is sent and the caller gets std::invalid_argument.
    // start: calls one wrapper (tasks start at once, so the count of sent
    // requests is taken before).
    template <typename Start> void expectPath(Start start, const QString &prefix, const QString &suffix)
    {
        const qsizetype before = http_.requests().size();
        const auto got = settle(start());
        const SegmentCase &c = GetParam();
        if (!c.segment) {
            EXPECT_TRUE(got.template errorAs<std::invalid_argument>()) << prefix.toStdString();
            EXPECT_EQ(http_.requests().size(), before);
            return;
        }
        ASSERT_EQ(http_.requests().size(), before + 1);
        const SentRequest sent = sentRequest(http_.requests().last());
        EXPECT_EQ(sent.path, prefix + QString::fromUtf8(c.segment) + suffix);
        EXPECT_FALSE(sent.hasQuery);
        EXPECT_FALSE(sent.hasFragment);
    }

    MaterialsApi api_;
};

TEST_P(PathSegments, StayOneSegmentInEveryWrapperKind)
{
    const QString id = QString::fromUtf8(GetParam().id);
    expectPath([&] { return api_.getMaterial(id); }, QStringLiteral("/materials/"), {});
    expectPath([&] { return api_.deleteMarketListing(id, kToken); }, QStringLiteral("/market/listings/"), {});
    expectPath([&] { return api_.updateMarketListing(id, {}, kToken); }, QStringLiteral("/market/listings/"),
               {});
    expectPath([&] { return api_.acceptWantedBid(QStringLiteral("9"), id, kToken); },
               QStringLiteral("/market/wanted-requests/9/bids/"), QStringLiteral("/accept"));
    expectPath([&] { return api_.getSubstanceInfo(id); }, QStringLiteral("/atc-substances/"),
               QStringLiteral("/info"));
    // The allergy check never throws: a refused id ends "could not check"
    // without a request (safety_check_test).
    if (GetParam().segment)
        expectPath([&] { return api_.checkCustomerAllergy(id, {}, kToken); }, QStringLiteral("/customers/"),
                   QStringLiteral("/check-allergy"));
    expectPath([&] { return api::PharmacyDataApi::instance().list(id, kToken); },
               QStringLiteral("/pharmacy-data/"), {});
    // Nothing of this goes to the outbox: refused values are refused before
    // any request exists.
    EXPECT_TRUE(outbox().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ids, PathSegments,
    ::testing::Values(SegmentCase{"plain", "42", "42"},
                      SegmentCase{"unreserved_marks_stay", "a-b_c.d!e~f*g'h(i)", "a-b_c.d!e~f*g'h(i)"},
                      SegmentCase{"slash", "a/b", "a%2Fb"},
                      SegmentCase{"question_mark", "a?x=1", "a%3Fx%3D1"},
                      SegmentCase{"hash", "a#frag", "a%23frag"},
                      SegmentCase{"dot_dot_inside", "../../admin", "..%2F..%2Fadmin"},
                      SegmentCase{"percent_is_not_decoded_twice", "%2E%2E", "%252E%252E"},
                      SegmentCase{"blank_and_arabic", "أ ب", "%D8%A3%20%D8%A8"},
                      SegmentCase{"dot_dot_refused", "..", nullptr}, SegmentCase{"dot_refused", ".", nullptr},
                      SegmentCase{"empty_refused", "", nullptr}),
    vamlor::test::CaseName());

} // namespace
