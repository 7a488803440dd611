#include "models/kit/cart_checkout.h"

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "support/settle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::models;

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
