/*
 * Draws the catalogue's category tree as a scrolling column of rows, with a search field above and
 * a field for a new category below. User input goes straight to the shared browser model, and the
 * panel changes its rows only when the model reports treeChanged. Such reports are gathered into
 * one deferred rebuild(), which discards all rows, makes new ones from the model and refreshes the
 * search suggestions. The model is held through a guarded pointer and tested before use in the
 * handlers, since it is not owned here.
 */
#include "ui/screens/catalogue/category_tree_panel.h"

#include "acc/views/search_reply_view.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/catalogue/catalogue_browser.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/screens/catalogue/button_literal.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QPainter>
#include <QPolygonF>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::CategoryTreeModel;

namespace {

// One line of the tree: its text wraps inside the panel's width instead of
// being cut, selected rows are filled, hovered and focused rows are tinted.
class TreeRowButton : public QAbstractButton
{
public:
    TreeRowButton(const QString &text, bool leftToRight, bool selected, bool clickable)
        : shown_(text), leftToRight_(leftToRight), selected_(selected), clickable_(clickable)
    {
        // The button's own text has its ampersands doubled, so "A & B" is stored as "A && B";
        // painting and measuring use the raw shown_ instead.
        setText(buttonLiteral(text));
        setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tells the layout to ask heightForWidth(), without which a wrapped text would not get the
        // extra height it needs.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        if (selected) {
            QFont f = font();
            f.setBold(true);
            setFont(f);
        }
    }

