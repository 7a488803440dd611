/*
 * Assembles a paged list from three stacked parts: a toolbar with search box and filter selects, a
 * grid, and a pager line. User input goes to the controller, and its changed signal comes back to
 * refresh(), which reads the controller's state and rewrites the rows, the filter values and,
 * through refreshPager(), the summary and page buttons. The first show starts the controller and
 * the destructor stops it, with started_ recording that a start took place. The controller is held
 * through a QPointer and may be gone before the list, so code that runs after construction checks
 * it before use.
 */
#include "ui/kit/kv_list_toolbar.h"

#include "ui/kit/kv_focus_ring.h"
#include "models/kit/pager_texts.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/theme/ui_scale.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFrame>

namespace vamlor::ui {

using models::KvListToolbarController;

namespace {

// Colours as 0xAARRGGBB. A QColor built from a QRgb ignores the alpha byte, so changing that byte
// here would not make them translucent.
constexpr QRgb kActive = 0xFF1E88E5;
constexpr QRgb kButtonBorder = 0xFFA0A0A0;
constexpr QRgb kButtonHover = 0xFFF0F0F0;
constexpr QRgb kButtonText = 0xFF333333;
constexpr QRgb kMuted = 0xFF666666;
constexpr QRgb kGap = 0xFF999999;
constexpr QRgb kErrorText = 0xFFC0392B;
constexpr QRgb kEmptyText = 0xFF999999;
constexpr QRgb kSearchBorder = 0xFFA0A0A0;
constexpr QRgb kSearchFocus = 0xFF2A75C6;
constexpr QRgb kSearchHint = 0xFF757575;

QMargins pxMarginsOf(const QMarginsF &units)
{
    return QMargins(px(units.left()), px(units.top()), px(units.right()), px(units.bottom()));
}

// One pager button: a page number, or an arrow. Painted flat; its only
// state is the hover that Qt tracks for it.
class PagerButton : public QAbstractButton
{
public:
    PagerButton(const QString &label, bool active, bool disabled, QWidget *parent)
        : QAbstractButton(parent), active_(active)
    {
        setText(label);
        setEnabled(!disabled);
        // Makes Qt repaint the button when the mouse enters or leaves; paintEvent() reads
        // underMouse() and would otherwise show a stale fill.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFont(appFont(13.5, active ? QFont::Bold : QFont::Normal));
        // Reached with Tab; a click leaves the focus where it was.
        KvFocusRing::install(this);
    }

    bool isActive() const { return active_; }

