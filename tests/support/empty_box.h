#pragma once

// Finds the pictures (emoji, arrows, marks) in a text and tells whether a font
// would draw one as the empty box a font shows for a character it lacks.
// Header only: for the tests that run a GUI application.

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStringList>
#include <QStringView>
#include <QTextLayout>
#include <QWidget>

namespace vamlor::test {

// Characters drawn as pictures rather than letters: arrows, technical and
// geometric signs, dingbats and the emoji planes, each with the U+FE0F that
// may follow it.
inline QStringList pictureCharacters(QStringView text)
{
    const auto isPicture = [](char32_t c) {
        return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x25A0 && c <= 0x27BF)
               || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
    };
    QStringList out;
    const QList<uint> ucs4 = text.toUcs4();
    for (qsizetype i = 0; i < ucs4.size(); ++i) {
        const char32_t c = ucs4.at(i);
        if (!isPicture(c))
            continue;
        QString picture = QString::fromUcs4(&c, 1);
        if (i + 1 < ucs4.size() && ucs4.at(i + 1) == 0xFE0F)
            picture += QChar(0xFE0F);
        if (!out.contains(picture))
            out.append(picture);
    }
    return out;
}

namespace detail {

inline QImage drawnAlone(const QFont &font, const QString &text)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QFont sized = font;
    sized.setPixelSize(32);
    QPainter painter(&image);
    painter.setFont(sized);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

} // namespace detail

// The picture shapes to the missing glyph (index 0) of the font it falls to,
// or is drawn exactly as a character that no font has.
inline bool drawnAsEmptyBox(const QFont &font, const QString &picture)
{
    QTextLayout layout(picture, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0u))
            return true;
    }
    // U+0378 is unassigned: every font draws its empty box for it.
    return detail::drawnAlone(font, picture) == detail::drawnAlone(font, QString(QChar(0x0378)));
}

namespace detail {

// A paint device that keeps the texts drawn on it with their fonts and draws
// nothing: what a widget paints as text, whatever widget it is.
class TextRecorder final : public QPaintDevice, private QPaintEngine
{
public:
    explicit TextRecorder(QSize size) : QPaintEngine(QPaintEngine::AllFeatures), size_(size) {}
    ~TextRecorder() override = default;

    QList<std::pair<QString, QFont>> texts;

    QPaintEngine *paintEngine() const override { return const_cast<TextRecorder *>(this); }

private:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return qRound(size_.width() * 25.4 / 96);
        case PdmHeightMM:
            return qRound(size_.height() * 25.4 / 96);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default: // the dots per inch
            return 96;
        }
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append({item.text(), item.font()}); }
    Type type() const override { return QPaintEngine::User; }

    QSize size_;
};

} // namespace detail

// Each picture that root and its shown children paint as an empty box, as
// "<picture> in \"<text>\" (<family>)"; checked, when given, gets every
// picture looked at.
inline QStringList emptyBoxesIn(QWidget *root, QStringList *checked = nullptr)
{
    detail::TextRecorder recorder(root->size());
    root->render(&recorder);
    QStringList boxes;
    for (const auto &[text, font] : recorder.texts) {
        for (const QString &picture : pictureCharacters(text)) {
            if (checked && !checked->contains(picture))
                checked->append(picture);
            if (drawnAsEmptyBox(font, picture))
                boxes.append(picture + QStringLiteral(" in \"") + text + QStringLiteral("\" (") + font.family()
                             + u')');
        }
    }
    boxes.removeDuplicates();
    return boxes;
}

} // namespace vamlor::test
