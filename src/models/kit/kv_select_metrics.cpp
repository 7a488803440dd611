#include "models/kit/kv_select_metrics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vamlor::models {

namespace {

// The font's ascent and descent as fractions of its size (Vazirmatn's
// typographic metrics), which a browser rounds separately.
constexpr double kAscentPerEm = 1.025390625;
constexpr double kDescentPerEm = 0.537109375;
constexpr double kFrame = 1.6;

} // namespace

double KvSelectMetrics::widestLabel(const QStringList &labels, const Measure &measure)
{
    // Thousands of labels (a select of every customer) are not all shaped:
    // the widest is among the longest.
    constexpr qsizetype kMeasured = 24;
    QList<qsizetype> places(labels.size());
    std::iota(places.begin(), places.end(), 0);
    if (places.size() > kMeasured) {
        std::nth_element(places.begin(), places.begin() + kMeasured, places.end(),
                         [&labels](qsizetype a, qsizetype b) { return labels[a].size() > labels[b].size(); });
        places.resize(kMeasured);
    }
    double widest = 0;
    for (const qsizetype place : places)
        widest = std::max(widest, measure(labels[place]));
    return widest;
}

double KvSelectMetrics::selectNaturalWidth(const QStringList &labels, const Measure &measure)
{
    return widestLabel(labels, measure) + 26 + kFrame;
}

double KvSelectMetrics::nativeNaturalWidth(const QStringList &labels, const Measure &measure,
                                           double paddingStart, double paddingEnd,
                                           std::optional<double> minWidth)
{
    const double natural = paddingStart + kFrame + 4 + widestLabel(labels, measure) + paddingEnd + 16.4;
    if (minWidth && *minWidth > natural)
        return *minWidth;
    return natural;
}

double KvSelectMetrics::nativeHeight(double fontSize, double devicePixelRatio, double paddingTop,
                                     double paddingBottom)
{
    const double r = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // std::round rounds halves away from zero.
    const double line = std::round(kAscentPerEm * fontSize * r) + std::round(kDescentPerEm * fontSize * r);
    return line / r + kFrame + paddingTop + paddingBottom + kFrame;
}

int KvSelectMetrics::nativeShownIndex(const QStringList &values, const QString &value)
{
    if (values.isEmpty())
        return -1;
    const qsizetype at = values.indexOf(value);
    return at >= 0 ? int(at) : 0;
}

} // namespace vamlor::models
