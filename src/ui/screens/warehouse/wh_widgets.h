#pragma once

#include "core/js/value.h"
#include "models/warehouse/wh_orders.h"
#include "models/warehouse/wh_values.h"
#include "ui/kit/kv_emoji_label.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vamlor::ui {

// Small pieces of the warehouse pages.

// Server and user texts are always plain text; a leading colour emoji is
// drawn from its shared picture.
KvEmojiLabel *whLabel(const QString &text, double pt = 15, bool bold = false, QColor color = QColor(0x33, 0x33, 0x33),
                QWidget *parent = nullptr);
QWidget *whSectionTitle(const QString &text);
QWidget *whGridMessage(const QString &text, QColor color = QColor(0x75, 0x75, 0x75));
QWidget *whField(const QString &label, QWidget *child, std::optional<double> width = std::nullopt);
// A field that must be filled: its label followed by a red " *".
QWidget *whFieldReq(const QString &label, QWidget *child, std::optional<double> width = std::nullopt);
// Keeps a field of a wrapping row as wide as the row leaves it: the row's
// width less what its other fields take, within the bounds (layout units).
void whFillRowWidth(QWidget *field, QWidget *row, double taken, double minWidth, double maxWidth);
// A pill of one of the badge kinds, with an optional tooltip.
QWidget *whBadge(const QString &text, models::WhBadgeKind kind, const QString &tooltip = {});
// The status pill of an order.
QWidget *whStatusBadge(const QString &status);
QColor whToneFill(models::WhTone tone);
QColor whToneText(models::WhTone tone);
// A grid's frame: white with a light blue-grey border.
QWidget *whBordered(QWidget *child);

// The part of w near what the nearest scroll view above it shows (that view
// widened by the margins), in w's coordinates; empty while w is hidden or far
// from the view.
QRect whNearViewRect(const QWidget *w, int marginX, int marginY);
// Calls onChange (once set up, for as long as w lives) whenever a scroll view
// above w scrolls or changes size.
void whFollowScrolling(QWidget *w, std::function<void()> onChange);

// The card grid: floor((w + 16) / 336) columns 16 apart; each row is as tall
// as its tallest card and every card of the row is stretched to it.
// A card is made only when its row comes near the scrolled view (half a view
// above and below), so a list of thousands opens and scrolls at the pace of a
// screenful; rows not yet measured stand at the height of those measured.
// Cards once made are kept (with their quantity and tier); those far from the
// view are hidden, so a resize lays out only what is near it. Cards are made a
// few at a time, those in sight first, so no turn of the event loop holds the
// thread for a screenful of them. A card joins the Tab order when it is made,
// after the controls made before it.
class WhGrid : public QWidget
{
    Q_OBJECT

public:
    using Builder = std::function<QWidget *(int index)>;
    WhGrid(int count, Builder build, QWidget *parent = nullptr);
    // One card a row, gapUnits apart: a long list made as it comes into view.
    static WhGrid *list(int count, Builder build, double gapUnits);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int columns() const { return columns_; }
    int count() const { return int(cards_.size()); }
    // The card made for index, none while it has not come near the view.
    QWidget *cardAt(int index) const { return cards_.value(index); }
    int builtCount() const { return built_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Row
    {
        int height = 0;
        bool measured = false;
    };
    // A share of a 60 Hz frame: how long one turn of the event loop may spend
    // making and measuring cards.
    static constexpr int kTurnBudgetMs = 8;
    void relayout(int width);
    void place();
    // Makes the row's missing cards; its height at the cell width.
    int measureRow(int row);
    bool rowMade(int row) const;
    int totalHeight() const;
    int rowsFor(int columns) const;
    models::WhGridLayout layoutFor(int width) const;

    Builder build_;
    QList<QWidget *> cards_;
    QList<Row> rows_;
    int built_ = 0;
    int width_ = -1;
    int columns_ = 1;
    int cell_ = 1;
    int estimate_;
    int measuredRows_ = 0;
    qint64 measuredSum_ = 0;
    int shownFirst_ = 0;
    int shownEnd_ = 0;
    bool placing_ = false;
    bool listMode_ = false;
    int gap_ = 0;
    QElapsedTimer turn_;
    QTimer nextTurn_;
};

} // namespace vamlor::ui
