#include "ui/screens/market/market_common.h"

#include "core/js/js_values.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/router/router.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;

namespace {

// A rounded box painted by hand: the market's cards, rows, pills and picture
// placeholders are many on a page, and a style sheet on each is a style
// computed for each.
struct BoxLook
{
    QColor background;
    QColor border; // none when invalid
    int radius = 0;
};

void paintBox(QWidget *widget, const BoxLook &look)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool bordered = look.border.isValid();
    painter.setPen(bordered ? QPen(look.border, 1) : QPen(Qt::NoPen));
    painter.setBrush(look.background.isValid() ? QBrush(look.background) : QBrush(Qt::NoBrush));
    const QRectF box = bordered ? QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(widget->rect());
    painter.drawRoundedRect(box, look.radius, look.radius);
}

class BoxFrame : public QFrame
{
public:
    explicit BoxFrame(BoxLook look) : look_(std::move(look)) { setContentsMargins(1, 1, 1, 1); }

protected:
    void paintEvent(QPaintEvent *) override { paintBox(this, look_); }

private:
    BoxLook look_;
};

// A plain-text label, its box painted when it has one. A text that opens
// with a colour emoji shows the emoji from its shared picture in the
// leading margin and holds the rest.
class MarketLabel : public KvPlainLabel
{
public:
    explicit MarketLabel(const QString &text, BoxLook look = {}) : KvPlainLabel(QString()), look_(std::move(look))
    {
        if (const auto lead = splitLeadingEmoji(text)) {
            emoji_ = lead->emoji;
            setText(lead->rest);
            // Assistive tools read the whole text, emoji included.
            setAccessibleName(text);
        } else {
            setText(text);
        }
        place();
    }

    void setPadding(const QMargins &padding)
    {
        padding_ = padding;
        place();
    }

    // A dialog's layout asks a wrapped label its height at the same width
    // many times while it is built; the text is laid out once per width.
    int heightForWidth(int width) const override
    {
        if (width != heightWidth_) {
            heightWidth_ = width;
            height_ = KvPlainLabel::heightForWidth(width);
        }
        return height_;
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Polish:
            heightWidth_ = -1;
            break;
        default:
            break;
        }
        return KvPlainLabel::event(event);
    }

    void changeEvent(QEvent *event) override
    {
        KvPlainLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            place();
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (look_.background.isValid() || look_.border.isValid())
            paintBox(this, look_);
        KvPlainLabel::paintEvent(event);
        if (emoji_.isEmpty())
            return;
        const QPixmap picture = emojiPicture(emoji_, font());
        const QRect box = contentsRect();
        const QMargins margins = contentsMargins();
        // Beside the first line of the text, which stands centred in the box.
        const int textHeight = std::min(box.height(), heightForWidth(width()) - margins.top() - margins.bottom());
        const int top = box.top() + std::max(0, (box.height() - textHeight) / 2);
        const int pictureWidth = int(picture.deviceIndependentSize().width());
        const int x = emojiAtRight() ? width() - padding_.right() - pictureWidth : padding_.left();
        QPainter painter(this);
        painter.drawPixmap(QPoint(x, top), picture);
    }

private:
    // The emoji opens the text, on the side the text's own direction starts
    // at, as a label lays out a plain text.
    bool emojiAtRight() const { return text().isRightToLeft(); }

    void place()
    {
        QMargins margins = padding_;
        if (!emoji_.isEmpty()) {
            const int room = int(emojiPicture(emoji_, font()).deviceIndependentSize().width()) + emojiGap(font());
            if (emojiAtRight())
                margins.setRight(margins.right() + room);
            else
                margins.setLeft(margins.left() + room);
        }
        setContentsMargins(margins);
    }

    BoxLook look_;
    QString emoji_;
    QMargins padding_;
    mutable int heightWidth_ = -1;
    mutable int height_ = 0;
};

} // namespace

QFrame *marketCardFrame(int radiusPx)
{
    return new BoxFrame({Qt::white, QColor(0xCFD8DC), radiusPx});
}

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
    // Font and colour set in code: a style sheet of its own on each of a
    // page's hundreds of labels is a style computed for each.
    auto *label = new MarketLabel(text);
    kvSetLabelLook(label, sizeUnits,
                   color.isEmpty() ? QApplication::palette().color(QPalette::WindowText) : QColor(color), bold);
    return label;
}

QWidget *mktCenterMsg(const QString &text, const QString &color)
{
    // A plain label: the centred text keeps any emoji in its line.
    QLabel *label = kvWrappedLabel(text, nullptr, 13, QColor(color));
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(px(20), px(20), px(20), px(20));
    return label;
}

QWidget *marketPill(const QString &text, const QString &background, const QString &color, const QString &border,
                    const QString &tooltip)
{
    const int edge = border.isEmpty() ? 0 : 1;
    auto *pill = new MarketLabel(text, {QColor(background), border.isEmpty() ? QColor() : QColor(border), px(8)});
    pill->setWordWrap(false);
    kvSetLabelLook(pill, 10, QColor(color), true);
    pill->setPadding(QMargins(px(6) + edge, 1 + edge, px(6) + edge, 1 + edge));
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

QWidget *marketImage(const js::Value &url, double widthUnits, double heightUnits, double iconUnits)
{
    auto placeholder = [iconUnits] {
        auto *p = new MarketLabel(QString(), {QColor(0xECEFF1), QColor(), 3});
        QFont font = QApplication::font();
        font.setPixelSize(px(iconUnits));
        p->setPixmap(emojiPicture(u"💊"_s, font));
        p->setAlignment(Qt::AlignCenter);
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
    QFrame *frame = marketCardFrame(4);
    frame->setObjectName(u"mktListRow"_s);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(px(12), px(8), px(12), px(8));
    layout->addWidget(child);
    return frame;
}

} // namespace vamlor::ui
