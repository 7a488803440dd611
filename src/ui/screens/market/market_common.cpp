#include "ui/screens/market/market_common.h"

#include "core/js/js_values.h"
#include "models/market/market_offer_view.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/emoji_picture.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_emoji_label.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/number_input_validator.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/router/router.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// A plain-text label, its box painted when it has one; a leading colour
// emoji is drawn from its shared picture (KvEmojiLabel).
class MarketLabel : public KvEmojiLabel
{
public:
    explicit MarketLabel(const QString &text, BoxLook look = {}) : KvEmojiLabel(text), look_(std::move(look)) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (look_.background.isValid() || look_.border.isValid())
            paintBox(this, look_);
        KvEmojiLabel::paintEvent(event);
    }

private:
    BoxLook look_;
};

// A plain text edit whose text keeps clear of the rounded box around it.
class MktTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    using QPlainTextEdit::setViewportMargins;
};

// The editor draws its text over the box its field paints.
void makeSeeThrough(QWidget *editor)
{
    QPalette pal = editor->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Text, QColor(kMktFieldText));
        pal.setColor(group, QPalette::PlaceholderText, QColor(kMktFieldHint));
    }
    editor->setPalette(pal);
    editor->setAutoFillBackground(false);
    editor->setFont(appFont(kMktFieldFontSize));
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
}

constexpr double kMktFieldEndPad = 12;
constexpr double kMktIconPad = 32;
constexpr double kMktIconInset = 10;
constexpr double kMktMultiLinePad = 9;
const QString kMagnifier = QStringLiteral("🔍");

} // namespace

MktFieldInput::MktFieldInput(Options options, QWidget *parent) : QWidget(parent), options_(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *edit;
    if (options_.lines <= 1) {
        line_ = new QLineEdit;
        line_->setFrame(false);
        if (options_.numeric)
            line_->setValidator(new NumberInputValidator(line_));
        connect(line_, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (options_.onChanged)
                options_.onChanged(text);
        });
        // The hint is painted by the box.
        connect(line_, &QLineEdit::textChanged, this, [this] { update(); });
        edit = line_;
    } else {
        auto *area = new MktTextEdit;
        area_ = area;
        area_->setFrameShape(QFrame::NoFrame);
        area_->setTabChangesFocus(true);
        area_->setPlaceholderText(options_.hint);
        area_->document()->setDocumentMargin(0);
        area_->viewport()->setAutoFillBackground(false);
        makeSeeThrough(area_->viewport());
        // A text edit also tells changes of its lines' layout, and texts
        // set by the program: only a new text typed by the user is told.
        connect(area_, &QPlainTextEdit::textChanged, this, [this] {
            const QString text = area_->toPlainText();
            if (text == areaText_)
                return;
            areaText_ = text;
            if (!settingText_ && options_.onChanged)
                options_.onChanged(text);
        });
        edit = area_;
    }
    makeSeeThrough(edit);
    // Named for the application's style sheet, which would paint it over.
    edit->setObjectName(QString::fromLatin1(AppTheme::kSeeThroughEditorName));
    // The editor covers the whole box (a line edit would keep its own
    // height): a click anywhere in the box lands in it, and the box's frame
    // is the editor's frame.
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    edit->setMinimumHeight(0);
    edit->installEventFilter(this);
    if (area_)
        area_->viewport()->installEventFilter(this);
    layout->addWidget(edit);
    setFocusProxy(edit);
    setReadOnly(options_.readOnly);
    applyPadding();
    if (options_.height) {
        setFixedHeight(px(*options_.height));
    } else if (line_) {
        setFixedHeight(px(kMktFieldHeight));
    } else {
        const QFontMetrics metrics(area_->font());
        setFixedHeight(options_.lines * metrics.lineSpacing() + 2 * px(kMktMultiLinePad) + 2);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QWidget *MktFieldInput::editor() const
{
    return line_ ? static_cast<QWidget *>(line_) : area_;
}

QString MktFieldInput::text() const
{
    return line_ ? line_->text() : area_->toPlainText();
}

void MktFieldInput::setValue(const QString &text)
{
    if (text == this->text())
        return;
    settingText_ = true;
    if (line_) {
        line_->setText(text);
    } else {
        area_->setPlainText(text);
        kvStartLinesAtFieldEdge(area_);
    }
    settingText_ = false;
}

void MktFieldInput::setReadOnly(bool readOnly)
{
    options_.readOnly = readOnly;
    if (line_)
        line_->setReadOnly(readOnly);
    else
        area_->setReadOnly(readOnly);
}

bool MktFieldInput::isReadOnly() const
{
    return options_.readOnly;
}

void MktFieldInput::applyPadding()
{
    const int start = px(options_.searchIcon ? kMktIconPad : kMktFieldEndPad);
    const int end = px(kMktFieldEndPad);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (line_) {
        // A line edit's margins are left and right, whatever the direction;
        // it keeps 2 pixels of its own beside the text.
        line_->setTextMargins(std::max(0, (rtl ? end : start) - 2), 0, std::max(0, (rtl ? start : end) - 2), 0);
        line_->setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    } else {
        // A scroll area mirrors its margins with the direction.
        const int v = px(kMktMultiLinePad);
        static_cast<MktTextEdit *>(area_)->setViewportMargins(start, v, end, v);
        kvStartLinesAtFieldEdge(area_);
    }
}

void MktFieldInput::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyPadding();
}

