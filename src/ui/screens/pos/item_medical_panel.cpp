/*
 * Shows the monograph of one item as section chips, a text and a source line, or a message when
 * there is none. Choosing an item only starts the model's load; the model's changed signal then
 * runs rebuild, which reads everything afresh from the model. A chip click takes the same way
 * round: it sets the tab in the model and leaves the widgets alone.
 */
#include "ui/screens/pos/item_medical_panel.h"

#include "core/async/detach.h"
#include "models/pos/item_medical_info.h"
#include "ui/kit/kv_button.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ItemMedicalInfo;

namespace {

QLabel *plainTextLabel(QWidget *parent)
{
    // QLabel guesses the format by default; as plain text, a "<" in the catalogue's words is never
    // read as markup.
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

void colour(QLabel *l, QRgb rgb)
{
    // The colour is 0xAARRGGBB with its alpha kept, so the top byte must be FF for an opaque text.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(rgb));
    l->setPalette(p);
}

} // namespace

ItemMedicalPanel::ItemMedicalPanel(models::ItemCatalogueSource *source, QWidget *parent)
    : QWidget(parent), model_(new ItemMedicalInfo(source, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(6), px(6), px(6), px(6));
    layout->setSpacing(px(6));
    message_ = plainTextLabel(this);
    chips_ = new QWidget(this);
    auto *grid = new QGridLayout(chips_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(4));
    text_ = plainTextLabel(this);
    QFont f = text_->font();
    f.setPixelSize(px(14));
    text_->setFont(f);
    source_ = plainTextLabel(this);
    colour(source_, 0xFF757575);
    layout->addWidget(message_);
    layout->addWidget(chips_);
    layout->addWidget(text_);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    layout->addWidget(rule);
    layout->addWidget(source_);
    layout->addStretch(1);
    connect(model_, &ItemMedicalInfo::changed, this, &ItemMedicalPanel::rebuild);
    // Comes last because rebuild touches every label and the chips' grid.
    rebuild();
}

void ItemMedicalPanel::showItem(const js::Record &item)
{
    async::detach(model_->load(item));
}

void ItemMedicalPanel::rebuild()
{
    const bool has = model_->monograph().has_value();
    message_->setVisible(!has && !model_->message().isEmpty());
    message_->setText(model_->message());
    colour(message_, model_->isError() ? 0xFFC62828 : 0xFF757575);

    auto *grid = static_cast<QGridLayout *>(chips_->layout());
    while (QLayoutItem *item = grid->takeAt(0)) {
        // A chip or row may be the one whose click led here.
        if (QWidget *w = item->widget()) {
            // Hidden at once, since deleteLater leaves the old chip in place until control is back
            // in the event loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int i = 0;
    for (const auto &[key, title] : model_->tabs()) {
        auto *chip = new KvButton(title, chips_);
        chip->setSmall(true);
        chip->setBold(true);
        const bool active = key == model_->tab();
        chip->setColor(active ? KvBtnColor::blue : KvBtnColor::ghost);
        const QString k = key;
        ItemMedicalInfo *model = model_;
        chip->setOnPressed([model, k] { model->setTab(k); });
        // Two to a row: the fourth chip (i = 3) goes to row 1, column 1.
        grid->addWidget(chip, i / 2, i % 2);
        ++i;
    }
    chips_->setVisible(has);
    text_->setVisible(has);
    source_->setVisible(has);
    if (has) {
        const bool ltr = model_->isLeftToRight();
        text_->setLayoutDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
        // Without AlignAbsolute Qt mirrors left and right in a right-to-left label, and Arabic
        // text would end up on the left.
        text_->setAlignment((ltr ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignTop);
        text_->setText(model_->sectionText());
        source_->setText(model_->sourceLine());
    }
}

} // namespace vamlor::ui
