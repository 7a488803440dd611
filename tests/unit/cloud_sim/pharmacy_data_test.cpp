/*
 * Runs pharmacy record sync against the simulated cloud: uploaded deltas, the change feed,
 * merging, counters, device codes, the till password and customers. The fixture prepares one
 * pharmacy with tokens for two devices, so a test can write through one and read through the
 * other. The feed tests share a pattern: take a cursor, write, then ask for changes since that
 * cursor. The cursor has to be taken before the write, or the write would lie behind it and stay
 * out of the answer. Where a request cannot show or cause a state, the tests read or set it
 * directly through sim_.
 */
#include "cloud_sim_test.h"

#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/security/secret_hash.h"

namespace vamlor::cloudsim::test {
namespace {

using js::List;
using js::toJson;
using js::Record;
using js::Value;

// Stands outside the fixture, hence the qualified call to obj. The pharmacyId is a fixed 101,
// independent of the pharmacy the fixture creates. Tests compare such records as whole JSON texts,
// so a field lost or altered on the way shows up.
Record stockItem(const QString &id, const QString &name, int qty)
{
    return CloudSimTest::obj({{"id", id}, {"pharmacyId", 101}, {"name", name}, {"qty", qty}});
}

// Both tokens belong to the same pharmacy, so whatever one device uploads should reach the other
// through the feed.
class PharmacyData : public CloudSimTest
{
protected:
    void SetUp() override
    {
        // An override replaces the inherited set-up, so it must be called by hand, and before sim_
        // is used below.
        CloudSimTest::SetUp();
        pid_ = makePharmacy();
        deviceA_ = sim_.issueToken(pid_, QStringLiteral("dev-A"));
        deviceB_ = sim_.issueToken(pid_, QStringLiteral("dev-B"));
    }

    // Reads the feed's present position without pulling anything: since=-1 is expected to answer
    // 200 with no records and just a cursor. The checks are EXPECT because ASSERT returns without
    // a value and does not compile in a function that returns one.
    qint64 cursorNow(const QString &token)
    {
        const Answer a = get(QStringLiteral("/pharmacy-data-changes?since=-1"), token);
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.at(QStringLiteral("records")).toArray().isEmpty());
        return a.at(QStringLiteral("cursor")).toInteger();
    }

    // Hands back the raw answer unchecked, so callers can look at the reset flag, the records, the
    // deletes or the cursor as they need.
    Answer changesSince(qint64 since, const QString &token)
    {
        return get(QStringLiteral("/pharmacy-data-changes?since=") + QString::number(since), token);
    }

