/*
 * Builds the catalogue page's information panel once in the constructor, then redraws it from the
 * page model on each changed signal. The redraw updates the title, rebuilds the overview only when
 * the material's JSON differs from the one last shown, and renews the monograph and the
 * alternatives every time. Both blocks sit in one grid, which is rearranged when the panel's width
 * crosses a limit. Input goes the other way: a tab click hands its key to the model, a click on
 * the picture opens it enlarged, and a click on a barcode copies it.
 */
#include "ui/screens/catalogue/material_info_panel.h"

#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "core/catalogue/drug_monographs.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/catalogue/catalogue_browser.h"
#include "models/catalogue/catalogue_material.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/screens/catalogue/button_literal.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::CatalogueMaterial;

namespace {

// Both lengths go through px() before they enter the style sheet. Successive arg calls fill the
// lowest marker first, so px(4) becomes the padding and the caller's top the margin: top 14 gives
// margin-top px(14).
QLabel *subHeader(const QString &title, int top = 0)
{
    auto *l = new KvPlainLabel(
        title, QStringLiteral("font-weight:bold;color:#607D8B;border-bottom:1px solid #E0E0E0;"
                              "padding-bottom:%1px;margin-top:%2px;")
                   .arg(px(4))
                   .arg(px(top)));
    return l;
}

// Empties a layout but keeps the layout itself, so the refresh methods can fill it again. Deleting
// a layout does not delete the widgets it arranged, so nested layouts such as the price row are
// emptied by recursion first.
void clearLayout(QLayout *layout)
{
    // takeAt(0) removes the item and moves the others down, so the loop ends with a null item when
    // nothing is left.
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The widget goes through deleteLater, so one that is still handling an event is not
        // destroyed under its own handler.
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // A nested layout is its own layout item, so this frees it after its contents are gone. A
        // stretch has neither widget nor layout and is simply freed here.
        delete item;
    }
}

// The enlarged picture over a dark barrier; a click anywhere closes it.
void zoomImage(QWidget *context, const QString &address, const QString &name)
{
    auto *dialog = new QDialog(context->window(), Qt::FramelessWindowHint);
    // No pointer to the dialog is kept and open() returns at once, so closing is what frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a translucent window the alpha in the background colour could not show the page
    // beneath; 204 of 255 is 80% dark.
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setStyleSheet(QStringLiteral("QDialog{background:rgba(0,0,0,204);}"));
    dialog->setGeometry(context->window()->geometry());
    dialog->setCursor(Qt::PointingHandCursor);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(px(24), px(24), px(24), px(24));
    auto *image = new DrugImage;
    image->setImageUrl(address);
    image->setStyleSheet(QStringLiteral("background:white;border-radius:8px;"));
    image->setErrorWidget(
        new KvPlainLabel(QStringLiteral("💊"), QStringLiteral("font-size:64px;color:#BBBBBB;")));
    v->addWidget(image, 1);
    auto *caption = new KvPlainLabel(name, QStringLiteral("color:white;font-weight:600;"));
    caption->setAlignment(Qt::AlignCenter);
    v->addWidget(caption);
    // An invisible button over the whole dialog catches the click wherever it lands. It is outside
    // the layout, so its size is copied from the dialog, which must already have its final
    // geometry.
    auto *closer = new QPushButton(dialog);
    closer->setFlat(true);
    closer->setGeometry(dialog->rect());
    closer->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    QObject::connect(closer, &QPushButton::clicked, dialog, &QDialog::close);
    // The button has to lie above the picture and the caption, or they would be hit first and a
    // click on them might not close the dialog.
    closer->raise();
    dialog->open();
}

} // namespace

