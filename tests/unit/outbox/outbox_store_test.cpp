// The outbox store: item form, queue order, sequence numbers, the repair of
// writes a crash interrupted, protected tokens and write failures.

#include "outbox_fixture.h"

#include "core/platform/random_source.h"
#include "core/settings/local_prefs.h"

#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <stdexcept>
#include <vector>

using namespace vamlor;
using namespace vamlor::test;

namespace {

using sync::OutboxStore;

TEST_F(OutboxTest, AnItemHasItsKeysInOrderAndIsOnDiskWhenAddReturns)
{
    OutboxStore store;
    store.open(folder());
    const QString id =
        store.add(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), json(R"({"z":1,"a":2})"),
                  QStringLiteral("tok"), QStringLiteral("مزامنة sales"), QStringLiteral("7"),
                  QStringLiteral("https://api.example/api"));

    // The id is a "q", the still clock in microseconds (1'700'000'000'000 ms gives
    // 1700000000000000) and 32 hex digits, of which only the form can be checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^q1700000000000000[0-9a-f]{32}$")).match(id).hasMatch())
        << id.toStdString();
    ASSERT_EQ(store.count(), 1);
    const js::Record item = store.all().at(0);
    // base_url is a key here only because this add names a server address; items added without one
    // lack the key, as the list in UpdateAndRemoveKeepTheQueueOrderAcrossARestart shows.
    EXPECT_EQ(keysOf(item), QStringList({"id", "seq", "method", "path", "body", "token", "description",
                                         "queued_at", "pharmacy_id", "auth_failed", "base_url"}));
    EXPECT_EQ(item.value(QLatin1StringView("seq")).toInteger(), clock_.nowUs());
    EXPECT_EQ(item.value(QLatin1StringView("queued_at")), js::Value(clock_.nowMs()));
    // The body is kept as JSON text, not as a nested object. Its keys stay in the order given, z
    // before a, and op_id goes to the end with the item's own id as its value.
    EXPECT_EQ(item.value(QLatin1StringView("body")).toString(),
              QStringLiteral(R"({"z":1,"a":2,"op_id":"%1"})").arg(id));
    EXPECT_EQ(item.value(QLatin1StringView("auth_failed")), js::Value(0));

    // Exactly one file, named by the sequence number, no temporary file left.
    EXPECT_EQ(files(), QStringList{file17(clock_.nowUs())});
    js::Record onDisk = js::parseJson(readFile(file17(clock_.nowUs()))).value.toMap();
    EXPECT_EQ(keysOf(onDisk), keysOf(item));
    // The file holds the token in its protected form, so the clear one is put in its place before
    // the two records are compared as a whole.
    onDisk.insert(QLatin1StringView("token"), QStringLiteral("tok"));
    EXPECT_EQ(onDisk, item);
}

TEST_F(OutboxTest, AddBeforeOpenIsAStateError)
{
    OutboxStore store;
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well. The
    // count afterwards shows that the refused add left nothing in the queue.
    try {
        add(store, QStringLiteral("/x"));
        FAIL() << "no error";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "OutboxStore is not open");
    }
    EXPECT_EQ(store.count(), 0);
}

// Replaces the process random source with one that always answers the same,
// as the store tests do to get fixed record ids.
class StuckRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override { return QByteArray(count, '\x5a'); }
    quint32 bounded(quint32) override { return 0; }
};

