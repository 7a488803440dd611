#pragma once

#include "ui/kit/kv_grid_style.h"

#include <QWidget>

namespace vamlor::ui {

// An inherited scope around part of a page: the font size and paddings of
// every grid inside it, and the title size and padding of the kit's sections.
// A grid finds the nearest scope among its parents (never past its window,
// so a dialog sees none) and follows its changes; without one it uses the
// defaults below. Sizes are layout units.
class KvTableStyle : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        double fontSize = 14;
        double headerPaddingH = 8;
        double headerPaddingV = 4;
        double cellPaddingH = 8;
        double cellPaddingV = 4;
        double sectionFontSize = 14;
        double sectionPaddingH = 8;
        double sectionPaddingV = 3;

        bool operator==(const Values &) const = default;
        KvGridStyle gridStyle() const
        {
            return KvGridStyle{fontSize, headerPaddingH, headerPaddingV, cellPaddingH, cellPaddingV};
        }
    };

    // child fills the scope; it may be set later with setChild.
    explicit KvTableStyle(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return child_; }

    // Tells the dependents only when a value differs.
    void setValues(const Values &values);
    const Values &values() const { return values_; }

    // The nearest scope around widget (widget itself included), or nullptr.
    static KvTableStyle *nearest(const QWidget *widget);
    // The values of the nearest scope, or the defaults.
    static Values of(const QWidget *widget);

signals:
    void changed();

private:
    QWidget *child_ = nullptr;
    Values values_;
};

} // namespace vamlor::ui
