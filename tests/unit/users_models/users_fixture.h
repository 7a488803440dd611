#pragma once

// Users of pharmacy 7 for the users page's model: a clean store, a fixed
// clock, members put straight into the collection (no password to hash) and
// a switch for a staff member at the controls.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "models/users/users_model.h"
#include "support/acc_store_test.h"
#include "support/settle.h"

namespace vamlor::test::users {

using namespace vamlor::test::accstore;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;

inline const Value kPid{7};

template <class Base = ::testing::Test> class UsersTest : public StoreTest<Base>
{
protected:
    UsersTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 5) {}

    // An add or an edit run to its end (the password is hashed on a pool
    // thread meanwhile).
    static acc::OpResult<> finished(QCoro::Task<acc::OpResult<>> task)
    {
        Settled<acc::OpResult<>> got = settle(std::move(task));
        EXPECT_TRUE(got.ok());
        return got.value ? *got.value : acc::OpResult<>::refused(QStringLiteral("unfinished"));
    }

    models::UsersModel model() const
    {
        return models::UsersModel(kPid, [this] { return staffAtControls_; });
    }
    // A stored member; the first given is stored first.
    static void store(const QList<Record> &members)
    {
        for (qsizetype i = members.size() - 1; i >= 0; --i) {
            Record m = members.at(i);
            if (!m.contains(QStringLiteral("pharmacyId")))
                m.insert(QStringLiteral("pharmacyId"), kPid);
            db().accPrepend(acc::CollectionKeys::kUsers(), m);
        }
    }
    static Record storedUser(const Value &id)
    {
        for (const Value &v : db().getUsers(kPid))
            if (v.toMap().value(QStringLiteral("id")) == id)
                return v.toMap();
        return {};
    }

    bool staffAtControls_ = false;
};

} // namespace vamlor::test::users
