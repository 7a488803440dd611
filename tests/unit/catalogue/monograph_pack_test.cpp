/*
 * Checks how a monograph pack is parsed, refreshed from a server and read back. The parsing tests
 * work on raw bytes, without files or requests. The refresh tests script a version reply and a
 * pack reply, wait for refresh(), then compare the number of requests, the two files in a
 * temporary folder and what lookup finds. Time comes from a fixed clock, so a test that wants
 * another version check after an answered one must first advance it by the throttle time. The last
 * tests turn monograph records into tabs, section texts and source lines.
 */
#include "core/catalogue/drug_monographs.h"
#include "core/catalogue/monograph_pack.h"
#include "core/files/gzip.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "support/api_test_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace vamlor::test {
namespace {

using catalogue::MonographPack;
using js::Record;
using js::Value;

// Takes text up to its first null byte, which is enough for the JSON literals here. The oversized
// case calls files::gzip itself because it builds its bytes at run time.
QByteArray packOf(const char *json)
{
    return files::gzip(QByteArray(json));
}

QString packText(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives empty bytes for a file that cannot be opened, so a missing file and an empty one look the
// same. Tests that care about the difference ask QFileInfo::exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs a void function. A failed open ends this helper but not
// the test that called it. The bytes are flushed when the QFile goes out of scope, so the file is
// complete on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// --- parsing a pack ------------------------------------------------------------

struct ParseCase {
    const char *name;
    QByteArray bytes;
    // Must be written in upper case and in sorted order, since the test sorts what it found before
    // comparing.
    QStringList codes; // the codes found, sorted
};

// The parameter carries both the input and the expected result, so a new kind of bad pack needs
// only another ParseCase in the list below.
class MonographPackParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(MonographPackParse, TakesOnlyWholeWellFormedPacks)
{
    const ParseCase &c = GetParam();
    // The second argument bounds the inflated size at 1 MiB (1 << 20 bytes). A refused pack shows
    // up as an empty map, the same result as a pack without usable entries.
    QStringList codes = MonographPack::parse(c.bytes, 1 << 20).keys();
    codes.sort();
    EXPECT_EQ(codes, c.codes);
}

// A gzip stream ends in an 8-byte trailer of checksum and length. Chopping 6 bytes leaves the
// compressed data whole and just 2 trailer bytes, so this input is refused only if the end of the
// stream is checked too.
QByteArray cutShort(QByteArray bytes)
{
    bytes.chop(6);
    return bytes;
}

// Codes come out in upper case, and a numeric code such as 12 becomes the text "12". One bad
// element costs only itself, while a wrong outer shape gives no codes at all. The last case
// compresses to little but inflates to over 2 MiB, twice the bound given to parse.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, MonographPackParse,
    ::testing::Values(
        ParseCase{"wellFormed", packOf(R"({"monographs":[{"code":"N02BE01"},{"code":"m01ae01"}]})"),
                  {"M01AE01", "N02BE01"}},
        ParseCase{"elementsWithoutCodeOrNotMapsAreLeftOut",
                  packOf(R"({"monographs":[{"code":null},{"title":"x"},"N02",7,{"code":12}]})"), {"12"}},
        ParseCase{"plainJsonIsNotAPack", QByteArray(R"({"monographs":[{"code":"A"}]})"), {}},
        ParseCase{"cutShortStream", cutShort(packOf(R"({"monographs":[{"code":"A"}]})")), {}},
        ParseCase{"gzipOfNoJson", packOf("monographs"), {}},
        ParseCase{"notAnObject", packOf(R"([{"code":"A"}])"), {}},
        ParseCase{"noMonographsKey", packOf(R"({"items":[{"code":"A"}]})"), {}},
        ParseCase{"monographsOfAnotherType", packOf(R"({"monographs":{"code":"A"}})"), {}},
        ParseCase{"monographsNull", packOf(R"({"monographs":null})"), {}},
        ParseCase{"inflatesPastTheBound",
                  files::gzip(QByteArray(QByteArray(R"({"monographs":[{"code":"A","pad":")")
                                         + QByteArray(2 << 20, 'x') + QByteArray(R"("}]})"))),
                  {}}),
    vamlor::test::CaseName());

