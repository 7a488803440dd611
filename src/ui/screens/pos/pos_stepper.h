#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace vamlor::ui {

class KvButton;

// A caption and a small box of "−", the value and "+": whole numbers of at
// least 1, without an upper limit. Both buttons take the keyboard focus.
class PosStepper : public QWidget
{
    Q_OBJECT
public:
    PosStepper(const QString &caption, QWidget *parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);
    KvButton *minusButton() const { return minus_; }
    KvButton *plusButton() const { return plus_; }

private:
    int value_ = 1;
    QLabel *shown_ = nullptr;
    KvButton *minus_ = nullptr;
    KvButton *plus_ = nullptr;
};

} // namespace vamlor::ui