    // At least 30 units square, wider for long labels. Where px() returns its argument unchanged,
    // a label 20 px wide gives 20 + 16 = 36, while one 10 px wide gives 26 and is raised to 30.
    QSize sizeHint() const override
    {
        const int width = fontMetrics().horizontalAdvance(text()) + 2 * px(8);
        return QSize(std::max(px(30), width), px(30));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity holds for the drawing that follows, so a disabled arrow fades as a whole:
        // fill, frame and label.
        if (!isEnabled())
            painter.setOpacity(0.4);
        // The half-pixel inset puts the centre of the 1 px pen on pixel centres; without it
        // antialiasing would spread the straight edges over two pixels.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, pxF(4), pxF(4));
        // The active colour wins over the hover grey, and a disabled arrow stays white under the
        // mouse.
        QColor fill = QColor(Qt::white);
        if (active_)
            fill = QColor(kActive);
        else if (isEnabled() && underMouse())
            fill = QColor(kButtonHover);
        painter.fillPath(path, fill);
        painter.setPen(QPen(QColor(active_ ? kActive : kButtonBorder), 1));
        painter.drawPath(path);
        painter.setPen(active_ ? QColor(Qt::white) : QColor(kButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (KvFocusRing::shows(this))
            KvFocusRing::paint(painter, QRectF(rect()), pxF(4));
    }

private:
    bool active_;
};

} // namespace

// Builds the parts from top to bottom, connects them, then shows the state the controller already
// has. refresh() writes to the grid, the selects and the pager, so it must not run before these
// exist.
KvListToolbar::KvListToolbar(KvListToolbarController *controller, QWidget *parent) : QWidget(parent)
{
    // A controller made here is a child of the list and is deleted with it. One passed in stays
    // with its owner; if it dies first, controller_ becomes null.
    controller_ = controller ? controller : new KvListToolbarController(this);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    // The built-in toolbar: search box and filter selects, 8 apart, wrapping
    // onto further lines (8 apart) when the window is too narrow for them.
    toolbarArea_ = new QWidget(this);
    toolbarLayout_ = new KvFlowLayout(toolbarArea_);
    toolbarLayout_->setItemSpacing(px(8));
    toolbarLayout_->setLineSpacing(px(8));
    searchBox_ = new QLineEdit(toolbarArea_);
    searchBox_->setFont(appFont(14.5));
    searchBox_->setPlaceholderText(QStringLiteral("بحث..."));
    searchBox_->setMinimumWidth(px(220));
    searchBox_->setMaximumWidth(px(420));
    searchBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    {
        QPalette palette = searchBox_->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(kSearchHint));
        palette.setColor(QPalette::Text, QColor(0xFF000000));
        searchBox_->setPalette(palette);
        // Start 12, end 34 (room for the magnifier), 9 above and below.
        const bool rtl = searchBox_->isRightToLeft();
        // Style sheet padding runs top, right, bottom, left. Where px() returns its argument
        // unchanged, left-to-right gives 8, 34, 8, 12 and right-to-left gives 8, 12, 8, 34. The
        // vertical value is one less than 9 because the 1 px border adds to it.
        searchBox_->setStyleSheet(
            QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: %2px;"
                           " padding: %3px %4px %3px %5px; }"
                           "QLineEdit:focus { border-color: %6; }")
                .arg(QColor(kSearchBorder).name())
                .arg(px(5))
                .arg(px(9) - 1)
                .arg(px(rtl ? 12 : 34))
                .arg(px(rtl ? 34 : 12))
                .arg(QColor(kSearchFocus).name()));
        magnifier_ = new QLabel(QStringLiteral("🔍"), searchBox_);
        magnifier_->setTextFormat(Qt::PlainText);
        magnifier_->setFont(appFont(14));
        magnifier_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor(kGap).name()));
        // Clicks on the magnifier pass through to the search box below it, so they place the caret
        // as usual.
        magnifier_->setAttribute(Qt::WA_TransparentForMouseEvents);
        magnifier_->adjustSize();
        // eventFilter() places the magnifier again whenever the box is resized, since no layout
        // manages it.
        searchBox_->installEventFilter(this);
    }
    toolbarLayout_->addWidget(searchBox_);
    layout_->addWidget(toolbarArea_);

    grid_ = new KvGrid;
    grid_->setFlexWidth(110);
    grid_->setEmptyPadding(20);
    frame_ = new KvTableWrap(grid_, this);
    layout_->addWidget(frame_, 1);

    // The pager: summary, page buttons and page size, spread to both ends of
    // a line that wraps (lines 6 apart) when they do not fit side by side.
    pagerArea_ = new QWidget(this);
    auto *pagerLayout = new KvFlowLayout(pagerArea_);
    pagerLayout->setItemSpacing(px(10));
    pagerLayout->setLineSpacing(px(6));
    pagerLayout->setSpread(KvFlowLayout::Spread::between);
    summary_ = new QLabel(pagerArea_);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(appFont(13.5));
    summary_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(kMuted).name()));
    // Vazirmatn's initial letters reach past their advance; a pixel each side
    // keeps the first one from being cut at the edge of the page.
    summary_->setContentsMargins(1, 0, 1, 0);
    pagerButtons_ = new QWidget(pagerArea_);
    pagerButtonsLayout_ = new QHBoxLayout(pagerButtons_);
    pagerButtonsLayout_->setContentsMargins(0, 0, 0, 0);
    pagerButtonsLayout_->setSpacing(px(4));
    perPageLabel_ = new QLabel(QStringLiteral("عرض:"), pagerArea_);
    perPageLabel_->setTextFormat(Qt::PlainText);
    perPageLabel_->setFont(appFont(13.5));
    perPageLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(kMuted).name()));
    perPageSelect_ = new KvNativeSelect(pagerArea_);
    perPageSelect_->setPadding(KvSelectPadding{8, 8, 5, 5});
    perPageSelect_->setRadius(0);
    perPageSelect_->setFontSize(13.5);
    perPageSelect_->setBorderColor(QColor(0xFF767676));
    perPageSelect_->setTextColor(QColor(0xFF000000));
    perPageSelect_->setFill(QColor(Qt::white));
    // Label and select share one widget, so the flow layout wraps them onto a new line together.
    auto *perPageGroup = new QWidget(pagerArea_);
    auto *perPageBox = new QHBoxLayout(perPageGroup);
    perPageBox->setContentsMargins(0, 0, 0, 0);
    perPageBox->setSpacing(px(6));
    perPageLabel_->setParent(perPageGroup);
    perPageSelect_->setParent(perPageGroup);
    perPageBox->addWidget(perPageLabel_);
    perPageBox->addWidget(perPageSelect_);
    pagerLayout->addWidget(summary_);
    pagerLayout->addWidget(pagerButtons_);
    pagerLayout->addWidget(perPageGroup);
    layout_->addWidget(pagerArea_);
    // Needs both flow layouts, the toolbar's and the pager's, to be in place.
    applyPaddings();

    // textChanged also fires on setText(), so text written by the controller comes back through
    // editSearch(). The comparison in the searchTextChanged handler below ends that circle.
    connect(searchBox_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (controller_)
            controller_->editSearch(text);
    });
    connect(perPageSelect_, &KvNativeSelect::pickedText, this, [this](const QString &value) {
        if (controller_)
            controller_->choosePerPage(value);
    });
    connect(controller_, &KvListToolbarController::changed, this, &KvListToolbar::refresh);
    // Writes the controller's search text into the field in use, the outside one if there is one.
    // Equal text is left alone, because setText() would move the caret while the user is typing.
    connect(controller_, &KvListToolbarController::searchTextChanged, this, [this](const QString &text) {
        QLineEdit *field = outsideSearch_ ? outsideSearch_.data() : searchBox_;
        if (field->text() != text)
            field->setText(text);
    });

    if (!controller_->searchText().isEmpty())
        searchBox_->setText(controller_->searchText());
    rebuildFilters();
    refresh();
}

