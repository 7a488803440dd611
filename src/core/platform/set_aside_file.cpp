#include "core/platform/set_aside_file.h"

#include "core/platform/clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace vamlor::platform {

QString SetAsideFile::move(const QString &path, const QStringList &companionSuffixes)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Two set-asides within one millisecond (a fixed clock in tests, a quick
    // restart) must not meet on one name.
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        return {};
    for (const QString &suffix : companionSuffixes) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, target + suffix);
    }
    return target;
}

} // namespace vamlor::platform
