/*
 * Checks the monograph pack endpoints by reading the served bytes with MonographPack, the parser
 * from the core code, so the simulator and that parser have to agree on the format. The first test
 * takes the pack the simulator has from the start; the second replaces it step by step.
 */
#include "cloud_sim_test.h"

#include "core/catalogue/monograph_pack.h"
#include "core/files/gzip.h"

namespace vamlor::cloudsim::test {
namespace {

using catalogue::MonographPack;
using js::List;
using js::Record;
using js::Value;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class Monographs : public CloudSimTest
{
};

TEST_F(Monographs, PackInfoAndAPackTheProgramCanRead)
{
    const Answer info = get(QStringLiteral("/drug-monographs/pack-info"));
    ASSERT_EQ(info.status, 200);
    EXPECT_FALSE(info.at(QStringLiteral("version")).toString().isEmpty());

    const Answer pack = get(QStringLiteral("/drug-monographs/pack"));
    ASSERT_EQ(pack.status, 200);
    const MonographPack::Monographs parsed = MonographPack::parse(pack.body, 64 << 20);
    ASSERT_TRUE(parsed.contains(QStringLiteral("N02BE01")));
    ASSERT_TRUE(parsed.contains(QStringLiteral("M01AE01")));
    EXPECT_EQ(parsed.value(QStringLiteral("N02BE01")).value(QStringLiteral("source")).toString(), QStringLiteral("fda"));
    EXPECT_EQ(parsed.value(QStringLiteral("M01AE01")).value(QStringLiteral("lang")).toString(), QStringLiteral("ar"));
}

TEST_F(Monographs, ScriptedPacksAndNoPack)
{
    Record one;
    one.insert(QStringLiteral("code"), QStringLiteral("A02BC01"));
    // The version and the entries are set together, so pack-info must report 7 and the pack must
    // hold just the one code.
    sim_.setMonographPack(QStringLiteral("7"), List{one});
    EXPECT_EQ(get(QStringLiteral("/drug-monographs/pack-info")).at(QStringLiteral("version")).toString(),
              QStringLiteral("7"));
    EXPECT_EQ(MonographPack::parse(get(QStringLiteral("/drug-monographs/pack")).body, 1 << 20).keys(),
              QStringList({QStringLiteral("A02BC01")}));

    // The bytes are served exactly as given, which lets a test hand out a pack that cannot be
    // read.
    sim_.setMonographPackBytes(QByteArray("not gzip"));
    EXPECT_EQ(get(QStringLiteral("/drug-monographs/pack")).body, QByteArray("not gzip"));

    // An undefined version with no entries means there is no pack, and both endpoints answer 404.
    sim_.setMonographPack(js::jsUndefined(), {});
    EXPECT_EQ(get(QStringLiteral("/drug-monographs/pack-info")).status, 404);
    EXPECT_EQ(get(QStringLiteral("/drug-monographs/pack")).status, 404);
}

} // namespace
} // namespace vamlor::cloudsim::test