// Disconnects before stop(), so that a signal sent while stopping cannot reach refresh() on a list
// that is being destroyed. A list that was never shown has not started the controller and does not
// stop it.
KvListToolbar::~KvListToolbar()
{
    if (controller_ && started_) {
        disconnect(controller_, nullptr, this, nullptr);
        controller_->stop();
    }
}

void KvListToolbar::setColumns(const QList<models::KvColumn> &columns)
{
    grid_->setColumns(columns);
}

// Refreshes at once, so items the controller already holds are built anew. While a multi-row
// builder is set, refresh() uses that one and this builder has no effect.
void KvListToolbar::setRowBuilder(RowBuilder builder)
{
    rowBuilder_ = std::move(builder);
    refresh();
}

void KvListToolbar::setMultiRowBuilder(MultiRowBuilder builder)
{
    multiRowBuilder_ = std::move(builder);
    refresh();
}

// Equal filters return early and keep the present selects. Otherwise the controller must get the
// list first, because rebuildFilters() reads it back from there.
void KvListToolbar::setFilters(const QList<models::KvListFilter> &filters)
{
    if (!controller_ || controller_->filters() == filters)
        return;
    controller_->setFilters(filters);
    rebuildFilters();
}

void KvListToolbar::setSearchHint(const QString &hint)
{
    if (searchBox_->placeholderText() != hint)
        searchBox_->setPlaceholderText(hint);
}

// A null field, or a second one while the first is alive, is ignored. outsideSearch_ turns null
// when its field is destroyed, after which another field can be given. The closing follow() call
// picks up text the field already holds.
void KvListToolbar::setSearchController(QLineEdit *field)
{
    if (outsideSearch_ || !field)
        return;
    outsideSearch_ = field;
    searchBox_->hide();
    auto follow = [this] {
        if (controller_ && outsideSearch_)
            controller_->followOutsideSearch(outsideSearch_->text());
    };
    // Text and caret alike, as a text controller notifies; the controller
    // acts only when the trimmed text differs from the last search.
    connect(field, &QLineEdit::textChanged, this, follow);
    connect(field, &QLineEdit::cursorPositionChanged, this, follow);
    connect(field, &QLineEdit::selectionChanged, this, follow);
    follow();
}

// Passing null removes the custom toolbar and brings the built-in one back. The built-in area is
// only hidden meanwhile, so its search box and filter selects keep existing and refresh() can go
// on updating them.
void KvListToolbar::setToolbar(QWidget *toolbar)
{
    if (toolbar == customToolbar_)
        return;
    if (customToolbar_)
        customToolbar_->deleteLater();
    customToolbar_ = toolbar;
    toolbarArea_->setVisible(!toolbar);
    if (toolbar) {
        toolbar->setParent(this);
        layout_->insertWidget(0, toolbar);
        // setParent() hides a widget, so it has to be shown again explicitly.
        toolbar->show();
    }
}

void KvListToolbar::setPerPageOptions(const QList<int> &options)
{
    if (options == perPageOptions_)
        return;
    perPageOptions_ = options;
    refreshPager();
}

