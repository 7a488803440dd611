/*
 * Points TZ at the machine's own zone file, unless TZ is already set or that file is missing.
 */
#include "core/platform/local_zone.h"

#include <QFileInfo>
#include <QtGlobal>

#include <ctime>

namespace vamlor::platform {

void pinLocalZone()
{
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    // Makes the C library take up the new TZ at once.
    tzset();
#endif
}

} // namespace vamlor::platform