    // Set anew for each test, since GoogleTest builds a fresh fixture object every time; no test
    // can see another's pharmacy through these.
    QString pid_;
    QString deviceA_;
    QString deviceB_;
};

// Follows two records through upload, pull, edit and removal, carrying the cursor of each pull
// into the next one.
TEST_F(PharmacyData, DeltaUploadComesBackThroughTheChangeFeed)
{
    const qint64 start = cursorNow(deviceB_);

    const Record r1 = stockItem(QStringLiteral("st1"), QStringLiteral("بنادول"), 10);
    const Record r2 = stockItem(QStringLiteral("st2"), QStringLiteral("بروفين"), 4);
    const Answer up = patch(QStringLiteral("/pharmacy-data/stock"), delta({r1, r2}, {}, QStringLiteral("q1")), deviceA_);
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    const List merged = up.at(QStringLiteral("records")).toArray();
    ASSERT_EQ(merged.size(), 2);
    // The upload's answer returns the merged records in the order sent. Nothing was stored before,
    // so they must equal the input.
    EXPECT_EQ(toJson(merged.at(0)), toJson(r1));
    EXPECT_EQ(toJson(merged.at(1)), toJson(r2));

    // The other device of the pharmacy pulls both records.
    const Answer pulled = changesSince(start, deviceB_);
    ASSERT_EQ(pulled.status, 200);
    // A reset would mean the cursor cannot be continued; one just taken from the feed must be.
    EXPECT_FALSE(pulled.at(QStringLiteral("reset")).toBool());
    const List records = pulled.at(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toMap().value(QStringLiteral("entity")).toString(), QStringLiteral("stock"));
    EXPECT_EQ(records.at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("st1"));
    // Each feed entry wraps the record: entity and id say where it belongs, and data holds the
    // record itself.
    EXPECT_EQ(toJson(records.at(0).toMap().value(QStringLiteral("data"))), toJson(r1));
    EXPECT_EQ(toJson(records.at(1).toMap().value(QStringLiteral("data"))), toJson(r2));
    const qint64 afterUpload = pulled.at(QStringLiteral("cursor")).toInteger();
    // The cursor must have moved, as the next pull starts from it and would otherwise bring these
    // two records again.
    EXPECT_GT(afterUpload, start);

    // A removal and an edit: the feed tells each record's state now.
    const Record r2b = stockItem(QStringLiteral("st2"), QStringLiteral("بروفين"), 3);
    // One delta carries both changes: st2 goes from 4 to 3 and st1 is removed by its id alone.
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/stock"), delta({r2b}, {QStringLiteral("st1")}, QStringLiteral("q2")),
                    deviceA_)
                  .status,
              200);
    const Answer second = changesSince(afterUpload, deviceB_);
    const List deletes = second.at(QStringLiteral("deletes")).toArray();
    // st1 appears as a delete and no longer as a record, although it was uploaded earlier; st2
    // appears once, with its new content.
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("st1"));
    EXPECT_EQ(deletes.at(0).toMap().value(QStringLiteral("entity")).toString(), QStringLiteral("stock"));
    ASSERT_EQ(second.at(QStringLiteral("records")).toArray().size(), 1);
    EXPECT_EQ(toJson(second.at(QStringLiteral("records")).toArray().at(0).toMap().value(QStringLiteral("data"))), toJson(r2b));

    // Continuing from the newest cursor brings nothing, so a device that polls does not receive
    // the same changes twice.
    const Answer idle = changesSince(second.at(QStringLiteral("cursor")).toInteger(), deviceB_);
    EXPECT_TRUE(idle.at(QStringLiteral("records")).toArray().isEmpty());
    EXPECT_TRUE(idle.at(QStringLiteral("deletes")).toArray().isEmpty());

    // The full download agrees with the feed.
    const List all = get(QStringLiteral("/pharmacy-data/stock"), deviceB_).at(QStringLiteral("results")).toArray();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(toJson(all.at(0)), toJson(r2b));
    // st2 was written twice, by the upload and by the edit, which makes its version 2. A removed
    // record reports version 0.
    EXPECT_EQ(sim_.recordVersion(pid_, QStringLiteral("stock"), QStringLiteral("st2")), 2);
    EXPECT_EQ(sim_.recordVersion(pid_, QStringLiteral("stock"), QStringLiteral("st1")), 0);
}

// Checks both ways of reading, feed and full download, since each has to keep pharmacies apart.
TEST_F(PharmacyData, OtherPharmaciesSeeNothingOfIt)
{
    const QString otherPid = sim_.addPharmacy(QStringLiteral("other"), QStringLiteral("secret123"));
    const QString other = sim_.issueToken(otherPid);
    // The cursor comes from the other pharmacy's own token, so the empty pull below concerns its
    // own feed.
    const qint64 start = cursorNow(other);
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/sales"), delta({obj({{"id", QStringLiteral("s1")}})}), deviceA_).status,
              200);
    EXPECT_TRUE(changesSince(start, other).at(QStringLiteral("records")).toArray().isEmpty());
    EXPECT_TRUE(get(QStringLiteral("/pharmacy-data/sales"), other).at(QStringLiteral("results")).toArray().isEmpty());
}

TEST_F(PharmacyData, AnotherDevicesWriteReachesThePull)
{
    const qint64 start = cursorNow(deviceA_);
    // Writes straight into the simulator in place of a second device, so no upload request is
    // involved. The change must still enter the feed.
    sim_.putRecord(pid_, QStringLiteral("expenses"), obj({{"id", QStringLiteral("ex1")}, {"amount", 2500}}));
    const List records = changesSince(start, deviceA_).at(QStringLiteral("records")).toArray();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.at(0).toMap().value(QStringLiteral("entity")).toString(), QStringLiteral("expenses"));
    EXPECT_EQ(records.at(0).toMap().value(QStringLiteral("data")).toMap().value(QStringLiteral("amount")), Value(2500));
}

