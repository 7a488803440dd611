#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace vamlor::ui {

// A label above its field, 3 layout units apart, both as wide as the
// element; exactly the given width when one is set.
class KvField : public QWidget
{
    Q_OBJECT

public:
    KvField(const QString &label, QWidget *field, QWidget *parent = nullptr);

    // Layout units; none takes what the parent gives.
    void setWidth(std::optional<double> units);
    QLabel *label() const { return label_; }
    QWidget *field() const { return field_; }

private:
    QLabel *label_;
    QWidget *field_;
};

} // namespace vamlor::ui
