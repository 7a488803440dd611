/*
 * Fetches two kinds of operator notice and draws them. The bar's constructor starts a detached
 * request; when its reply yields an announcement, the bar stores it, becomes visible and starts a
 * looping animation that drives both the repaints and the position of the text. The login pop-up
 * is a chain of waits: the notice, the stored seen id, the picture, the closing of the dialog and
 * then the write of the id. A widget can be destroyed during a wait, so both paths hold a QPointer
 * and test it before touching the widget again. Exceptions end as console warnings.
 */
#include "ui/shell/announce_bar.h"

#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/settings/local_prefs.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QBuffer>
#include <QDebug>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>

#include <QCoro/QCoroNetworkReply>

namespace vamlor::ui {
namespace {

// Draws the message on one line at its place in the scroll.
class MarqueeArea : public QWidget
{
public:
    // Borrows the bar and its animation without owning them; the area is a child of that same bar,
    // which also holds the animation as a member.
    MarqueeArea(AnnounceBar *bar, const QVariantAnimation *animation) : QWidget(bar), bar_(bar), animation_(animation) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &a = bar_->announcement();
        if (!a)
            return;
        QPainter p(this);
        p.setClipRect(rect());
        QFont font = appFont(0, a->bold ? QFont::Bold : QFont::Normal);
        if (a->fontFamily)
            font.setFamilies({*a->fontFamily, QStringLiteral("Vazirmatn")});
        // QFont accepts only pixel sizes above zero, so a tiny or zero font size is raised to 1.
        font.setPixelSize(qMax(1, qRound(pxF(a->fontSize))));
        // Plain text, one line, right to left.
        QTextLayout layout(a->message, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const double w = line.naturalTextWidth();
        const double t = animation_->currentValue().toDouble();
        // The text travels rightwards by twice its own width per loop. With a width of 600 and w
        // of 200, it spans 200 to 400 at t = 0 and 600 to 800 at t = 1, where it has just left the
        // right edge.
        const double right = width() - w * (1 - 2 * t);
        p.setPen(QColor::fromRgba(a->textColor));
        line.draw(&p, QPointF(right - w - line.x(), (height() - line.height()) / 2));
    }

private:
    AnnounceBar *bar_;
    const QVariantAnimation *animation_;
};

} // namespace

// The strip stays hidden until show() has something to display. Each step of the animation asks
// the area to repaint, and the area reads the current value itself, so no position is stored
// anywhere.
AnnounceBar::AnnounceBar(bool onLoginScreen, QWidget *parent) : QWidget(parent), onLoginScreen_(onLoginScreen)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(onLoginScreen ? px(40) : px(14), px(onLoginScreen ? 7 : 6), px(14),
                            px(onLoginScreen ? 7 : 6));
    row->setSpacing(px(10));
    tag_ = new QLabel(this);
    tag_->setTextFormat(Qt::PlainText);
    row->addWidget(tag_);
    area_ = new MarqueeArea(this, &marquee_);
    row->addWidget(area_, 1);
    marquee_.setStartValue(0.0);
    marquee_.setEndValue(1.0);
    marquee_.setDuration(16000);
    marquee_.setLoopCount(-1);
    connect(&marquee_, &QVariantAnimation::valueChanged, area_, qOverload<>(&QWidget::update));
    QWidget::hide();
    // The request may outlive the bar, so the coroutine gets a QPointer rather than relying on
    // this.
    async::detach(load(QPointer<AnnounceBar>(this), onLoginScreen));
}

// The announcement is stored first because both paint handlers draw nothing without it. This
// overload hides the inherited show(), hence the qualified call at the end. Calling it again while
// the animation runs swaps the content and lets the scroll continue from where it is.
void AnnounceBar::show(const models::Announcement &a)
{
    announcement_ = a;
    QFont tagFont = appFont(onLoginScreen_ ? 11.5 : 11.2, a.bold ? QFont::Bold : QFont::Normal);
    if (a.fontFamily)
        tagFont.setFamilies({*a.fontFamily, QStringLiteral("Vazirmatn")});
    tag_->setFont(tagFont);
    tag_->setText(a.tagText());
    const QColor text = QColor::fromRgba(a.textColor);
    tag_->setStyleSheet(QStringLiteral("QLabel{background:rgba(255,255,255,56);border-radius:%1px;padding:%2px %3px;color:%4;}")
                            .arg(px(10))
                            .arg(px(2))
                            .arg(px(10))
                            .arg(text.name()));
    // The height follows the message's font: size 14 gives 14 * 1.3 + 2 = 20.2 before scaling and
    // rounding.
    area_->setFixedHeight(qRound(pxF(a.fontSize * 1.3 + 2)));
    marquee_.start();
    QWidget::show();
}

void AnnounceBar::paintEvent(QPaintEvent *)
{
    if (!announcement_)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(announcement_->background));
}

QCoro::Task<> AnnounceBar::load(QPointer<AnnounceBar> bar, bool onLoginScreen)
{
    try {
        const js::Value reply = co_await api::ApiClient::instance().get(QStringLiteral("/announcements/active"));
        const std::optional<models::Announcement> a = models::Announcement::fromReply(reply, onLoginScreen);
        // Tested after the wait, since the bar may be gone by the time the reply arrives.
        if (a && bar)
            bar->show(*a);
    } catch (...) {
        // The user sees nothing of it (the bar stays empty); the console does.
        qWarning().noquote() << "the announcement could not be loaded:" << async::describe(std::current_exception());
    }
}