// The id is the server's idempotency key: two items with one id would make
// the server drop the second as a repeat of the first.
TEST_F(OutboxTest, IdsNeverRepeatWhileTheClockStandsStill)
{
    OutboxStore store;
    store.open(folder());
    QSet<QString> seen;
    constexpr int kItems = 200;
    for (int i = 0; i < kItems; ++i) {
        // Half of them under a random source that tests fix to one answer:
        // the key must not depend on it.
        StuckRandom stuck;
        // Odd rounds run with the fixed source and even rounds with the normal one, 100 each, so
        // ids made in both ways are also compared with each other.
        if (i % 2)
            platform::RandomSource::setInstance(&stuck);
        const QString id = store.add(QStringLiteral("POST"), QStringLiteral("/pharmacy-data/sales"), {},
                                     std::nullopt, std::nullopt, std::nullopt);
        // stuck dies at the end of this round, so the process-wide pointer has to be reset first.
        // It is done before the assertion, which may leave the test early.
        platform::RandomSource::setInstance(nullptr);
        ASSERT_FALSE(seen.contains(id)) << "repeated id after " << i << " items: " << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(store.count(), kItems);
}

// The two lists run in step: entry i of seqOffsets is the number expected from the add made at
// entry i of clockOffsetsUs, so they need the same length. They must not be empty, because the
// test reads the last entry.
struct SeqCase
{
    const char *name;
    std::vector<qint64> clockOffsetsUs; // the clock before each add, from a base
    std::vector<qint64> seqOffsets;     // the sequence numbers handed out, from the same base
};

// ctest and failure messages name the case, not its bytes.

class Sequence : public OutboxTest, public ::testing::WithParamInterface<SeqCase>
{
};

TEST_P(Sequence, StrictlyIncreasesWhateverTheClockDoes)
{
    const qint64 base = clock_.nowUs();
    OutboxStore store;
    store.open(folder());
    std::vector<qint64> seqs;
    for (qint64 offset : GetParam().clockOffsetsUs) {
        clock_.setUs(base + offset);
        add(store, QStringLiteral("/x"));
        // The newest item stands last in the queue. Taking the base off again turns its number
        // into an offset that the table can state.
        seqs.push_back(store.all().constLast().value(QLatin1StringView("seq")).toInteger() - base);
    }
    EXPECT_EQ(seqs, GetParam().seqOffsets);

    // A restart with the clock far behind goes on above the last number.
    clock_.setUs(1000);
    auto again = reopen();
    add(*again, QStringLiteral("/x"));
    // The clock now stands at 1000, far below any number in the folder, so the new number can only
    // be the last one on disk plus one. For clock_moves_on that is 11 + 1 = 12.
    EXPECT_EQ(again->all().constLast().value(QLatin1StringView("seq")).toInteger() - base,
              GetParam().seqOffsets.back() + 1);
}

// Each expected number is the larger of the clock and the last number plus one. In
// clock_one_behind the clock reads 0, 1, 1, 2 and the numbers become 0, max(1, 1) = 1, max(1, 2) =
// 2 and max(2, 3) = 3. In back_then_ahead the second add gets 1 although the clock fell to -1000,
// and the third follows the clock again with 500.
INSTANTIATE_TEST_SUITE_P(OutboxStore, Sequence,
                         ::testing::Values(SeqCase{"same_microsecond", {0, 0, 0}, {0, 1, 2}},
                                           SeqCase{"clock_set_back", {0, -5'000'000, -5'000'000}, {0, 1, 2}},
                                           SeqCase{"clock_moves_on", {0, 10, 11}, {0, 10, 11}},
                                           SeqCase{"clock_one_behind", {0, 1, 1, 2}, {0, 1, 2, 3}},
                                           SeqCase{"back_then_ahead", {0, -1000, 500}, {0, 1, 500}}),
                         vamlor::test::CaseName());

struct OpIdCase
{
    const char *name;
    const char *path;
    const char *body;   // nullptr: no body
    const char *stored; // the stored body with "%1" for the id; nullptr: null
};

// ctest and failure messages name the case, not its bytes.

class OpId : public OutboxTest, public ::testing::WithParamInterface<OpIdCase>
{
};

TEST_P(OpId, IsAddedToObjectBodiesOfAccountingDataOnly)
{
    const OpIdCase &c = GetParam();
    OutboxStore store;
    store.open(folder());
    const QString id = add(store, QString::fromUtf8(c.path), c.body);
    const js::Value body = store.all().at(0).value(QLatin1StringView("body"));
    // A missing body must stay a JSON null and not become text, so it is checked by type; a string
    // comparison could not tell the two apart as clearly.
    if (!c.stored)
        EXPECT_TRUE(body.isNull());
    else
        EXPECT_EQ(body.toString(), QString::fromUtf8(c.stored).arg(id));
}

// op_id goes in when the path begins with /pharmacy-data/, closing slash included, and the body is
// an object. A new op_id is put at the end, while one already there gets the new value at its old
// place, so {"op_id":"old","a":1} still has op_id first. Lists, null bodies and bodies for other
// paths are stored without it.
INSTANTIATE_TEST_SUITE_P(
    OutboxStore, OpId,
    ::testing::Values(
        OpIdCase{"accounting_data", "/pharmacy-data/sales", R"({"a":1})", R"({"a":1,"op_id":"%1"})"},
        OpIdCase{"existing_op_id_replaced_in_place", "/pharmacy-data/sales", R"({"op_id":"old","a":1})",
                 R"({"op_id":"%1","a":1})"},
        OpIdCase{"other_path", "/customers", R"({"a":1})", R"({"a":1})"},
        OpIdCase{"prefix_without_its_slash", "/pharmacy-datax/sales", R"({"a":1})", R"({"a":1})"},
        OpIdCase{"prefix_not_at_the_start", "/x/pharmacy-data/sales", R"({"a":1})", R"({"a":1})"},
        OpIdCase{"no_body", "/pharmacy-data/sales", nullptr, nullptr},
        OpIdCase{"list_body_as_given", "/pharmacy-data/sales", "[1,2]", "[1,2]"},
        OpIdCase{"arabic_text_unescaped", "/customers", R"({"n":"صيدلية"})", R"({"n":"صيدلية"})"}),
    vamlor::test::CaseName());

TEST_F(OutboxTest, UpdateAndRemoveKeepTheQueueOrderAcrossARestart)
{
    OutboxStore store;
    store.open(folder());
    const QString a = add(store, QStringLiteral("/a"));
    const QString b = add(store, QStringLiteral("/b"), R"({"k":1})", QStringLiteral("tok"));
    const QString c = add(store, QStringLiteral("/c"));
    const QString d = add(store, QStringLiteral("/d"));
    // Taken before the update, to check later that the changed item still lives in the file of its
    // old number. A new number would move it to another place in the queue.
    const QString fileOfB = file17(store.all().at(1).value(QLatin1StringView("seq")).toInteger());

    // update() asks the first function which items to change, merges the record from the second
    // into each of them and returns how many it changed. Keys the item already has keep their
    // place, as auth_failed does; new ones such as extra go to the end.
    const int changed = store.update(
        [&](const js::Record &item) { return item.value(QLatin1StringView("id")).toString() == b; },
        [](const js::Record &) {
            js::Record patch;
            patch.insert(QLatin1StringView("extra"), true);
            patch.insert(QLatin1StringView("auth_failed"), 1);
            return patch;
        });
    EXPECT_EQ(changed, 1);
    store.remove(c);
    // An id that is not in the queue is ignored: no error, and the three other items stay.
    store.remove(QStringLiteral("q-unknown"));

    EXPECT_EQ(idsOf(store.all()), QStringList({a, b, d}));
    const js::Record updated = store.all().at(1);
    EXPECT_EQ(keysOf(updated), QStringList({"id", "seq", "method", "path", "body", "token", "description",
                                            "queued_at", "pharmacy_id", "auth_failed", "extra"}));
    EXPECT_TRUE(QFile::exists(fileIn(fileOfB)));
    EXPECT_EQ(files().size(), 3);

    auto again = reopen();
    EXPECT_EQ(idsOf(again->all()), QStringList({a, b, d}));
    EXPECT_EQ(again->all(), store.all()); // same content, token clear again
    // Only b carries this token, and the update marked it as refused. That the answer is still
    // false in a new store shows that the mark was written to disk.
    EXPECT_FALSE(again->hasSendableFor(QStringLiteral("tok")));
}

// An item file as this store writes it, with the token left out.
QByteArray itemJson(qint64 seq, const char *id, const char *extra = "")
{
    // Each arg() fills the lowest marker left, so id, number and extra must be given in this
    // order. extra lands right before the closing brace and has to bring its own leading comma.
    return QStringLiteral(R"({"id":"%1","seq":%2,"method":"POST","path":"/x","body":null,"token":null,)"
                          R"("description":null,"queued_at":1,"pharmacy_id":null,"auth_failed":0%3})")
        .arg(QString::fromUtf8(id))
        .arg(seq)
        .arg(QString::fromUtf8(extra))
        .toUtf8();
}

// Gives the same names as OutboxTest::file17, which is protected and out of reach for the case
// tables below. The two have to stay alike, or the planted files would not match the ones the
// tests look for.
QString name17(qint64 seq)
{
    return QStringLiteral("%1.json").arg(seq, 17, 10, QLatin1Char('0'));
}

struct RepairCase
{
    const char *name;
    // Name and raw content of each file planted before the first open; the content may be broken
    // on purpose.
    std::vector<std::pair<QString, QByteArray>> files;
    QStringList loaded;     // ids in queue order
    QStringList filesAfter; // sorted by name
};

// ctest and failure messages name the case, not its bytes.

class CrashRepair : public OutboxTest, public ::testing::WithParamInterface<RepairCase>
{
};

TEST_P(CrashRepair, KeepsWholeItemsAndSetsAsideTheRest)
{
    const RepairCase &c = GetParam();
    for (const auto &[name, content] : c.files)
        writeFile(name, content);

    // The repair is part of open(), so this first store already cleans the folder, and both its
    // queue and the files left behind are checked.
    auto store = reopen();
    EXPECT_EQ(idsOf(store->all()), c.loaded);
    EXPECT_EQ(files(), c.filesAfter);

    // A second open finds the same queue and changes nothing more.
    auto again = reopen();
    EXPECT_EQ(idsOf(again->all()), c.loaded);
    EXPECT_EQ(files(), c.filesAfter);
}

// The first 40 bytes end right after the key "path", so the text has an id, a number and a method
// but is not valid JSON. It stands for a write that was cut short.
const QByteArray kTorn = itemJson(2, "B").left(40);

// A temporary file beside its item is dropped and the item wins. A lone temporary becomes the item
// if it is whole and is deleted if not. A broken .json file is never deleted but renamed to .bad,
// so its content can still be looked at. To be whole, an item needs no more than a text id, an
// integer seq, a method and a path. Files whose names are not a number with .json or .json.tmp are
// neither loaded nor touched, even when they hold a good item.
INSTANTIATE_TEST_SUITE_P(
    OutboxStore, CrashRepair,
    ::testing::Values(RepairCase{"temporary_beside_its_item_is_dropped",
                                 {{name17(1), itemJson(1, "A")}, {name17(1) + ".tmp", itemJson(1, "A-new")}},
                                 {"A"},
                                 {name17(1)}},
                      RepairCase{"lone_whole_temporary_becomes_the_item",
                                 {{name17(1), itemJson(1, "A")}, {name17(2) + ".tmp", itemJson(2, "B")}},
                                 {"A", "B"},
                                 {name17(1), name17(2)}},
                      RepairCase{"lone_torn_temporary_is_deleted", {{name17(2) + ".tmp", kTorn}}, {}, {}},
                      RepairCase{"lone_temporary_without_method_is_deleted",
                                 {{name17(2) + ".tmp", R"({"id":"B","seq":2,"path":"/x"})"}},
                                 {},
                                 {}},
                      RepairCase{"empty_temporary_is_deleted", {{name17(2) + ".tmp", ""}}, {}, {}},
                      RepairCase{
                          "torn_item_is_set_aside",
                          {{name17(1), itemJson(1, "A")}, {name17(2), kTorn}, {name17(3), itemJson(3, "C")}},
                          {"A", "C"},
                          {name17(1), name17(2) + ".bad", name17(3)}},
                      RepairCase{"item_without_method_is_set_aside",
                                 {{name17(1), R"({"id":"A","seq":1,"path":"/x"})"}},
                                 {},
                                 {name17(1) + ".bad"}},
                      RepairCase{"text_sequence_is_set_aside",
                                 {{name17(1), R"({"id":"A","seq":"1","method":"POST","path":"/x"})"}},
                                 {},
                                 {name17(1) + ".bad"}},
                      RepairCase{"fraction_sequence_is_set_aside",
                                 {{name17(1), R"({"id":"A","seq":1.5,"method":"POST","path":"/x"})"}},
                                 {},
                                 {name17(1) + ".bad"}},
                      RepairCase{"numeric_id_is_set_aside",
                                 {{name17(1), R"({"id":1,"seq":1,"method":"POST","path":"/x"})"}},
                                 {},
                                 {name17(1) + ".bad"}},
                      RepairCase{"list_is_set_aside", {{name17(1), "[1,2]"}}, {}, {name17(1) + ".bad"}},
                      RepairCase{"minimal_item_is_accepted",
                                 {{name17(1), R"({"id":"A","seq":1,"method":"POST","path":"/x"})"}},
                                 {"A"},
                                 {name17(1)}},
                      RepairCase{"names_load_in_numeric_order",
                                 {{"10000000000000009.json", itemJson(10000000000000009, "late")},
                                  {"10000000000000008.json", itemJson(10000000000000008, "early")}},
                                 {"early", "late"},
                                 {"10000000000000008.json", "10000000000000009.json"}},
                      RepairCase{"set_aside_and_foreign_files_are_left_alone",
                                 {{name17(1) + ".bad", itemJson(1, "old-bad")},
                                  {"notes.txt", "x"},
                                  {"abc.json", itemJson(5, "foreign")},
                                  {"x.json.tmp", itemJson(6, "foreign-tmp")},
                                  {name17(7) + ".bak", itemJson(7, "backup")}},
                                 {},
                                 {"00000000000000001.json.bad", "00000000000000007.json.bak", "abc.json",
                                  "notes.txt", "x.json.tmp"}}),
    vamlor::test::CaseName());

TEST_F(OutboxTest, TheNextAddAfterRepairGoesAboveTheLargestLoadedNumber)
{
    // The larger number is written first, so the order of writing does not help. Both lie above
    // 2^53, where a double holds only even integers: 10000000000000009 read through a double would
    // become 10000000000000008, and the next number would end in 09 instead of 10.
    writeFile("10000000000000009.json", itemJson(10000000000000009, "B"));
    writeFile("10000000000000008.json", itemJson(10000000000000008, "A"));
    auto store = reopen();
    add(*store, QStringLiteral("/x"));
    EXPECT_EQ(store->all().constLast().value(QLatin1StringView("seq")).toInteger(), 10000000000000010);
    EXPECT_TRUE(QFile::exists(fileIn("10000000000000010.json")));
}

TEST_F(OutboxTest, TokensAreProtectedOnDiskAndClearInMemory)
{
    OutboxStore store;
    store.open(folder());
    add(store, QStringLiteral("/x"), nullptr, QStringLiteral("secret-session-token"));
    // The update makes the store write the file a second time, now from the item in memory, where
    // the token is clear. The checks below therefore cover the rewrite and not just the first
    // write.
    store.update([](const js::Record &) { return true; },
                 [](const js::Record &) {
                     js::Record patch;
                     patch.insert(QLatin1StringView("auth_failed"), 1);
                     return patch;
                 });

    const QByteArray onDisk = readFile(files().at(0));
    EXPECT_FALSE(onDisk.contains("secret-session-token")) << onDisk.toStdString();
    // The enc1: prefix marks a protected token, which lets the store tell it from one stored as
    // plain text.
    EXPECT_TRUE(onDisk.contains("\"token\":\"enc1:")) << onDisk.toStdString();
    EXPECT_EQ(reopen()->all().at(0).value(QLatin1StringView("token")).toString(),
              QStringLiteral("secret-session-token"));
}

struct StoredTokenCase
{
    const char *name;
    const char *storedToken;
    const char *tokenInMemory;
    // Whether the loaded item may be sent; the test expects isAuthFailed() to say the opposite.
    bool sendable;
};

// ctest and failure messages name the case, not its bytes.

class StoredToken : public OutboxTest, public ::testing::WithParamInterface<StoredTokenCase>
{
};

TEST_P(StoredToken, IsReadBackOrTheItemWaitsForASignIn)
{
    const StoredTokenCase &c = GetParam();
    const QByteArray token = QByteArray(R"("token":")") + QByteArray(c.storedToken) + QByteArray("\"");
    // itemJson() writes the token as null, and that one pair is swapped for the stored text of the
    // case. Its auth_failed stays 0, so an item that loads as refused was marked by the loading
    // itself.
    writeFile(name17(1), itemJson(1, "A").replace(QByteArrayView(R"("token":null)"), token));
    auto store = reopen();
    ASSERT_EQ(store->count(), 1); // never dropped
    const js::Record item = store->all().at(0);
    EXPECT_EQ(item.value(QLatin1StringView("token")).toString(), QString::fromUtf8(c.tokenInMemory));
    EXPECT_EQ(store->hasSendableFor(QString::fromUtf8(c.tokenInMemory)), c.sendable);
    EXPECT_EQ(OutboxStore::isAuthFailed(item), !c.sendable);
    // An unreadable token does not make the item a damaged one: its file keeps its name and is not
    // set aside as .bad.
    EXPECT_EQ(files(), QStringList{name17(1)});
}

