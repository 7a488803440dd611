#pragma once

#include <QImage>
#include <QWidget>

namespace vamlor::ui {

// The product's logo: the small logo picture on a white rounded square,
// then the word VAMLOR in two colours (VAM dark, LOR green), read left to
// right on every page. Only as wide as its content.
class VamlorLogo : public QWidget
{
    Q_OBJECT

public:
    // fontSizeUnits: the size of the word (21.6, 22.4 or 26 on the screens).
    explicit VamlorLogo(double fontSizeUnits, QWidget *parent = nullptr);

    // The resource holding the logo picture.
    static constexpr const char *kImageResource = ":/img/vamlor-logo-sm.png";

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont wordFont() const;

    double fontSize_;
    QImage image_;
};

} // namespace vamlor::ui
