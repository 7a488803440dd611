#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vamlor::test {

// Points the data folder at a new empty temporary folder for the lifetime of
// the object, and back to the default afterwards.
class TempDataFolder
{
public:
    TempDataFolder();
    ~TempDataFolder();
    TempDataFolder(const TempDataFolder &) = delete;
    TempDataFolder &operator=(const TempDataFolder &) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace vamlor::test
