#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <optional>

// This folder runs once under TZ=Asia/Damascus (UTC+3 all year since late
// 2022, with midnight clock changes before that) and once under
// TZ=America/New_York (clock changes at 02:00 in March and November).
// Expectations that depend on the zone are written out for both.
namespace vamlor::test {

enum class Zone { Damascus, NewYork, Other };

inline Zone testZone()
{
    const QString tz = qEnvironmentVariable("TZ");
    if (tz == QLatin1StringView("Asia/Damascus"))
        return Zone::Damascus;
    if (tz == QLatin1StringView("America/New_York"))
        return Zone::NewYork;
    return Zone::Other;
}

template <typename T> const T &forZone(const T &damascus, const T &newYork)
{
    return testZone() == Zone::Damascus ? damascus : newYork;
}

// Epoch milliseconds of a UTC ISO text ("2025-03-07T07:00:00.000Z"), read by
// Qt so that expectations do not go through the code under test.
inline std::optional<qint64> utc(const char *iso)
{
    const QDateTime dt = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    if (!dt.isValid() || dt.timeSpec() != Qt::UTC)
        ADD_FAILURE() << "bad expectation " << iso;
    return dt.toMSecsSinceEpoch();
}

} // namespace vamlor::test

#define SKIP_UNLESS_KNOWN_ZONE()                                                                             \
    do {                                                                                                     \
        if (::vamlor::test::testZone() == ::vamlor::test::Zone::Other)                                       \
            GTEST_SKIP() << "expectations exist for TZ=Asia/Damascus and TZ=America/New_York only";          \
    } while (false)
