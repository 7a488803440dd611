// The current account's texts and pages from the cloud's replies: Arabic
// amounts, rows by entry type, pages with and without "meta", and the tiles
// that every reply feeds.

#include "core/js/json.h"
#include "models/current_account/current_account_model.h"

#include <gtest/gtest.h>

using namespace vamlor;
using models::CurrentAccountModel;
using namespace Qt::StringLiterals;

namespace {

// Feeds JSON literals to CurrentAccountModel and compares the Arabic texts, table rows, pages and
// tiles that come back. rec turns a literal into the record the model reads, so a field can be
// missing, null or of another type just as a reply would deliver it. The tiles test builds a model
// and hands it replies in order, each replacing the texts of the one before; the other tests call
// static functions.
js::Record rec(const char *text)
{
    return js::parseJson(QByteArray(text)).value.toMap();
}

struct MoneyCase
{
    const char *name;
    const char *json; // {"v": ...}, or {} for an absent value
    const char *text;
};

class LedgerMoney : public ::testing::TestWithParam<MoneyCase>
{
};

TEST_P(LedgerMoney, IsWrittenInArabicDigitsWithTwoOrThreeDecimals)
{
    EXPECT_EQ(CurrentAccountModel::money(rec(GetParam().json).value(u"v"_s)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerMoney,
                         ::testing::Values(MoneyCase{"thousands", R"({"v":1500})", "١٬٥٠٠٫٠٠"},
                                           MoneyCase{"three_decimals_kept", R"({"v":0.125})", "٠٫١٢٥"},
                                           MoneyCase{"two_decimals_at_least", R"({"v":2.5})", "٢٫٥٠"},
                                           MoneyCase{"number_text", R"({"v":"40"})", "٤٠٫٠٠"},
                                           MoneyCase{"absent_is_zero", R"({})", "٠٫٠٠"},
                                           MoneyCase{"null_is_zero", R"({"v":null})", "٠٫٠٠"},
                                           MoneyCase{"unreadable", R"({"v":"abc"})", "ليس رقمًا"}),
                         vamlor::test::CaseName());

TEST(CurrentAccountRows, DebitAndCreditGoToTheirColumns)
{
    const QStringList debit = CurrentAccountModel::rowOf(
        rec(R"({"created_at":"2026-03-01T10:00:00Z","type":"debit","amount":1500,"balance_after":1500,
                "description":"اشتراك شهري"})"));
    // mid(1) skips the date, whose text is only checked for not being empty. The rest is
    // description, debit, credit and balance, with a dash in the amount column the entry does not
    // use.
    EXPECT_EQ(debit.mid(1), (QStringList{u"اشتراك شهري"_s, u"١٬٥٠٠٫٠٠"_s, u"—"_s, u"١٬٥٠٠٫٠٠"_s}));
    EXPECT_FALSE(debit.at(0).isEmpty());
    const QStringList credit =
        CurrentAccountModel::rowOf(rec(R"({"type":"credit","amount":500,"balance_after":1000,"description":null})"));
    // A null description prints as the word null and a missing one, below, as undefined, so the
    // two stay distinguishable in the row.
    EXPECT_EQ(credit.mid(1), (QStringList{u"null"_s, u"—"_s, u"٥٠٠٫٠٠"_s, u"١٬٠٠٠٫٠٠"_s}));
    EXPECT_EQ(CurrentAccountModel::rowOf(rec(R"({"type":"debit"})")).at(1), u"undefined"_s);
}

TEST(CurrentAccountPages, MetaOrTheWholeReplyAsOnePage)
{
    const js::Record withMeta = rec(R"({"entries":[{"id":1},{"id":2}],
                                        "meta":{"total":45,"page":2,"per_page":20,"last_page":3}})");
    // The second argument holds the requested page and size. Here meta gives the numbers: 45
    // entries at 20 a page make 3 pages, though the reply carries only 2 entries.
    const models::ListPage p = CurrentAccountModel::pageOf(withMeta, rec(R"({"page":2,"per_page":20})"));
    EXPECT_EQ(p.items.size(), 2);
    EXPECT_EQ(p.total, 45);
    EXPECT_EQ(p.page, 2);
    EXPECT_EQ(p.lastPage, 3);
    // Without meta the 3 entries count as everything there is: total 3, page 1 of 1. The page size
    // still comes from the query, and falls back to 20 when the query has none.
    const models::ListPage bare =
        CurrentAccountModel::pageOf(rec(R"({"entries":[{"id":1},{"id":2},{"id":3}]})"), rec(R"({"per_page":10})"));
    EXPECT_EQ(bare.total, 3);
    EXPECT_EQ(bare.page, 1);
    EXPECT_EQ(bare.lastPage, 1);
    EXPECT_EQ(bare.perPage, 10);
    EXPECT_EQ(CurrentAccountModel::pageOf({}, {}).items.size(), 0);
    EXPECT_EQ(CurrentAccountModel::pageOf({}, {}).perPage, 20);
}

TEST(CurrentAccountTiles, DashesUntilAReplyThenEveryReplyInOrder)
{
    CurrentAccountModel model{QString()};
    EXPECT_FALSE(model.hasToken());
    // A default Tiles holds the dashes, so a fresh model equals it until the first reply.
    EXPECT_EQ(model.tiles(), CurrentAccountModel::Tiles{});
    EXPECT_EQ(model.tiles().balance, u"—"_s);
    model.takeReply(rec(R"({"balance":1000,"total_debit":1500,"total_credit":500})"));
    EXPECT_EQ(model.tiles(), (CurrentAccountModel::Tiles{u"١٬٠٠٠٫٠٠"_s, u"١٬٥٠٠٫٠٠"_s, u"٥٠٠٫٠٠"_s}));
    // A reply that was no object reads as empty: zero amounts.
    model.takeReply({});
    EXPECT_EQ(model.tiles(), (CurrentAccountModel::Tiles{u"٠٫٠٠"_s, u"٠٫٠٠"_s, u"٠٫٠٠"_s}));
}

TEST(CurrentAccountList, TypeFilterAndColumns)
{
    const models::KvListFilter f = CurrentAccountModel::typeFilter();
    EXPECT_EQ(f.key, u"type"_s);
    EXPECT_EQ(f.allLabel, u"كل الأنواع"_s);
    EXPECT_EQ(f.options.size(), 2);
    // The first half of a pair is the value of type, the second is the label shown.
    EXPECT_EQ(f.options.at(1), (QPair<QString, QString>{u"credit"_s, u"دائن"_s}));
    QStringList labels;
    for (const models::KvColumn &c : CurrentAccountModel::columns())
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{u"التاريخ"_s, u"البيان"_s, u"مدين"_s, u"دائن"_s, u"الرصيد"_s}));
}

} // namespace
