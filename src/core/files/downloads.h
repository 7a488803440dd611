#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QIODevice;

// Exported files (CSV lists and reports, data exports, backups, images) go to
// the user's Downloads folder.
namespace vamlor::files {

// Writes bytes into the Downloads folder (the Documents folder when the
// platform has no Downloads folder) under the name reduced by safeFileName,
// replacing a file of that name. The write is atomic: a crash leaves the old
// file or the new one. Returns the full path in the platform's own form.
// Throws std::runtime_error when the file cannot be written.
QCoro::Task<QString> saveDownload(QString fileName, QByteArray bytes);

// The same for files that hold the pharmacy's whole books and password
// hashes (backups, data exports): readable by the owner only, and written off
// the interface thread, since such a file can be large.
QCoro::Task<QString> savePrivateDownload(QString fileName, QByteArray bytes);
// The same with the content written on the thread pool by a function, in as
// many writes as it likes (false when it could not write all of it), for a
// file too large to be made in memory first.
QCoro::Task<QString> savePrivateDownload(QString fileName, std::function<bool(QIODevice &file)> content);

// The folder saveDownload writes to.
QString downloadFolder();
// Replaces that folder for this process (tests); empty restores the default.
void setDownloadFolderOverride(const QString &folder);

// A file name built from data (a customer's or a report's name) reduced to a
// plain name inside the folder: path separators, the characters Windows
// forbids in names (: * ? " < > |) and control characters become "_";
// blanks at either end are trimmed. A name left empty or made only of dots
// ("." and ".." name folders) becomes "download". Letters of every script,
// Arabic included, are kept.
QString safeFileName(const QString &name);

} // namespace vamlor::files
