#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QUrl>
#include <QWidget>

#include <optional>

class QNetworkAccessManager;

namespace vamlor::ui {

// A medicine picture loaded from the network, scaled to lie wholly inside its
// box and centred. Once the picture shows, the product word is painted over
// it as a watermark; nothing is painted while it loads, and a picture that
// cannot be loaded or decoded shows the page's error element instead, without
// watermark. Loaded pictures are kept in a small cache shared by all.
//
// The widget may go away while its picture loads: the request is then
// aborted and its answer ignored.
class DrugImage : public QWidget
{
    Q_OBJECT

public:
    enum class State { empty, loading, shown, failed };

    explicit DrugImage(QWidget *parent = nullptr);
    ~DrugImage() override;

    // Starts loading (a cached picture shows at once). Setting the address
    // shown now does nothing.
    void setImageUrl(const QString &url);
    const QString &imageUrl() const { return url_; }

    // The box in layout units; none: the picture's own size.
    void setBoxSize(std::optional<QSizeF> units);
    // Scales the picture to cover the whole box, cut at two sides and
    // centred, instead of lying wholly inside it.
    void setCover(bool cover);

    // Shown instead of the picture when loading fails (an empty box, a faded
    // picture glyph, a pill emoji). Takes ownership.
    void setErrorWidget(QWidget *widget);

    State state() const { return state_; }
    const QImage &image() const { return image_; }

    // Paints the product word rising 30 degrees across a box of the given
    // size (nothing on a box without area).
    static void paintWatermark(QPainter &painter, const QSizeF &box);

    // The manager all pictures load through; tests give their own. Not owned;
    // null restores the built-in one.
    static void setNetworkAccessManager(QNetworkAccessManager *manager);
    // Forgets every cached picture.
    static void clearCache();

    QSize sizeHint() const override;

signals:
    // The load ended: the picture shows (true) or the error element (false).
    void loadFinished(bool shown);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load(QUrl url, quint64 generation);
    void setState(State state);
    void placeErrorWidget();

    QString url_;
    std::optional<QSizeF> box_;
    bool cover_ = false;
    QPointer<QWidget> errorWidget_;
    QImage image_;
    State state_ = State::empty;
    quint64 generation_ = 0;
};

} // namespace vamlor::ui
