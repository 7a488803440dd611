#pragma once

#include <QWidget>

class QFrame;
class QScrollArea;
class QVBoxLayout;

namespace vamlor::ui {

// The frame of the sign-in pages: a dark-blue page with two soft glows and,
// centred on it, a white card holding the page's column. The card is at most
// the given width (narrower in a narrower window); the page scrolls when the
// column is taller than the window. An optional bar runs across the top.
class AuthShell : public QWidget
{
    Q_OBJECT

public:
    // content: the card's column; owned from now on. bar: optional, owned.
    AuthShell(QWidget *content, double maxCardWidthUnits, QWidget *bar = nullptr, QWidget *parent = nullptr);

    void setMaxCardWidth(double units);
    QFrame *card() const { return card_; }
    QScrollArea *scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *bar_;
    QScrollArea *scroll_;
    QFrame *card_;
};

} // namespace vamlor::ui
