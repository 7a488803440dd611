/*
 * Gives the listing form its select, date box, text link and field grid. The select and the date
 * box dress the kit's fields in the market's shared colours and sizes and pass each pick to the
 * caller's handler. The link paints its own text, so its size hint, hover repaints and focus ring
 * have to agree with its paintEvent. The grid keeps its cells in one list and deals them out again
 * when its width crosses a limit.
 */
#include "ui/screens/market/market_listing_widgets.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/screens/market/market_common.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QPainter>

namespace vamlor::ui {

MktSelect::MktSelect(const QList<QPair<QString, QString>> &options, std::function<void(const QString &)> onChanged,
                     QWidget *parent)
    : KvNativeSelect(parent)
{
    setTextOptions(options);
    setExpand(true);
    setBoxHeight(kMktFieldHeight);
    setRadius(kMktFieldRadius);
    setFontSize(kMktFieldFontSize);
    setPadding({8, 8, 0, 0});
    setTextColor(QColor(kMktFieldText));
    setFill(QColor(kMktFieldFill));
    setBorderColor(QColor(kMktFieldBorder));
    // An empty std::function would throw when called, so without a handler nothing is connected.
    if (onChanged)
        connect(this, &KvNativeSelect::pickedText, this, [onChanged = std::move(onChanged)](const QString &value) {
            onChanged(value);
        });
}

MktDateInput::MktDateInput(std::function<void(const QString &)> onChanged, QWidget *parent) : KvDateInput(parent)
{
    setFont(appFont(kMktFieldFontSize));
    setBox({kMktFieldHeight, kMktFieldRadius, 12, QColor(kMktFieldFill), QColor(kMktFieldBorder)});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (onChanged)
        connect(this, &KvDateInput::changed, this, [onChanged = std::move(onChanged)](const QString &iso) {
            onChanged(iso);
        });
}

MktLink::MktLink(const QString &text, std::function<void()> onTap, double fontSizeUnits, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(appFont(fontSizeUnits));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab; a click leaves the focus where it was, as on a web page.
    setFocusPolicy(Qt::TabFocus);
    KvFocusRing::install(this);
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize MktLink::sizeHint() const
{
    // The hint follows the current text and font; with the fixed size policy it is also the link's
    // real size.
    const QFontMetrics metrics(font());
    // Room around the text for the keyboard's focus ring.
    return QSize(metrics.horizontalAdvance(text()) + 2 * px(4), metrics.height() + 2 * px(2));
}

QSize MktLink::minimumSizeHint() const
{
    return sizeHint();
}

void MktLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont shown = font();
    shown.setUnderline(underMouse());
    p.setFont(shown);
    p.setPen(QColor(AppTheme::kPrimary));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), pxF(3));
}

void MktLink::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // paintEvent reads underMouse() for the underline, so entering and leaving must each ask for a
    // repaint.
    update();
}

void MktLink::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

MktGrid4::MktGrid4(QList<QWidget *> cells, QWidget *parent)
    : QWidget(parent), cells_(std::move(cells)), grid_(new QGridLayout(this))
{
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(px(12));
    // perRow_ starts at 0, so this first call really places the cells, before a resize has come.
    place(4);
}

void MktGrid4::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width() > px(800) ? 4 : 2);
}

void MktGrid4::place(int perRow)
{
    // Resizes come in streams; the layout is touched only when the number per row changes.
    if (perRow == perRow_)
        return;
    perRow_ = perRow;
    for (QWidget *cell : std::as_const(cells_))
        grid_->removeWidget(cell);
    // With five cells, the last (i = 4) lands in row 1, column 0 at four per row, and in row 2,
    // column 0 at two.
    for (int i = 0; i < cells_.size(); ++i)
        grid_->addWidget(cells_[i], i / perRow, i % perRow);
    // Columns 2 and 3 lose their stretch at two per row; otherwise they would hold free width
    // while empty.
    for (int column = 0; column < 4; ++column)
        grid_->setColumnStretch(column, column < perRow ? 1 : 0);
}

} // namespace vamlor::ui
