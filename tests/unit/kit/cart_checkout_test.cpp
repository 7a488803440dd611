#include "models/kit/cart_checkout.h"

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "support/settle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

namespace {

QList<js::Record> lines(const char *json)
{
    QList<js::Record> out;
    for (const js::Value &v : js::parseJson(QByteArray(json)).value.toArray())
        out.append(v.toMap());
    return out;
}

QByteArray text(const QList<js::Record> &rows)
{
    js::List list;
    for (const js::Record &r : rows)
        list.append(r);
    return js::toJson(list);
}

} // namespace

// What a checkout sent comes off the cart; what was added while it was out
// stays.
TEST(CartCheckout, TheSentQuantitiesComeOffTheirLines)
{
    struct Case
    {
        const char *name;
        const char *now;
        const char *sent;
        const char *left;
    };
    const Case cases[] = {
        {"all sent", R"([{"id":1,"qty":2},{"id":2,"qty":1.5}])", R"([{"item":1,"qty":2},{"item":2,"qty":1.5}])", "[]"},
        {"a line added meanwhile", R"([{"id":1,"qty":2},{"id":3,"qty":4}])", R"([{"item":1,"qty":2}])",
         R"([{"id":3,"qty":4}])"},
        {"a quantity raised meanwhile", R"([{"id":1,"qty":5}])", R"([{"item":1,"qty":2}])", R"([{"id":1,"qty":3}])"},
        {"a quantity lowered meanwhile", R"([{"id":1,"qty":1}])", R"([{"item":1,"qty":2}])", "[]"},
        {"a line removed meanwhile", R"([{"id":3,"qty":4}])", R"([{"item":1,"qty":2}])", R"([{"id":3,"qty":4}])"},
        {"tenths", R"([{"id":1,"qty":0.30000000000000004}])", R"([{"item":1,"qty":0.3}])", "[]"},
    };
    for (const Case &c : cases) {
        const QList<js::Record> left = linesLeftAfter(lines(c.now), js::parseJson(QByteArray(c.sent)).value.toArray(),
                                                      QLatin1StringView("id"), QLatin1StringView("item"));
        EXPECT_EQ(text(left), QByteArray(c.left)) << c.name;
    }
}

// The key of a checkout lives in the preferences until an answer: the same
// request gets it back, another request a new one, an answer of any status
// drops it and a send without one keeps it.
TEST(CartCheckout, TheStoredKeyLastsUntilAnAnswer)
{
    QTemporaryDir folder;
    settings::LocalPrefs prefs(folder.filePath(QStringLiteral("prefs.json")));
    settings::LocalPrefs::setInstance(&prefs);
    const QString pref = QStringLiteral("zr_market_send_7");
    const auto keyFor = [&](const QString &request) {
        return test::settle(StoredSendKey::keyFor(pref, request)).value.value_or(QString());
    };
    const auto ended = [&](const QString &request, std::exception_ptr failure) {
        test::settle(StoredSendKey::ended(pref, request, std::move(failure)));
    };

    const QString first = keyFor(QStringLiteral("cart A"));
    EXPECT_FALSE(first.isEmpty());
    ended(QStringLiteral("cart A"),
          std::make_exception_ptr(api::ApiException(QStringLiteral("لا يوجد اتصال"), std::nullopt, {}, true)));
    EXPECT_EQ(keyFor(QStringLiteral("cart A")), first);
    // A key on disk: the preferences read again give it back.
    settings::LocalPrefs reread(prefs.prefsFile());
    EXPECT_TRUE(reread.readNow(pref).value_or(QString()).contains(first));

    ended(QStringLiteral("cart B"), {}); // not the kept request's: it stays
    EXPECT_EQ(keyFor(QStringLiteral("cart A")), first);
    ended(QStringLiteral("cart A"),
          std::make_exception_ptr(api::ApiException(QStringLiteral("أحد العروض لم يعد متاحًا."), 422, {}, false)));
    const QString second = keyFor(QStringLiteral("cart A"));
    EXPECT_NE(second, first);
    EXPECT_NE(keyFor(QStringLiteral("cart B")), second);
    ended(QStringLiteral("cart B"), {});
    EXPECT_FALSE(prefs.readNow(pref).has_value());
    settings::LocalPrefs::setInstance(nullptr);
}
