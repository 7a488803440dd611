/*
 * Builds the small labels, fields, pills and frames of the warehouse pages, and a card grid that
 * makes its cards only as they come near the view. The helpers hand back new widgets, and the
 * caller's layout takes them over. In the grid a show, move, resize or scroll leads to place(),
 * which asks whNearViewRect() what is near the view, makes and measures rows there for a short
 * time, positions them and hides cards left behind. A zero-interval timer calls place() again for
 * what was left over. Rows stand at an estimated height until measured, so the total height and
 * the scroll position are corrected along the way.
 */
#include "ui/screens/warehouse/wh_widgets.h"

#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vamlor::ui {

KvEmojiLabel *whLabel(const QString &text, double pt, bool bold, QColor color, QWidget *parent)
{
    auto *label = new KvEmojiLabel(text, parent);
    kvSetLabelLook(label, pt, color, bold);
    return label;
}

QWidget *whSectionTitle(const QString &text)
{
    auto *label = whLabel(text, 21, true, QColor(0x21, 0x21, 0x21));
    label->setPadding(QMargins(0, px(24), 0, px(12)));
    return label;
}

QWidget *whGridMessage(const QString &text, QColor color)
{
    auto *label = whLabel(text, 17, false, color);
    label->setAlignment(Qt::AlignCenter);
    label->setPadding(QMargins(px(34), px(34), px(34), px(34)));
    return label;
}

namespace {

const QColor kFieldLabel(0x42, 0x42, 0x42);

// Stacks the caption over its control; the layout makes the new box parent of both. A given width
// is in layout units and fixes the whole box, caption included; without one the layout around the
// box decides.
QWidget *fieldOf(QWidget *label, QWidget *child, std::optional<double> width)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(3));
    v->addWidget(label);
    v->addWidget(child);
    if (width)
        box->setFixedWidth(px(*width));
    return box;
}

} // namespace

QWidget *whField(const QString &label, QWidget *child, std::optional<double> width)
{
    return fieldOf(whLabel(label, 15, false, kFieldLabel), child, width);
}

QWidget *whFieldReq(const QString &label, QWidget *child, std::optional<double> width)
{
    auto *caption = new QWidget;
    auto *row = new QHBoxLayout(caption);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(whLabel(label, 15, false, kFieldLabel));
    KvEmojiLabel *star = whLabel(QStringLiteral(" *"), 15, false, QColor(0xC6, 0x28, 0x28));
    star->setObjectName(QStringLiteral("whRequired"));
    row->addWidget(star);
    // Takes up the rest of the row, so the star stays right behind the label when the field is
    // wide.
    row->addStretch(1);
    return fieldOf(caption, child, width);
}

QColor whToneFill(models::WhTone tone)
{
    switch (tone) {
    case models::WhTone::orange: return QColor(0xFF, 0xF3, 0xE0);
    case models::WhTone::blue: return QColor(0xE3, 0xF2, 0xFD);
    case models::WhTone::green: return QColor(0xE8, 0xF5, 0xE9);
    case models::WhTone::red: return QColor(0xFF, 0xEB, 0xEE);
    // Leaves the switch for the transparent fill below, which pill() takes as a sign to paint no
    // background at all.
    case models::WhTone::plain: break;
    }
    return Qt::transparent;
}

QColor whToneText(models::WhTone tone)
{
    switch (tone) {
    case models::WhTone::orange: return QColor(0xEF, 0x6C, 0x00);
    case models::WhTone::blue: return QColor(0x15, 0x65, 0xC0);
    case models::WhTone::green: return QColor(0x2E, 0x7D, 0x32);
    case models::WhTone::red: return QColor(0xC6, 0x28, 0x28);
    case models::WhTone::plain: break;
    }
    return QColor(0x21, 0x21, 0x21);
}

namespace {

QWidget *pill(const QString &text, QColor fill, QColor ink, double pt, const QString &tooltip)
{
    auto *label = whLabel(text, pt, true, ink);
    label->setWordWrap(false);
    label->setAutoFillBackground(fill.alpha() > 0);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, fill);
    label->setPalette(p);
    label->setPadding(QMargins(px(13), px(4), px(13), px(4)));
    // Maximum keeps a row from stretching the pill beyond its text, and Fixed does the same for
    // its height.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (!tooltip.isEmpty())
        label->setToolTip(tooltip);
    return label;
}

} // namespace

