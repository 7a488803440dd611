/*
 * Looks up pages while the user types and lists the matches in a panel under the field. Gaining
 * the focus calls showPanel(), which builds the panel once, as a child of the window, and then has
 * rebuild() fill it and place() size it; text changes go through rebuild() too. A row click and
 * Enter both end in open(), which hides the panel before it emits openRequested. The focus
 * handlers share hideTimer_: losing the focus starts it, regaining the focus stops it.
 */
#include "ui/shell/command_search.h"

#include "ui/kit/painted_shadow.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

namespace vamlor::ui {
namespace {

// One result row: the section badge and the marked label; the whole row
// opens its page.
class ResultRow : public QWidget
{
public:
    ResultRow(const models::SearchEntry &entry, const QString &query, bool last, std::function<void()> onTap,
              QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap)), last_(last)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(px(10), px(8), px(10), px(8));
        row->setSpacing(px(10));
        auto *badge = new QLabel(entry.section, this);
        badge->setTextFormat(Qt::PlainText);
        badge->setFont(appFont(12));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(px(60));
        badge->setStyleSheet(QStringLiteral("QLabel{background:#2a75c6;color:white;border-radius:2px;padding:0 4px;}"));
        row->addWidget(badge);
        auto *label = new QLabel(this);
        label->setTextFormat(Qt::RichText);
        label->setFont(appFont(14));
        QString html;
        // The label is rich text, so the pieces are escaped one by one before the markup goes
        // around them: "A&B" becomes "A&amp;B". Unescaped, a "<" or "&" in a page name would be
        // read as markup.
        for (const models::ShellConfig::Piece &piece : models::ShellConfig::highlight(entry.label, query)) {
            const QString text = piece.text.toHtmlEscaped();
            html += piece.marked ? QStringLiteral("<span style=\"background:#fff59d\">") + text + QStringLiteral("</span>")
                                 : text;
        }
        label->setText(QStringLiteral("<span style=\"color:#222222\">") + html + QStringLiteral("</span>"));
        // The text now holds markup, so screen readers are given the plain label instead.
        label->setAccessibleName(entry.label);
        row->addWidget(label, 1);
        // Lets presses on the badge or the label reach the row itself. It must run after both
        // children exist, as a child added later would not be covered.
        for (QWidget *w : findChildren<QWidget *>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt send the HoverEnter and HoverLeave events that event() turns into a repaint.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), underMouse() ? QColor::fromRgba(0xFFE3ECF5) : QColor(Qt::white));
        if (!last_)
            p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFF0F0F0));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }

private:
    std::function<void()> onTap_;
    bool last_;
};

} // namespace

CommandSearch::CommandSearch(QWidget *parent) : QLineEdit(parent)
{
    setFont(appFont(14));
    setPlaceholderText(QStringLiteral("اضغط Ctrl+K للبحث السريع..."));
    setFrame(false);
    applyTextMargins();
    // 220 units, or wider where the font needs it so the hint shows whole:
    // a hint cut in the middle of a word reads as another word. The ribbon's
    // tabs give up the width.
    constexpr int kBorder = 1;      // the square border of the style below
    constexpr int kInnerMargin = 2; // QLineEdit's own space at both ends of the text
    // Measured after setFont() and setPlaceholderText(), because both decide the result.
    const int hint = qCeil(QFontMetricsF(font()).horizontalAdvance(placeholderText()));
    // The trailing 1 is a spare pixel. If px() left its argument unchanged, a hint 200 wide would
    // need 200 + 6 + 24 + 2 * (1 + 2) + 1 = 237 and win over 220, while one 180 wide would need
    // 217 and the field would stay at 220.
    setFixedSize(qMax(px(220), hint + px(6) + px(24) + 2 * (kBorder + kInnerMargin) + 1), px(24));
    setStyleSheet(QStringLiteral("QLineEdit{background:white;color:#666666;border:1px solid #1f5fa3;}"
                                 "QLineEdit:focus{border:1px solid white;}"));
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(200);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        if (panel_)
            panel_->hide();
    });
    // Fires for typed and for programmatic changes alike. Until the panel exists, rebuild()
    // returns at once.
    connect(this, &QLineEdit::textChanged, this, [this] { rebuild(); });
}

void CommandSearch::applyTextMargins()
{
    // 6 units at the start of the text, 24 at its end where the glyph sits
    // (the left, right to left). The field does not mirror its margins.
    if (isRightToLeft())
        setTextMargins(px(24), 0, px(6), 0);
    else
        setTextMargins(px(6), 0, px(24), 0);
}

// Centred vertically and fixed to the left: a field 24 high with a glyph of 12 gives y = (24 - 12)
// / 2 = 6.
QRect CommandSearch::glyphRect() const
{
    const int s = px(12);
    return QRect(px(6), (height() - s) / 2, s, s);
}

// The margins are set as left and right, not start and end, so a new layout direction has to swap
// them.
void CommandSearch::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        applyTextMargins();
}

// The panel belongs to the window, not to this field, so it would outlive the field. If the window
// has already destroyed it, the QPointer is null and the delete does nothing.
CommandSearch::~CommandSearch()
{
    delete panel_.data();
}

// A hidden panel needs no refresh here, since showPanel() rebuilds the rows before it shows them.
void CommandSearch::setHiddenTest(models::HiddenPageTest isHidden)
{
    isHidden_ = std::move(isHidden);
    if (isPanelShown())
        rebuild();
}

bool CommandSearch::isPanelShown() const
{
    return panel_ && panel_->isVisible();
}

