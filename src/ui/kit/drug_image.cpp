/*
 * Shows a picture given by its address, fitted or cropped to the widget, with a slanted watermark
 * over it. setImageUrl picks the way: an empty or refused address fails at once, inline data is
 * decoded on the spot, a cached picture is copied, and the rest goes to the load coroutine. Each
 * way reports through setState, which places the error widget and announces the result. The
 * generation counter ties a download to the address it was started for. Cache and network manager
 * are shared by all instances.
 */
#include "ui/kit/drug_image.h"

#include "core/catalogue/picture_address.h"
#include "models/kit/watermark_metrics.h"
#include "ui/theme/ui_scale.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QFontMetricsF>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

#include <memory>

namespace vamlor::ui {

namespace {

// A QPointer, so an injected manager that is destroyed elsewhere reads as null and manager() falls
// back to its own.
QPointer<QNetworkAccessManager> &injectedManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

QNetworkAccessManager *manager()
{
    if (injectedManager())
        return injectedManager();
    static QPointer<QNetworkAccessManager> own;
    // The application object owns the manager and deletes it at its end; the QPointer then reads
    // null instead of dangling.
    if (!own)
        own = new QNetworkAccessManager(QCoreApplication::instance());
    return own;
}

QCache<QString, QImage> &cache()
{
    // Pictures are inserted at the default cost of 1, so 48 is a number of pictures, whatever
    // their size in memory.
    static QCache<QString, QImage> images(48);
    return images;
}

using catalogue::PictureAddress;

// A picture from bytes that came from anywhere: the decoder may allocate only
// so much, and a picture claiming absurd sides is not decoded at all.
QImage decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(PictureAddress::kAllocationLimitMb);
    // Reads the dimensions without decoding the pixels. A format that does not tell them gives an
    // invalid size, and then the allocation limit alone applies.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > PictureAddress::kMaxSide || size.height() > PictureAddress::kMaxSide))
        return {};
    return reader.read();
}

// A picture written into its address (data:image/...;base64,...): nothing is
// fetched, and the same bounds apply.
QImage decodeInline(const QString &address)
{
    // The part before the first comma describes the data and the rest is the data. In
    // "data:image/png;base64,AAAA" the comma is at 21, and the four characters after it decode to
    // three bytes.
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0 || !address.left(comma).contains(QStringLiteral(";base64"), Qt::CaseInsensitive))
        return {};
    const QByteArray bytes = QByteArray::fromBase64(address.mid(comma + 1).toLatin1());
    if (bytes.size() > PictureAddress::kMaxBytes)
        return {};
    return decodePicture(bytes);
}

// The watermark is laid out at this pixel size and scaled, so that its
// fractional sizes (48 x 1.2 ...) are kept exactly.
constexpr double kLayoutSize = 100;

} // namespace

DrugImage::DrugImage(QWidget *parent) : QWidget(parent) {}

DrugImage::~DrugImage() = default;

void DrugImage::setNetworkAccessManager(QNetworkAccessManager *manager)
{
    // Ownership stays with the caller; passing null goes back to the widget's own manager.
    injectedManager() = manager;
}

void DrugImage::clearCache()
{
    cache().clear();
}

void DrugImage::setImageUrl(const QString &url)
{
    // Setting the same address again does nothing, even after a failure. The check of the state
    // lets the call through as long as no address has been handled yet.
    if (url == url_ && state_ != State::empty)
        return;
    url_ = url;
    // Makes any download still running for the former address stale: load compares this number
    // before it touches the widget.
    ++generation_;
    image_ = QImage();
    if (url_.isEmpty()) {
        setState(State::failed);
        return;
    }
    if (url_.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive)) {
        image_ = decodeInline(url_);
        setState(image_.isNull() ? State::failed : State::shown);
        return;
    }
    // Addresses come from catalogue records anyone may write: only web
    // addresses are fetched.
    const std::optional<QUrl> address = PictureAddress::parse(url_);
    if (!address) {
        setState(State::failed);
        return;
    }
    if (const QImage *cached = cache().object(url_)) {
        // Copied, because the cache owns its entry and may delete it at a later insertion. QImage
        // shares its pixels, so the copy is cheap.
        image_ = *cached;
        setState(State::shown);
        return;
    }
    setState(State::loading);
    load(*address, generation_);
}

