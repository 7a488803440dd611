// Rewrites the preferences round after round until it is killed (or has done
// the given number of rounds). After each round is on disk it prints the round
// number, so the test knows what the file must hold at least.
#include "core/settings/local_prefs.h"
#include "support/prefs_crash_round.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using vamlor::settings::LocalPrefs;
namespace crash = vamlor::test::prefs_crash;

QCoro::Task<int> writeRounds(LocalPrefs &prefs, int rounds)
{
    const qint64 start = prefs.readNow(QStringLiteral("counter")).value_or(QStringLiteral("0")).toLongLong();
    // Finish the round an earlier writer was killed in, so every snapshot of
    // this run follows from a complete one.
    prefs.write(QStringLiteral("padding"), crash::paddingFor(start));
    prefs.write(QStringLiteral("check"), crash::checkFor(start));
    co_await prefs.flush();
    for (qint64 n = start + 1; n <= start + rounds; ++n) {
        prefs.write(QStringLiteral("counter"), QString::number(n));
        prefs.write(QStringLiteral("padding"), crash::paddingFor(n));
        prefs.write(QStringLiteral("check"), crash::checkFor(n));
        co_await prefs.flush();
        std::printf("%lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    LocalPrefs prefs(QString::fromLocal8Bit(argv[1]));
    return QCoro::waitFor(writeRounds(prefs, std::atoi(argv[2])));
}
