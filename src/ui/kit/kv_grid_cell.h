#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace vamlor::ui {

// One cell of a KvGrid row: nothing, a text, a text of styled pieces, or a
// view made on demand. Texts are drawn as plain text, never interpreted.
// Cells are small values; rows of them are rebuilt by the page on every
// change and handed to the grid whole.
class KvGridCell
{
public:
    enum class Kind { Empty, Text, Runs, Widget };

    // The look of a text cell; an invalid colour or a size of 0 takes the
    // grid's (0xFF222222 at the style font size).
    struct TextStyle
    {
        QColor color;
        bool bold = false;
        double sizeUnits = 0;
        bool operator==(const TextStyle &) const = default;
    };

    // One piece of a styled text.
    struct Run
    {
        QString text;
        QColor color;
        bool bold = false;
        bool operator==(const Run &) const = default;
    };

    // Builds the cell's view, with the grid's viewport as parent. Called only
    // while the cell's row is in view; the view is deleted when the row
    // leaves the view or the cell's key changes.
    using WidgetFactory = std::function<QWidget *(QWidget *parent)>;
    // Brings an existing view up to date; called after creation and on every
    // setRows that keeps the cell's key. Setters should do nothing when a
    // value is unchanged, so focus and caret survive.
    using WidgetBinder = std::function<void(QWidget *widget)>;

    KvGridCell() = default;
    // A plain text cell (rows read naturally as lists of texts).
    KvGridCell(const QString &text); // NOLINT(google-explicit-constructor)
    KvGridCell(const char16_t *text) : KvGridCell(QString::fromUtf16(text)) {} // NOLINT

    static KvGridCell text(const QString &text) { return KvGridCell(text); }
    static KvGridCell text(const QString &text, const TextStyle &style);
    static KvGridCell runs(const QList<Run> &runs);
    // key names the view: a cell with the same key at the same place keeps
    // its view across setRows.
    static KvGridCell widget(const QString &key, WidgetFactory create, WidgetBinder bind = {});

    // This cell wrapped to cover span columns (values below 1 count as 1).
    KvGridCell spanning(int span) const;
    // This cell with a tooltip, shown while the pointer rests on it.
    KvGridCell withToolTip(const QString &toolTip) const;
    const QString &toolTip() const { return toolTip_; }

    Kind kind() const { return kind_; }
    // The text, or the pieces joined; empty for other cells.
    const QString &plainText() const { return text_; }
    const TextStyle &style() const { return style_; }
    const QList<Run> &runList() const;
    const QString &widgetKey() const { return text_; }
    const WidgetFactory &factory() const;
    const WidgetBinder &binder() const;

    // Whether the cell is wrapped to span columns (even a single one: the
    // width rules skip such cells).
    bool isColSpan() const { return colSpan_; }
    int span() const { return span_; }

    // Same kind, text, style, pieces, key and span: the row's measured height
    // still holds.
    bool sameContent(const KvGridCell &other) const;

private:
    struct Extra
    {
        QList<Run> runs;
        WidgetFactory create;
        WidgetBinder bind;
    };

    Kind kind_ = Kind::Empty;
    bool colSpan_ = false;
    int span_ = 1;
    QString text_;
    QString toolTip_;
    TextStyle style_;
    std::shared_ptr<const Extra> extra_;
};

using KvGridRow = QList<KvGridCell>;

} // namespace vamlor::ui
