#pragma once

#include "core/platform/installer_launcher.h"
#include "core/update/update_downloader.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace vamlor::test {

// A download that writes the given bytes and reports the given progress, or
// fails; optionally waits at its gate until the test opens it.
class FakeDownloader final : public update::UpdateDownloader
{
public:
    QByteArray content;
    QString failure; // non-empty: the download fails with it
    QList<QPair<qint64, qint64>> reports;
    bool held = false;

    int calls = 0;
    QUrl url;
    QString target;
    QStringList *events = nullptr; // not owned

    void open() { gate_.start(0); }

    QCoro::Task<QString> download(QUrl from, QString targetPath, Progress progress) override
    {
        ++calls;
        url = from;
        target = targetPath;
        if (events)
            events->append(QStringLiteral("download"));
        if (held) {
            gate_.setSingleShot(true);
            co_await qCoro(&gate_, &QTimer::timeout);
        }
        QFile file(targetPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return file.errorString();
        file.write(content);
        file.close();
        for (const auto &[received, total] : reports)
            progress(received, total);
        co_return failure;
    }

private:
    QTimer gate_;
};

// Records what would be started with administrator rights.
class FakeLauncher final : public platform::InstallerLauncher
{
public:
    bool starts = true;

    int calls = 0;
    QString program;
    QStringList arguments;
    QByteArray contentAtLaunch;
    QStringList *events = nullptr; // not owned

    QCoro::Task<bool> launchElevated(QString path, QStringList args) override
    {
        ++calls;
        program = path;
        arguments = args;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            contentAtLaunch = file.readAll();
        if (events)
            events->append(QStringLiteral("launch"));
        co_return starts;
    }
};

} // namespace vamlor::test
