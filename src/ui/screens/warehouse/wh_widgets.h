#pragma once

#include "core/js/value.h"
#include "models/warehouse/wh_orders.h"
#include "models/warehouse/wh_values.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vamlor::ui {

// Small pieces of the warehouse pages.

// Server and user texts are always plain text.
QLabel *whLabel(const QString &text, double pt = 15, bool bold = false, QColor color = QColor(0x33, 0x33, 0x33),
                QWidget *parent = nullptr);
QWidget *whSectionTitle(const QString &text);
QWidget *whGridMessage(const QString &text, QColor color = QColor(0x75, 0x75, 0x75));
QWidget *whField(const QString &label, QWidget *child, std::optional<double> width = std::nullopt);
// A pill of one of the badge kinds, with an optional tooltip.
QWidget *whBadge(const QString &text, models::WhBadgeKind kind, const QString &tooltip = {});
// The status pill of an order.
QWidget *whStatusBadge(const QString &status);
QColor whToneFill(models::WhTone tone);
QColor whToneText(models::WhTone tone);
// A grid's frame: white with a light blue-grey border.
QWidget *whBordered(QWidget *child);

// The card grid: floor((w + 16) / 336) columns 16 apart; each row is as tall
// as its tallest card and every card of the row is stretched to it.
class WhGrid : public QWidget
{
    Q_OBJECT

public:
    explicit WhGrid(QList<QWidget *> children, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int layoutFor(int width, bool place) const;
    QList<QWidget *> children_;
    mutable int columns_ = 1;
};

} // namespace vamlor::ui
