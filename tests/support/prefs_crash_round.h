#pragma once

#include "core/security/secret_hash.h"

#include <QString>

// The preferences that the crash test's writer process keeps rewriting. Round n
// writes "counter" = n, then "padding" = paddingFor(n), then "check" =
// checkFor(n), each a separate write; the padding makes every write large
// enough to be killed in the middle of.
namespace vamlor::test::prefs_crash {

inline QString paddingFor(qint64 n)
{
    return QString(200'000, QChar(static_cast<char16_t>(u'a' + n % 26))) + QString::number(n);
}

inline QString checkFor(qint64 n)
{
    return security::sha256Hex(QStringLiteral("round:") + QString::number(n));
}

} // namespace vamlor::test::prefs_crash
