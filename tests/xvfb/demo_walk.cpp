#include "xvfb/demo_walk.h"

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "demo_books.h"

#include <QDateTime>

#include <algorithm>

namespace vamlor::test {

void DemoBooksWalk::SetUp()
{
    WindowWalk::SetUp();
    // A skip or fatal failure inside the base call only returns from that call, so it is checked
    // before seeding.
    if (IsSkipped() || HasFatalFailure())
        return;
    // Before the program's books exist: the demo records on books of its own.
    demoSales_ = demo::seedDemoBooks(sim_, demoPharmacy_, QDateTime::currentMSecsSinceEpoch());
    ASSERT_GT(demoSales_, 0);
}

void DemoBooksWalk::startOnDemoBooks(QList<RouteRegistration> routes)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn(std::move(routes)));
    QString missing;
    const bool whole = spinUntil(
        [&] {
            // Rebuilt on every poll, so a timeout names only the entities still short at the last
            // one.
            missing.clear();
            for (const auto &[key, entity] : acc::accEntities()) {
                if (entity == u"users")
                    continue;
                qsizetype served = sim_.records(demoPharmacy_, entity).size();
                // With 500 records served and a cap of 200, 200 held locally is enough; a cap of 0
                // sets no limit.
                if (const acc::CollectionDef *def = acc::collectionOfKey(key); def && def->cap > 0)
                    served = std::min<qsizetype>(served, def->cap);
                if (acc::AccountingDB::instance().accCount(key) < served)
                    missing += entity + u' ';
            }
            return missing.isEmpty();
        },
        kWalkLimitMs * 2);
    ASSERT_TRUE(whole) << "the demo books are not all downloaded: " << missing.toStdString();
}

js::Value dayRange(const QDate &from, const QDate &to)
{
    // Dates go in as ISO text, such as 2026-03-01; an invalid date becomes an empty string.
    js::Record range;
    range.insert(QStringLiteral("from"), from.toString(Qt::ISODate));
    range.insert(QStringLiteral("to"), to.toString(Qt::ISODate));
    return range;
}

} // namespace vamlor::test