// The parameters are taken by value because they must live on in the coroutine's frame after the
// caller has returned. After the wait the widget may be gone, so from there on it is reached only
// through self.
QCoro::Task<> DrugImage::load(QUrl url, quint64 generation)
{
    const QPointer<DrugImage> self(this);
    try {
        QNetworkRequest request(url);
        request.setTransferTimeout(PictureAddress::kTimeoutMs);
        QNetworkReply *reply = manager()->get(request);
        // Deleted later rather than at once, since the coroutine may be resumed from within a
        // signal of this very reply.
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
            reply, [](QNetworkReply *r) { r->deleteLater(); });
        // A widget that goes away stops its download.
        QObject::connect(this, &QObject::destroyed, reply, &QNetworkReply::abort);
        // A picture past the size cap, by its announced length or by what
        // arrives, is cut off; so is one that trickles in past the limit.
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // An unannounced length comes as -1 and passes the second test, so the bytes received
            // decide.
            if (received > PictureAddress::kMaxBytes || total > PictureAddress::kMaxBytes)
                reply->abort();
        });
        // The transfer timeout starts over whenever data arrives; this timer bounds the whole
        // download. With the reply as its context it does nothing once the reply is deleted.
        QTimer::singleShot(2 * PictureAddress::kTimeoutMs, reply, &QNetworkReply::abort);
        co_await reply;

        QImage image;
        // An aborted reply carries an error, so a picture cut off halfway is not decoded.
        if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() <= PictureAddress::kMaxBytes)
            image = decodePicture(reply->readAll());
        // Comes before the check of the widget, so a finished picture is kept even if the widget
        // is gone or shows another address by now. The cache takes ownership of the new image.
        if (!image.isNull())
            cache().insert(url.toString(), new QImage(image));
        if (!self || self->generation_ != generation)
            co_return;
        self->image_ = image;
        self->setState(image.isNull() ? State::failed : State::shown);
    } catch (const std::exception &e) {
        qWarning().noquote() << "UNCAUGHT:" << e.what();
        if (self && self->generation_ == generation)
            self->setState(State::failed);
    }
}

void DrugImage::setState(State state)
{
    state_ = state;
    placeErrorWidget();
    updateGeometry();
    update();
    // Emitted last, when state and error widget are already settled. For inline, cached and
    // refused addresses this happens inside setImageUrl, so listeners must be connected before
    // that call.
    if (state_ == State::shown || state_ == State::failed)
        emit loadFinished(state_ == State::shown);
}

void DrugImage::setBoxSize(std::optional<QSizeF> units)
{
    box_ = units;
    if (box_) {
        setFixedSize(px(box_->width()), px(box_->height()));
    } else {
        // setFixedSize has set both the minimum and the maximum, so both have to be released.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

void DrugImage::setErrorWidget(QWidget *widget)
{
    if (widget == errorWidget_)
        return;
    if (errorWidget_)
        errorWidget_->deleteLater();
    errorWidget_ = widget;
    // The new widget belongs to this one from here on; setParent hides it, and placeErrorWidget
    // decides whether it shows.
    if (errorWidget_)
        errorWidget_->setParent(this);
    placeErrorWidget();
}

void DrugImage::placeErrorWidget()
{
    if (!errorWidget_)
        return;
    errorWidget_->setGeometry(rect());
    errorWidget_->setVisible(state_ == State::failed);
}

void DrugImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The error widget is in no layout and has to be resized by hand.
    placeErrorWidget();
}

void DrugImage::setCover(bool cover)
{
    if (cover_ == cover)
        return;
    cover_ = cover;
    update();
}

QSize DrugImage::sizeHint() const
{
    // A set box wins over the picture's own size. While loading without a box the hint is empty,
    // so a layout gets its real size only with the result.
    if (box_)
        return QSize(px(box_->width()), px(box_->height()));
    if (state_ == State::shown)
        return (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
    if (state_ == State::failed && errorWidget_)
        return errorWidget_->sizeHint();
    return QSize(0, 0);
}

void DrugImage::paintEvent(QPaintEvent *)
{
    if (state_ != State::shown || image_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF imageSize = QSizeF(image_.size()) / image_.devicePixelRatio();
    // A 200 x 100 picture in a 100 x 100 widget is drawn 100 x 50 at (0, 25). With cover it keeps
    // 200 x 100 at (-50, 0), and the widget's edges clip both sides.
    const QSizeF fitted =
        imageSize.scaled(QSizeF(size()), cover_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0),
                        fitted);
    p.drawImage(target, image_);
    paintWatermark(p, QSizeF(size()));
}

void DrugImage::paintWatermark(QPainter &p, const QSizeF &box)
{
    const auto metrics = models::WatermarkMetrics::forBox(box.width(), box.height());
    if (!metrics)
        return;
    // A font size of 57.6 gives a factor of 0.576. Pixel sizes are whole numbers, so setting it
    // directly would lose the fraction.
    const double factor = metrics->fontSize / kLayoutSize;
    QFont font;
    font.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(int(kLayoutSize));
    font.setWeight(QFont::Black);
    // Divided by the factor because the painter's scale multiplies it again; the outline's width
    // is treated the same way.
    font.setLetterSpacing(QFont::AbsoluteSpacing, metrics->letterSpacing / factor);
    const QString word = QStringLiteral("VAMLOR");
    const QFontMetricsF fm(font);
    const double width = fm.horizontalAdvance(word) * factor;
    const double height = fm.height() * factor;

    // Text is placed by its baseline, so starting at the ascent puts the top of the line at 0, as
    // the centring by height expects.
    QPainterPath path;
    path.addText(QPointF(0, fm.ascent()), font, word);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The last transformation acts on the path first: it is scaled, moved so that its middle lies
    // at the origin, turned, and then carried to the middle of the box. Turning before centring
    // would swing the word out of place.
    p.translate(box.width() / 2, box.height() / 2);
    p.rotate(-30);
    p.translate(-width / 2, -height / 2);
    p.scale(factor, factor);
    p.fillPath(path, QColor::fromRgba(0x33000000));
    QPen outline(QColor::fromRgba(0x8CFFFFFF), metrics->strokeWidth / factor);
    outline.setJoinStyle(Qt::RoundJoin);
    p.strokePath(path, outline);
    p.restore();
}

} // namespace vamlor::ui
