/*
 * Computes a toast's phase, opacity, colour and place from its arguments alone, keeping no state
 * between calls. Phase and opacity use the same fade bounds, so they agree when given the same
 * elapsed time.
 */
#include "models/kit/toast_timeline.h"

#include <algorithm>

namespace vamlor::models {

ToastTimeline::Phase ToastTimeline::phaseAt(qint64 msSinceShown)
{
    // Thresholds are tested from the latest back, so the first one reached decides.
    if (msSinceShown >= kRemoveMs)
        return Phase::removed;
    if (msSinceShown >= kFadeStartMs + kFadeMs)
        return Phase::transparent;
    if (msSinceShown >= kFadeStartMs)
        return Phase::fading;
    return Phase::shown;
}

double ToastTimeline::opacityAt(qint64 msSinceShown)
{
    if (msSinceShown <= kFadeStartMs)
        return 1.0;
    if (msSinceShown >= kFadeStartMs + kFadeMs)
        return 0.0;
    // Halfway through the fade this gives 0.5.
    return 1.0 - double(msSinceShown - kFadeStartMs) / kFadeMs;
}

quint32 ToastTimeline::colorOf(ToastKind kind)
{
    switch (kind) {
    case ToastKind::ok:
        return 0xFF43A047;
    case ToastKind::error:
        return 0xFFD32F2F;
    case ToastKind::info:
        break;
    }
    return 0xFF2A75C6;
}

QRect ToastTimeline::boxRect(QSize windowPx, QSize boxPx, int bottomGapPx)
{
    // The inner max keeps the upper bound from going below 0, since std::clamp is undefined when
    // its bounds are reversed.
    const int width = std::clamp(boxPx.width(), 0, std::max(0, windowPx.width()));
    const int height = std::max(0, boxPx.height());
    // Integer halving puts the spare odd pixel on the right edge, as a
    // centred box does at whole-pixel positions.
    const int left = (windowPx.width() - width) / 2;
    const int top = windowPx.height() - bottomGapPx - height;
    return QRect(left, top, width, height);
}

int ToastTimeline::stackedBottomGap(int bottomGapPx, const QList<int> &olderHeightsPx, int stackGapPx)
{
    int gap = bottomGapPx;
    // With a gap of 24, older heights 40 and 50 and a spacing of 8, the result is 130.
    for (const int h : olderHeightsPx)
        gap += h + stackGapPx;
    return gap;
}

int ToastTimeline::maxTextWidth(int windowWidthPx, int padXPx)
{
    return std::max(0, windowWidthPx - 2 * padXPx);
}

} // namespace vamlor::models
