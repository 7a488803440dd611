#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vamlor::update {

// Fetches an installer into a file. The updater's own client, apart from the
// API client: no session headers ever go with a download.
class UpdateDownloader
{
public:
    // Bytes received so far and the total the server announced (below 1 when
    // it announced none). Called on the UI thread.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    virtual ~UpdateDownloader() = default;

    // Writes the resource at url into the file at targetPath (created or
    // replaced). Completes with an empty text when the whole answer is in the
    // file, otherwise with the failure in the transport's words (no
    // connection, a time-out, an HTTP status other than 2xx, a write error).
    // Never throws for those.
    virtual QCoro::Task<QString> download(QUrl url, QString targetPath, Progress progress) = 0;

    // The downloader over the network (connect time-out 20 s, 120 s without
    // data ends the download).
    static std::unique_ptr<UpdateDownloader> createNetwork();
};

} // namespace vamlor::update
