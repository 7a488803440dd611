/*
 * Shows one bulletin picture in a label, fetching it over the network as soon as the label is
 * built. The constructor ends in one of two ways: the reply's handler sets the pixmap, or fail()
 * puts a line of text in its place. Either way finished() is emitted once, with the flag telling
 * which. The request goes through manager(), shared by the pictures unless another one has been
 * set. The destructor cuts off a request that is still running.
 */
#include "ui/screens/on_duty/od_bulletin_image.h"

#include "models/on_duty/on_duty_model.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>

namespace vamlor::ui {

namespace {

// Read when a request starts, so a change affects only pictures built afterwards.
QNetworkAccessManager *given = nullptr;

QNetworkAccessManager &manager()
{
    if (given)
        return *given;
    static QNetworkAccessManager *own = new QNetworkAccessManager;
    return *own;
}

} // namespace

void OdBulletinImage::setNetworkAccessManager(QNetworkAccessManager *m) { given = m; }

OdBulletinImage::OdBulletinImage(const QString &url, int width, QWidget *parent) : QLabel(parent), width_(width)
{
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setMinimumHeight(40);
    if (!models::OnDutyModel::isWebAddress(url)) {
        // Signalled after the caller had its chance to connect.
        QMetaObject::invokeMethod(this, [this] { fail(); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request{QUrl(url)};
    // A stalled transfer is aborted after 30 seconds and then ends in fail() like any other
    // network error.
    request.setTransferTimeout(30000);
    reply_ = manager().get(request);
    connect(reply_, &QNetworkReply::finished, this, [this] {
        QNetworkReply *reply = reply_;
        reply->deleteLater();
        QImage image;
        if (reply->error() != QNetworkReply::NoError || !image.loadFromData(reply->readAll())) {
            fail();
            return;
        }
        // Only shrinks: with a width of 780, a 1600 x 2400 page becomes 780 x 1170, and a 600 wide
        // one stays as it is.
        setPixmap(QPixmap::fromImage(image.width() > width_ ? image.scaledToWidth(width_, Qt::SmoothTransformation)
                                                             : image));
        loaded_ = true;
        Q_EMIT finished(true);
    });
}

OdBulletinImage::~OdBulletinImage()
{
    if (reply_) {
        // Disconnected first, because abort() emits finished at once and would run the handler on
        // a label being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void OdBulletinImage::fail()
{
    setText(QStringLiteral("تعذّر تحميل الصورة"));
    failed_ = true;
    Q_EMIT finished(false);
}

} // namespace vamlor::ui
