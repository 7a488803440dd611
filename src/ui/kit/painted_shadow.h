#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace vamlor::ui {

// A soft shadow painted behind a widget, in a few layers, from a widget of
// the same parent kept just under it: it follows the widget as it moves,
// resizes, shows, hides, is raised or changes parent, and goes with it. A
// drop shadow effect on the widget painted the widget again into an image at
// each paint, blurred it and, for a large one, waited on Qt's global thread
// pool; a key typed while that pool was busy waited with it.
class PaintedShadow final : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QColor color;          // the darkest, right under the widget
        double spreadUnits;    // how far it reaches beyond the widget's edges
        double offsetUnits;    // how far down it falls
        double radiusUnits;    // the widget's corner radius
    };

    // Casts target's shadow; deleted with target.
    static PaintedShadow *under(QWidget *target, const Look &look);
    // The shadow cast under target, if any.
    static PaintedShadow *of(const QWidget *target);

    QWidget *target() const { return target_; }
    // For a widget that fades: the shadow fades with it.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PaintedShadow(QWidget *target, const Look &look);
    void follow();

    QPointer<QWidget> target_;
    Look look_;
    double opacity_ = 1.0;
};

} // namespace vamlor::ui
