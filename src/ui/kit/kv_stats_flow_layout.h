#pragma once

#include <QLayout>
#include <QList>

namespace vamlor::ui {

// Lays statistic tiles out in rows of equal columns: as many columns of at
// least 180 layout units, and at least the width the widest tile needs to
// show its texts whole, as fit (never more than there are tiles), every tile
// exactly as wide as its column, 6 units apart both ways, in reading order.
// Hidden tiles take no column.
class KvStatsFlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit KvStatsFlowLayout(QWidget *parent = nullptr);
    ~KvStatsFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

    // The columns used at a width, for the tiles now shown.
    int columnsFor(int width) const;

private:
    // The narrowest column: 180 units, or the widest shown tile's size hint.
    double minTileWidth() const;
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> shownItems() const;

    QList<QLayoutItem *> items_;
};

} // namespace vamlor::ui