bool MktFieldInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The application's style sheet gives a polished editor its own palette back.
    if (event->type() == QEvent::Polish && (watched == editor() || (area_ && watched == area_->viewport())))
        makeSeeThrough(static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

void MktFieldInput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = editor()->hasFocus();
    const double radius = pxF(kMktFieldRadius);
    // Focused: white with the 2-pixel blue frame of the inputs.
    const double border = focused ? 2 : 1;
    p.setPen(QPen(QColor(focused ? AppTheme::kPrimary : kMktFieldBorder), border));
    p.setBrush(QColor(focused ? QRgb(0xFFFFFFFF) : kMktFieldFill));
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), radius, radius);
    p.setRenderHint(QPainter::Antialiasing, false);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int start = px(options_.searchIcon ? kMktIconPad : kMktFieldEndPad);
    const int end = px(kMktFieldEndPad);
    if (line_ && line_->text().isEmpty() && !options_.hint.isEmpty())
        kvPaintCutHint(p, rect().adjusted(rtl ? end : start, 0, rtl ? -start : -end, 0), options_.hint,
                       appFont(kMktFieldFontSize), QColor(kMktFieldHint), layoutDirection());
    if (options_.searchIcon) {
        const QPixmap icon = emojiPicture(kMagnifier, appFont(kMktFieldFontSize));
        const QSizeF size = icon.deviceIndependentSize();
        const int x = rtl ? width() - px(kMktIconInset) - int(size.width()) : px(kMktIconInset);
        p.drawPixmap(QPoint(x, (height() - int(size.height())) / 2), icon);
    }
}

MktFieldLabel::MktFieldLabel(const QString &text, bool required, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, px(5));
    row->setSpacing(0);
    // On one line: a wrapping caption would ask for a narrow width and wrap
    // in a wide cell.
    auto *caption = new KvPlainLabel(text);
    caption->setWordWrap(false);
    kvSetLabelLook(caption, 12, QColor(kMktFieldText), true);
    row->addWidget(caption);
    if (required) {
        auto *star = new KvPlainLabel(QStringLiteral(" *"));
        star->setWordWrap(false);
        kvSetLabelLook(star, 12, QColor(0xFFD32F2F), true);
        row->addWidget(star);
    }
    row->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget *mktField(const QString &label, QWidget *input, bool required)
{
    auto *field = new QWidget;
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new MktFieldLabel(label, required));
    column->addWidget(input);
    // As high as its caption and input, however high its row.
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return field;
}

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

QWidget *productSpecWidget(const js::Value &product)
{
    const auto spec = mk::productSpecLine(product);
    if (!spec)
        return nullptr;
    const auto barcode = mk::MarketOfferView(product.toMap()).barcode();
    auto *line = new ItemDetailsWithBarcode(*spec, barcode ? js::Value(*barcode) : js::Value());
    line->setFont(appFont(11));
    line->setTextColor(QColor(0x55, 0x55, 0x55));
    // A narrow card puts the barcode on a second line: a box layout gives a
    // fixed-height widget no more than its one-line height.
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return line;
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

QWidget *marketStarsLine(const mk::Stars &stars)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(3));
    row->addWidget(marketText(stars.stars, true, 11, u"#F59E0B"_s));
    row->addWidget(marketText(stars.count, true, 10, u"#888"_s));
    return w;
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
            row->addWidget(marketStarsLine({b.text, b.extra}));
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