// A reset tells the client that its cursor is of no use for continuing. It is due when the cursor
// lies ahead of the feed or when the changes after it are gone.
TEST_F(PharmacyData, CursorsThatCannotBeContinuedAskForAReset)
{
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/stock"), delta({stockItem(QStringLiteral("st1"), QStringLiteral("a"), 1)}),
                    deviceA_)
                  .status,
              200);
    const qint64 now = cursorNow(deviceA_);
    // The server never gave out now + 50, so it cannot continue from there. Zero is fine as long
    // as the history is complete.
    EXPECT_TRUE(changesSince(now + 50, deviceA_).at(QStringLiteral("reset")).toBool());
    EXPECT_FALSE(changesSince(0, deviceA_).at(QStringLiteral("reset")).toBool());

    // With the history dropped, the changes after 0 can no longer be listed, so the same request
    // now asks for a reset. The position itself stays at now, and a client already there has
    // missed nothing and goes on without one.
    sim_.forgetChanges();
    const Answer a = changesSince(0, deviceA_);
    EXPECT_TRUE(a.at(QStringLiteral("reset")).toBool());
    EXPECT_EQ(a.at(QStringLiteral("cursor")).toInteger(), now);
    EXPECT_FALSE(changesSince(now, deviceA_).at(QStringLiteral("reset")).toBool());

    // A missing since and one that is not a number are both refused, not read as 0.
    EXPECT_EQ(get(QStringLiteral("/pharmacy-data-changes"), deviceA_).status, 422);
    EXPECT_EQ(get(QStringLiteral("/pharmacy-data-changes?since=abc"), deviceA_).status, 422);
}

// A three-way merge by field: each upload sends its record with the base it was edited from, and a
// field equal to its base does not count as changed.
TEST_F(PharmacyData, AConcurrentEditKeepsBothSidesChanges)
{
    const Record original = obj({{"id", QStringLiteral("st1")}, {"name", QStringLiteral("بنادول")}, {"qty", 10}});
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/stock"), delta({original}), deviceA_).status, 200);
    // Device B changes the quantity first.
    const Record byB = obj({{"id", QStringLiteral("st1")}, {"name", QStringLiteral("بنادول")}, {"qty", 7}});
    // The body is written out by hand to state the base explicitly. B changes qty from 10 to 7
    // against the original.
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/stock"),
                    obj({{"upserts", List({obj({{"record", byB}, {"base", original}})})}}), deviceB_)
                  .status,
              200);
    // Device A renamed the item from the original version.
    const Record byA = obj({{"id", QStringLiteral("st1")}, {"name", QStringLiteral("بنادول أقراص")}, {"qty", 10}});
    const Answer a = patch(QStringLiteral("/pharmacy-data/stock"),
                           obj({{"upserts", List({obj({{"record", byA}, {"base", original}})})}}), deviceA_);
    ASSERT_EQ(a.status, 200);
    const Record merged = a.at(QStringLiteral("records")).toArray().at(0).toMap();
    // A's record still says qty 10, the same as its base, so B's 7 stays. The name differs from
    // the base, so A's new name wins.
    EXPECT_EQ(merged.value(QStringLiteral("name")).toString(), QStringLiteral("بنادول أقراص"));
    EXPECT_EQ(merged.value(QStringLiteral("qty")), Value(7));
    // The answer must match what was stored, or device A would go on with a state the server does
    // not have.
    EXPECT_EQ(toJson(sim_.record(pid_, QStringLiteral("stock"), QStringLiteral("st1"))), toJson(merged));
}

// Counters merge by the larger value, whatever arrives last, so an outdated device cannot bring a
// used number back.
TEST_F(PharmacyData, CountersOnlyGrow)
{
    const auto upload = [&](const Record &counters) {
        // Works on a copy, because the argument is const, and adds the id under which both uploads
        // meet in one record.
        Record r = counters;
        r.insert(QStringLiteral("id"), QStringLiteral("default"));
        return patch(QStringLiteral("/pharmacy-data/counters"), delta({r}), deviceA_);
    };
    ASSERT_EQ(upload(obj({{"101_sale_2026", 42}, {"101_rv_2026", 3}})).status, 200);
    const Answer a = upload(obj({{"101_sale_2026", 40}, {"101_pv_2026", 1}}));
    const Record merged = a.at(QStringLiteral("records")).toArray().at(0).toMap();
    // Uploading 40 over 42 leaves 42. The rv counter is absent from the second upload and keeps
    // its 3, while the new pv counter enters with 1.
    EXPECT_EQ(merged.value(QStringLiteral("101_sale_2026")), Value(42));
    EXPECT_EQ(merged.value(QStringLiteral("101_rv_2026")), Value(3));
    EXPECT_EQ(merged.value(QStringLiteral("101_pv_2026")), Value(1));
}