// "a01" and "A01" are the same key once put in upper case, so the map holds one entry, and v is 2
// because the second entry overwrites the first.
TEST(MonographPackParseDuplicates, ALaterEntryOfTheSameCodeWins)
{
    const MonographPack::Monographs m =
        MonographPack::parse(packOf(R"({"monographs":[{"code":"a01","v":1},{"code":"A01","v":2}]})"), 1 << 20);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m.value(QStringLiteral("A01")).value(QStringLiteral("v")).toInteger(), 2);
}

// --- refresh against a fake server --------------------------------------------------

class MonographPackRefresh : public ApiTestBase
{
protected:
    // The base class is set up first. The clock and the pack are then installed as process-wide
    // instances, which is how loadSubstanceMonograph finds this pack without being handed it.
    void SetUp() override
    {
        ApiTestBase::SetUp();
        platform::Clock::setInstance(&clock_);
        pack_.setFolder(dir_.path());
        MonographPack::setInstance(&pack_);
    }
    void TearDown() override
    {
        // Refreshes started without waiting end before the next test.
        settle(pack_.refresh());
        // Both instances point at members of this fixture, so they are cleared before the members
        // are destroyed. Otherwise the next test would start with dangling pointers.
        MonographPack::setInstance(nullptr);
        platform::Clock::setInstance(nullptr);
        ApiTestBase::TearDown();
    }

    void serveInfo(const char *json) { http_.script("GET", QStringLiteral("/drug-monographs/pack-info"), FakeReply::json(200, json)); }
    void servePack(const QByteArray &bytes)
    {
        FakeReply reply;
        reply.body = bytes;
        http_.script("GET", QStringLiteral("/drug-monographs/pack"), reply);
    }
    int infoCalls() const { return http_.count("GET", QStringLiteral("/drug-monographs/pack-info")); }
    int packCalls() const { return http_.count("GET", QStringLiteral("/drug-monographs/pack")); }
    // Returns the file's text untrimmed, so a comparison with "v1" also proves that refresh wrote
    // no line break.
    QString version() const { return QString::fromUtf8(readFile(pack_.versionPath())); }
    // An unknown code is expected to settle with a null value, not with a failure, so tests check
    // isNull() for absence.
    Value lookup(const char *code) { return *settle(pack_.lookup(QString::fromLatin1(code))).value; }

    QTemporaryDir dir_;
    MonographPack pack_;
    // Starting point in milliseconds. With a clock the test moves itself, the throttle can be
    // tested to the exact millisecond.
    platform::FixedClock clock_{1'741'600'000'000};
};

// The two packs share no code, so finding N02BE01 or M01AE01 tells which pack is loaded. This one
// spells its code in lower case, so finding it as "N02BE01" depends on the case being evened out.
const QByteArray kPackV1 = packOf(R"({"monographs":[{"code":"n02be01","lang":"en","sections":{"dosage":"500 mg"}}]})");
const QByteArray kPackV2 = packOf(R"({"monographs":[{"code":"M01AE01","sections":{"dosage":"400 mg"}}]})");

TEST_F(MonographPackRefresh, DownloadsANewVersionStoresItAndFindsCodesInAnyCase)
{
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    ASSERT_TRUE(settle(pack_.refresh()).ok());
    EXPECT_EQ(packCalls(), 1);
    EXPECT_EQ(readFile(pack_.packPath()), kPackV1) << "the pack is stored as downloaded";
    EXPECT_EQ(version(), QStringLiteral("v1"));
    // The pack must not leave a temporary file beside it once the replacement is done.
    EXPECT_FALSE(QFileInfo::exists(pack_.packPath() + QStringLiteral(".tmp")));
    EXPECT_TRUE(lookup("N02BE01").isMap());
    EXPECT_TRUE(lookup("n02be01").isMap());
    EXPECT_TRUE(lookup("M01AE01").isNull());

    // A new process reads it from disk.
    MonographPack later;
    later.setFolder(dir_.path());
    EXPECT_TRUE(settle(later.lookup(QStringLiteral("N02be01"))).value->isMap());
}

