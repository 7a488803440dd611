#pragma once

#include "models/kit/toast_timeline.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace vamlor::ui {

class PaintedShadow;

using models::ToastKind;

// Shows a short coloured notice near the bottom of context's window and
// returns at once. The toast lies above everything the window holds at that
// moment (above an open dialog when asked from inside it), lets every click
// through to what lies beneath, and removes itself after 2.6 s. Toasts still
// shown stack upwards, the oldest at the bottom. A null context shows nothing.
void kvToast(QWidget *context, const QString &message, ToastKind kind = ToastKind::info);

// One toast on a window. Owned by that window; deletes itself when its
// schedule ends, or goes with the window.
class KvToast : public QWidget
{
    Q_OBJECT

public:
    // Not owned: window becomes the parent. Starts the schedule at once.
    KvToast(QWidget *window, const QString &message, ToastKind kind);

    const QString &message() const { return message_; }
    QColor color() const { return color_; }
    double opacity() const { return opacity_; }

    // Brings the toast to the state of its schedule msSinceShown after it was
    // requested: its opacity, and at the end its removal from the window. The
    // timers call this; tests call it to check a moment without waiting.
    void applyTime(qint64 msSinceShown);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's toasts that are still shown, oldest first.
    static QList<KvToast *> shownToasts(QWidget *window);
    // Places every toast of the window, oldest first (each sits above the
    // older ones).
    static void restack(QWidget *window);
    void relayout();
    void startFade();

    QString message_;
    QString shown_; // the message with its Latin runs isolated
    QColor color_;
    double opacity_ = 1.0;
    bool removed_ = false;
    QPointer<QWidget> window_;
    QVariantAnimation *fade_ = nullptr;
    QPointer<PaintedShadow> shadow_; // fades with the toast
    quint64 order_ = 0; // when it was asked for, among all toasts
};

} // namespace vamlor::ui
