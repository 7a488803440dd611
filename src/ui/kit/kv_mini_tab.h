#pragma once

#include <QAbstractButton>

namespace vamlor::ui {

// One tab of a KvMiniTabs strip: rounded top corners, a frame on top and at
// the sides, white and bold when selected, grey otherwise.
class KvMiniTab : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KvMiniTab(const QString &label, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool selected_ = false;
};

} // namespace vamlor::ui