// The next number is one above the larger of the stored value and the min sent: min 41 gives 42,
// min 0 then gives 43, and min 100 jumps to 101.
TEST_F(PharmacyData, NextCounterNeverGoesBackwards)
{
    // The key starts with the pharmacy's own id; the key beginning with 999 further down is
    // refused with 422.
    const QString key = pid_ + QStringLiteral("_sale_2026");
    const auto next = [&](const Value &min) {
        return post(QStringLiteral("/pharmacy-counters/next"), obj({{"key", key}, {"min", min}}), deviceA_);
    };
    EXPECT_EQ(next(41).at(QStringLiteral("value")), Value(42));
    EXPECT_EQ(next(0).at(QStringLiteral("value")), Value(43));
    // Passes the minimum as a floating-point number, which must count just like a whole one.
    EXPECT_EQ(next(100.0).at(QStringLiteral("value")), Value(101));
    EXPECT_EQ(sim_.counterValue(pid_, key), 101);

    // An uploaded counter above the shared one raises it.
    Record counters = obj({{"id", QStringLiteral("default")}});
    // The key is known only at run time, so it is inserted separately. The upload of 500 makes the
    // following request answer 501.
    counters.insert(key, 500);
    ASSERT_EQ(patch(QStringLiteral("/pharmacy-data/counters"), delta({counters}), deviceB_).status, 200);
    EXPECT_EQ(next(0).at(QStringLiteral("value")), Value(501));

    EXPECT_EQ(post(QStringLiteral("/pharmacy-counters/next"), obj({{"key", QStringLiteral("999_sale_2026")}, {"min", 0}}),
                   deviceA_)
                  .status,
              422);
    EXPECT_EQ(post(QStringLiteral("/pharmacy-counters/next"), obj({{"min", 0}}), deviceA_).status, 422);
}

TEST_F(PharmacyData, EachDeviceKeepsItsCode)
{
    const auto code = [&](const QString &device) {
        // The token is always device A's, so the code has to follow the device_id in the body and
        // not the token.
        return post(QStringLiteral("/pharmacy-devices"), obj({{"device_id", device}}), deviceA_)
            .at(QStringLiteral("code"))
            .toString();
    };
    const QString a = code(QStringLiteral("dev-A"));
    const QString b = code(QStringLiteral("dev-B"));
    EXPECT_TRUE(a.startsWith(u'D'));
    EXPECT_NE(a, b);
    // Asking again gives the same code, so registering a device is repeatable.
    EXPECT_EQ(code(QStringLiteral("dev-A")), a);
    EXPECT_EQ(sim_.deviceCode(pid_, QStringLiteral("dev-B")), b);
    EXPECT_EQ(post(QStringLiteral("/pharmacy-devices"), obj({}), deviceA_).status, 422);
}

TEST_F(PharmacyData, TillPasswordIsCheckedAgainstTheSettings)
{
    const auto check = [&](const Value &password) {
        return post(QStringLiteral("/pharmacy/verify-till-password"), obj({{"password", password}}), deviceA_);
    };
    // With no password stored yet, the answer is a plain false and not an error status.
    EXPECT_EQ(check(QStringLiteral("1234")).at(QStringLiteral("ok")), Value(false));

    const QString salt = security::newSecretSalt();
    // The stored form has three parts split by dollar signs: the scheme, the salt, and the SHA-256
    // hex of salt, colon and password. The salt must be the same in both places, or no password
    // would match.
    const QString hash = QStringLiteral("sha256$") + salt + u'$' + security::sha256Hex(salt + QStringLiteral(":1234"));
    sim_.putRecord(pid_, QStringLiteral("settings"),
                   obj({{"currency", QStringLiteral("ل.س")}, {"tillPasswordHash", hash}, {"id", QStringLiteral("default")}}));
    EXPECT_EQ(check(QStringLiteral("1234")).at(QStringLiteral("ok")), Value(true));
    EXPECT_EQ(check(QStringLiteral("4321")).at(QStringLiteral("ok")), Value(false));
    // A number is refused with 422 even though its digits match; the password must be text.
    EXPECT_EQ(check(1234).status, 422);
}

