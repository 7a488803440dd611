// The current account's list against the cloud stand-in on the real network
// stack: the first page asks only for page 1 of 20, the type filter and a
// trimmed search go as query keys and leave again when cleared, the totals
// cover the whole account, the pager moves on, and a failed request shows its
// message while the tiles keep the last reply.

#include "cloud_sim.h"
#include "core/async/detach.h"
#include "core/api/materials_api.h"
#include "models/current_account/current_account_model.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test;
using models::CurrentAccountModel;
using models::KvListToolbarController;
using namespace Qt::StringLiterals;

namespace {

class CurrentAccountNetwork : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        startProgram(Start{});
        sim_.seedDemo();
        token_ = sim_.issueToken(sim_.addPharmacy(u"ledger-owner"_s, u"secret123"_s));
    }
    // The query keys of the ledger requests, in order.
    QStringList queries() const
    {
        QStringList out;
        for (const cloudsim::LoggedRequest &r : sim_.requestsTo("GET", u"/warehouse/ledger"_s)) {
            QStringList keys;
            for (const auto &[k, v] : QUrlQuery(r.query).queryItems(QUrl::FullyDecoded))
                keys << k + u'=' + v;
            keys.sort();
            out << keys.join(u'&');
        }
        return out;
    }
    bool loaded(KvListToolbarController &list, qsizetype requests)
    {
        return spinUntil([&] {
            return sim_.requestsTo("GET", u"/warehouse/ledger"_s).size() == requests && !list.message().has_value();
        });
    }

    QString token_;
};

TEST_F(CurrentAccountNetwork, FiltersAndSearchGoAsQueryKeysAndTheTotalsCoverTheAccount)
{
    CurrentAccountModel model(token_);
    KvListToolbarController list;
    list.setLoader([&model](js::Record params) { return model.fetch(std::move(params)); });
    list.setFilters({CurrentAccountModel::typeFilter()});
    list.setDebounceMs(0);
    list.start();
    ASSERT_TRUE(loaded(list, 1));
    EXPECT_EQ(queries(), (QStringList{u"page=1&per_page=20"_s}));
    ASSERT_EQ(list.items().size(), 2); // the order charged, the payment received
    const CurrentAccountModel::Tiles all = model.tiles();
    EXPECT_NE(all.debit, u"—"_s);
    EXPECT_EQ(all.credit, u"٢٠٬٠٠٠٫٠٠"_s);

    list.setFilter(u"type"_s, u"credit"_s);
    ASSERT_TRUE(loaded(list, 2));
    EXPECT_EQ(queries().last(), u"page=1&per_page=20&type=credit"_s);
    ASSERT_EQ(list.items().size(), 1);
    EXPECT_EQ(CurrentAccountModel::rowOf(list.items().first().toMap()).at(2), u"—"_s);
    EXPECT_EQ(model.tiles(), all) << "the totals are the whole account's";

    list.setFilter(u"type"_s, QString());
    ASSERT_TRUE(loaded(list, 3));
    list.editSearch(u"  دفعة  "_s);
    list.search();
    ASSERT_TRUE(loaded(list, 4));
    EXPECT_EQ(queries().at(2), u"page=1&per_page=20"_s);
    EXPECT_EQ(queries().at(3), u"page=1&per_page=20&q=دفعة"_s);
    EXPECT_EQ(list.items().size(), 1);
}

// The pager leaves page 1: the stand-in names the page it answers as the
// server's replies do ("page" in the meta).
TEST_F(CurrentAccountNetwork, ThePagerMovesToTheNextPage)
{
    CurrentAccountModel model(token_);
    KvListToolbarController list;
    list.setLoader([&model](js::Record params) { return model.fetch(std::move(params)); });
    list.setDefaultPerPage(1);
    list.start();
    ASSERT_TRUE(loaded(list, 1));
    ASSERT_EQ(list.items().size(), 1);
    const js::Value first = list.items().first();
    list.goToPage(2);
    ASSERT_TRUE(loaded(list, 2));
    EXPECT_EQ(queries().last(), u"page=2&per_page=1"_s);
    EXPECT_EQ(list.page(), 2);
    ASSERT_EQ(list.items().size(), 1);
    EXPECT_NE(list.items().first(), first);
}

TEST_F(CurrentAccountNetwork, AFailedRequestShowsItsMessageAndTheTilesKeepTheLastReply)
{
    CurrentAccountModel model(token_);
    KvListToolbarController list;
    list.setLoader([&model](js::Record params) { return model.fetch(std::move(params)); });
    list.setErrorPrefix(CurrentAccountModel::errorPrefix());
    list.start();
    ASSERT_TRUE(loaded(list, 1));
    const CurrentAccountModel::Tiles before = model.tiles();
    cloudsim::FaultRule broken = cloudsim::FaultRule::answer(500, QByteArray(R"({"message":"تعطّل الخادم"})"));
    broken.method = "GET";
    broken.pathPrefix = u"/warehouse/ledger"_s;
    broken.remaining = -1;
    sim_.addFault(broken);
    async::detach(list.reload());
    ASSERT_TRUE(spinUntil([&] { return list.failed(); }));
    EXPECT_EQ(list.message().value_or(QString()), CurrentAccountModel::errorPrefix() + u"تعطّل الخادم"_s);
    EXPECT_EQ(model.tiles(), before);
}

} // namespace
