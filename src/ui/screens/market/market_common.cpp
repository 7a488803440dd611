#include "ui/screens/market/market_common.h"

#include "core/js/js_values.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;

std::optional<QString> requireMarketAuth(QWidget *context)
{
    if (auto token = mk::ensurePharmacyToken())
        return token;
    if (context) {
        kvToast(context, QString::fromUtf8(mk::kLoginNeeded), ToastKind::error);
        // The router is taken now: the page may be gone when the time comes.
        Router *router = &Router::instance();
        QTimer::singleShot(mk::kLoginDelayMs, router, [router] { router->go(QString::fromLatin1(mk::kLoginRoute)); });
    }
    return std::nullopt;
}

void toastFeedback(const QPointer<QWidget> &context, const mk::Feedback &feedback)
{
    if (context && !feedback.text.isEmpty())
        kvToast(context, feedback.text, feedback.isOk() ? ToastKind::ok : ToastKind::error);
}

QWidget *marketText(const QString &text, bool bold, double sizeUnits, const QString &color)
{
    QString style = u"font-size:%1px;"_s.arg(px(sizeUnits));
    if (bold)
        style += u"font-weight:bold;"_s;
    if (!color.isEmpty())
        style += u"color:%1;"_s.arg(color);
    auto *label = new KvPlainLabel(text, style);
    return label;
}

QWidget *mktCenterMsg(const QString &text, const QString &color)
{
    auto *label = static_cast<QLabel *>(marketText(text, false, 13, color));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(px(20), px(20), px(20), px(20));
    return label;
}

QWidget *marketPill(const QString &text, const QString &background, const QString &color, const QString &border,
                    const QString &tooltip)
{
    auto *pill = new KvPlainLabel(
        text, u"font-size:%1px;font-weight:bold;color:%2;background:%3;border-radius:%4px;padding:1px %5px;%6"_s.arg(
                  px(10))
                  .arg(color, background)
                  .arg(px(8))
                  .arg(px(6))
                  .arg(border.isEmpty() ? QString() : u"border:1px solid %1;"_s.arg(border)));
    pill->setWordWrap(false);
    if (!tooltip.isEmpty())
        pill->setToolTip(tooltip);
    return pill;
}

QWidget *sellerBadgesRow(const js::Value &seller)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(4));
    for (const mk::SellerBadge &b : mk::sellerBadges(seller)) {
        switch (b.kind) {
        case mk::SellerBadge::Kind::Verified:
            row->addWidget(marketPill(b.text, u"#E3F2FD"_s, u"#1565C0"_s), 0, Qt::AlignVCenter);
            break;
        case mk::SellerBadge::Kind::Stars:
            row->addWidget(marketText(b.text + u" "_s + b.extra, true, 11, u"#F59E0B"_s));
            break;
        case mk::SellerBadge::Kind::Score: {
            const QString c = b.tone == mk::ScoreTone::Green    ? u"#2E7D32"_s
                              : b.tone == mk::ScoreTone::Orange ? u"#EF6C00"_s
                                                                : u"#C62828"_s;
            row->addWidget(marketPill(b.text, u"transparent"_s, c, c, b.tooltip), 0, Qt::AlignVCenter);
            break;
        }
        }
    }
    row->addStretch();
    return w;
}

namespace {

// The placeholder's pill, drawn once per size: a colour emoji is a picture
// the font decodes on every paint, and a page of cards shows dozens.
QPixmap pillPicture(int sizePx)
{
    const QString key = u"mkt-pill-"_s + QString::number(sizePx);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QFont font = QApplication::font();
    font.setPixelSize(sizePx);
    const QString pill = u"💊"_s;
    const QFontMetrics metrics(font);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize size(metrics.horizontalAdvance(pill) + 2, metrics.height());
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setFont(font);
    painter.setPen(QColor(0x00897B));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, pill);
    painter.end();
    QPixmapCache::insert(key, picture);
    return picture;
}

} // namespace

QWidget *marketImage(const js::Value &url, double widthUnits, double heightUnits, double iconUnits)
{
    auto placeholder = [iconUnits] {
        auto *p = new QLabel;
        p->setPixmap(pillPicture(px(iconUnits)));
        p->setAlignment(Qt::AlignCenter);
        p->setStyleSheet(u"background:#ECEFF1;border-radius:3px;"_s);
        return p;
    };
    QWidget *box;
    if (const auto address = mk::marketImageUrl(url)) {
        auto *image = new DrugImage;
        image->setBoxSize(QSizeF(widthUnits, heightUnits));
        image->setErrorWidget(placeholder());
        image->setImageUrl(*address);
        box = image;
    } else {
        box = placeholder();
    }
    box->setFixedSize(px(widthUnits), px(heightUnits));
    return box;
}

KvButton *marketButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, bool small)
{
    auto *b = new KvButton(label, std::move(onPressed));
    b->setColor(color);
    b->setSmall(small);
    return b;
}

QWidget *marketRow(const QList<QWidget *> &widgets, int stretchAt)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < widgets.size(); ++i)
        row->addWidget(widgets[i], i == stretchAt ? 1 : 0);
    return w;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

QWidget *mktListRow(QWidget *child)
{
    auto *frame = new QFrame;
    frame->setObjectName(u"mktListRow"_s);
    frame->setStyleSheet(u"#mktListRow{background:white;border:1px solid #CFD8DC;border-radius:4px;}"_s);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(px(12), px(8), px(12), px(8));
    layout->addWidget(child);
    return frame;
}

} // namespace vamlor::ui
