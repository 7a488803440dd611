#pragma once

#include <QString>

#include <stdexcept>

namespace vamlor::backup {

// A backup copy that failed, with its ready-to-show message (Arabic, except
// the English "The user aborted a request." of a cancelled folder choice).
class BackupError : public std::runtime_error
{
public:
    explicit BackupError(const QString &message) : std::runtime_error(message.toStdString()), message(message) {}
    QString message;
};

} // namespace vamlor::backup