// Follows one pack through six version checks. The running totals of infoCalls and packCalls show
// which refresh() calls reached the server and which ended at the throttle.
TEST_F(MonographPackRefresh, ThrottleCountsFromAnAnswerAndACurrentPackIsNotDownloadedAgain)
{
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    ASSERT_TRUE(settle(pack_.refresh()).ok());
    ASSERT_EQ(infoCalls(), 1);

    clock_.advanceMs(MonographPack::kThrottleMs - 1);
    settle(pack_.refresh());
    EXPECT_EQ(infoCalls(), 1) << "within six hours of the last answer";

    // The version file may end in a line break.
    writeFile(pack_.versionPath(), "v1\n");
    // Together with the earlier step of kThrottleMs - 1 this makes exactly kThrottleMs since the
    // last answer, the first moment at which a new check is due.
    clock_.advanceMs(1);
    serveInfo(R"({"version":"v1"})");
    settle(pack_.refresh());
    EXPECT_EQ(infoCalls(), 2);
    EXPECT_EQ(packCalls(), 1) << "the stored pack is current";

    // An answer without a version still starts the pause; a failed one does not.
    clock_.advanceMs(MonographPack::kThrottleMs);
    serveInfo(R"({"version":""})");
    settle(pack_.refresh());
    // Runs at the same clock time as the call before it. The total of 3 therefore shows that the
    // empty version was counted as an answer.
    settle(pack_.refresh());
    EXPECT_EQ(infoCalls(), 3);
    EXPECT_EQ(packCalls(), 1);

    clock_.advanceMs(MonographPack::kThrottleMs);
    http_.script("GET", QStringLiteral("/drug-monographs/pack-info"), FakeReply::json(500, R"({"message":"x"})"));
    settle(pack_.refresh());
    http_.script("GET", QStringLiteral("/drug-monographs/pack-info"),
                 FakeReply::fail(api::HttpResponse::Failure::Connection));
    // The clock stands still through the 500 reply, the connection failure and the v2 answer. All
    // three still reach the server, taking the total from 3 to 6.
    settle(pack_.refresh());
    serveInfo(R"({"version":"v2"})");
    servePack(kPackV2);
    settle(pack_.refresh());
    EXPECT_EQ(infoCalls(), 6) << "a failed check is tried again at once";
    EXPECT_EQ(version(), QStringLiteral("v2"));
    EXPECT_TRUE(lookup("M01AE01").isMap());
    EXPECT_TRUE(lookup("N02BE01").isNull()) << "the new pack replaced the old one in memory";
}

TEST_F(MonographPackRefresh, CallersDuringARefreshShareIt)
{
    // The version reply is held back, which keeps the first refresh unfinished while the other
    // callers arrive.
    http_.script("GET", QStringLiteral("/drug-monographs/pack-info"),
                 FakeReply::json(200, R"({"version":"v1"})").hold());
    servePack(kPackV1);
    QCoro::Task<> first = pack_.refresh();
    QCoro::Task<> second = pack_.refresh();
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    // The first two calls come before the held request is seen, and this one comes after it. Both
    // moments must join the running refresh.
    QCoro::Task<> third = pack_.refresh();
    http_.release();
    EXPECT_TRUE(settle(std::move(first)).ok());
    EXPECT_TRUE(settle(std::move(second)).ok());
    EXPECT_TRUE(settle(std::move(third)).ok());
    EXPECT_EQ(infoCalls(), 1);
    EXPECT_EQ(packCalls(), 1);
}