// Text without the enc1: mark is taken as a clear token and can be sent. Marked text that cannot
// be turned back stays in memory as it was stored, and the item counts as refused, so it is kept
// without being sent under a useless token.
INSTANTIATE_TEST_SUITE_P(
    OutboxStore, StoredToken,
    ::testing::Values(StoredTokenCase{"written_before_protection", "plain-token", "plain-token", true},
                      StoredTokenCase{"protected_with_a_lost_key",
                                      "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
                                      "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", false},
                      StoredTokenCase{"damaged_marked_form", "enc1:%%%", "enc1:%%%", false}),
    vamlor::test::CaseName());

struct SendableCase
{
    const char *name;
    std::vector<std::pair<std::optional<QString>, bool>> items; // token, auth-failed
    // The token asked about, which need not belong to any of the items.
    QString token;
    bool expected;
};

// ctest and failure messages name the case, not its bytes.

class HasSendable : public OutboxTest, public ::testing::WithParamInterface<SendableCase>
{
};

TEST_P(HasSendable, AsksForAnItemOfExactlyThisTokenThatWasNotRefused)
{
    OutboxStore store;
    store.open(folder());
    // refused goes in as the last argument of add(), so an item can enter the queue already marked
    // and no update is needed.
    for (const auto &[token, refused] : GetParam().items)
        store.add(QStringLiteral("POST"), QStringLiteral("/x"), js::Value(nullptr), token, std::nullopt,
                  std::nullopt, {}, refused);
    EXPECT_EQ(store.hasSendableFor(GetParam().token), GetParam().expected);
}