// The model is held through a QPointer, so the panel can outlive it; the handlers here check the
// pointer before they use it.
MaterialInfoPanel::MaterialInfoPanel(models::CatalogueBrowser *model, QWidget *parent)
    : QWidget(parent), model_(model)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(px(8));
    title_ = new KvPlainLabel(QString(), QStringLiteral("font-weight:bold;"));
    title_->setAlignment(Qt::AlignCenter);
    outer->addWidget(title_);

    // Common parent of the two blocks. Its grid is set near the end, and placeBlocks finds that
    // grid again through overview_'s parent, so both blocks must stay direct children of this
    // widget.
    auto *blocks = new QWidget;
    outer->addWidget(blocks);

    // Overview block.
    overview_ = new QWidget(blocks);
    auto *ov = new QVBoxLayout(overview_);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(px(6));
    pictureBox_ = new QWidget;
    pictureBox_->setFixedSize(px(240), px(240));
    // The #pictureBox selector matches this name, which keeps the border and the grey background
    // on the box and off the widgets inside it.
    pictureBox_->setObjectName(QStringLiteral("pictureBox"));
    pictureBox_->setAttribute(Qt::WA_StyledBackground);
    pictureBox_->setStyleSheet(QStringLiteral("#pictureBox{background:#F5F5F5;border:1px solid #E0E0E0;border-radius:8px;}"));
    auto *pb = new QGridLayout(pictureBox_);
    pb->setContentsMargins(0, 0, 0, 0);
    picture_ = new DrugImage;
    picture_->setBoxSize(QSizeF(240, 240));
    picture_->setErrorWidget(
        new KvPlainLabel(QStringLiteral("💊"), QStringLiteral("font-size:48px;color:#CCCCCC;")));
    pill_ = new KvPlainLabel(QStringLiteral("💊"), QStringLiteral("font-size:48px;color:#CCCCCC;"));
    pill_->setAlignment(Qt::AlignCenter);
    // Picture and pill share one grid cell and lie on top of each other; refreshOverview shows one
    // of them, depending on whether the material has a picture address.
    pb->addWidget(picture_, 0, 0);
    pb->addWidget(pill_, 0, 0);
    // Both are watched because a release over the picture is delivered to picture_, while one on
    // the margin around it is delivered to the box.
    pictureBox_->installEventFilter(this);
    picture_->installEventFilter(this);
    ov->addWidget(pictureBox_, 0, Qt::AlignHCenter);
    subtitle_ = new KvPlainLabel(QString(), QStringLiteral("color:#777777;"));
    subtitle_->setAlignment(Qt::AlignCenter);
    ov->addWidget(subtitle_);
    ov->addWidget(subHeader(QStringLiteral("نظرة عامة")));
    fieldsBox_ = new QWidget;
    fieldsLayout_ = new QVBoxLayout(fieldsBox_);
    fieldsLayout_->setContentsMargins(0, 0, 0, 0);
    fieldsLayout_->setSpacing(px(6));
    ov->addWidget(fieldsBox_);
    ov->addStretch(1);

    // Medical block.
    medical_ = new QWidget(blocks);
    auto *md = new QVBoxLayout(medical_);
    md->setContentsMargins(0, 0, 0, 0);
    md->setSpacing(px(6));
    md->addWidget(subHeader(QStringLiteral("🧠 معلومات طبية")));
    tabs_ = new KvMiniTabs;
    md->addWidget(tabs_);
    status_ = new KvPlainLabel(QString());
    md->addWidget(status_);
    body_ = new QPlainTextEdit;
    body_->setReadOnly(true);
    body_->setMaximumHeight(px(360));
    body_->setMinimumHeight(px(160));
    md->addWidget(body_);
    source_ = new KvPlainLabel(QString(), QStringLiteral("color:#888888;border-top:1px solid #EEEEEE;"));
    md->addWidget(source_);
    md->addWidget(subHeader(QStringLiteral("🔄 البدائل"), 14));
    auto *altScroll = new QScrollArea;
    altScroll->setWidgetResizable(true);
    altScroll->setFrameShape(QFrame::NoFrame);
    altScroll->setMaximumHeight(px(430));
    altScroll->setMinimumHeight(px(220));
    altScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    alternatives_ = new QWidget;
    altLayout_ = new QVBoxLayout(alternatives_);
    altLayout_->setContentsMargins(0, 0, px(8), 0);
    altLayout_->setSpacing(px(4));
    altScroll->setWidget(alternatives_);
    md->addWidget(altScroll);
    md->addStretch(1);

    // Created only after both blocks exist and before placeBlocks, which casts the parent's layout
    // to this type.
    auto *grid = new QGridLayout(blocks);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(px(18));
    grid->setVerticalSpacing(px(18));

    // The tab bar reports a position and the model wants a key. tabKeys_ is stored together with
    // the labels in refreshMedical, so both have the same order; the range check covers an index
    // with no key.
    connect(tabs_, &KvMiniTabs::tabClicked, this, [this](int index) {
        if (model_ && index >= 0 && index < tabKeys_.size())
            model_->selectTab(tabKeys_.at(index));
    });
    connect(model, &models::CatalogueBrowser::changed, this, &MaterialInfoPanel::refresh);
    // Uses the initial side-by-side setting, as the real width is not known yet; resizeEvent moves
    // the blocks if the panel turns out narrow.
    placeBlocks();
    refresh();
}

