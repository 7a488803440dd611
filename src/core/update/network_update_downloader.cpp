/*
 * Downloads one file over the network straight to disk, as a coroutine that answers an empty text
 * on success and a reason otherwise. Handlers on the reply write each chunk, pass progress on and
 * stop the connect timer while the frame waits for the reply to finish. They leave their findings
 * in locals of that frame, which are judged in a fixed order afterwards. A failed download may
 * leave a partial file behind.
 */
#include "core/update/network_update_downloader.h"

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace vamlor::update {

std::unique_ptr<UpdateDownloader> UpdateDownloader::createNetwork()
{
    return std::make_unique<NetworkUpdateDownloader>();
}

NetworkUpdateDownloader::NetworkUpdateDownloader() : NetworkUpdateDownloader(Timeouts{}) {}

NetworkUpdateDownloader::NetworkUpdateDownloader(Timeouts timeouts) : timeouts_(timeouts) {}

QCoro::Task<QString> NetworkUpdateDownloader::download(QUrl url, QString targetPath, Progress progress)
{
    QFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return file.errorString();

    QNetworkRequest request(url);
    // Limits silence, not the whole download: the count restarts whenever data moves, and its
    // expiry shows up as a reply error.
    request.setTransferTimeout(timeouts_.receiveMs);
    // Redirects are followed, but not from https to http, so a caller's check for https holds for
    // the final address too.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The frame may end inside one of the reply's signals: delete it later.
    const auto later = [](QNetworkReply *r) { r->deleteLater(); };
    const std::unique_ptr<QNetworkReply, decltype(later)> reply(network_.get(request), later);
    // Aborting finishes the reply at once, which would resume this frame
    // inside the handler that aborts; from the event loop it cannot.
    const auto abortSoon = [&] { QTimer::singleShot(0, reply.get(), &QNetworkReply::abort); };

    // The connections below refer to locals of this frame; the context object
    // dies with the frame and takes them along.
    QObject context;
    bool answered = false;
    bool connectTimedOut = false;
    QString writeError;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    const auto onAnswer = [&] {
        answered = true;
        connectTimer.stop();
    };
    const auto drain = [&] {
        if (!reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        if (writeError.isEmpty() && file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            abortSoon();
        }
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &context, [&] {
        if (!answered) {
            connectTimedOut = true;
            abortSoon();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &context, onAnswer);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &context, [&] {
        onAnswer();
        drain();
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &context,
                     [&](qint64 received, qint64 total) {
                         if (progress)
                             progress(received, total);
                     });
    connectTimer.start(timeouts_.connectMs);

    // A reply that has already finished does not signal again, and waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    connectTimer.stop();
    // Takes what is still buffered in the reply; it may set writeError, so it comes before the
    // checks.
    drain();

    // An abort also leaves an error in the reply, so the cause recorded here is looked at first.
    if (!writeError.isEmpty())
        co_return writeError;
    if (connectTimedOut)
        co_return QStringLiteral("no answer within the connect time-out");
    if (reply->error() != QNetworkReply::NoError)
        co_return reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        co_return QStringLiteral("HTTP ") + QString::number(status.toInt());
    // A write into the file's buffer can succeed and still fail to reach a full disk, which shows
    // only here.
    if (!file.flush())
        co_return file.errorString();
    file.close();
    co_return QString();
}

} // namespace vamlor::update