// One item that is not refused is enough, even behind a refused one with the same token. Tokens
// are compared whole, so an item of TT does not answer for T.
INSTANTIATE_TEST_SUITE_P(
    OutboxStore, HasSendable,
    ::testing::Values(
        SendableCase{
            "only_refused_items", {{QStringLiteral("T"), true}, {QStringLiteral("T"), true}}, "T", false},
        SendableCase{"one_sendable_behind_a_refused",
                     {{QStringLiteral("T"), true}, {QStringLiteral("T"), false}},
                     "T",
                     true},
        SendableCase{"other_token", {{QStringLiteral("U"), false}}, "T", false},
        SendableCase{"token_prefix_is_not_the_token", {{QStringLiteral("TT"), false}}, "T", false},
        SendableCase{"anonymous_item_is_no_empty_token", {{std::nullopt, false}}, "", false},
        SendableCase{"empty_queue", {}, "T", false}),
    vamlor::test::CaseName());

TEST_F(OutboxTest, AFailedAddLeavesNoItemInMemoryOrOnDisk)
{
    OutboxStore store;
    store.open(folder());
    add(store, QStringLiteral("/a"));
    // Moves the clock 1000 microseconds past the first item, so the next add will take exactly the
    // clock's value as its number and the name to block is known beforehand.
    clock_.advanceMs(1);
    // Something in the way of the temporary file: its write must fail.
    ASSERT_TRUE(QDir().mkpath(fileIn(file17(clock_.nowUs()) + ".tmp")));

    EXPECT_THROW(add(store, QStringLiteral("/b")), std::runtime_error);
    EXPECT_EQ(store.count(), 1);

    // The directory still blocks the number the failed add tried, and the clock has not moved.
    // This add can only succeed with a higher number, so a failed write uses its number up.
    const QString c = add(store, QStringLiteral("/c"));
    EXPECT_EQ(store.count(), 2);
    // The blocking directory is still there when the second store opens; it must neither stop the
    // open nor show up as an item.
    EXPECT_EQ(idsOf(reopen()->all()), idsOf(store.all()));
    EXPECT_EQ(idsOf(store.all()).constLast(), c);
}