void KvListToolbar::setAutoLayout(bool on)
{
    grid_->setAutoLayout(on);
}

void KvListToolbar::setToolbarPadding(const QMarginsF &units)
{
    if (units == toolbarPadding_)
        return;
    toolbarPadding_ = units;
    applyPaddings();
}

void KvListToolbar::setPagerPadding(const QMarginsF &units)
{
    if (units == pagerPadding_)
        return;
    pagerPadding_ = units;
    applyPaddings();
}

// Bounded gives the grid the stretch, so it takes up spare height. In the other mode the stretch
// is 0 and the Maximum policy stops a parent layout from making the list taller than its size
// hint.
void KvListToolbar::setHeightMode(KvGrid::HeightMode mode)
{
    grid_->setHeightMode(mode);
    const bool bounded = mode == KvGrid::HeightMode::Bounded;
    layout_->setStretchFactor(frame_, bounded ? 1 : 0);
    setSizePolicy(QSizePolicy::Preferred, bounded ? QSizePolicy::Preferred : QSizePolicy::Maximum);
}

QString KvListToolbar::summaryText() const
{
    return summary_->text();
}

QList<QAbstractButton *> KvListToolbar::pagerButtons() const
{
    return buttons_;
}

void KvListToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (started_ || !controller_)
        return;
    // Set before start(), so that a show event arriving during the call cannot start the
    // controller twice. Hiding and showing the list again does not start it anew.
    started_ = true;
    controller_->start();
}

// Only looks on: the resize event still goes to the search box through the base class result. With
// a box 220 wide, an inset of 11 and a magnifier 18 wide, x is 220 - 11 - 18 = 191, or 11 in a
// right-to-left box.
bool KvListToolbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == searchBox_ && event->type() == QEvent::Resize) {
        // At the end edge of the box, 11 from it, vertically centred.
        const QSize size = magnifier_->sizeHint();
        const int inset = px(11);
        const int x = searchBox_->isRightToLeft() ? inset : searchBox_->width() - inset - size.width();
        magnifier_->setGeometry(x, (searchBox_->height() - size.height()) / 2, size.width(), size.height());
    }
    return QWidget::eventFilter(watched, event);
}

// Adds fixed gaps to the page's own paddings: 10 units below the toolbar, and 10 + 8 above the
// pager. They remain when a page sets its padding to zero.
void KvListToolbar::applyPaddings()
{
    QMargins toolbar = pxMarginsOf(toolbarPadding_);
    toolbar.setBottom(toolbar.bottom() + px(10));
    toolbarLayout_->setContentsMargins(toolbar);
    QMargins pager = pxMarginsOf(pagerPadding_);
    pager.setTop(pager.top() + px(10) + px(8));
    pagerArea_->layout()->setContentsMargins(pager);
}

void KvListToolbar::rebuildFilters()
{
    // Hidden now but deleted later, in case this call comes from a signal of one of these selects.
    for (KvNativeSelect *select : std::as_const(filterSelects_)) {
        select->hide();
        select->deleteLater();
    }
    filterSelects_.clear();
    if (!controller_)
        return;
    const QList<models::KvListFilter> filters = controller_->filters();
    // The search box holds layout position 0, so select i goes to 1 + i. filterSelects_ keeps the
    // same order as the controller's filters, which refresh() relies on to match them by index.
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const models::KvListFilter &filter = filters[i];
        auto *select = new KvNativeSelect(toolbarArea_);
        select->setPadding(KvSelectPadding{10, 10, 8, 8});
        select->setRadius(5);
        select->setFontSize(14.5);
        select->setBorderColor(QColor(0xFFA0A0A0));
        select->setTextColor(QColor(0xFF000000));
        select->setFill(QColor(Qt::white));
        QList<QPair<QString, QString>> options{{QString(), filter.allLabel}};
        options.append(filter.options);
        select->setTextOptions(options);
        // Copied for the lambda below, since filter refers into a list that is gone when this
        // method returns.
        const QString key = filter.key;
        connect(select, &KvNativeSelect::pickedText, this, [this, key](const QString &value) {
            if (controller_)
                controller_->setFilter(key, value);
        });
        // After the search box.
        toolbarLayout_->insertWidget(int(1 + i), select);
        filterSelects_.append(select);
    }
    // Gives the new selects their current values from the controller.
    refresh();
}

