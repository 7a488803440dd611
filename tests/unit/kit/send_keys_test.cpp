#include "models/kit/send_keys.h"

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "core/platform/clock.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::models;

namespace {

QString request(const QString &path, const char *body)
{
    return SendKeys::requestOf(QStringLiteral("POST"), path, js::parseJson(QByteArray(body)).value);
}

} // namespace

// A write sent again unchanged carries the key of its first send, so the
// server applies it once; a changed cart or form is a new request.
TEST(SendKeys, SameRequestSameKeyUntilAnswered)
{
    platform::FixedClock clock(1'000'000);
    platform::Clock::setInstance(&clock);
    SendKeys keys(SendKeys::kMaxAgeMs);
    const QString cart = request(QStringLiteral("/warehouse/orders"), R"({"items":[{"item_id":1,"qty":2}],"pharmacy_note":null})");
    const QString first = keys.keyFor(cart);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(keys.isOut(cart));
    keys.ended(cart, std::make_exception_ptr(api::ApiException(QStringLiteral("offline"), std::nullopt, {}, true)));
    EXPECT_FALSE(keys.isOut(cart));
    EXPECT_EQ(keys.keyFor(cart), first);
    EXPECT_NE(keys.keyFor(request(QStringLiteral("/warehouse/orders"), R"({"items":[{"item_id":1,"qty":3}],"pharmacy_note":null})")),
              first);
    EXPECT_NE(keys.keyFor(request(QStringLiteral("/warehouse/returns"), R"({"items":[{"item_id":1,"qty":2}],"pharmacy_note":null})")),
              first);
    clock.advanceMs(SendKeys::kMaxAgeMs - 1);
    EXPECT_EQ(keys.keyFor(cart), first);
    keys.ended(cart);
    EXPECT_NE(keys.keyFor(cart), first);
    // The same gate code scanned much later is a new scan.
    const QString scan = request(QStringLiteral("/warehouse-staff/attendance/scan"), R"({"code":"123456"})");
    const QString in = keys.keyFor(scan);
    clock.advanceMs(SendKeys::kMaxAgeMs);
    EXPECT_NE(keys.keyFor(scan), in);
    platform::Clock::setInstance(nullptr);
}

// The server keeps its first answer under a key, refusals included: any
// answer gives the key up, so the request sent again once the cause of a
// refusal is gone is applied. Only a send without an answer keeps it.
TEST(SendKeys, AnAnswerOfAnyStatusGivesTheKeyUpAndNoAnswerKeepsIt)
{
    struct Case
    {
        const char *name;
        std::exception_ptr failure;
        bool kept;
    };
    const Case cases[] = {
        {"refused 422", std::make_exception_ptr(api::ApiException(QStringLiteral("أحد العروض لم يعد متاحًا."), 422, {}, false)), false},
        {"server error 500", std::make_exception_ptr(api::ApiException(QStringLiteral("HTTP 500"), 500, {}, false)), false},
        {"no answer", std::make_exception_ptr(api::ApiException(QStringLiteral("لا يوجد اتصال"), std::nullopt, {}, true)), true},
        {"reply cut off for its size", std::make_exception_ptr(api::ApiException(QStringLiteral("too large"), std::nullopt, {}, false)), true},
        {"another failure", std::make_exception_ptr(std::runtime_error("certificate")), true},
    };
    for (const Case &c : cases) {
        SendKeys keys;
        const QString route = request(QStringLiteral("/warehouse-staff/routes/7/complete"), "null");
        const QString first = keys.keyFor(route);
        keys.ended(route, c.failure);
        EXPECT_EQ(keys.keyFor(route) == first, c.kept) << c.name;
    }
}