void MaterialInfoPanel::placeBlocks()
{
    // The static cast holds only while the parent's layout is the QGridLayout from the
    // constructor; another layout class there would make this undefined behaviour.
    auto *grid = static_cast<QGridLayout *>(overview_->parentWidget()->layout());
    // removeWidget only takes a block out of the grid; the block keeps its parent and contents. On
    // the first call neither block is in the grid and nothing happens.
    grid->removeWidget(overview_);
    grid->removeWidget(medical_);
    // Side by side the medical block comes first (at the right).
    if (sideBySide_) {
        grid->addWidget(medical_, 0, 0);
        grid->addWidget(overview_, 0, 1);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    } else {
        grid->addWidget(overview_, 0, 0);
        grid->addWidget(medical_, 1, 0);
        // Column 1 is empty when stacked. Left at stretch 1 from the side-by-side layout, it would
        // still claim half of the width.
        grid->setColumnStretch(1, 0);
    }
}

// The blocks move only when the limit is crossed, not on every resize. A width of exactly px(700)
// counts as narrow and gives the stacked layout. The flag is stored first because placeBlocks
// reads it.
void MaterialInfoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool side = width() > px(700);
    if (side != sideBySide_) {
        sideBySide_ = side;
        placeBlocks();
    }
}

bool MaterialInfoPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Which mouse button was released is not looked at. Without a model or a selected material the
    // event goes on to the default handling.
    if ((watched == pictureBox_ || watched == picture_) && event->type() == QEvent::MouseButtonRelease && model_
        && model_->selectedMaterial()) {
        // The address is read from the model at the moment of the click, so it belongs to the
        // current selection and not to an earlier one.
        const QString address = CatalogueMaterial::pictureAddress(*model_->selectedMaterial());
        if (!address.isEmpty())
            zoomImage(this, address, CatalogueMaterial::nameText(*model_->selectedMaterial()));
        // The release is consumed even when there is no picture to enlarge. This also stops a
        // click on the picture from reaching the box and opening a second dialog.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Slot for the model's changed signal. The methods it calls use model_ without a check of their
// own, so they rely on the one made here.
void MaterialInfoPanel::refresh()
{
    if (!model_)
        return;
    const auto &m = model_->selectedMaterial();
    const QString titleText = m ? CatalogueMaterial::nameText(*m) : models::CatalogueBrowser::noSelectionText();
    if (title_->text() != titleText)
        title_->setText(titleText);
    // The whole record as JSON serves as the comparison key, so an edit to any stored value of the
    // same material also rebuilds the overview. Changes that touch only the monograph or
    // alternatives leave the overview's widgets, and the keyboard focus on a barcode button,
    // alone.
    const QString key = m ? QString::fromUtf8(js::toJson(*m)) : QString();
    if (key != shownMaterialKey_) {
        shownMaterialKey_ = key;
        refreshOverview();
    }
    refreshMedical();
    refreshAlternatives();
}

void MaterialInfoPanel::refreshOverview()
{
    clearLayout(fieldsLayout_);
    const auto &m = model_->selectedMaterial();
    const QString address = m ? CatalogueMaterial::pictureAddress(*m) : QString();
    picture_->setVisible(!address.isEmpty());
    pill_->setVisible(address.isEmpty());
    picture_->setImageUrl(address);
    pictureBox_->setToolTip(address.isEmpty() ? QString() : QStringLiteral("اضغط لتكبير الصورة"));
    pictureBox_->setCursor(address.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    subtitle_->setVisible(m.has_value());
    if (!m) {
        fieldsLayout_->addWidget(new KvPlainLabel(models::CatalogueBrowser::chooseFirstText()));
        return;
    }
    subtitle_->setText(CatalogueMaterial::subtitle(*m));

    auto *prices = new QHBoxLayout;
    const acc::CatalogueMaterialView material(*m);
    // A missing price is passed on as a default js::Value, so moneyText decides what is shown and
    // the column is still there.
    const auto priceBox = [&](const QString &label, const std::optional<js::Value> &price, const QString &color) {
        auto *v = new QVBoxLayout;
        v->addWidget(new KvPlainLabel(label, QStringLiteral("color:#888888;")));
        v->addWidget(new KvPlainLabel(CatalogueMaterial::moneyText(price.value_or(js::Value())),
                                      QStringLiteral("font-weight:bold;color:%1;").arg(color)));
        prices->addLayout(v);
    };
    priceBox(QStringLiteral("سعر العموم"), material.salePrice(), QStringLiteral("#2E7D32"));
    priceBox(QStringLiteral("سعر النت"), material.costPrice(), QStringLiteral("#222222"));
    // The price row must be the first item in the layout; the position of the barcode row below
    // counts on it.
    fieldsLayout_->addLayout(prices);

    const auto fields = CatalogueMaterial::overviewFields(*m);
    // Compares the label text itself, so the wording here must match the one overviewFields gives,
    // or the barcode row moves up by one place.
    const bool hasEnglish = !fields.isEmpty() && fields.first().label == u"الاسم الإنجليزي";
    for (const auto &f : fields)
        fieldsLayout_->addWidget(new KvPlainLabel(f.label + QStringLiteral(": ") + f.value));
    // The barcodes, each one copied by a click, after the English name.
    auto *codes = new QHBoxLayout;
    codes->addWidget(new KvPlainLabel(QStringLiteral("الباركود:"), QStringLiteral("font-weight:bold;")));
    const QStringList barcodes = acc::materialBarcodes(*m);
    if (barcodes.isEmpty())
        codes->addWidget(new KvPlainLabel(QStringLiteral("—")));
    // Each click handler holds its own copy of the code, so the clipboard gets the raw barcode and
    // not the text prepared for the button.
    for (const QString &code : barcodes) {
        auto *b = new QPushButton(buttonLiteral(code));
        b->setFlat(true);
        b->setLayoutDirection(Qt::LeftToRight);
        b->setToolTip(QStringLiteral("اضغط لنسخ الباركود"));
        b->setStyleSheet(QStringLiteral("QPushButton{color:#1565C0;border:none;}"));
        connect(b, &QPushButton::clicked, this, [code] { QApplication::clipboard()->setText(code); });
        codes->addWidget(b);
    }
    codes->addStretch(1);
    // Item 0 is the price row and item 1 the first field. With the English name at 1 the barcodes
    // go in at 2; without it they go in at 1, straight after the prices. The fields must be added
    // before this, or position 2 might not exist.
    fieldsLayout_->insertLayout(hasEnglish ? 2 : 1, codes);
    const QString note = CatalogueMaterial::compositionNote(*m);
    if (!note.isEmpty())
        fieldsLayout_->addWidget(new KvPlainLabel(note, QStringLiteral("color:#888888;")));
    const QString description = acc::CatalogueMaterialView(*m).givenDescription();
    if (!description.isEmpty())
        fieldsLayout_->addWidget(
            new KvPlainLabel(description, QStringLiteral("color:#777777;border-top:1px solid #EEEEEE;")));
}

// Switches between two states: without a monograph only the status line is visible, with one the
// tabs, text and source replace it. Each branch sets the visibility of all four widgets, so the
// previous state does not matter.
void MaterialInfoPanel::refreshMedical()
{
    const auto &m = model_->selectedMaterial();
    const auto &mono = model_->monograph();
    if (!mono) {
        tabs_->setVisible(false);
        body_->setVisible(false);
        source_->setVisible(false);
        const QString text = m ? model_->medicalStatus() : models::CatalogueBrowser::chooseFirstText();
        status_->setVisible(true);
        if (status_->text() != text)
            status_->setText(text);
        // Red needs both an error and a selected material; the prompt to choose one first stays
        // grey even if the model still reports an error.
        status_->setStyleSheet(model_->medicalError() && m ? QStringLiteral("color:#C62828;")
                                                           : QStringLiteral("color:#777777;"));
        return;
    }
    status_->setVisible(false);
    const auto tabs = catalogue::monographTabs(*mono);
    QStringList keys;
    QStringList titles;
    for (const auto &[key, title] : tabs) {
        keys << key;
        titles << title;
    }
    // Keys and labels are replaced together, which keeps tabKeys_ valid for the tab click handler.
    // Unchanged keys leave the existing tabs in place.
    if (keys != tabKeys_) {
        tabKeys_ = keys;
        tabs_->setLabels(titles);
    }
    // Must follow setLabels, since the position refers to the new tabs. A model key that is not
    // among them gives -1.
    tabs_->setSelected(int(keys.indexOf(model_->tabKey())));
    tabs_->setVisible(true);
    const bool ltr = catalogue::monographIsLtr(*mono);
    body_->setLayoutDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
    // defaultTextOption returns a copy, so the changed option has to be set back on the document.
    // The widget's own layout direction is set separately above.
    QTextOption option = body_->document()->defaultTextOption();
    option.setTextDirection(ltr ? Qt::LeftToRight : Qt::RightToLeft);
    option.setAlignment(ltr ? Qt::AlignLeft : Qt::AlignRight);
    body_->document()->setDefaultTextOption(option);
    const QString text = catalogue::monographSection(*mono, model_->tabKey());
    // setPlainText resets the cursor and the scroll position, so equal text is not set again; a
    // refresh for another reason then keeps the reader's place.
    if (body_->toPlainText() != text)
        body_->setPlainText(text);
    body_->setVisible(true);
    source_->setText(catalogue::substanceSourceText(*mono));
    source_->setVisible(true);
}

// Rebuilds the whole list at each refresh, with no comparison as in the overview. With a material
// selected but the list not marked as shown, the box stays empty.
void MaterialInfoPanel::refreshAlternatives()
{
    clearLayout(altLayout_);
    if (!model_->selectedMaterial()) {
        altLayout_->addWidget(new KvPlainLabel(models::CatalogueBrowser::chooseFirstText()));
        return;
    }
    const auto &alt = model_->alternatives();
    if (!alt.shown)
        return;
    for (const models::AlternativeEntry &e : alt.entries) {
        using K = models::AlternativeEntry::Kind;
        // The failed flag belongs to the whole reply and not to one entry, so it turns every note
        // red and leaves headings and rows as they are.
        if (e.kind == K::note) {
            altLayout_->addWidget(new KvPlainLabel(e.text, alt.failed ? QStringLiteral("color:#C62828;")
                                                                      : QStringLiteral("color:#777777;")));
        } else if (e.kind == K::heading) {
            altLayout_->addWidget(new KvPlainLabel(
                e.text, QStringLiteral(
                            "color:#C62828;font-weight:bold;border-bottom:2px solid #FFCDD2;margin-top:%1px;")
                            .arg(px(e.topMargin))));
        } else {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, px(4), 0, px(4));
            auto *v = new QVBoxLayout;
            // Builds one line and skips empty parts with their punctuation: name X, strength 5 and
            // maker Y give "X (5) — Y", and without a strength "X — Y".
            QString line = e.name;
            if (!e.strength.isEmpty())
                line += QStringLiteral(" (") + e.strength + u')';
            if (!e.manufacturer.isEmpty())
                line += QStringLiteral(" — ") + e.manufacturer;
            v->addWidget(new KvPlainLabel(line));
            for (const QString &code : e.barcodes) {
                auto *b = new QPushButton(buttonLiteral(code));
                b->setFlat(true);
                b->setLayoutDirection(Qt::LeftToRight);
                b->setToolTip(QStringLiteral("اضغط لنسخ الباركود"));
                b->setStyleSheet(QStringLiteral("QPushButton{color:#1565C0;border:none;text-align:right;}"));
                connect(b, &QPushButton::clicked, this, [code] { QApplication::clipboard()->setText(code); });
                v->addWidget(b);
            }
            // Stretch 1 gives the spare width to the names, so the price keeps its natural width
            // at the edge of the row.
            h->addLayout(v, 1);
            h->addWidget(new KvPlainLabel(e.price, QStringLiteral("color:#2E7D32;font-weight:600;")));
            row->setStyleSheet(QStringLiteral("border-bottom:1px solid #F0F0F0;"));
            altLayout_->addWidget(row);
        }
    }
}

} // namespace vamlor::ui