// Built on first use, when window() is the window the field really sits in; as its child the panel
// can reach beyond the ribbon. rows_ lives inside the panel, so it may be used only while panel_
// is not null, which rebuild() and place() check first.
void CommandSearch::showPanel()
{
    if (!panel_) {
        panel_ = new QFrame(window());
        panel_->setObjectName(QStringLiteral("commandSearchPanel"));
        panel_->setStyleSheet(QStringLiteral("#commandSearchPanel{background:white;border:1px solid #b9c7d3;border-radius:2px;}"));
        panel_->setLayoutDirection(Qt::RightToLeft);
        PaintedShadow::under(panel_, {QColor::fromRgba(0x33000000), 6, 4, 2});
        auto *outer = new QVBoxLayout(panel_);
        // Keeps the contents off the one-pixel border of the style sheet; place() adds the same
        // two pixels to the height.
        outer->setContentsMargins(1, 1, 1, 1);
        auto *scroll = new QScrollArea(panel_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        auto *inner = new QWidget;
        inner->setStyleSheet(QStringLiteral("background:white;"));
        rows_ = new QVBoxLayout(inner);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(0);
        scroll->setWidget(inner);
        outer->addWidget(scroll);
    }
    rebuild();
    panel_->show();
    panel_->raise();
}

void CommandSearch::place()
{
    if (!panel_)
        return;
    const int width = px(360);
    const QPoint bottomLeft = mapTo(window(), QPoint(0, height()));
    int x = bottomLeft.x();
    // Keeps the panel inside the window. In a window 1000 wide with a panel of 360, a field at 800
    // puts the panel at 640; in a window narrower than the panel, x is 0.
    x = qBound(0, x, qMax(0, window()->width() - width));
    // Starts with the top and bottom border. Size hints are summed because new rows have not been
    // laid out yet, and the closing stretch has no widget and adds nothing.
    int contentHeight = 2;
    for (int i = 0; i < rows_->count(); ++i) {
        if (QWidget *w = rows_->itemAt(i)->widget())
            contentHeight += w->sizeHint().height();
    }
    panel_->setGeometry(x, bottomLeft.y() + px(4), width, qMin(contentHeight, px(420)));
}

void CommandSearch::rebuild()
{
    if (!panel_)
        return;
    // Deleting a layout item leaves its widget alive, so the widget is removed separately. It is
    // hidden at once but deleted later, because a row whose tap led here is still running its
    // handler.
    while (rows_->count() > 0) {
        QLayoutItem *it = rows_->takeAt(0);
        if (QWidget *w = it->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete it;
    }
    // Text made of spaces alone counts as empty and gets the suggestions heading.
    const QString query = text().trimmed();
    shown_ = models::ShellConfig::searchMenu(query, isHidden_);
    QWidget *inner = rows_->parentWidget();
    if (query.isEmpty()) {
        auto *heading = new QLabel(QStringLiteral("اقتراحات سريعة (Ctrl+K)"), inner);
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(appFont(13, QFont::DemiBold));
        heading->setContentsMargins(px(10), px(6), px(10), px(6));
        heading->setStyleSheet(QStringLiteral("QLabel{color:#666666;background:#f5f7f9;border-bottom:1px solid #b9c7d3;}"));
        rows_->addWidget(heading);
    } else if (shown_.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("لا توجد نتائج لـ \"") + query + u'"', inner);
        none->setTextFormat(Qt::PlainText);
        none->setFont(appFont(14));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, px(20), 0, px(20));
        none->setStyleSheet(QStringLiteral("QLabel{color:#888888;}"));
        rows_->addWidget(none);
    }
    for (qsizetype i = 0; i < shown_.size(); ++i) {
        // The route is copied into the callback, because shown_ is replaced by the next rebuild.
        const QString route = shown_.at(i).route;
        rows_->addWidget(new ResultRow(shown_.at(i), query, i == shown_.size() - 1, [this, route] { open(route); }, inner));
    }
    rows_->addStretch(1);
    place();
}

// clearFocus() can start the hide timer again through focusOutEvent(); it then finds the panel
// already hidden, or is stopped if the focus comes back first. The signal goes last, so receivers
// run with the panel gone.
void CommandSearch::open(const QString &route)
{
    hideTimer_.stop();
    if (panel_)
        panel_->hide();
    clearFocus();
    Q_EMIT openRequested(route);
}

void CommandSearch::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Coming back within the 200 ms keeps the panel from vanishing under the user.
    hideTimer_.stop();
    showPanel();
}

void CommandSearch::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    hideTimer_.start();
}

void CommandSearch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Leaves the search as it is: the panel goes, the typed text stays.
        hideTimer_.stop();
        if (panel_)
            panel_->hide();
        clearFocus();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Searches afresh instead of reading shown_, which stays empty until a panel has been
        // built. Without a match the key is swallowed and nothing opens.
        const QList<models::SearchEntry> entries = models::ShellConfig::searchMenu(text().trimmed(), isHidden_);
        if (!entries.isEmpty())
            open(entries.first().route);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CommandSearch::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The search glyph at the left end.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0xFF888888), 1.4));
    // With s = 12 the lens is 8.4 across and the handle runs from 7.44, just outside the circle's
    // edge on the diagonal, to the corner at 12.
    const double s = pxF(12);
    const QRectF box(glyphRect().left(), (height() - s) / 2, s, s);
    p.drawEllipse(QRectF(box.left(), box.top(), s * 0.7, s * 0.7));
    p.drawLine(QPointF(box.left() + s * 0.62, box.top() + s * 0.62), box.bottomRight());
}

} // namespace vamlor::ui
