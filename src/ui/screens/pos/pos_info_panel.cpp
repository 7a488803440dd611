/*
 * Shows the selected cart line's picture above one of four tabs about its item. refresh() is the
 * way in after a change in the controller: it compares the line's stock id with shownStockId_,
 * redraws the picture, hands a new item to the catalogue panels and brings the open tab up to
 * date. setTab() only changes what the content box holds. Picture addresses arrive later from a
 * coroutine and wait in imageUrls_, and the alternatives panel's model supplies the identity shown
 * in the overview, which is rebuilt when that model changes.
 */
#include "ui/screens/pos/pos_info_panel.h"

#include "acc/views/pos_ticket_view.h"
#include "acc/views/stock_item_view.h"

#include "acc/material_link.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/pos/item_alternatives.h"
#include "models/pos/pos_controller.h"
#include "models/pos/pos_info_overview.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_section.h"
#include "ui/screens/pos/item_alternatives_panel.h"
#include "ui/screens/pos/item_medical_panel.h"
#include "ui/screens/pos/item_quick_info_dialog.h"
#include "ui/screens/pos/pos_screen_wiring.h"
#include "ui/screens/pos/pos_toast.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::PosInfoOverview;

namespace {

QString colorText(unsigned color)
{
    return u"#%1"_s.arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// A colour of 0 means none was given: the label gets no style sheet and keeps the colour it
// inherits.
QLabel *plain(const QString &text, double size, int weight = QFont::Normal, unsigned color = 0)
{
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(appFont(size, weight));
    if (color)
        l->setStyleSheet(u"color:"_s + colorText(color));
    return l;
}

} // namespace

PosInfoPanel::PosInfoPanel(models::PosController *pos, models::ItemCatalogueSource *source, QWidget *parent)
    : QWidget(parent), pos_(pos)
{
    setObjectName(u"posInfoPanel"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(px(4));
    auto *head = new KvSection(new QWidget, u"معلومات الصنف"_s);
    head->setHeaderColor(QColor::fromRgba(0xFFD32F2F));
    col->addWidget(head);

    pictureBox_ = new QStackedWidget;
    pictureBox_->setFrameShape(QFrame::StyledPanel);
    pictureBox_->setFixedHeight(px(110));
    picture_ = plain(PosInfoOverview::noLineText(), 17, QFont::Normal, 0xFFBBBBBB);
    picture_->setObjectName(u"posInfoPicture"_s);
    picture_->setAlignment(Qt::AlignCenter);
    pictureBox_->addWidget(picture_);
    image_ = new DrugImage;
    // The text that stands in when the image cannot be loaded. It is empty here, and showPicture()
    // sets it to the item's name.
    imageFailed_ = plain(QString(), 17, QFont::Normal, 0xFFBBBBBB);
    imageFailed_->setAlignment(Qt::AlignCenter);
    image_->setErrorWidget(imageFailed_);
    pictureBox_->addWidget(image_);
    col->addWidget(pictureBox_);

    auto *tabsBox = new QWidget;
    auto *grid = new QGridLayout(tabsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(2));
    const QList<std::pair<QString, QString>> tabs{{u"overview"_s, u"نظرة عامة"_s},
                                                  {u"alternatives"_s, u"البدائل"_s},
                                                  {u"pricehistory"_s, u"تاريخ السعر"_s},
                                                  {u"medinfo"_s, u"🧠 معلومات طبية"_s}};
    // Indexes 0 to 3 fall on the cells (0,0), (0,1), (1,0) and (1,1). rebuildTab() compares the
    // tabKey property with tab_ to mark the open tab.
    for (int i = 0; i < tabs.size(); ++i) {
        const QString key = tabs[i].first;
        auto *b = new KvButton(tabs[i].second, [this, key] { setTab(key); });
        b->setObjectName(u"infoTab_"_s + key);
        b->setProperty("tabKey", key);
        tabs_.append(b);
        grid->addWidget(b, i / 2, i % 2);
    }
    col->addWidget(tabsBox);

    content_ = new QScrollArea;
    content_->setWidgetResizable(true);
    content_->setFrameShape(QFrame::StyledPanel);
    // Read with the mouse wheel; Tab goes to the tabs and buttons instead of
    // stopping on a frame that cannot show it.
    content_->setFocusPolicy(Qt::NoFocus);
    overview_ = new QWidget;
    overviewRows_ = new QVBoxLayout(overview_);
    overviewRows_->setContentsMargins(px(8), px(6), px(8), px(6));
    overviewRows_->setSpacing(px(4));
    content_->setWidget(overview_);
    col->addWidget(content_, 1);

    // The catalogue tabs live as long as the panel; the content box shows
    // one of them at a time and the others wait hidden.
    alternatives_ = new ItemAlternativesPanel(
        pos ? pos->pharmacyId() : js::Value(), [this](const QString &id) { addToCart(id); }, source, this);
    // The panel is its parent but has no place for it in the layout, so it stays hidden until
    // showInContent() moves it into the content box.
    alternatives_->hide();
    // The identity line ends the overview.
    connect(&alternatives_->model(), &models::ItemAlternatives::changed, this, [this] {
        if (tab_ == u"overview")
            rebuildOverview();
    });
    medical_ = new ItemMedicalPanel(source, this);
    medical_->hide();
    chooseFirst_ = new QWidget(this);
    auto *note = new QVBoxLayout(chooseFirst_);
    note->addWidget(plain(PosInfoOverview::chooseFirstText(), 14, QFont::Normal, 0xFF888888));
    note->addStretch(1);
    chooseFirst_->hide();
    // Needed besides refresh(), which for the overview rebuilds the rows but does not mark the
    // tab's button.
    rebuildTab();
    refresh();
}

bool PosInfoPanel::costHidden() const
{
    return posCostHidden(this);
}

void PosInfoPanel::addToCart(const QString &stockId)
{
    if (pos_)
        posToast(this, pos_->addToCart(js::Value(stockId), acc::SaleLineView::packUnit()));
}

void PosInfoPanel::setTab(const QString &tab)
{
    if (tab_ == tab)
        return;
    tab_ = tab;
    rebuildTab();
}

void PosInfoPanel::refresh()
{
    if (!pos_)
        return;
    const std::optional<js::Record> line = pos_->selectedCartLine();
    // No line (no value) is kept apart from a line whose id is an empty text, so going from no
    // selection to such a line still counts as a change.
    const std::optional<QString> stockId =
        line ? std::optional<QString>(js::escStr(acc::CartLineView(*line).stockIdValue())) : std::nullopt;
    const bool itemChanged = stockId != shownStockId_;
    shownStockId_ = stockId;
    showPicture();
    // Losing the selection starts no load. Choosing the same item again afterwards does, because
    // shownStockId_ was without a value in between.
    if (itemChanged && line) {
        // One read of the stock item for the three loads.
        const js::Record item = PosInfoOverview::selectedItem(*pos_).value_or(js::Record());
        alternatives_->showItem(item);
        medical_->showItem(item);
    }
    // The overview's rows depend on the line's present figures, so they are made again on every
    // refresh. The other tabs depend on the item alone; for them a change brings a new price list,
    // or the note to choose a line when none is left.
    if (tab_ == u"overview")
        rebuildOverview();
    else if (itemChanged)
        rebuildTab();
}

// Looks for a picture in this order: the address given with the stock item, the catalogue's
// address in imageUrls_, and failing both the line's name as text.
void PosInfoPanel::showPicture()
{
    const std::optional<js::Record> line = pos_ ? pos_->selectedCartLine() : std::nullopt;
    if (!line) {
        // The label's own text tells whether it already looks right, which spares setting the font
        // and style sheet on each refresh.
        if (picture_->text() != PosInfoOverview::noLineText()) {
            picture_->setText(PosInfoOverview::noLineText());
            picture_->setFont(appFont(17));
            picture_->setStyleSheet(u"color:#BBBBBB"_s);
        }
        pictureBox_->setCurrentWidget(picture_);
        return;
    }
    const QString name = acc::CartLineView(*line).name();
    const js::Record item = PosInfoOverview::selectedItem(*pos_).value_or(js::Record());
    const acc::StockItemView stock(item);
    QString url = stock.givenImageUrl();
    if (url.isEmpty()) {
        const QString id = stock.id();
        if (!id.isEmpty() && !imageUrls_.contains(id)) {
            // The empty entry goes in before the question is sent, so refreshes made while it is
            // under way find the id and do not ask again. It stays if no address comes back, and
            // the name is shown for that item.
            imageUrls_.insert(id, QString());
            async::detach(askPicture(id, item));
        }
        url = imageUrls_.value(id);
    }
    if (url.isEmpty()) {
        if (picture_->text() != name) {
            picture_->setText(name);
            picture_->setFont(appFont(17, QFont::Bold));
            picture_->setStyleSheet(QString());
        }
        pictureBox_->setCurrentWidget(picture_);
        return;
    }
    imageFailed_->setText(name);
    image_->setImageUrl(url);
    pictureBox_->setCurrentWidget(image_);
}

// The arguments are taken by value because the coroutine goes on after showPicture() has returned,
// when that method's locals are gone.
QCoro::Task<> PosInfoPanel::askPicture(QString stockId, js::Record item)
{
    // The panel may be destroyed during the wait, so no member is touched after it until self has
    // been tested.
    QPointer<PosInfoPanel> self(this);
    js::Value url;
    try {
        url = co_await acc::materialImageFor(std::move(item));
    } catch (...) {
        co_return;
    }
    if (!self || url.isNull() || url.isUndefined())
        co_return;
    imageUrls_.insert(stockId, js::jsStr(url));
    // The selection may have moved on meanwhile. showPicture() works from the line selected now,
    // so a late answer stays stored under its own id and is not shown for another item.
    showPicture();
}

void PosInfoPanel::rebuildTab()
{
    for (KvButton *b : std::as_const(tabs_)) {
        const bool on = b->property("tabKey").toString() == tab_;
        b->setColor(on ? KvBtnColor::ghost : KvBtnColor::gray);
        b->setBold(on);
    }
    if (tab_ == u"overview") {
        showInContent(overview_);
        rebuildOverview();
        return;
    }
    const std::optional<js::Record> item = pos_ ? PosInfoOverview::selectedItem(*pos_) : std::nullopt;
    // Stands for every tab but the overview while no item is selected. With an item, a key that is
    // neither of the two tested below leads to the medical panel.
    QWidget *next = chooseFirst_;
    if (item && tab_ == u"alternatives")
        next = alternatives_;
    else if (item && tab_ == u"pricehistory")
        next = new PriceHistoryListView(*item, costHidden(), this);
    else if (item)
        next = medical_;
    showInContent(next);
}

void PosInfoPanel::showInContent(QWidget *next)
{
    if (content_->widget() == next)
        return;
    // Taking a widget out of the scroll area leaves it without a parent: the
    // kept ones come back to the panel, a price list is dropped.
    if (QWidget *old = content_->takeWidget()) {
        if (old == priceHistory_) {
            old->deleteLater();
        } else {
            old->setParent(this);
            old->hide();
        }
    }
    // Set only after the old widget has been dealt with: when one price list replaces another,
    // priceHistory_ must still name the outgoing one in the test above.
    if (qobject_cast<PriceHistoryListView *>(next))
        priceHistory_ = next;
    // setWidget() deletes a widget that is still in the area, so the kept panels would be lost had
    // they not been taken out first.
    content_->setWidget(next);
    next->show();
}

QWidget *PosInfoPanel::shownTab() const
{
    return content_->widget();
}

void PosInfoPanel::rebuildOverview()
{
    if (!pos_)
        return;
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget goes through the event loop and remains a child of overview_ until then. The
    // stretch at the end has no widget.
    while (QLayoutItem *item = overviewRows_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const models::ItemAlternatives &identity = alternatives_->model();
    for (const PosInfoOverview::Row &r : PosInfoOverview::rows(*pos_, costHidden(), identity.linkStatus(),
                                                               identity.activeIngredient(), identity.atcCode())) {
        switch (r.kind) {
        case PosInfoOverview::Kind::Rule: {
            auto *rule = new QFrame;
            rule->setFrameShape(QFrame::HLine);
            rule->setStyleSheet(u"color:#E0E0E0"_s);
            overviewRows_->addWidget(rule);
            break;
        }
        case PosInfoOverview::Kind::MainPrice:
        case PosInfoOverview::Kind::Value:
        case PosInfoOverview::Kind::MoneyValue: {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(6));
            const bool main = r.kind == PosInfoOverview::Kind::MainPrice;
            const double size = main ? 18 : 14;
            const int weight = main ? QFont::Bold : QFont::Normal;
            auto *label = plain(r.label, size, weight, r.color);
            // overviewTexts() finds the two parts of a row by these names and reads the value
            // without testing for it, so a row box with a "label" needs a "value" too.
            label->setObjectName(u"label"_s);
            auto *value = plain(r.value, size,
                                main ? QFont::Bold
                                     : (r.kind == PosInfoOverview::Kind::MoneyValue ? QFont::DemiBold : QFont::Normal),
                                r.color);
            value->setObjectName(u"value"_s);
            // The figure reads left to right and stays on one line, while the label beside it may
            // wrap.
            value->setLayoutDirection(Qt::LeftToRight);
            value->setWordWrap(false);
            h->addWidget(label, 1);
            h->addWidget(value);
            overviewRows_->addWidget(row);
            break;
        }
        case PosInfoOverview::Kind::Line:
        case PosInfoOverview::Kind::Note: {
            auto *l = plain(r.label, r.kind == PosInfoOverview::Kind::Note ? 12 : 13, QFont::Normal, r.color);
            l->setObjectName(u"label"_s);
            overviewRows_->addWidget(l);
            break;
        }
        }
    }
    overviewRows_->addStretch(1);
}

QStringList PosInfoPanel::overviewTexts() const
{
    QStringList out;
    // Goes through the layout and not through the children, since rows just replaced are still
    // children until the event loop deletes them. A value row gives its label, a space and its
    // value; rules and the stretch give nothing.
    for (int i = 0; i < overviewRows_->count(); ++i) {
        QWidget *w = overviewRows_->itemAt(i)->widget();
        if (!w)
            continue;
        QString t;
        if (auto *l = qobject_cast<QLabel *>(w))
            t = l->text();
        else if (auto *label = w->findChild<QLabel *>(u"label"_s))
            t = label->text() + u' ' + w->findChild<QLabel *>(u"value"_s)->text();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

void PosInfoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeights();
}

void PosInfoPanel::fitHeights()
{
    // The picture grows with the room the panel has, between 110 and 260.
    const double h = unitsFromPx(height());
    // Up to a height of 420 units the picture keeps 110. Beyond that it takes each further unit
    // until it reaches 260: a height of 500 gives 190, and 570 or more gives 260.
    const double picture = h >= 420 ? std::clamp(h - 420 + 110, 110.0, 260.0) : 110.0;
    // Compared in pixels, so a resize that rounds to the same picture height does not set off
    // another layout.
    if (pictureBox_->height() != px(picture))
        pictureBox_->setFixedHeight(px(picture));
}

} // namespace vamlor::ui
