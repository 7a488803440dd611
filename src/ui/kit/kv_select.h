#pragma once

#include "ui/kit/kv_combo_box.h"

#include <QStringList>

#include <optional>

namespace vamlor::ui {

// The drop-down select of forms: 24 layout units high, white, square, grey
// frame, the label at the start and a small arrow at the end; exactly the
// given width, or as wide as its parent lets it be. A value matching no
// option shows nothing. Disabled (setEnabled(false)) when the page takes no
// picks.
class KvSelect : public KvComboBox
{
    Q_OBJECT

public:
    explicit KvSelect(QWidget *parent = nullptr);

    // Width in layout units; none fills what the parent gives.
    void setWidth(std::optional<double> units);

    // The width in layout units a select needs to show its widest label
    // (14-unit application font): widest + 26 + 1.6; 27.6 for no labels.
    // Pages clamp it to a maximum of their own.
    static double naturalWidth(const QStringList &labels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> width_;
};

} // namespace vamlor::ui
