#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

namespace vamlor::ui {

// A tooltip with its own wake-up delay. Qt's delay is one style hint for the
// whole application; a few kit elements ask for theirs (500 ms on buttons,
// 600 ms on barcodes). Owned by the widget it serves.
class DelayedToolTip : public QObject
{
    Q_OBJECT

public:
    // Shows text after the pointer has rested delayMs over widget. An empty
    // text shows nothing.
    DelayedToolTip(QWidget *widget, int delayMs);

    void setText(const QString &text);
    const QString &text() const { return text_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();

    QPointer<QWidget> widget_;
    QString text_;
    QTimer timer_;
};

} // namespace vamlor::ui