    const QString &shownText() const { return shown_; }
    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped text inside the same insets that paintEvent() uses; the two must change
    // together or text is cut. With px(4) = 4 and px(6) = 6, a width of 200 leaves 192 for text,
    // and a text 16 high gives 16 + 12 = 28. The box is far taller than any real row, and its
    // width is kept at 1 or more.
    int heightForWidth(int width) const override
    {
        const QRect box(0, 0, std::max(1, width - 2 * px(4)), 100000);
        return fontMetrics().boundingRect(box, flags(), shown_).height() + 2 * px(6);
    }
    // The height follows the current width, or px(260) while the width is still zero.
    QSize sizeHint() const override { return QSize(px(120), heightForWidth(width() > 0 ? width() : px(260))); }
    QSize minimumSizeHint() const override { return QSize(px(40), heightForWidth(width() > 0 ? width() : px(260))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor fill;
        QColor ink = clickable_ ? QColor(0xFF222222) : QColor(0xFF888888);
        // Selection is tested first, so a selected row keeps its fill under the mouse; a row that
        // cannot be clicked gets no tint at all.
        if (selected_) {
            fill = QColor(0xFF1565C0);
            ink = Qt::white;
        } else if (clickable_ && (underMouse() || hasFocus())) {
            fill = QColor(0xFFE3F2FD);
            ink = QColor(0xFF1565C0);
        }
        if (fill.isValid())
            p.fillRect(rect(), fill);
        // Sets the base direction for ordering mixed scripts; the side on which the text stands
        // comes from flags().
        p.setLayoutDirection(leftToRight_ ? Qt::LeftToRight : Qt::RightToLeft);
        p.setPen(ink);
        p.drawText(rect().adjusted(px(4), px(6), -px(4), -px(6)), flags(), shown_);
        // The tint alone is hardly seen: the keyboard's row has the ring.
        if (clickable_ && hasFocus())
            KvFocusRing::paint(p, QRectF(rect()), 3);
    }

private:
    // AlignAbsolute keeps AlignRight on the physical right; without it Qt would mirror the
    // alignment under a right-to-left painter.
    int flags() const
    {
        // Every row starts at the right, as the page reads; a drug name with
        // its ATC code keeps its own left-to-right order inside the row.
        return int(Qt::TextWordWrap | Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignRight);
    }

    QString shown_;
    bool leftToRight_;
    bool selected_;
    bool clickable_;
};

// The small triangle that opens and closes a category.
class ArrowButton : public QAbstractButton
{
public:
    // An arrow that cannot expand is disabled and paints nothing, yet keeps its size, so labels of
    // sibling categories stay in line.
    ArrowButton(bool expandable, bool expanded, bool selected) : expandable_(expandable), expanded_(expanded), selected_(selected)
    {
        setFixedSize(px(16) + px(8), px(16) + px(8));
        setFocusPolicy(expandable ? Qt::StrongFocus : Qt::NoFocus);
        setEnabled(expandable);
        setCursor(expandable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setText(expanded ? QStringLiteral("▾") : QStringLiteral("▸"));
        setToolTip(expandable ? (expanded ? QStringLiteral("طيّ") : QStringLiteral("فتح")) : QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!expandable_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus())
            p.fillRect(rect(), QColor(0xFFE3F2FD));
        p.setPen(Qt::NoPen);
        p.setBrush(selected_ ? QColor(0xFF1565C0) : QColor(0xFF777777));
        const QPointF c = QRectF(rect()).center();
        const double r = px(4.5);
        QPolygonF tri;
        if (expanded_) {
            tri << QPointF(c.x() - r, c.y() - r / 2) << QPointF(c.x() + r, c.y() - r / 2) << QPointF(c.x(), c.y() + r * 0.8);
        } else {
            // Points into the reading direction of the row.
            const double d = layoutDirection() == Qt::LeftToRight ? 1 : -1;
            // The tip lies on the side given by d. Rows are laid out right to left, so d is -1
            // there: the base is r/2 to the right of the centre and the tip 0.8r to its left.
            tri << QPointF(c.x() - d * r / 2, c.y() - r) << QPointF(c.x() - d * r / 2, c.y() + r)
                << QPointF(c.x() + d * r * 0.8, c.y());
        }
        p.drawPolygon(tri);
        if (hasFocus())
            KvFocusRing::paint(p, QRectF(rect()), 3);
    }

private:
    bool expandable_;
    bool expanded_;
    bool selected_;
};

} // namespace

// The model must not be null here, as it is connected and read at once; later uses allow for its
// deletion.
CategoryTreePanel::CategoryTreePanel(models::CatalogueBrowser *model, QWidget *parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("categoryTreePanel"));
    // A QWidget subclass paints a style sheet background only with this attribute; the name
    // selector in the sheet keeps the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#categoryTreePanel{background:white;border:1px solid #DDDDDD;}"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(px(8), px(8), px(8), px(8));
    outer->setSpacing(px(6));

    search_ = new KvInput;
    search_->setHint(QStringLiteral("🔍 ابحث عن مادة فعالة بالاسم أو الكود..."));
    search_->setFontSize(12);
    anchor_ = new KvSuggestAnchor(search_);
    outer->addWidget(anchor_);
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (model_)
            model_->editTreeSearch(t);
    });
    connect(anchor_, &KvSuggestAnchor::dismissed, this, [this] {
        if (model_)
            model_->clearTreeSearch();
    });

    auto *scroll = new QScrollArea;
    // The rows take the width of the viewport, and with no horizontal bar a long text has to wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsBox_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    scroll->setWidget(rowsBox_);
    outer->addWidget(scroll, 1);

    auto *addRow = new QHBoxLayout;
    newCategory_ = new KvInput;
    newCategory_->setHint(QStringLiteral("اسم قسم جديد (غير أدوية)..."));
    newCategory_->setFontSize(11);
    add_ = new KvButton(QStringLiteral("➕"));
    add_->setColor(KvBtnColor::blue);
    add_->setSmall(true);
    addRow->addWidget(newCategory_, 1);
    addRow->addWidget(add_);
    outer->addLayout(addRow);
    // The text is written to the model on each edit, so that rebuild() can compare the two and
    // addCategory() needs no argument.
    connect(newCategory_, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (model_)
            model_->newCategoryText = t;
    });
    add_->setOnPressed([this] {
        if (model_)
            async::detach(model_->addCategory());
    });

    connect(model, &models::CatalogueBrowser::treeChanged, this, &CategoryTreePanel::scheduleRebuild);
    rebuild();
}