namespace {

constexpr qint64 kPictureLimit = 8 * 1024 * 1024;

// The pop-up's picture: http and https only, at most 8 MiB, 15 s, and a
// decoder that refuses huge images.
QCoro::Task<QImage> fetchPicture(QString address)
{
    // QUrl turns the scheme into lower case, so these comparisons also accept an address written
    // with HTTPS. Every refusal in this function is a null image, not an exception.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        co_return QImage();
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    request.setMaximumRedirectsAllowed(3);
    QNetworkReply *reply = manager->get(request);
    // Stops an oversized transfer while it is still running. The abort finishes the reply with an
    // error, so the wait below ends and the error branch returns the null image.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kPictureLimit)
            reply->abort();
    });
    co_await qCoro(reply).waitForFinished();
    // Deletion happens only once control is back in the event loop, and nothing below waits, so
    // the reply can still be read here.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        co_return QImage();
    const QByteArray bytes = reply->readAll();
    if (bytes.size() > kPictureLimit)
        co_return QImage();
    // The limit is in megabytes and is static: it applies to every QImageReader in the process. It
    // is stricter than the side check below for large areas: 5000 x 5000 at 4 bytes a pixel needs
    // about 95 MB and is refused by the decoder.
    QImageReader::setAllocationLimit(64);
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An invalid size means the format could not tell it before decoding; such a picture goes on
    // to read(), where the allocation limit still holds.
    if (size.isValid() && (size.width() > 8000 || size.height() > 8000))
        co_return QImage();
    co_return reader.read();
}

// Square picture with rounded corners. The white fill shows behind transparent parts, and is all
// that appears when the image is null.
class PopupPicture : public QWidget
{
public:
    PopupPicture(QImage image, QWidget *parent) : QWidget(parent), image_(std::move(image))
    {
        setFixedSize(px(420), px(420));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), pxF(10), pxF(10));
        p.setClipPath(clip);
        p.fillRect(rect(), Qt::white);
        if (image_.isNull())
            return;
        // Scaled to cover the square.
        const QSizeF s = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // The overflow is split evenly and cut by the clip. In a 420 square, an 840 x 600 image
        // becomes 588 x 420 and is drawn from x = -84, losing 84 on each side.
        p.drawImage(QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), image_);
    }

private:
    QImage image_;
};

} // namespace

QCoro::Task<> maybeShowLoginPopup(QWidget *context, QString pharmacyId)
{
    // Taken before the first wait, while the context is still known to exist.
    QPointer<QWidget> page(context);
    try {
        const js::Value reply = co_await api::ApiClient::instance().get(QStringLiteral("/login-popups/active"));
        const std::optional<models::LoginPopup> popup = models::LoginPopup::fromReply(reply);
        if (!popup)
            co_return;
        std::optional<QString> seen;
        try {
            seen = co_await settings::LocalPrefs::instance().read(models::LoginPopup::seenKey(pharmacyId));
        } catch (...) {
            // Shown again rather than never: the notice is only the operator's.
            qWarning().noquote() << "whether the login notice was seen could not be read:"
                                 << async::describe(std::current_exception());
        }
        // One id is kept per key, so a notice with a different id is shown and then replaces the
        // stored one.
        if (seen && *seen == popup->id)
            co_return;
        // A null image does not stop the pop-up; it opens with a blank white square.
        const QImage image = co_await fetchPicture(popup->imageUrl);
        if (!page)
            co_return;
        auto *dialog = new KvDialogOverlay(page->window(), QColor::fromRgba(0x99000000));
        auto *panel = new QWidget;
        panel->setObjectName(QStringLiteral("loginPopup"));
        // The extra 14 on each axis leaves room for the close button to overhang the picture's
        // corner: the button covers 0 to 32 while the picture starts at 14.
        panel->setFixedSize(px(420) + px(14), px(420) + px(14));
        auto *picture = new PopupPicture(image, panel);
        picture->move(px(14), px(14));
        auto *close = new QPushButton(QStringLiteral("✕"), panel);
        close->setFixedSize(px(32), px(32));
        close->setFont(appFont(16));
        // Reached by the keyboard, the button shows the kit's blue ring.
        KvFocusRing::install(close);
        // The radius of 16 is half the button's side of 32, which makes it round.
        close->setStyleSheet(QStringLiteral("QPushButton{background:white;border-radius:%1px;border:1px solid #dddddd;}"
                                            "QPushButton[kvKeyboardFocus=\"true\"]:focus{border:2px solid #2a75c6;}")
                                 .arg(px(16)));
        close->move(0, 0);
        close->raise();
        QObject::connect(close, &QPushButton::clicked, dialog, &KvDialogOverlay::dismiss);
        KvDialogOverlay::Limits limits;
        limits.maxWidth = panel->width();
        limits.minWidth = panel->width();
        dialog->setPanel(panel, limits);
        dialog->setInitialFocus(close);
        dialog->open();
        // Suspends until the dialog is closed, so the id is not written if the program ends while
        // the notice is still open.
        co_await dialog->closed();
        co_await settings::LocalPrefs::instance().write(models::LoginPopup::seenKey(pharmacyId), popup->id);
    } catch (...) {
        // Silent to the user, as every notice of the operator; not to the console.
        qWarning().noquote() << "the login notice could not be shown:" << async::describe(std::current_exception());
    }
}

} // namespace vamlor::ui