QWidget *whBadge(const QString &text, models::WhBadgeKind kind, const QString &tooltip)
{
    // Kinds other than cold and expiry, such as discount, fall through to red.
    const models::WhTone tone = kind == models::WhBadgeKind::cold     ? models::WhTone::blue
                                : kind == models::WhBadgeKind::expiry ? models::WhTone::orange
                                                                      : models::WhTone::red;
    return pill(text, whToneFill(tone), whToneText(tone), 13, tooltip);
}

QWidget *whStatusBadge(const QString &status)
{
    const models::WhStatus s = models::whOrderStatus(status);
    return pill(s.label, whToneFill(s.tone), whToneText(s.tone), 13, {});
}

QWidget *whBordered(QWidget *child)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("whBordered"));
    // The selector names the frame itself; a bare rule would be inherited by the child and draw a
    // border around its parts too.
    frame->setStyleSheet(QStringLiteral("#whBordered{background:white;border:1px solid #cfd8dc;}"));
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(1, 1, 1, 1);
    v->addWidget(child);
    return frame;
}

namespace {

// Runs a callback when a watched widget is resized. It is a child of the parent it is given, so it
// goes away together with it.
class ViewportResizes : public QObject
{
public:
    ViewportResizes(std::function<void()> onResize, QObject *parent) : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            onResize_();
        // The event is only overheard: the watched widget still has to handle its own resize.
        return false;
    }

private:
    std::function<void()> onResize_;
};

} // namespace

void whFillRowWidth(QWidget *field, QWidget *row, double taken, double minWidth, double maxWidth)
{
    // The lower bound holds until the row's first resize. After that a row of 900 units with 400
    // taken gives the field 500, or 420 if that is maxWidth. The field must live as long as the
    // row, whose filter keeps a plain pointer to it, and minWidth must not exceed maxWidth, as
    // std::clamp requires.
    field->setFixedWidth(px(minWidth));
    row->installEventFilter(new ViewportResizes(
        [field, row, taken, minWidth, maxWidth] {
            field->setFixedWidth(px(std::clamp(unitsFromPx(row->width()) - taken, minWidth, maxWidth)));
        },
        row));
}

QRect whNearViewRect(const QWidget *w, int marginX, int marginY)
{
    if (!w->isVisible())
        return {};
    const QAbstractScrollArea *area = nullptr;
    for (const QWidget *p = w->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<const QAbstractScrollArea *>(p);
    // Without a scroll view around it the whole widget counts as near.
    if (!area)
        return w->rect();
    const QWidget *view = area->viewport();
    // The view's rectangle in w's coordinates, widened, then cut to w. With w scrolled up by 500,
    // a view 600 high and marginY 300, it starts at 200 and is 1200 high before the cut.
    const QRect near = QRect(w->mapFrom(view, QPoint(0, 0)), view->size()).adjusted(-marginX, -marginY, marginX, marginY);
    return near & w->rect();
}

void whFollowScrolling(QWidget *w, std::function<void()> onChange)
{
    // Callers may come here on each show; the mark keeps a second call from connecting everything
    // twice. The scroll views are looked up just this once, so w must already stand in its final
    // parent chain.
    if (w->property("whFollowsScrolling").toBool())
        return;
    w->setProperty("whFollowsScrolling", true);
    auto *resizes = new ViewportResizes(onChange, w);
    // Goes on past the nearest scroll view, since an outer one moves w as well. One filter serves
    // all the viewports found.
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (!area)
            continue;
        QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, w, onChange);
        QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, w, onChange);
        area->viewport()->installEventFilter(resizes);
    }
}

WhGrid::WhGrid(int count, Builder build, QWidget *parent)
    : QWidget(parent), build_(std::move(build)), estimate_(px(300))
{
    gap_ = px(16);
    // The new places hold null, which means the card has not been made. A negative count gives an
    // empty grid.
    cards_.resize(std::max(0, count));
    rows_ = QList<Row>(rowsFor(columns_), Row{estimate_, false});
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Ends the turn's share of making cards; what is left is made then.
    nextTurn_.setSingleShot(true);
    nextTurn_.setInterval(0);
    connect(&nextTurn_, &QTimer::timeout, this, [this] { place(); });
}

