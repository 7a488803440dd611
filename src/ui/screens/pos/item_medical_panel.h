#pragma once

#include "core/js/value.h"

#include <QWidget>

class QLabel;

namespace vamlor::models {
class ItemCatalogueSource;
class ItemMedicalInfo;
}

namespace vamlor::ui {

class KvFlowLayout;

// The medical tab of the item information: the monograph's sections as chips
// (two to a row; click, Enter or Space shows one), the section's text in the
// monograph's direction and the line naming its source; or the load's message.
class ItemMedicalPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ItemMedicalPanel(models::ItemCatalogueSource *source = nullptr, QWidget *parent = nullptr);

    void showItem(const js::Record &item);
    models::ItemMedicalInfo &model() { return *model_; }
    QLabel *textLabel() const { return text_; }

private:
    void rebuild();

    models::ItemMedicalInfo *model_;
    QLabel *message_;
    QWidget *chips_;
    QLabel *text_;
    QLabel *source_;
};

} // namespace vamlor::ui
