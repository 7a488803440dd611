#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace vamlor::ui {

// A section that folds: closed at first (only its title bar shows), a click
// on the title bar opens or closes it, the body sliding open over 280 ms and
// the arrow "▾" turning over 200 ms. It does not consult staff access.
class KvCollapsibleSection : public QWidget
{
    Q_OBJECT

public:
    KvCollapsibleSection(QWidget *body, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    const QString &title() const { return title_; }
    void setHeaderColor(const QColor &color);

    bool isOpen() const { return open_; }
    // The arrow's turn now: 0 open, -0.25 closed.
    double arrowTurns() const { return arrowTurns_; }
    // How much of the body shows now: 0 closed ... 1 open (during the slide
    // in between).
    double openFraction() const { return bodyShown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // After each click of the title bar, with the new state.
    void toggled(bool open);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int titleBarHeight() const;
    int bodyFullHeight(int width) const;
    void layoutBody();

    QWidget *body_;
    QString title_;
    QColor headerColor_ = QColor(0xFF2A75C6);
    bool open_ = false;
    // 0 closed ... 1 open.
    double bodyShown_ = 0;
    double arrowTurns_ = -0.25;
    QVariantAnimation *bodyAnimation_;
    QVariantAnimation *arrowAnimation_;
};

} // namespace vamlor::ui
