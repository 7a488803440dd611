#pragma once

#include "core/update/update_downloader.h"

#include <QNetworkAccessManager>

namespace vamlor::update {

// Streams a download into its file as the data arrives, so an installer never
// has to fit in memory. Redirects are followed only when they do not lower
// the security of the scheme (https never goes on to http).
class NetworkUpdateDownloader final : public UpdateDownloader
{
public:
    // Milliseconds.
    struct Timeouts
    {
        int connectMs = 20000;  // until the first answer of the server
        int receiveMs = 120000; // longest stretch without data
    };

    NetworkUpdateDownloader();
    explicit NetworkUpdateDownloader(Timeouts timeouts);

    QCoro::Task<QString> download(QUrl url, QString targetPath, Progress progress) override;

private:
    Timeouts timeouts_;
    QNetworkAccessManager network_;
};

} // namespace vamlor::update
