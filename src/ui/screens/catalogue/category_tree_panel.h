#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vamlor::models {
class CatalogueBrowser;
}

namespace vamlor::ui {

class KvButton;
class KvInput;
class KvSuggestAnchor;

// The category and substance tree beside the catalogue list: a substance
// search, the drug tree (read only, its ATC categories open into active
// substances), the non-drug tree and a field to add a non-drug category. A
// view of the page model's tree; every row is a button, so the whole tree is
// reachable by keyboard.
class CategoryTreePanel : public QWidget
{
    Q_OBJECT

public:
    explicit CategoryTreePanel(models::CatalogueBrowser *model, QWidget *parent = nullptr);

    KvInput *searchField() const { return search_; }
    KvSuggestAnchor *searchAnchor() const { return anchor_; }
    KvInput *newCategoryField() const { return newCategory_; }
    KvButton *addButton() const { return add_; }
    // The row buttons now shown, in order (labels of category and substance rows).
    QList<QWidget *> rowWidgets() const { return rowWidgets_; }
    // The button of the row with this label; null when not shown.
    QWidget *rowButton(const QString &label) const;
    QWidget *rowArrow(const QString &label) const;

private:
    void scheduleRebuild();
    void rebuild();
    void rebuildSuggestions();

    QPointer<models::CatalogueBrowser> model_;
    KvInput *search_ = nullptr;
    KvSuggestAnchor *anchor_ = nullptr;
    QWidget *rowsBox_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
    KvInput *newCategory_ = nullptr;
    KvButton *add_ = nullptr;
    QList<QWidget *> rowWidgets_;
    bool rebuildPending_ = false;
};

} // namespace vamlor::ui