void CategoryTreePanel::scheduleRebuild()
{
    // A row's click may be what changed the tree: the row is replaced after
    // its handler has returned.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change reported during it schedules another one.
        // Three reports before the timer fires still cost a single rebuild.
        rebuildPending_ = false;
        rebuild();
    });
}

// Looks a row up by its displayed text, so a leaf with a code needs the code too, as in
// "name(code)". The first match wins when texts repeat, and null means no such row.
QWidget *CategoryTreePanel::rowButton(const QString &label) const
{
    for (QWidget *w : rowWidgets_) {
        if (w->property("rowLabel").toString() == label)
            return w;
    }
    return nullptr;
}

// Null when the row is missing or is a leaf, which stores a null arrow.
QWidget *CategoryTreePanel::rowArrow(const QString &label) const
{
    QWidget *row = rowButton(label);
    return row ? row->property("arrow").value<QWidget *>() : nullptr;
}

// Replaces every row from the model's present state. Focus is remembered as a label before the old
// rows go, because the widgets themselves do not survive. An error takes the place of the rows,
// but the suggestions are refreshed on both paths.
void CategoryTreePanel::rebuild()
{
    if (!model_)
        return;
    // Written only when the two differ, so a rebuild leaves the field alone while the user types;
    // a text changed by the model still reaches it.
    if (newCategory_->text() != model_->newCategoryText)
        newCategory_->setValue(model_->newCategoryText);
    add_->setEnabled(!model_->isAddingCategory());

    // Keep the focused row focused across the rebuild.
    QString focusedLabel;
    if (QWidget *f = focusWidget(); f && f->isAncestorOf(rowsBox_) == false && rowsBox_->isAncestorOf(f))
        focusedLabel = f->property("rowLabel").toString();

    // takeAt() passes the layout item to the caller, and deleting it leaves its widget alive,
    // hence the separate deleteLater(), which takes the row's button and arrow along as children.
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // These are plain pointers to buttons about to be deleted, so the list must be emptied before
    // anyone looks a row up.
    rowWidgets_.clear();

    if (const auto &error = model_->treeError()) {
        auto *label = new QLabel(*error);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:#C62828;"));
        rowsLayout_->addWidget(label);
        rowsLayout_->addStretch(1);
        rebuildSuggestions();
        return;
    }

    QWidget *toFocus = nullptr;
    for (const CategoryTreeModel::Row &r : model_->treeRows()) {
        if (r.kind == CategoryTreeModel::Row::Kind::heading) {
            auto *h = new QLabel(r.label);
            h->setTextFormat(Qt::PlainText);
            h->setStyleSheet(QStringLiteral("font-weight:bold;color:#455A64;padding:%1px 0;").arg(px(6)));
            rowsLayout_->addWidget(h);
            continue;
        }
        auto *line = new QWidget;
        line->setLayoutDirection(Qt::RightToLeft);
        auto *h = new QHBoxLayout(line);
        // Margins are not mirrored: the indent goes on the right, where the
        // row starts, so that each level opens further in.
        h->setContentsMargins(px(8), 0, px(r.indent), 0);
        h->setSpacing(px(4));
        // A leaf labelled "Paracetamol" with code "N02BE01" shows as "Paracetamol(N02BE01)";
        // categories and leaves without a code show the label alone. This text is also the key for
        // lookup and focus.
        const QString text = r.kind == CategoryTreeModel::Row::Kind::leaf && !r.code.isEmpty()
                                 ? r.label + u'(' + r.code + u')'
                                 : r.label;
        auto *button = new TreeRowButton(text, r.leftToRight, r.selected, r.clickable);
        ArrowButton *arrow = nullptr;
        if (r.kind == CategoryTreeModel::Row::Kind::category) {
            arrow = new ArrowButton(r.expandable, model_->tree().isExpanded(r.id), r.selected);
            // As high as the label's first line, so the arrow stands beside it.
            arrow->setFixedHeight(button->heightForWidth(100000));
            h->addWidget(arrow, 0, Qt::AlignTop);
        }
        button->setProperty("rowLabel", text);
        // Stored as QWidget * because rowArrow() reads that exact type back from the variant.
        button->setProperty("arrow", QVariant::fromValue<QWidget *>(arrow));
        h->addWidget(button, 1);
        rowsLayout_->addWidget(line);
        rowWidgets_.append(button);
        if (!focusedLabel.isEmpty() && text == focusedLabel)
            toFocus = button;
        // The prefix tells the arrow from the button of the same row: for category "A" the
        // button's key is "A" and the arrow's is "arrow:A".
        if (arrow && !focusedLabel.isEmpty() && QStringLiteral("arrow:") + text == focusedLabel)
            toFocus = arrow;
        if (arrow)
            arrow->setProperty("rowLabel", QString(QStringLiteral("arrow:") + text));

        // The handlers outlive this loop and the row it reads, so they capture a guarded model
        // pointer and copies of the row's values.
        QPointer<models::CatalogueBrowser> m = model_;
        if (r.kind == CategoryTreeModel::Row::Kind::category) {
            const QString id = r.id;
            const QString code = r.code;
            const bool atc = r.atcCategory;
            const QString name = r.label;
            const QString type = r.type;
            // A category has two separate actions: the arrow opens or closes it, and the text
            // selects it.
            if (r.expandable)
                connect(arrow, &QAbstractButton::clicked, this, [m, id, code, atc] {
                    if (m)
                        m->toggleCategory(id, code, atc);
                });
            connect(button, &QAbstractButton::clicked, this, [m, id, name, type] {
                if (m)
                    m->selectCategory(id, name, type);
            });
        } else if (r.clickable) {
            const QString code = r.code;
            const QString label = r.substanceLabel;
            connect(button, &QAbstractButton::clicked, this, [m, code, label] {
                if (m)
                    m->selectSubstance(code, label);
            });
        }
    }
    // Takes up the spare height, so that a short tree stays at the top.
    rowsLayout_->addStretch(1);
    if (toFocus)
        toFocus->setFocus();
    rebuildSuggestions();
}