WhGrid *WhGrid::list(int count, Builder build, double gapUnits)
{
    auto *grid = new WhGrid(count, std::move(build));
    // Can be set after construction because the constructor does not ask for a layout; the first
    // relayout() comes with a resize.
    grid->listMode_ = true;
    grid->gap_ = px(gapUnits);
    return grid;
}

models::WhGridLayout WhGrid::layoutFor(int width) const
{
    if (listMode_)
        return {1, width / kUiScale};
    return models::whGridLayout(width / kUiScale);
}

int WhGrid::rowsFor(int columns) const
{
    // Rounds up, so a short last row counts: 10 cards in 3 columns give 12 / 3 = 4 rows. There
    // must be at least one column.
    return (count() + columns - 1) / columns;
}

int WhGrid::totalHeight() const
{
    if (rows_.isEmpty())
        return 0;
    int y = 0;
    for (const Row &r : rows_)
        y += r.height;
    return y + (int(rows_.size()) - 1) * gap_;
}

int WhGrid::heightForWidth(int width) const
{
    if (cards_.isEmpty())
        return 0;
    const int columns = layoutFor(width).columns;
    // The same column count keeps the same rows, so their known heights answer even for another
    // width. Another count regroups the cards, and all rows are then estimated: 4 rows at 300 with
    // a gap of 16 make 1248.
    if (columns == columns_)
        return totalHeight();
    const int rows = rowsFor(columns);
    return rows * estimate_ + (rows - 1) * gap_;
}

QSize WhGrid::sizeHint() const
{
    return QSize(px(320), heightForWidth(px(320)));
}

void WhGrid::relayout(int width)
{
    // A change of height alone, as after the grid's own updateGeometry(), keeps the measurements.
    if (width == width_)
        return;
    const models::WhGridLayout g = layoutFor(width);
    width_ = width;
    cell_ = std::max(1, px(g.cellWidth));
    if (g.columns != columns_) {
        columns_ = g.columns;
        // Rows now hold other cards, so the old heights mean nothing. The cards themselves stay in
        // cards_ and are not built again.
        rows_ = QList<Row>(rowsFor(columns_), Row{estimate_, false});
        return;
    }
    // Same rows at another width: each is measured again when it comes near
    // the view and stands at its old height until then.
    for (Row &r : rows_)
        r.measured = false;
}

bool WhGrid::rowMade(int row) const
{
    const int start = row * columns_;
    const int end = std::min(start + columns_, count());
    for (int i = start; i < end; ++i)
        if (!cards_[i])
            return false;
    return true;
}

int WhGrid::measureRow(int row)
{
    const int start = row * columns_;
    const int end = std::min(start + columns_, count());
    int h = 0;
    for (int i = start; i < end; ++i) {
        if (!cards_[i]) {
            // Called once for an index, as the card is kept from then on. The builder must return
            // a widget, which is used at once; the grid becomes its owner, and it stays hidden
            // until place() shows it.
            cards_[i] = build_(i);
            cards_[i]->setParent(this);
            ++built_;
        }
        QWidget *c = cards_[i];
        // A card whose height depends on its width is asked at the cell width, others give their
        // size hint; a minimum height counts in both cases.
        h = std::max({h, c->minimumHeight(), c->hasHeightForWidth() ? c->heightForWidth(cell_) : c->sizeHint().height()});
    }
    return h;
}

