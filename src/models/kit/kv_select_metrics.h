#pragma once

#include <QStringList>

#include <functional>
#include <optional>

namespace vamlor::models {

// Size rules of the two selects. Widths and heights are layout units; the
// caller supplies the text measure (a label's one-line width in layout units
// at the select's font), so the rules stay free of fonts and widgets.
class KvSelectMetrics
{
public:
    using Measure = std::function<double(const QString &)>;

    // The widest label (0 for none).
    static double widestLabel(const QStringList &labels, const Measure &measure);

    // The width a form select needs for its widest label: the label, the
    // arrow (26) and the frame (1.6). No labels gives 27.6.
    static double selectNaturalWidth(const QStringList &labels, const Measure &measure);

    // The width of a native-looking select: start padding, frame (1.6), text
    // inset (4), widest label, end padding and the arrow box (16.4); at least
    // minWidth when given.
    static double nativeNaturalWidth(const QStringList &labels, const Measure &measure, double paddingStart,
                                     double paddingEnd, std::optional<double> minWidth = std::nullopt);

    // The height of a native-looking select at font size f on a screen of the
    // given device pixel ratio: the font's ascent and descent are rounded to
    // device pixels the way a browser does (halves away from zero), then the
    // frame (1.6 twice) and the vertical padding are added. 25.2 for f = 14,
    // ratio 1 and no padding.
    static double nativeHeight(double fontSize, double devicePixelRatio, double paddingTop,
                               double paddingBottom);

    // The option shown for a value: its index among values, else the first
    // option (0), so the select is never empty; -1 only for no options.
    static int nativeShownIndex(const QStringList &values, const QString &value);
};

} // namespace vamlor::models
