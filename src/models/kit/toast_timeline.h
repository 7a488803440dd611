#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace vamlor::models {

// How a notice is coloured. Pages pick the kind, never a colour.
enum class ToastKind { info, ok, error };

// The life of one toast, measured from the moment it was requested, and where
// it sits in its window. Widget-free so the schedule is checked without
// waiting on real timers.
//
// A toast is fully opaque at once (no fade-in), starts fading at 2 s, is fully
// transparent at 2.3 s and leaves its window at 2.6 s. Nothing shortens or
// extends that. Toasts are neither queued nor replaced: every toast keeps its
// own schedule. Toasts of one window are stacked, never drawn over each other
// (two messages at one place cannot be read): the oldest sits at the base and
// each later one above the ones before it; when one leaves, those above it
// move down.
class ToastTimeline
{
public:
    enum class Phase { shown, fading, transparent, removed };

    static constexpr int kFadeStartMs = 2000;
    static constexpr int kFadeMs = 300;
    static constexpr int kRemoveMs = 2600;

    // Bottom edge of the toast above the bottom of its window, in layout units.
    static constexpr double kBottomGapUnits = 40;
    // Inner spacing of the coloured box, in layout units.
    static constexpr double kPadXUnits = 20;
    static constexpr double kPadYUnits = 10;
    // Space between two stacked toasts, in layout units.
    static constexpr double kStackGapUnits = 6;

    // Phase at msSinceShown; negative times count as the moment of showing.
    static Phase phaseAt(qint64 msSinceShown);

    // Opacity in [0, 1]: 1 until the fade starts, falling linearly to 0 over
    // the fade, 0 afterwards.
    static double opacityAt(qint64 msSinceShown);

    // ARGB colour of a kind's box.
    static quint32 colorOf(ToastKind kind);

    // The box of a toast in its window, in pixels: centred across the window's
    // width, its bottom edge bottomGapPx above the window's bottom. A box wider
    // than the window is narrowed to the window (the text then wraps).
    static QRect boxRect(QSize windowPx, QSize boxPx, int bottomGapPx);
    // The bottom gap of a toast with older toasts of these heights below it
    // (pixels): the base gap, then each of them and one stacking gap.
    static int stackedBottomGap(int bottomGapPx, const QList<int> &olderHeightsPx, int stackGapPx);

    // The widest a box may be for a window width: the text wraps inside
    // (windowWidth - 2 * padX); never negative.
    static int maxTextWidth(int windowWidthPx, int padXPx);
};

} // namespace vamlor::models
