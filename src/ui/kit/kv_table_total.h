#pragma once

#include <QList>
#include <QMarginsF>
#include <QPair>
#include <QString>
#include <QWidget>

class QLabel;

namespace vamlor::ui {

// The grey strip of labelled totals under a grid. Items are (label, value)
// texts: a grey label (left out when empty) and the value in a white box,
// laid out left to right. The pieces wrap into lines held at the end edge
// (the left of a right-to-left page). Unbordered, it has no top line, so it
// joins the bottom of a KvTableWrap.
class KvTableTotal : public QWidget
{
public:
    explicit KvTableTotal(QWidget *parent = nullptr);

    void setItems(const QList<QPair<QString, QString>> &items);
    void setBordered(bool bordered);
    // Layout units; horizontal 8 and vertical 4 unless set.
    void setPadding(const QMarginsF &units);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the pieces in width (when apply); returns the height needed.
    int arrange(int width, bool apply) const;
    QMargins innerMargins() const;

    QList<QPair<QString, QString>> items_;
    QList<QWidget *> pieces_;
    bool bordered_ = false;
    QMarginsF padding_{8, 4, 8, 4};
};

} // namespace vamlor::ui