TEST_F(MonographPackRefresh, ADownloadThatDoesNotParseLeavesTheOldPack)
{
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    settle(pack_.refresh());
    ASSERT_TRUE(lookup("N02BE01").isMap());

    // Three ways to be unusable: no gzip at all, a well-formed pack with no monographs, and a
    // stream that ends early. The second matters because an empty pack would otherwise wipe out a
    // good one.
    const QByteArray bad[] = {QByteArray("<html>portal</html>"), packOf(R"({"monographs":[]})"),
                              cutShort(kPackV2)};
    for (const QByteArray &bytes : bad) {
        clock_.advanceMs(MonographPack::kThrottleMs);
        serveInfo(R"({"version":"v2"})");
        servePack(bytes);
        // A refused download is no error to the caller: refresh() still settles as ok and the
        // refusal shows only in the unchanged files.
        ASSERT_TRUE(settle(pack_.refresh()).ok());
        EXPECT_EQ(readFile(pack_.packPath()), kPackV1);
        EXPECT_EQ(version(), QStringLiteral("v1"));
        EXPECT_TRUE(lookup("N02BE01").isMap());
    }
    // One good download plus three refused ones. Without this count the loop would also pass if
    // the throttle had kept the bad packs from being fetched.
    EXPECT_EQ(packCalls(), 4);
}

TEST_F(MonographPackRefresh, ADownloadPastTheCompressedBoundIsRefused)
{
    MonographPack::Limits limits;
    // One byte less than the pack that will be served, so the smallest possible excess must be
    // refused.
    limits.maxPackBytes = kPackV1.size() - 1;
    pack_.setLimits(limits);
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    ASSERT_TRUE(settle(pack_.refresh()).ok());
    EXPECT_EQ(packCalls(), 1);
    EXPECT_FALSE(QFileInfo::exists(pack_.packPath()));
    // The bound is also handed to the request itself, so the HTTP layer can enforce it on the
    // reply.
    EXPECT_EQ(http_.requests().last().maxReplyBytes, limits.maxPackBytes);
}

TEST_F(MonographPackRefresh, ADamagedPackOnDiskIsNoPackUntilADownloadReplacesIt)
{
    QDir().mkpath(dir_.path());
    writeFile(pack_.packPath(), cutShort(kPackV1));
    writeFile(pack_.versionPath(), "v1");
    EXPECT_TRUE(lookup("N02BE01").isNull());
    // The damaged file counts as loaded but empty: monographs() holds a value, and that value has
    // no entries.
    ASSERT_TRUE(pack_.monographs().has_value());
    EXPECT_TRUE(pack_.monographs()->isEmpty());

    // Its version file named the version the server still announces; the
    // damaged pack is downloaded again all the same.
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    settle(pack_.refresh());
    EXPECT_EQ(packCalls(), 1);
    EXPECT_TRUE(lookup("N02BE01").isMap());
    EXPECT_EQ(readFile(pack_.packPath()), kPackV1);
}

