// Google Drive's stand-in as a program, for the demo: the consent page,
// folders and uploads on 127.0.0.1, with --prefs pointing a data folder's
// program at it.

#include "google_play.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Shared between the signal handler and the timer in main. The handler only sets this flag because
// very little may be called from a signal handler, and Qt's quit is not on that list.
std::atomic<bool> g_quit{false};

void onSignal(int) { g_quit = true; }

// Sets the program's Google addresses (and a client id when it has none) in
// its preferences file, keeping every other key.
bool pointPrefsAt(const QString &path, const QString &base)
{
    QJsonObject prefs;
    // A missing file is fine and leaves prefs empty. One that exists but cannot be opened, or does
    // not hold a JSON object, ends the call before anything is written.
    if (QFile in(path); in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QJsonDocument doc = QJsonDocument::fromJson(in.readAll());
        if (!doc.isObject())
            return false; // not ours to replace
        prefs = doc.object();
    }
    prefs.insert(QStringLiteral("zr_gdrive_auth_url"), base);
    prefs.insert(QStringLiteral("zr_gdrive_api_url"), base);
    // toString gives an empty string for a missing or non-string value, so an absent id, "  " and
    // 5 all get the demo id, while any other text stays.
    if (prefs.value(QStringLiteral("zr_gdrive_client_id")).toString().trimmed().isEmpty())
        prefs.insert(QStringLiteral("zr_gdrive_client_id"), QStringLiteral("vamlor-demo.apps.googleusercontent.com"));
    // QSaveFile replaces the target only in commit, so a failure leaves the old preferences
    // intact. commit also returns false after a failed write, which covers the unchecked write
    // below.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(prefs).toJson(QJsonDocument::Compact));
    return out.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drive_sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in for Google's sign-in page and Drive's files API, on 127.0.0.1 only, files in memory."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one (default 0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption prefsOption(
        QStringLiteral("prefs"), QStringLiteral("Point the program of this prefs.json at the stand-in."),
        QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(prefsOption);
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    // A failed toInt returns 0, which is also the valid request for a free port, so portOk has to
    // tell them apart. The range check precedes the quint16 cast, where 65536 would wrap to 0.
    const int port = parser.value(portOption).toInt(&portOk);
    if (!portOk || port < 0 || port > 65535) {
        err << "drive_sim: bad port " << parser.value(portOption) << '\n';
        return 2;
    }
    vamlor::drivesim::DriveStandIn google{quint16(port)};
    if (!google.isListening()) {
        err << "drive_sim: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    google.keepRequests = false;
    vamlor::drivesim::GooglePlay play;
    play.uploaded = [&err](const vamlor::drivesim::GooglePlay::File &f) {
        err << "drive_sim: kept " << f.name << " (" << f.content.size() << " bytes)\n" << Qt::flush;
    };
    google.script = [&play](const vamlor::drivesim::DriveRequest &r) { return play.answer(r); };
    // Runs only once the listener is up, since with port 0 the real port is not known earlier.
    if (parser.isSet(prefsOption) && !pointPrefsAt(parser.value(prefsOption), google.base())) {
        err << "drive_sim: cannot write " << parser.value(prefsOption) << '\n';
        return 1;
    }
    // Prints the bound port, as port may still be 0. The flush matters when stdout is a pipe,
    // where the line would otherwise sit in the buffer while exec runs.
    std::printf("LISTENING %d\n", int(google.port()));
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [] {
        if (g_quit)
            QCoreApplication::quit();
    });
    // Ticks only inside exec, so a signal caught just before it is still seen at the first tick,
    // about 100 ms later.
    watch.start(100);
    return app.exec();
}
