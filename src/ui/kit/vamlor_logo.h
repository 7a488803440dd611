#pragma once

#include <QImage>
#include <QWidget>

class QSvgRenderer;

namespace vamlor::ui {

// The product's logo: the logo mark on a white rounded square, then the word
// VAMLOR in two colours (VAM dark, LOR green), read left to right on every
// page. Only as wide as its content. The mark is a vector picture, drawn
// sharp at whatever size and pixel ratio the page shows it.
class VamlorLogo : public QWidget
{
    Q_OBJECT

public:
    // fontSizeUnits: the size of the word (21.6, 22.4 or 26 on the screens).
    explicit VamlorLogo(double fontSizeUnits, QWidget *parent = nullptr);

    // The resource holding the logo mark.
    static constexpr const char *kImageResource = ":/img/vamlor-logo.svg";

    // The mark as drawn into the square: side pixels at the given pixel
    // ratio (null when the picture cannot be read).
    static QImage markImage(int side, qreal devicePixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont wordFont() const;

    double fontSize_;
    QImage mark_; // drawn once per size and pixel ratio
};

} // namespace vamlor::ui
