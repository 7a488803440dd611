#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace vamlor::ui {

class KvMiniTab;

// A small tab strip. It shows the selection the page sets (an index outside
// the list selects no tab) and reports every click of a tab, the selected one
// included, through tabClicked(); the page sets the new selection. The tabs
// scroll sideways when wider than the strip.
class KvMiniTabs : public QWidget
{
    Q_OBJECT

public:
    explicit KvMiniTabs(QWidget *parent = nullptr);

    void setLabels(const QStringList &labels);
    const QStringList &labels() const { return labels_; }
    void setSelected(int index);
    int selected() const { return selected_; }

    KvMiniTab *tab(int index) const;

    QSize sizeHint() const override;

signals:
    void tabClicked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList labels_;
    int selected_ = -1;
    QScrollArea *scroll_;
    QWidget *row_;
    QHBoxLayout *rowLayout_;
    QList<KvMiniTab *> tabs_;
};

} // namespace vamlor::ui
