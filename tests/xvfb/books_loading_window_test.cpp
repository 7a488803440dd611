// The frame while start-up still reads the large collections, in the
// program's real window on an X server, signed in against the cloud
// stand-in: the books are read again with their reading held back, as a
// year of books keeps them loading for seconds; a page opened meanwhile says
// so in place of itself, centred and right to left, the counter stays
// usable, and the page itself opens once the books are in. Then a reading
// that fails: every page, the counter too, says the books could not be read.
// Pictures: <build>/tests/screenshots/xvfb/books_loading_*.png.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "acc/books_loading.h"
#include "core/sync/session_sync.h"
#include "ui/app/vamlor_app.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/pos/pos_screen.h"
#include "xvfb/walk_support.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

const QString kCustomers = u"/app/customers"_s;
const QString kCounter = u"/app/pos"_s;

class BooksLoadingWindow : public test::WindowWalk
{
protected:
    void TearDown() override
    {
        acc::AccBootstrap::holdReadingForTests(false);
        acc::AccBootstrap::failReadingForTests(false);
        WindowWalk::TearDown();
    }

    // The label the router shows at the location in place of its page.
    static QLabel *standIn(const QString &location, const QString &name)
    {
        QLabel *label = nullptr;
        test::spinUntil(
            [&] {
                Router &router = Router::instance();
                label = router.location() == location ? qobject_cast<QLabel *>(router.currentPage()) : nullptr;
                return label && label->objectName() == name && label->isVisible();
            },
            test::kWalkLimitMs);
        return label;
    }

    // The books read again from the disk, as at a start; the pull under way
    // ends first, so that nothing of the server's arrives meanwhile.
    static void readTheBooksAgain()
    {
        ASSERT_TRUE(test::settle(sync::SessionSync::instance().pullOnce()).ok());
        ASSERT_TRUE(test::settle(acc::AccBootstrap::load()).ok());
    }
};

TEST_F(BooksLoadingWindow, APageOpenedWhileTheBooksLoadSaysSoAndOpensOnceTheyAreIn)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerCustomersRoutes, &registerPosRoutes}));
    VamlorApp *window = window_;
    ASSERT_TRUE(test::openPage<PosScreen>(kCounter));

    // 1. The books are loading: the counter stays, a page opened says so.
    acc::AccBootstrap::holdReadingForTests(true);
    ASSERT_NO_FATAL_FAILURE(readTheBooksAgain());
    ASSERT_TRUE(acc::booksLoading());
    const int takenBefore = acc::AccountingDB::instance().booksTakenAtOnce();
    Router::instance().go(kCounter);
    ASSERT_TRUE(test::reached(kCounter));
    EXPECT_TRUE(qobject_cast<PosScreen *>(Router::instance().currentPage())) << "the counter waits only to sell";
    Router::instance().go(kCustomers);
    QLabel *waiting = standIn(kCustomers, u"pageWaiting"_s);
    ASSERT_TRUE(waiting) << "no page says the books are loading";
    EXPECT_EQ(waiting->text(), acc::booksLoadingText());
    EXPECT_TRUE(waiting->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(waiting->alignment() & Qt::AlignVCenter);
    EXPECT_EQ(waiting->layoutDirection(), Qt::RightToLeft);
    // The stand-in fills the page's place, not a corner of it.
    EXPECT_GT(waiting->width(), window->width() / 2);
    QTest::qWait(50);
    test::shoot(window, u"books_loading_page"_s);
    {
        SCOPED_TRACE("waiting page");
        test::expectTextsFit(waiting);
        test::expectJoinedInAppFont(waiting->font(), waiting->text());
    }
    // Nothing waiting for the books took them at once meanwhile.
    QTest::qWait(200);
    EXPECT_TRUE(acc::booksLoading());
    EXPECT_EQ(acc::AccountingDB::instance().booksTakenAtOnce(), takenBefore);
    // The keyboard stays in the window: on the frame, not on a page gone.
    QWidget *focus = test::focused();
    EXPECT_TRUE(focus && window->isAncestorOf(focus)) << "the focus left the window while the page waits";

    // 2. The books are in: the page itself, where the stand-in was.
    acc::AccBootstrap::holdReadingForTests(false);
    CustomersScreen *page = test::waitForPage<CustomersScreen>(kCustomers);
    ASSERT_TRUE(page) << "the page did not open once the books were in";
    EXPECT_FALSE(acc::booksLoading());
    EXPECT_EQ(acc::AccountingDB::instance().booksTakenAtOnce(), takenBefore);
    QTest::qWait(50);
    test::shoot(window, u"books_loading_then_page"_s);

    // 3. A reading that fails: no page opens on books half read, each says why.
    ASSERT_TRUE(test::openPage<PosScreen>(kCounter));
    acc::AccBootstrap::failReadingForTests(true);
    ASSERT_NO_FATAL_FAILURE(readTheBooksAgain());
    ASSERT_TRUE(test::spinUntil([] { return acc::booksUnread(); }, test::kWalkLimitMs));
    Router::instance().go(kCustomers);
    QLabel *refused = standIn(kCustomers, u"pageRefused"_s);
    ASSERT_TRUE(refused) << "a page opened on books that could not be read";
    EXPECT_EQ(refused->text(), acc::AccountingDB::booksUnreadMessage());
    QTest::qWait(50);
    test::shoot(window, u"books_loading_unread"_s);
    {
        SCOPED_TRACE("refused page");
        test::expectTextsFit(refused);
    }
    Router::instance().go(kCounter);
    QLabel *counter = standIn(kCounter, u"pageRefused"_s);
    ASSERT_TRUE(counter) << "the counter opened on books that could not be read";
    EXPECT_EQ(counter->text(), acc::AccountingDB::booksUnreadMessage());
}

} // namespace