// A delta is taken whole or not at all, and the kind of fault decides the status.
TEST_F(PharmacyData, RefusedDeltasChangeNothing)
{
    List upserts;
    upserts.append(obj({{"record", stockItem(QStringLiteral("st1"), QStringLiteral("a"), 1)}, {"base", nullptr}}));
    // The first upsert is valid and the second has no id. Its index counts from zero, hence
    // upserts.1 in the error key, and the valid st1 must not be stored either.
    upserts.append(obj({{"record", obj({{"name", QStringLiteral("no id")}})}, {"base", nullptr}}));
    const Answer a = patch(QStringLiteral("/pharmacy-data/stock"), obj({{"upserts", upserts}}), deviceA_);
    EXPECT_EQ(a.status, 422);
    EXPECT_FALSE(a.fieldError(QStringLiteral("upserts.1.record.id")).isEmpty()) << a.body.toStdString();
    EXPECT_TRUE(sim_.records(pid_, QStringLiteral("stock")).isEmpty());

    // Wrong type of upserts gives 422, an unknown entity 404, an unknown token 401, and text that
    // is not JSON 400.
    EXPECT_EQ(patch(QStringLiteral("/pharmacy-data/stock"), obj({{"upserts", QStringLiteral("x")}}), deviceA_).status, 422);
    EXPECT_EQ(patch(QStringLiteral("/pharmacy-data/unicorns"), delta({}), deviceA_).status, 404);
    EXPECT_EQ(patch(QStringLiteral("/pharmacy-data/stock"), delta({}), QStringLiteral("expired")).status, 401);
    EXPECT_EQ(sendText("PATCH", QStringLiteral("/pharmacy-data/stock"), "{broken", deviceA_).status, 400);
}

TEST_F(PharmacyData, CustomersAreAResourceWithPagesAndChanges)
{
    const qint64 start = cursorNow(deviceB_);
    const auto create = [&](const QString &name) {
        return post(QStringLiteral("/customers"),
                    obj({{"name", name}, {"phone", QStringLiteral("0933")}, {"allergy_atc_codes", List()}}), deviceA_);
    };
    const Answer first = create(QStringLiteral("محمد"));
    ASSERT_EQ(first.status, 201);
    const Record customer = first.at(QStringLiteral("customer")).toMap();
    // The id is turned into text, as it is needed for the paths and for the comparison with the
    // feed's id.
    const QString id = js::jsStr(customer.value(QStringLiteral("id")));
    EXPECT_EQ(customer.value(QStringLiteral("name")).toString(), QStringLiteral("محمد"));
    EXPECT_EQ(customer.value(QStringLiteral("loyalty_points")), Value(0));
    create(QStringLiteral("ليلى"));
    create(QStringLiteral("أحمد"));
    // A name of blanks is refused, which leaves three customers for the page count below.
    EXPECT_EQ(create(QStringLiteral("  ")).status, 422);

    const Answer page2 = get(withQuery(QStringLiteral("/customers"), {{QStringLiteral("q"), QString()},
                                                                      {QStringLiteral("per_page"), QStringLiteral("2")},
                                                                      {QStringLiteral("page"), QStringLiteral("2")}}),
                             deviceB_);
    // Three customers at two per page leave one on page 2, which is also the last.
    EXPECT_EQ(page2.at(QStringLiteral("results")).toArray().size(), 1);
    EXPECT_EQ(page2.at(QStringLiteral("meta")).toMap().value(QStringLiteral("last_page")), Value(2));

    const Answer changed = patch(QStringLiteral("/customers/") + id, obj({{"loyalty_points", 15}}), deviceA_);
    EXPECT_EQ(changed.at(QStringLiteral("customer")).toMap().value(QStringLiteral("loyalty_points")), Value(15));
    EXPECT_EQ(send("DELETE", QStringLiteral("/customers/") + id, js::jsUndefined(), deviceA_).status, 200);
    // The second removal finds nothing and answers 404.
    EXPECT_EQ(send("DELETE", QStringLiteral("/customers/") + id, js::jsUndefined(), deviceA_).status, 404);

    const Answer pulled = changesSince(start, deviceB_);
    // Of three customers created, two remain as records. The first was created, changed and
    // deleted since the cursor, yet it shows up as a single delete.
    EXPECT_EQ(pulled.at(QStringLiteral("records")).toArray().size(), 2);
    const List deletes = pulled.at(QStringLiteral("deletes")).toArray();
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes.at(0).toMap().value(QStringLiteral("entity")).toString(), QStringLiteral("customers"));
    EXPECT_EQ(deletes.at(0).toMap().value(QStringLiteral("id")).toString(), id);
    EXPECT_EQ(sim_.customers(pid_).size(), 2);
}

} // namespace
} // namespace vamlor::cloudsim::test
