#include "models/warehouse/send_keys.h"

#include "core/platform/clock.h"
#include "wh_json.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

// A write sent again unchanged carries the key of its first send, so the
// server applies it once; a changed cart or form is a new request.
TEST(SendKeys, SameRequestSameKeyUntilAnswered)
{
    platform::FixedClock clock(1'000'000);
    platform::Clock::setInstance(&clock);
    SendKeys keys;
    const QString path = QStringLiteral("/warehouse/orders");
    const js::Value cart = val(R"({"items":[{"item_id":1,"qty":2}],"pharmacy_note":null})");
    const QString first = keys.keyFor(path, cart);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(keys.keyFor(path, cart), first);
    EXPECT_NE(keys.keyFor(path, val(R"({"items":[{"item_id":1,"qty":3}],"pharmacy_note":null})")), first);
    EXPECT_NE(keys.keyFor(QStringLiteral("/warehouse/returns"), cart), first);
    clock.advanceMs(SendKeys::kMaxAgeMs - 1);
    EXPECT_EQ(keys.keyFor(path, cart), first);
    keys.answered(path, cart);
    EXPECT_NE(keys.keyFor(path, cart), first);
    // The same gate code scanned much later is a new scan.
    const js::Value scan = val(R"({"code":"123456"})");
    const QString in = keys.keyFor(QStringLiteral("/warehouse-staff/attendance/scan"), scan);
    clock.advanceMs(SendKeys::kMaxAgeMs);
    EXPECT_NE(keys.keyFor(QStringLiteral("/warehouse-staff/attendance/scan"), scan), in);
    platform::Clock::setInstance(nullptr);
}
