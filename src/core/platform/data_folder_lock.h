#pragma once

#include <QLockFile>
#include <QString>

namespace vamlor::platform {

// The data folder belongs to one running program. The local database, the
// outbox and the preferences each assume they are their files' only writer:
// two copies on one folder (a second click on the icon, a second desktop
// session) would each write whole records from their own memory, the last
// writer winning, and both would report every sale saved.
//
// Taken by main before anything of the folder is read, held until the
// process ends. A lock whose program is gone (killed, crashed, the computer
// restarted) is taken over; a live program keeps it however long it runs.
class DataFolderLock
{
public:
    // Takes the lock of the folder (the data folder in use by default).
    explicit DataFolderLock(const QString &folder = QString());
    ~DataFolderLock() = default;
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // Another running program holds the folder: this one must leave it
    // alone, write nothing to it and end.
    bool heldElsewhere() const { return heldElsewhere_; }

    // The lock's file in a folder.
    static QString lockPath(const QString &folder);

private:
    QLockFile file_;
    bool heldElsewhere_ = false;
};

} // namespace vamlor::platform
