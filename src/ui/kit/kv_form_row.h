#pragma once

#include <QWidget>

class QLabel;

namespace vamlor::ui {

// A form row: the label in a box 80 layout units wide, the field taking the
// rest, 8 units between them and at the end, 5 below the row. Label and field
// are centred vertically, or aligned to the top for multi-line fields.
class KvFormRow : public QWidget
{
    Q_OBJECT

public:
    KvFormRow(const QString &label, QWidget *field, QWidget *parent = nullptr);

    void setTopAlign(bool top);
    QLabel *label() const { return label_; }
    QWidget *field() const { return field_; }

private:
    QLabel *label_;
    QWidget *field_;
};

} // namespace vamlor::ui
