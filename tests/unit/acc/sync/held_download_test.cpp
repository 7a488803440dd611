// A download that would take a large share of a collection waits for the
// user. The answer belongs to the records it was given for: it is used by
// the one download that puts them aside, whichever download meets it first,
// and a download that lacks more than it was asked about waits again.

#include "sync_fixture.h"

#include "acc/acc_collections.h"
#include "core/js/js_values.h"

#include <QObject>

namespace vamlor::test::accsync {
namespace {
namespace helddownload {

const QString kSalesKey = acc::AccountingDB::kSales();
const QString kSalesPath = QStringLiteral("/pharmacy-data/sales");

// Sales s<from> to s<to - 1> of pharmacy 7 as the server lists them.
QByteArray salesBody(int from, int to)
{
    QByteArray body = R"({"results":[)";
    for (int i = from; i < to; ++i)
        body += QByteArray(i > from ? "," : "") + R"({"id":"s)" + QByteArray::number(i) +
                R"(","pharmacyId":7,"total":)" + QByteArray::number(i) + "}";
    return body + "]}";
}

QStringList saleIds(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out.append(QStringLiteral("s%1").arg(i));
    return out;
}

class HeldDownload : public SyncTest
{
protected:
    static constexpr int kHere = 20;

    void SetUp() override
    {
        SyncTest::SetUp();
        const auto notices = &acc::AccNotifiers::instance();
        QObject::connect(notices, &acc::AccNotifiers::downloadHeld, &listener_, [this] { ++asked; });
        QObject::connect(notices, &acc::AccNotifiers::recordsSetAside, &listener_,
                         [this](const QString &m) { told.append(m); });
        answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::json(200, R"({"cursor":42})");
        http_.setHandler([this](const api::HttpRequest &, const QString &path) {
            return answers.value(path, FakeReply::json(200, R"({"results":[]})"));
        });
        // Synchronised sales s0 to s19; the server, restored from an older
        // copy, lists only s0 to s9: half of them would go.
        js::List local;
        for (int i = 0; i < kHere; ++i)
            local.append(sale(QStringLiteral("s%1").arg(i), 7, i));
        store().accWriteAllLocal(kSalesKey, local);
        answers[kSalesPath] = FakeReply::json(200, salesBody(0, 10));
        ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
        ASSERT_EQ(asked, 1);
        ASSERT_EQ(store().heldDrops().size(), 1);
    }

    QStringList localSales() const
    {
        QStringList out;
        for (const js::Value &v : store().accReadAll(kSalesKey))
            out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
        return out;
    }

    int setAsideSales() const
    {
        for (const acc::AccountingDB::SetAsideGroup &g : store().setAsideGroups())
            if (g.key == kSalesKey)
                return g.count;
        return 0;
    }

    void waitForDownloads()
    {
        ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        waitIdle();
    }

    QHash<QString, FakeReply> answers;
    int asked = 0;
    QStringList told;
    QObject listener_;
};

// The answer covers the sales it was asked about. A server that has lost
// more since waits for a new answer; one that has some of them back sets
// aside only what it still lacks.
struct CoverCase
{
    const char *name;
    int serverFrom; // the server lists s<serverFrom> to s<serverTo - 1>
    int serverTo;
    bool asksAgain;
};

class AnswerCover : public HeldDownload, public ::testing::WithParamInterface<CoverCase>
{
protected:
    void expectAnswered()
    {
        const CoverCase &c = GetParam();
        EXPECT_TRUE(store().heldDrops().isEmpty() != c.asksAgain);
        EXPECT_EQ(told.size(), c.asksAgain ? 0 : 1);
        if (c.asksAgain) {
            EXPECT_EQ(asked, 2) << "the user is asked once about what the server lost since";
            EXPECT_EQ(localSales(), saleIds(0, kHere));
            EXPECT_EQ(setAsideSales(), 0);
            return;
        }
        EXPECT_EQ(asked, 1) << "the user was asked again about sales already accepted";
        EXPECT_EQ(localSales(), saleIds(c.serverFrom, c.serverTo));
        EXPECT_EQ(setAsideSales(), kHere - (c.serverTo - c.serverFrom));
    }
};

TEST_P(AnswerCover, ReachesOnlyTheRecordsItWasGivenFor)
{
    const CoverCase &c = GetParam();
    answers[kSalesPath] = FakeReply::json(200, salesBody(c.serverFrom, c.serverTo));
    store().acceptHeldDrops();
    waitForDownloads();
    expectAnswered();
}

// The accepted download and one a pull started at the same moment both
// meet the answer: one of them sets the sales aside, once, or both hold the
// collection again and the user is asked once.
TEST_P(AnswerCover, TwoDownloadsMeetingItActOnce)
{
    const CoverCase &c = GetParam();
    answers[kSalesPath] = FakeReply::json(200, salesBody(c.serverFrom, c.serverTo)).hold();
    store().acceptHeldDrops();
    ASSERT_TRUE(sync::SessionSync::instance().isHydrating());
    auto other = store().hydrateFromServer();
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 2; }));
    http_.release();
    const auto second = settle(std::move(other), 60000);
    ASSERT_TRUE(second.ok());
    waitForDownloads();
    expectAnswered();
}

INSTANTIATE_TEST_SUITE_P(Sync, AnswerCover,
                         ::testing::Values(CoverCase{"the_same_loss", 0, 10, false},
                                           CoverCase{"some_came_back", 0, 15, false},
                                           CoverCase{"more_lost_since", 5, 10, true}),
                         vamlor::test::CaseName());

} // namespace helddownload
} // namespace
} // namespace vamlor::test::accsync