// Rebuilds the rows from the controller's items. When the controller has a message, the items are
// skipped and the empty grid shows that message, in red if the load failed.
void KvListToolbar::refresh()
{
    if (!controller_)
        return;
    const KvListToolbarController &c = *controller_;

    QList<KvGridRow> rows;
    QSet<int> groupStarts;
    if (!c.message()) {
        const js::List &items = c.items();
        rows.reserve(items.size());
        for (const js::Value &item : items) {
            if (multiRowBuilder_) {
                const QList<KvGridRow> itemRows = multiRowBuilder_(item);
                // The row count before appending is the index of the item's first row. Items
                // giving 2, 0 and 3 rows mark groups at 0 and 2; the empty item is skipped, as it
                // has no row to mark.
                if (!itemRows.isEmpty())
                    groupStarts.insert(int(rows.size()));
                rows.append(itemRows);
            } else if (rowBuilder_) {
                rows.append(rowBuilder_(item));
            }
        }
    }
    grid_->setRows(std::move(rows));
    grid_->setGroupStarts(multiRowBuilder_ ? groupStarts : QSet<int>());
    grid_->setEmptyText(c.message().value_or(QString()));
    grid_->setEmptyColor(QColor(c.failed() ? kErrorText : kEmptyText));

    // Bounded by both lists, because setFilters() changes the controller before the selects are
    // rebuilt, and a refresh in between can find different lengths.
    for (qsizetype i = 0; i < filterSelects_.size() && i < c.filters().size(); ++i)
        filterSelects_[i]->setValue(c.filterValue(c.filters()[i].key));
    refreshPager();
}

// The summary and the page-size select are updated on each call. The buttons are rebuilt only if
// the page or the page count changed, or the pager appeared or vanished.
void KvListToolbar::refreshPager()
{
    if (!controller_)
        return;
    const KvListToolbarController &c = *controller_;
    const QString summary = c.showsPager() ? c.summaryText() : QString();
    if (summary_->text() != summary)
        summary_->setText(summary);

    QList<QPair<QString, QString>> options;
    for (const int n : std::as_const(perPageOptions_))
        options.append({QString::number(n), QString::number(n)});
    perPageSelect_->setTextOptions(options);
    perPageSelect_->setValue(QString::number(c.perPage()));

    // Page 3 of 12 gives "3/12", and a hidden pager gives an empty string. Anything new that
    // affects the buttons has to go into this key, or they will not be rebuilt.
    const QString shown = c.showsPager() ? QStringLiteral("%1/%2").arg(c.page()).arg(c.lastPage()) : QString();
    if (shown == shownPager_)
        return;
    shownPager_ = shown;
    while (QLayoutItem *item = pagerButtonsLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later: the button being clicked may be among them.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller, and deleting it does not delete the
        // widget.
        delete item;
    }
    // Cleared before the early return below, so pagerButtons() is empty while the pager is hidden
    // and holds no pointers to deleted buttons.
    buttons_.clear();
    pagerButtons_->setVisible(c.showsPager());
    if (!c.showsPager())
        return;

    // The target page is fixed when the button is made; a page change makes new buttons with new
    // targets.
    auto addButton = [this](const QString &label, qint64 target, bool active, bool disabled) {
        auto *button = new PagerButton(label, active, disabled, pagerButtons_);
        connect(button, &QAbstractButton::clicked, this, [this, target] {
            if (controller_)
                controller_->goToPage(target);
        });
        pagerButtonsLayout_->addWidget(button);
        buttons_.append(button);
    };
    const qint64 page = c.page();
    const qint64 last = c.lastPage();
    // On page 1 the target would be 0, so the arrow is disabled and cannot be clicked. On page 3
    // it leads to page 2.
    addButton(QStringLiteral("‹"), page - 1, false, page < 2);
    // An item without a value stands for skipped pages. Its label goes into the layout but not
    // into buttons_.
    for (const auto &item : models::pagerItems(page, last)) {
        if (!item) {
            auto *gap = new QLabel(QStringLiteral("…"), pagerButtons_);
            gap->setTextFormat(Qt::PlainText);
            gap->setFont(appFont(13.5));
            gap->setContentsMargins(px(4), 0, px(4), 0);
            gap->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(kGap).name()));
            pagerButtonsLayout_->addWidget(gap);
            continue;
        }
        // The current page's button is drawn active but stays enabled, so clicking it still calls
        // goToPage().
        addButton(QString::number(*item), *item, *item == page, false);
    }
    addButton(QStringLiteral("›"), page + 1, false, page >= last);
}

} // namespace vamlor::ui
