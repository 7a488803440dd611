#pragma once

#include "acc/fresh_books.h"
#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "support/api_test_base.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/security/secret_hash.h"
#include "core/sync/session_sync.h"
#include "support/settle.h"

#include <optional>
#include <gtest/gtest.h>

#include <memory>

namespace vamlor::test::accsync {

inline js::Value jv(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

inline js::Record jr(const char *text) { return jv(text).toMap(); }

inline js::Record sale(const QString &id, qint64 pid, double total)
{
    js::Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), pid);
    r.insert(QStringLiteral("total"), total);
    return r;
}

// The bootstrapped store over the fake network, signed in as pharmacy 7 with
// token "tok7", on a fixed clock.
class SyncTest : public ApiTestBase
{
protected:
    static constexpr qint64 kStartMs = 1741341600000;

    void SetUp() override
    {
        ApiTestBase::SetUp();
        platform::Clock::setInstance(&clock);
        security::setSecretHashIterationsForTests(10);
        auth::TokenAddressBook::clearForTests();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
        books_.emplace();
        // Answers nobody scripted: an acknowledged delta with no merged records.
        http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(200, "{}"); });
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        signIn(QStringLiteral("tok7"));
    }

    void TearDown() override
    {
        waitIdle();
        // A download the books began of themselves (once the user answered
        // about records the server lacks) ends before they do: resumed in
        // the next test, it would find other books.
        EXPECT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        auth::PharmacyAuth::setInstance(nullptr);
        auth_.reset();
        security::setSecretHashIterationsForTests(0);
        // Ending the program's registry forgets the hooks the books set.
        ApiTestBase::TearDown();
        books_.reset();
        platform::Clock::setInstance(nullptr);
    }

    void signIn(const QString &token)
    {
        http_.script("POST", QStringLiteral("/pharmacy/login"),
                     FakeReply::json(200, QByteArray(R"({"token":")") + token.toUtf8() +
                                              R"(","pharmacy":{"id":7,"name":"النور"}})"));
        ASSERT_TRUE(settle(auth_->login(QStringLiteral("noor"), QStringLiteral("secret1"))).ok());
        ASSERT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        waitIdle();
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
        ASSERT_TRUE(store().remoteEnabled);
    }

    static acc::AccountingDB &store() { return acc::AccountingDB::instance(); }
    std::optional<acc::FreshBooks> books_;

    // Bodies of the delta requests sent to the entity, in order.
    QList<js::Record> deltasTo(const QString &entity) const
    {
        QList<js::Record> out;
        for (const api::HttpRequest &r : http_.requests()) {
            if (http_.pathOf(r) == QStringLiteral("/pharmacy-data/") + entity && r.method == "PATCH")
                out.append(js::parseJson(r.body).value.toMap());
        }
        return out;
    }

    static QStringList upsertIds(const js::Record &body)
    {
        QStringList ids;
        for (const js::Value &u : body.value(QLatin1StringView("upserts")).toArray())
            ids.append(u.toMap().value(QLatin1StringView("record")).toMap().value(QLatin1StringView("id")).toString());
        return ids;
    }

    static QStringList deleteIds(const js::Record &body)
    {
        QStringList ids;
        for (const js::Value &d : body.value(QLatin1StringView("deletes")).toArray())
            ids.append(d.toString());
        return ids;
    }

    platform::FixedClock clock{kStartMs};
    std::unique_ptr<auth::PharmacyAuth> auth_;
};

} // namespace vamlor::test::accsync
