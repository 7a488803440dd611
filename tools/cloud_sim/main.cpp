// The cloud stand-in as a program, for the demo and for manual testing.

#include "cloud_sim.h"
#include "demo_books.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Runs CloudSim as a console process until SIGINT or SIGTERM. The options are checked first, then
// the state is read from a file or seeded, and only then does the server start and its port get
// printed. After that the main thread just polls this flag and saves the state when its version
// has changed. Bad options exit with 2, an unreadable state file or a port that can't be opened
// with 1.
std::atomic<bool> g_quit{false};

// Only sets the flag, since little else is allowed inside a signal handler; stopping and saving
// are left to the main loop.
void onSignal(int) { g_quit = true; }

const char *outcomeText(vamlor::cloudsim::LoggedRequest::Outcome o)
{
    switch (o) {
    case vamlor::cloudsim::LoggedRequest::Outcome::Answered:
        return "answered";
    case vamlor::cloudsim::LoggedRequest::Outcome::Dropped:
        return "dropped";
    // Leaves the switch for the shared return below, which also gives a value for anything outside
    // the enum.
    case vamlor::cloudsim::LoggedRequest::Outcome::Pending:
        break;
    }
    return "pending";
}

} // namespace

int main(int argc, char **argv)
{
    using vamlor::cloudsim::CloudSim;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cloud_sim"));

    QCommandLineParser parser;
    // All seven values go into one arg() call, which replaces the markers in a single pass, so a
    // "%" inside a value is not taken for another marker.
    parser.setApplicationDescription(
        QStringLiteral("A stand-in for the Vamlor cloud API, on 127.0.0.1 only, state in memory (or kept with --state).\n"
                       "The API is served under /api. With --seed-demo the demo pharmacy exists:\n"
                       "  owner:           user name \"%1\" (or phone %2), password \"%3\"\n"
                       "  staff (cashier): \"%4\", password \"%5\"\n"
                       "  warehouse staff: \"%6\", password \"%7\"")
            .arg(QLatin1String(CloudSim::kDemoUsername), QLatin1String(CloudSim::kDemoPhone),
                 QLatin1String(CloudSim::kDemoPassword), QLatin1String(CloudSim::kDemoStaffUsername),
                 QLatin1String(CloudSim::kDemoStaffPassword), QLatin1String(CloudSim::kDemoWarehouseUsername),
                 QLatin1String(CloudSim::kDemoWarehousePassword)));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one (default 0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Only 127.0.0.1 is accepted."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption demoOption(QStringLiteral("seed-demo"), QStringLiteral("Create the demo pharmacy."));
    const QCommandLineOption booksOption(
        QStringLiteral("demo-books"),
        QStringLiteral("With --seed-demo: three months of the demo pharmacy's books, up to now."));
    const QCommandLineOption logOption(QStringLiteral("log"), QStringLiteral("Print every request on stderr."));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Keep the server's state in this file: read at start when it exists (instead of seeding), "
                       "written after changes and at exit."),
        QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(stateOption);
    parser.addOption(hostOption);
    parser.addOption(demoOption);
    parser.addOption(booksOption);
    parser.addOption(logOption);
    // Prints the help or an option error and exits by itself, so nothing below runs in those
    // cases.
    parser.process(app);

    QTextStream err(stderr);
    // Compared as exact text, so "localhost" is refused too. The value is not passed on to
    // start().
    if (parser.value(hostOption) != u"127.0.0.1") {
        err << "cloud_sim: refusing to listen on " << parser.value(hostOption)
            << ": this server has no security and serves loopback (127.0.0.1) only\n";
        return 2;
    }
    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    // portOk matters because toInt() gives 0 on failure, and 0 is a valid request for a free port:
    // "abc" would otherwise be accepted.
    if (!portOk || port < 0 || port > 65535) {
        err << "cloud_sim: bad port " << parser.value(portOption) << '\n';
        return 2;
    }

    CloudSim sim;
    const QString stateFile = parser.value(stateOption);
    const bool resumed = !stateFile.isEmpty() && QFileInfo::exists(stateFile);
    if (resumed && !sim.loadState(stateFile)) {
        // Starting afresh would look to the program like a server that lost
        // its data.
        err << "cloud_sim: cannot read the kept state " << stateFile << '\n';
        return 1;
    }
    // A kept state wins over --seed-demo, and --demo-books has no effect then. With neither a
    // state file nor --seed-demo, nothing is seeded here.
    if (resumed) {
        err << "cloud_sim: state read from " << stateFile << '\n';
    } else if (parser.isSet(demoOption)) {
        const QString id = sim.seedDemo();
        sim.seedLargeCatalogue(3000);
        sim.seedPointOfSale();
        const QStringList marketPharmacies = sim.seedMarket();
        if (parser.isSet(booksOption)) {
            QElapsedTimer took;
            took.start();
            const int sales = vamlor::demo::seedDemoBooks(sim, id, QDateTime::currentMSecsSinceEpoch());
            err << "cloud_sim: demo books: " << sales << " sales over 90 days (" << took.elapsed() << " ms)\n";
        }
        err << "cloud_sim: demo pharmacy " << id << ": user \"" << CloudSim::kDemoUsername << "\", password \""
            << CloudSim::kDemoPassword << "\"\n";
        err << "cloud_sim: market pharmacies " << marketPharmacies.join(QStringLiteral(", ")) << ": users \""
            << CloudSim::kMarketSellerUsername << "\" / \"" << CloudSim::kMarketSellerPassword << "\", \""
            << CloudSim::kMarketThirdUsername << "\" / \"" << CloudSim::kMarketThirdPassword << "\"\n";
    }
    if (parser.isSet(logOption)) {
        // Set before start(), so the first request is logged as well. The logged path lacks the
        // API root, so the format adds it: "/pharmacy/login" prints as /api/pharmacy/login.
        sim.setRequestObserver([](const vamlor::cloudsim::LoggedRequest &r) {
            std::fprintf(stderr, "cloud_sim: %s /api%s -> %d (%s)\n", r.method.constData(),
                         r.path.toUtf8().constData(), r.status, outcomeText(r.outcome));
        });
    }
    // The stream is buffered, and the loop below may run for hours without flushing it.
    err.flush();

    // Returns the port really bound, which differs from the requested one when that was 0; a
    // result of 0 means failure.
    const int bound = sim.start(port);
    if (bound == 0) {
        err << "cloud_sim: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    std::printf("LISTENING %d\n", bound);
    // Standard output to a pipe is held back in a buffer, so a program waiting for this line to
    // learn the port would not get it without the flush.
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    quint64 saved = 0;
    const auto keep = [&] {
        if (stateFile.isEmpty() || sim.stateVersion() == saved)
            return;
        // Read before the write starts. If the version goes from 41 to 42 during saving, saved
        // becomes 41 and the next call writes again; reading it afterwards could mark the newer
        // change as kept.
        const quint64 version = sim.stateVersion();
        // On failure saved stays as it was, so the next call tries again.
        if (sim.saveState(stateFile))
            saved = version;
        else
            err << "cloud_sim: cannot write the state to " << stateFile << '\n' << Qt::flush;
    };
    if (!resumed && !stateFile.isEmpty())
        saved = ~quint64(0); // the seeded state is written at once
    for (int tick = 0; !g_quit; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The flag is looked at about every 100 ms, but the state only on every tenth tick,
        // roughly once a second, starting with the first.
        if (tick % 10 == 0)
            keep();
    }
    // Stopping comes before the last keep(), so changes made since the previous save are written
    // too.
    sim.stop();
    keep();
    return 0;
}
