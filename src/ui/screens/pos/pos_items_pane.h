#pragma once

#include <QPointer>
#include <QWidget>

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

class CellInput;
class KvGrid;
class KvTableTotal;

// The "الأصناف" tab of the sale screen: the active cart as a grid with
// in-place editors for the quantity and the two discounts, short lines in
// red, a cross that removes a line, and the totals strip. It follows every
// change of the controller; editors keep their text and focus while their
// line stays in its row.
class PosItemsPane : public QWidget
{
    Q_OBJECT
public:
    explicit PosItemsPane(models::PosController *pos, QWidget *parent = nullptr);
    void refresh();
    KvGrid *grid() const { return grid_; }
    // The last line's quantity editor (the one a cashier corrects after a
    // scan), or null with an empty cart.
    CellInput *lastQuantityEditor() const;
    // The last line's two discount editors (percent, amount) that are shown.
    QList<CellInput *> lastDiscountEditors() const;

signals:
    // Enter in a quantity editor, after its commit: the cashier goes back to
    // the item box for the next scan.
    void quantityEntered();

private:
    QPointer<models::PosController> pos_;
    KvGrid *grid_ = nullptr;
    KvTableTotal *totals_ = nullptr;
};

} // namespace vamlor::ui
