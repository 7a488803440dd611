#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;

namespace vamlor::ui {

// A dialog drawn inside its window rather than as a window of its own: a
// barrier over the whole window and a panel centred on it. It lies above
// everything the window holds, so dialogs opened from dialogs stack and a
// toast asked for from inside a dialog lies above it.
//
// It never blocks: the opener co_awaits closed() and gets the value the
// dialog closed with. Every way of closing ends the wait exactly once: a
// value from the content, a click on the barrier, Escape, or the window
// going away (those three with no value).
//
// While open it keeps the keyboard focus inside itself (the page beneath
// cannot take it), and gives it back to the widget that had it on close.
class KvDialogOverlay : public QWidget
{
    Q_OBJECT

public:
    // Not owned: window becomes the parent. Nothing shows before open().
    KvDialogOverlay(QWidget *window, QColor barrierColor);
    ~KvDialogOverlay() override;

    // How the panel is sized, in pixels.
    struct Limits
    {
        int maxWidth = 0;          // the panel's width, unless the window is narrower
        int minWidth = 0;          // floor for the width, unless the window is narrower
        int edgeGapX = 0;          // kept free at the window's left and right edges
        int edgeGapY = 0;          // kept free at the top and bottom edges
        double maxHeightShare = 1; // share of the window's height the panel may take
    };

    // The panel; owned from now on. naturalHeight gives the height the panel
    // wants at a width; when absent the panel's own height for width (or size
    // hint) counts. A panel taller than the room left is cut to it; content
    // that must stay reachable scrolls inside the panel.
    void setPanel(QWidget *panel, const Limits &limits, std::function<int(int)> naturalHeight = {});
    QWidget *panel() const { return panel_; }
    // A soft shadow under the panel, painted with the barrier: color at the
    // panel's edge, fading out over blur pixels, moved down by offsetY.
    void setPanelShadow(QColor color, int offsetY, int blur);

    // Also re-sizes the panel when content (inside the panel, e.g. the widget
    // of a scroll area) asks for a new layout.
    void followLayoutOf(QWidget *content);

    // The widget that takes the focus when the dialog opens and when the focus
    // tries to leave it. Without one: the panel's first field that takes
    // typing, else its first Tab stop, else the overlay itself.
    void setInitialFocus(QWidget *widget);

    // The button a form's Enter presses: Enter in the panel's last one-line
    // field, the one a user fills before saving, presses it as a click would,
    // unless the page gave Enter an action of its own there. Enter in the
    // other fields does what each field does with it.
    void setDefaultButton(QAbstractButton *button);

    // Shows the dialog above everything in its window and moves the focus
    // into it.
    void open();

    // The nearest open dialog that holds inside (or is inside itself); null
    // when inside is not in a dialog.
    static KvDialogOverlay *of(const QWidget *inside);

    // Closes with value (an empty std::any: no value). Only the first close
    // counts.
    void closeWith(std::any value);
    void dismiss() { closeWith({}); }
    bool isClosed() const { return outcome_->done; }

    struct Outcome
    {
        bool done = false;
        std::any value;
        std::coroutine_handle<> waiter;
    };

    // Awaitable for the closing value, for one waiting coroutine. It outlives
    // the overlay: the waiter resumes on the next turn of the event loop after
    // the close, never inside the click or the destructor that closed it.
    class Closed
    {
    public:
        explicit Closed(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}
        bool await_ready() const noexcept { return outcome_->done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { outcome_->waiter = waiter; }
        std::any await_resume() { return std::move(outcome_->value); }

    private:
        std::shared_ptr<Outcome> outcome_;
    };
    Closed closed() const { return Closed(outcome_); }

signals:
    // Emitted once, when the dialog closes by a user action or closeWith.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void focusInside();
    QWidget *firstField() const;
    QLineEdit *lastLineField() const;
    void onFocusChanged(QWidget *now);
    bool isTopmost() const;
    static void finish(Outcome &outcome, std::any value);

    std::shared_ptr<Outcome> outcome_ = std::make_shared<Outcome>();
    QColor barrier_;
    QColor shadowColor_;
    int shadowOffsetY_ = 0;
    int shadowBlur_ = 0;
    QPointer<QWidget> window_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> initialFocus_;
    QPointer<QAbstractButton> defaultButton_;
    QPointer<QWidget> focusBefore_;
    Limits limits_;
    std::function<int(int)> naturalHeight_;
    quint64 order_ = 0;
    bool pressOnBarrier_ = false;
    QMetaObject::Connection focusWatch_;
};

} // namespace vamlor::ui