TEST_F(OutboxTest, AFailedUpdateKeepsTheItemAsItWas)
{
    OutboxStore store;
    store.open(folder());
    add(store, QStringLiteral("/a"));
    const js::Record before = store.all().at(0);
    // The clock has not moved since the add, so its value is still the item's own number and this
    // is the temporary file that the update has to write.
    ASSERT_TRUE(QDir().mkpath(fileIn(file17(clock_.nowUs()) + ".tmp")));

    EXPECT_THROW(store.update([](const js::Record &) { return true; },
                              [](const js::Record &) {
                                  js::Record patch;
                                  patch.insert(QLatin1StringView("auth_failed"), 1);
                                  return patch;
                              }),
                 std::runtime_error);
    // The patch must not reach memory when the write fails, or the queue would say something the
    // disk does not. The file itself stays whole because the new content goes to the temporary
    // file first.
    EXPECT_EQ(store.all().at(0), before);
    EXPECT_EQ(reopen()->all().at(0), before);
}

TEST_F(OutboxTest, TheServerAddressOfAnItemIsKeptAndCompared)
{
    OutboxStore store;
    store.open(folder());
    store.add(QStringLiteral("POST"), QStringLiteral("/a"), js::Value(nullptr), QStringLiteral("t"),
              std::nullopt, std::nullopt, QStringLiteral("https://one.example/api"));
    // Planted behind the open store, which does not see it; the store opened next does. Its number
    // 1 is below the clock's, so it comes first in the queue.
    writeFile(name17(1), itemJson(1, "older")); // queued before addresses were kept

    auto again = reopen();
    ASSERT_EQ(again->count(), 2);
    const js::Record older = again->all().at(0);
    const js::Record withAddress = again->all().at(1);
    // An item without an address fits whatever server is asked about. One with an address is
    // compared as text, so a slash more at the end already makes it a different server.
    EXPECT_TRUE(OutboxStore::queuedFor(older, QStringLiteral("https://two.example/api")));
    EXPECT_TRUE(OutboxStore::queuedFor(withAddress, QStringLiteral("https://one.example/api")));
    EXPECT_FALSE(OutboxStore::queuedFor(withAddress, QStringLiteral("https://two.example/api")));
    EXPECT_FALSE(OutboxStore::queuedFor(withAddress, QStringLiteral("https://one.example/api/")));
}

} // namespace

