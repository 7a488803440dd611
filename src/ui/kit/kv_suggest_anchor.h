#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace vamlor::ui {

class AnchoredOverlay;
class KvSuggestItem;

// Wraps a field (usually a KvInput) and hangs the page's suggestion rows under
// it. The anchor decides nothing about what is suggested: the page searches,
// gives the rows (setItems) and takes them away (clearItems). The list shows
// while the page has given rows — an empty list shows an empty framed box —
// and dismissed() tells the page about each mouse press outside the field and
// the list while it has rows; the anchor does not hide the list by itself.
//
// The list never takes the focus: clicking a row leaves the keyboard in the
// field. While the list shows, the field's Up and Down keys light the
// previous and next row that has an action and Enter runs the lit row
// (Enter with no row lit goes to the field as usual).
class KvSuggestAnchor : public QWidget
{
    Q_OBJECT

public:
    // Takes field into the anchor's layout.
    explicit KvSuggestAnchor(QWidget *field, QWidget *parent = nullptr);
    ~KvSuggestAnchor() override;

    QWidget *field() const { return field_; }

    // Replaces the rows (the anchor takes ownership) and shows the list. Old
    // rows are deleted later, so a row may replace the list from its own
    // action.
    void setItems(const QList<QWidget *> &rows);
    // No suggestions: hides the list and stops reporting outside presses.
    void clearItems();
    bool hasItems() const { return hasItems_; }
    const QList<QPointer<QWidget>> &items() const { return rows_; }

    // The list's greatest height in layout units (200 on most pages).
    void setMaxHeight(double units);
    // A soft shadow under the list (on by default).
    void setShadow(bool shadow);

    // The row lit by the arrow keys, or -1.
    int highlightedIndex() const { return highlighted_; }

    // The list's frame and placement (border, shadow, width, corner).
    AnchoredOverlay *overlay() const { return overlay_; }

    // For tests and sizing: the list box (null before it was first shown).
    QWidget *listBox() const;
    bool isListShowing() const;

signals:
    // A press outside the field and the list while there are suggestions.
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void removeRows();
    void moveHighlight(int step);
    KvSuggestItem *itemAt(int index) const;

    QWidget *field_;
    AnchoredOverlay *overlay_;
    QList<QPointer<QWidget>> rows_;
    bool hasItems_ = false;
    int highlighted_ = -1;
};

} // namespace vamlor::ui
