#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_search.h"
#include "core/js/js_values.h"
#include "support/settle.h"

#include <gtest/gtest.h>

#include <optional>

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using acc::LookupWarmup;
using acc::StockSearch;
using namespace Qt::StringLiterals;

js::List itemsOf(int count)
{
    js::List out;
    for (int i = 0; i < count; ++i) {
        js::Record item;
        item.insert("id"_L1, u"it%1"_s.arg(i));
        item.insert("pharmacyId"_L1, u"p1"_s);
        item.insert("name"_L1, u"Item %1"_s.arg(i));
        item.insert("barcode"_L1, u"62%1"_s.arg(i));
        out.append(item);
    }
    return out;
}

QStringList idsOf(const js::List &records)
{
    QStringList out;
    for (const js::Value &v : records)
        out.append(js::jsStr(v.toMap().value("id"_L1)));
    return out;
}

// Whether a first use would keep the interface thread depends on the size
// of the collection and on whether its lookups are built.
TEST(LookupWarmup, OnlyLargeCollectionsWithoutTheirLookupsWouldWait)
{
    acc::FreshBooks books;
    AccountingDB &db = books.store();
    db.accWriteAllLocal(AccountingDB::kStock(), itemsOf(int(LookupWarmup::kIndexedInAStep)));
    EXPECT_FALSE(LookupWarmup::isWarm(db, StockSearch::lookups()));
    EXPECT_FALSE(LookupWarmup::wouldWait(db, StockSearch::lookups())) << "a small collection is built at first use";
    db.accWriteAllLocal(AccountingDB::kStock(), itemsOf(int(LookupWarmup::kIndexedInAStep) + 1));
    EXPECT_TRUE(LookupWarmup::wouldWait(db, StockSearch::lookups()));
    ASSERT_TRUE(settle(LookupWarmup::warm(db, StockSearch::lookups())).ok());
    EXPECT_TRUE(LookupWarmup::isWarm(db, StockSearch::lookups()));
    EXPECT_FALSE(LookupWarmup::wouldWait(db, StockSearch::lookups()));
}

// What happens to the books while a lookup is built on the thread pool.
TEST(LookupWarmup, WhatHappensMeanwhileIsFollowed)
{
    struct Case
    {
        const char *name;
        bool secondWarm; // another caller asks for the same lookups
        bool write;      // an item added while they are built
    };
    for (const Case &c : {Case{"nothing", false, false}, Case{"a second caller", true, false},
                          Case{"an item added", false, true}}) {
        SCOPED_TRACE(c.name);
        acc::FreshBooks books;
        AccountingDB &db = books.store();
        db.accWriteAllLocal(AccountingDB::kStock(), itemsOf(50));
        QCoro::Task<> first = LookupWarmup::warm(db, StockSearch::lookups());
        std::optional<QCoro::Task<>> second;
        if (c.secondWarm)
            second.emplace(LookupWarmup::warm(db, StockSearch::lookups()));
        if (c.write) {
            js::List items = db.accReadAll(AccountingDB::kStock());
            items.prepend(itemsOf(51).last());
            db.accWriteAllLocal(AccountingDB::kStock(), items);
        }
        ASSERT_TRUE(settle(std::move(first)).ok());
        if (second)
            ASSERT_TRUE(settle(std::move(*second)).ok());
        // Built from the books as they are now, and kept.
        EXPECT_TRUE(LookupWarmup::isWarm(db, StockSearch::lookups()));
        const StockSearch search(db);
        EXPECT_EQ(idsOf(search.firstMatches(u"p1"_s, u"item 50"_s, 5)), c.write ? QStringList{u"it50"_s} : QStringList{});
        EXPECT_EQ(search.byCode(u"p1"_s, u"6249"_s).has_value(), true);
    }
}

// Books that end while their lookup is built (a test's books, a restore) are
// left alone when it comes back.
TEST(LookupWarmup, BooksEndedMeanwhileAreLeftAlone)
{
    std::optional<acc::FreshBooks> books;
    books.emplace();
    books->store().accWriteAllLocal(AccountingDB::kStock(), itemsOf(50));
    QCoro::Task<> warming = LookupWarmup::warm(books->store(), StockSearch::lookups());
    books.reset();
    EXPECT_TRUE(settle(std::move(warming)).ok());
}

} // namespace
} // namespace vamlor::test::core