namespace {

QString addAside(OutboxStore &store, const QString &path)
{
    // The body is an empty object and not null, so an item for /pharmacy-data/ still gets its
    // op_id. Write::Aside lets add() return before the file is written; written() tells how that
    // went.
    return store.add(QStringLiteral("PATCH"), path, js::Value(js::Record()), QStringLiteral("tok"), std::nullopt,
                     std::nullopt, {}, false, OutboxStore::Write::Aside);
}

// Blocks until the write of this item is settled and returns its outcome. Items written by a plain
// add() give true at once or later, and an unknown id gives false.
bool writtenNow(const OutboxStore &store, const QString &id)
{
    QFuture<bool> written = store.written(id);
    written.waitForFinished();
    return written.result();
}

} // namespace

TEST_F(OutboxTest, AnItemWrittenAsideIsQueuedAtOnceAndOnDiskWhenItsWriteIsTold)
{
    OutboxStore store;
    store.open(folder());
    const QString first = add(store, QStringLiteral("/a"));
    // One millisecond is 1000 microseconds, so the two files are named by nowUs() - 1000 and
    // nowUs().
    clock_.advanceMs(1);
    const QString aside = addAside(store, QStringLiteral("/pharmacy-data/sales"));

    // Checked before waiting for the write: the item has its place in the queue whether or not its
    // file exists yet.
    EXPECT_EQ(idsOf(store.all()), QStringList({first, aside}));
    EXPECT_TRUE(writtenNow(store, first));
    EXPECT_TRUE(writtenNow(store, aside));
    // Once told, the file is the item's, its token protected, as for any add.
    EXPECT_EQ(files(), QStringList({file17(clock_.nowUs() - 1000), file17(clock_.nowUs())}));
    EXPECT_NE(readFile(file17(clock_.nowUs())).indexOf("op_id"), -1);
    EXPECT_EQ(readFile(file17(clock_.nowUs())).indexOf("\"tok\""), -1);
    EXPECT_EQ(idsOf(reopen()->all()), QStringList({first, aside}));
    EXPECT_FALSE(writtenNow(store, QStringLiteral("q-unknown")));
}

