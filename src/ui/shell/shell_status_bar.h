#pragma once

#include <QLabel>
#include <QWidget>

namespace vamlor::ui {

// The update chip: shown while the updater knows a newer release; a click
// starts the update, or shows the download's progress while it runs.
class UpdateChip : public QLabel
{
    Q_OBJECT

public:
    explicit UpdateChip(QWidget *parent = nullptr);
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The dark bar at the bottom of the frame, laid out left to right: the grip,
// the key hints (cut off when the window is narrow), the update chip and the
// connection and sync badge.
class ShellStatusBar : public QWidget
{
    Q_OBJECT

public:
    explicit ShellStatusBar(QWidget *parent = nullptr);
    QLabel *badge() const { return badge_; }
    UpdateChip *updateChip() const { return chip_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *badge_ = nullptr;
    UpdateChip *chip_ = nullptr;
};

} // namespace vamlor::ui
