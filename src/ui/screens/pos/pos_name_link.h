#pragma once

#include <QAbstractButton>

namespace vamlor::ui {

// An item's name in the cart grid, underlined with dots, with its maker,
// strength and form in small grey type below it. A click, or Space and
// Enter while it has the focus, opens the item's quick information.
class PosNameLink : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PosNameLink(QWidget *parent = nullptr);
    void setTexts(const QString &name, const QString &details);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString details_;
};

} // namespace vamlor::ui