TEST_F(OutboxTest, AnItemWhoseWriteAsideFailsIsToldSoAndLeavesNothingBehind)
{
    OutboxStore store;
    store.open(folder());
    const QString kept = add(store, QStringLiteral("/a"));
    clock_.advanceMs(1);
    // Something in the way of the temporary file: its write must fail.
    ASSERT_TRUE(QDir().mkpath(fileIn(file17(clock_.nowUs()) + ".tmp")));
    // A plain add() would throw here. This one returns an id as usual, and the failure shows only
    // in what written() answers.
    const QString failed = addAside(store, QStringLiteral("/pharmacy-data/sales"));

    EXPECT_FALSE(writtenNow(store, failed));
    // Called only once the write is known to have failed. It takes the item out by its id, so that
    // the queue in memory again matches what a restart would load.
    store.dropUnwritten(failed);
    EXPECT_EQ(idsOf(store.all()), QStringList{kept});
    EXPECT_EQ(idsOf(reopen()->all()), QStringList{kept});
}

TEST_F(OutboxTest, ARemovalAfterAnotherWriteLeavesTheFileUntilThatWriteIsDone)
{
    OutboxStore store;
    store.open(folder());
    const QString answered = add(store, QStringLiteral("/a"));
    clock_.advanceMs(1);
    const QString aside = addAside(store, QStringLiteral("/b"));
    // Stands for the other write, the one that records the server's answer. It is finished by hand
    // below, so the test decides when the file of the answered item may go.
    QPromise<void> recorded;
    recorded.start();

    store.removeAfter(answered, recorded.future());
    // Out of the queue at once; it is not sent again by this run.
    EXPECT_EQ(idsOf(store.all()), QStringList{aside});
    store.remove(aside); // while its write may still be under way
    EXPECT_TRUE(store.all().isEmpty());
    // The answer is not on the disk yet: a crash now must find the item.
    QThread::msleep(50);
    EXPECT_TRUE(files().contains(file17(clock_.nowUs() - 1000)));

    recorded.finish();
    // The promise has to be finished before this wait, since the first file is held back until
    // then. Afterwards both files must be gone: the answered item's, and that of the item removed
    // while its own write could still be running.
    store.waitForFiles();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(reopen()->all().isEmpty());
}