void WhGrid::place()
{
    // A call that arrives while cards are being made or moved must not start over on half-updated
    // rows. A negative width_ means there has been no resize yet.
    if (placing_ || cards_.isEmpty() || width_ < 0)
        return;
    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    // Half a view above and below what is shown.
    const int margin = std::max(px(200), (area ? area->viewport()->height() : height()) / 2);
    const QRect view = whNearViewRect(this, 0, margin);
    if (view.isEmpty())
        return;
    // seen is what is really in sight, without margins, and shownTop is the upper edge of the
    // viewport in the grid's coordinates.
    const QRect seen = whNearViewRect(this, 0, 0);
    const int shownTop = area ? mapFrom(area->viewport(), QPoint(0, 0)).y() : 0;
    placing_ = true;
    const int gap = gap_;

    // Rows are made and measured within a share of a frame each turn of the
    // event loop (however often the grid is placed in it), those in sight
    // first, then those of the margins; the rest follow on the next turns.
    // Scrolling far or fast thus never holds the thread for the cards of
    // several screens at once.
    bool spent = false;
    int aboveView = 0; // how much the rows above the view grew
    bool resized = false;
    // The second range contains the first; rows measured in the first pass are skipped in the
    // second by their measured flag.
    for (const QRect &range : {seen, view}) {
        if (range.isEmpty() || spent)
            continue;
        int y = 0;
        for (int row = 0; row < rows_.size() && y <= range.bottom(); ++row) {
            Row &r = rows_[row];
            if (!r.measured && y + r.height >= range.top()) {
                // The turn's share opens with its first row to make (so each
                // turn makes at least one) and ends with the turn. Rows whose
                // cards are all made (a new width) are measured at once.
                if (!rowMade(row)) {
                    if (!nextTurn_.isActive()) {
                        turn_.start();
                        nextTurn_.start();
                    } else if (turn_.elapsed() >= kTurnBudgetMs) {
                        spent = true;
                        break;
                    }
                }
                // Time is checked between rows and not inside one, so a row once begun is finished
                // even if it takes longer than the share.
                const int h = measureRow(row);
                if (h != r.height) {
                    // Compares with the old height, so it must come before the new one is stored.
                    // A row wholly above the view that goes from 300 to 340 adds 40.
                    if (y + r.height <= shownTop)
                        aboveView += h - r.height;
                    r.height = h;
                    resized = true;
                }
                r.measured = true;
                measuredSum_ += h;
                ++measuredRows_;
                // The average height measured so far, for row lists made later and for
                // heightForWidth(); rows already waiting keep the height they were given.
                estimate_ = std::max(1, int(measuredSum_ / measuredRows_));
            }
            y += r.height + gap;
        }
    }

    const int top = view.top();
    const int bottom = view.bottom();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int y = 0;
    int row = 0;
    while (row < rows_.size() && y + rows_[row].height < top) {
        y += rows_[row].height + gap;
        ++row;
    }
    const int firstRow = row;
    for (; row < rows_.size() && y <= bottom; ++row) {
        const Row &r = rows_[row];
        const int start = row * columns_;
        const int end = std::min(start + columns_, count());
        for (int i = start; i < end; ++i) {
            // A card not made yet comes on a later turn.
            if (!cards_[i])
                continue;
            // With width_ 688, cell_ 336 and a gap of 16, columns 0 and 1 stand at x 0 and 352, or
            // at 352 and 0 when read right to left.
            const int col = i - start;
            // Reading order right to left.
            const int x = rtl ? width_ - (col + 1) * cell_ - col * gap : col * (cell_ + gap);
            cards_[i]->setGeometry(x, y, cell_, r.height);
            cards_[i]->show();
        }
        y += r.height + gap;
    }
    const int firstCard = firstRow * columns_;
    const int endCard = std::min(row * columns_, count());
    const QWidget *focus = QApplication::focusWidget();
    // Looks only at the cards placed last time, so the cost does not grow with the length of the
    // list. Card indexes stay valid when the column count has changed.
    for (int i = shownFirst_; i < std::min(shownEnd_, count()); ++i) {
        QWidget *c = cards_[i];
        // The card being typed in stays (hiding it would pass the typing on).
        if ((i >= firstCard && i < endCard) || !c || (focus && c->isAncestorOf(focus)))
            continue;
        c->hide();
    }
    shownFirst_ = firstCard;
    shownEnd_ = endCard;
    if (resized)
        updateGeometry();
    // Cleared before the scroll bar is moved, because that calls place() again through
    // whFollowScrolling() and the call must get through.
    placing_ = false;
    // Rows measured above the view push what is shown down: the view follows
    // it, so what the user looks at stays still.
    if (aboveView != 0 && area) {
        QScrollBar *bar = area->verticalScrollBar();
        // The layout has not yet taken up the new height, so the old maximum would cut the value
        // off: at 1000 of 1000 with 40 grown above, both become 1040.
        bar->setMaximum(std::max(bar->maximum(), bar->value() + aboveView));
        bar->setValue(bar->value() + aboveView);
    }
}

void WhGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Comes before place(), which relies on width_, cell_ and rows_ being those of the new width.
    relayout(event->size().width());
    place();
}

void WhGrid::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    place();
}

void WhGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // By now the parents are in place, so the scroll views can be found; on later shows this call
    // does nothing.
    whFollowScrolling(this, [this] { place(); });
    place();
}

} // namespace vamlor::ui
