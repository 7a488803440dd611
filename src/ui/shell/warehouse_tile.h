#pragma once

#include <QImage>
#include <QWidget>

namespace vamlor::ui {

// The large floating tile that leads to the drug warehouse page.
class WarehouseTile : public QWidget
{
    Q_OBJECT

public:
    explicit WarehouseTile(QWidget *parent = nullptr);
    void setCurrent(bool current);
    QColor shownColor() const;
    // The logo mark as last drawn (null before the first paint).
    const QImage &logo() const { return logo_; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool current_ = false;
    bool hovered_ = false;
    QImage logo_; // the logo mark at the tile's size and pixel ratio
};

} // namespace vamlor::ui
