#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace vamlor::ui {

// The badge colour kinds; pages colour badges only through these.
enum class KvBadgeKind { green, red, blue, orange, gray };

// A coloured pill with a short text, only as large as its content.
class KvBadge : public QWidget
{
    Q_OBJECT

public:
    KvBadge(const QString &text, const QColor &background, const QColor &foreground,
            double fontSizeUnits = 13, QWidget *parent = nullptr);

    // A badge in a kind's colours at size 13.
    static KvBadge *of(const QString &text, KvBadgeKind kind, QWidget *parent = nullptr);
    // The width, in layout units, of a grid column with the kit's cell
    // padding that shows each of the texts as a badge whole; at least
    // atLeast.
    static double columnUnits(const QStringList &texts, double atLeast);
    // Background and text colour of a kind.
    static QPair<QColor, QColor> colorsOf(KvBadgeKind kind);
    // The kind a model names by colour ("green", "red", "blue", "orange",
    // "gray"); fallback for any other name.
    static KvBadgeKind kindNamed(QStringView name, KvBadgeKind fallback);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    QColor background() const { return background_; }
    QColor foreground() const { return foreground_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor background_;
    QColor foreground_;
};

} // namespace vamlor::ui