// Distinguishes three states: no result list removes the suggestions, an empty list shows one line
// saying nothing was found, and a filled list gives one row per hit. It does not test model_, so
// callers must have done so.
void CategoryTreePanel::rebuildSuggestions()
{
    const auto &results = model_->treeSearchResults();
    if (!results) {
        anchor_->clearItems();
        return;
    }
    QList<QWidget *> rows;
    if (results->isEmpty()) {
        auto *none = new KvSuggestItem(QStringLiteral("لا توجد نتائج"));
        none->setTextColor(QColor(0xFF888888));
        rows << none;
    }
    QPointer<models::CatalogueBrowser> m = model_;
    QPointer<KvInput> field = search_;
    for (const js::Value &v : *results) {
        const js::Record item = v.toMap();
        const acc::AtcCodeHitView hit(item);
        auto *row = new KvSuggestItem(QList<KvTextSpan>{
            {hit.name() + u' ', std::nullopt, false},
            {u'(' + hit.code() + u')', QColor(0xFF888888), false, 10}});
        row->setFontSize(12);
        // The record is captured by value, as the result list may change before the tap. The
        // search field is emptied first, then the model gets the picked record.
        row->setOnTap([m, field, item] {
            if (field)
                field->setValue(QString());
            if (m)
                m->pickTreeResult(item);
        });
        rows << row;
    }
    anchor_->setItems(rows);
}

} // namespace vamlor::ui