TEST_F(MonographPackRefresh, SubstanceMonographComesFromThePackElseFromTheServer)
{
    serveInfo(R"({"version":"v1"})");
    servePack(kPackV1);
    settle(pack_.refresh());

    Settled<Record> found = settle(catalogue::loadSubstanceMonograph(QStringLiteral("n02be01"), packText("باراسيتامول")));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(catalogue::monographSection(*found.value, QStringLiteral("dosage")), QStringLiteral("500 mg"));
    // The pack had the code, so the server was not asked about this substance.
    EXPECT_EQ(http_.count("GET", QStringLiteral("/atc-substances/n02be01/info")), 0);

    http_.script("GET", QStringLiteral("/atc-substances/B01AA03/info"),
                 FakeReply::json(200, R"({"info":{"indication":" الوقاية ","dosage":"   ","mechanism":null}})"));
    found = settle(catalogue::loadSubstanceMonograph(QStringLiteral("B01AA03"), packText("وارفارين")));
    ASSERT_TRUE(found.ok());
    // The server's "indication" becomes the section "indications". The blank dosage and the null
    // mechanism are left out, while the spaces around the kept text stay. Source and language are
    // filled in as "ai" and "ar".
    EXPECT_EQ(QString::fromUtf8(js::toJson(*found.value)),
              packText(R"({"source":"ai","lang":"ar","sections":{"indications":" الوقاية "}})"));
    const api::HttpRequest asked = http_.requests().last();
    EXPECT_EQ(asked.url.query(QUrl::FullyDecoded), packText("name=وارفارين"));

    http_.script("GET", QStringLiteral("/atc-substances/X/info"), FakeReply::json(404, R"({"message":"لا"})"));
    // With neither a pack entry nor a server answer, the 404 reaches the caller as an API error,
    // not as an empty record.
    EXPECT_TRUE(settle(catalogue::loadSubstanceMonograph(QStringLiteral("X"), {})).apiError().has_value());
}

// --- what the screens show of a monograph --------------------------------------------

TEST(MonographTexts, TabsSectionsDirectionAndSource)
{
    const Record m = js::parseJson(R"({"lang":"en","source":"fda","title":"PANADOL","route":"",
        "source_date":"2024-11-02",
        "sections":{"mechanism":"m","dosage":"d","boxed_warning":"  ","side_effects":null}})").value.toMap();
    const QList<QPair<QString, QString>> tabs = catalogue::monographTabs(m);
    // Of four sections two get a tab, because a blank text and a null do not count. The tabs do
    // not follow the order in the JSON, where mechanism comes first.
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0], qMakePair(QStringLiteral("dosage"), packText("⚖\uFE0F الجرعة")));
    EXPECT_EQ(tabs[1], qMakePair(QStringLiteral("mechanism"), packText("⚙\uFE0F آلية العمل")));
    EXPECT_EQ(catalogue::monographSection(m, QStringLiteral("overdose")), QString());
    EXPECT_TRUE(catalogue::monographIsLtr(m));
    // Title and date stand between the Unicode marks U+2068 and U+2069, which isolate their
    // direction, so Latin text does not reorder the Arabic sentence around it. The empty route
    // adds nothing.
    EXPECT_EQ(catalogue::substanceSourceText(m),
              packText("📄 المصدر: نشرة FDA الأمريكية الرسمية (\u2068PANADOL · 2024-11-02\u2069). للاستئناس، ولا تغني عن "
                       "نشرة المنتج المحلي."));

    const Record bare = js::parseJson(R"({"source":"fda","sections":{"indications":" "}})").value.toMap();
    EXPECT_TRUE(catalogue::monographTabs(bare).isEmpty());
    EXPECT_FALSE(catalogue::monographIsLtr(bare));
    // Without a title or a date the parentheses disappear as well, so no empty pair is left in the
    // sentence.
    EXPECT_EQ(catalogue::substanceSourceText(bare),
              packText("📄 المصدر: نشرة FDA الأمريكية الرسمية. للاستئناس، ولا تغني عن نشرة المنتج المحلي."));
    // An empty record has no source and is described as AI text, so a text is called an official
    // leaflet only when its source says so.
    EXPECT_EQ(catalogue::substanceSourceText(Record()),
              packText("🤖 لا تتوفر نشرة رسمية لهذه المادة — النص مولَّد بالذكاء الاصطناعي، تحقّق من النشرة الرسمية للدواء."));

    // A monograph whose sections are no map falls back to the info texts.
    const Record answer = js::parseJson(R"({"monograph":{"sections":"x"},"info":{"dosage":"5 mg"}})").value.toMap();
    EXPECT_EQ(catalogue::monographSection(catalogue::substanceMonograph(answer), QStringLiteral("dosage")),
              QStringLiteral("5 mg"));
}

} // namespace
} // namespace vamlor::test
