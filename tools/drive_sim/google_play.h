#pragma once

// Google as a real browser and the program meet it in the demo: the consent
// page (allow or refuse, back to the program's loopback listener with the
// token in the fragment), then Drive's folder lookup and creation and the
// multipart upload, which checks the token and keeps the files.

#include "google_stand_in.h"

#include <QList>
#include <QSet>

namespace vamlor::drivesim {

class GooglePlay
{
public:
    struct File
    {
        QString id;
        QString name;
        QString mimeType;
        QString parent;
        QByteArray content;
    };

    DriveAnswer answer(const DriveRequest &r);
    // What Drive holds: folders and uploaded files, oldest first.
    const QList<File> &files() const { return files_; }
    // Called after each upload kept (the program reports it).
    std::function<void(const File &)> uploaded;

private:
    DriveAnswer consentPage(const DriveRequest &r);
    DriveAnswer listFiles(const DriveRequest &r) const;
    DriveAnswer createFolder(const DriveRequest &r);
    DriveAnswer upload(const DriveRequest &r);
    bool authorised(const DriveRequest &r) const;

    QSet<QByteArray> tokens_;
    QList<File> files_;
    int next_ = 0;
};

} // namespace vamlor::drivesim
