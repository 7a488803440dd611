#pragma once

// A walk on the demo pharmacy's three months of books (tools/demo_books):
// recorded through the store's own operations and put on the cloud stand-in
// before the program starts, so signing in downloads them as a pharmacist's
// second computer would. The walk's checks read what they expect from the
// books the program holds, not from figures that change with the demo's seed
// and the day it runs.

#include "core/js/value.h"

#include <QDate>
#include <QWidget>

#include "xvfb/walk_support.h"

namespace vamlor::test {

class DemoBooksWalk : public WindowWalk
{
protected:
    void SetUp() override;

    // Starts the program with these areas' routes, signs in (see signIn)
    // and waits until the books hold every record the stand-in serves:
    // figures read before would be those of a download half done.
    void startOnDemoBooks(QList<RouteRegistration> routes);

    // The sales the demo recorded (above 0 once set up).
    int demoSales_ = 0;
};

// {from, to} of plain local days, as the store's period totals take them.
js::Value dayRange(const QDate &from, const QDate &to);

} // namespace vamlor::test
