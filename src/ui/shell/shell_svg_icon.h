#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace vamlor::ui {

// A toolbar icon: an SVG drawing on a 32-unit view box whose <text> elements
// the icon draws itself (centred on x, baseline at y, right to left, in the
// application font), so Arabic letters are shaped by the text engine and
// drawn exactly once.
class ShellSvgIcon : public QWidget
{
    Q_OBJECT

public:
    struct SvgText
    {
        QString text;
        double x = 0;
        double y = 0;
        double fontSize = 16;
        QColor color;
        bool bold = false;
    };

    // size in layout units (34 in the toolbar).
    ShellSvgIcon(const QString &svg, double size, QWidget *parent = nullptr);
    ~ShellSvgIcon() override;

    // The SVG of an icon key; "note" for a key without one.
    static QString svgFor(const QString &iconKey);
    static QStringList iconKeys();
    static QList<SvgText> textsOf(const QString &svg);
    // "#rgb", "#rrggbb", "white" or none (white); anything else opaque black.
    static QColor colorOf(const std::optional<QString> &fill);
    const QList<SvgText> &texts() const { return texts_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<SvgText> texts_;
    QSvgRenderer *renderer_ = nullptr;
};

} // namespace vamlor::ui
