/*
 * Lays out the warehouse page: a bell with a notification pop-up, a bar of tabs, a pane per
 * visited tab and a floating delivery cutoff box. WarehouseModel holds the state; input goes to it
 * or its cart, and its changed signal runs render(). The countdown triggers this every second, so
 * the costly parts compare the new data with what they last drew, by a kept copy or a signature
 * string, and rebuild widgets only on a difference. Coroutines that use the page after a wait test
 * a guarded pointer first.
 */
#include "ui/screens/warehouse/warehouse_screen.h"

#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/warehouse/delivery_cutoff.h"
#include "models/warehouse/wh_cart.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_count_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/wh_item_card.h"
#include "ui/screens/warehouse/wh_pane_kit.h"
#include "ui/screens/warehouse/wh_panes.h"
#include "ui/screens/warehouse/wh_promotions.h"
#include "ui/screens/warehouse/wh_search_box.h"
#include "ui/screens/warehouse/wh_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLatin1StringView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;
const QColor kScreenGrey(0x75, 0x75, 0x75);
const QColor kWhRed(0xC6, 0x28, 0x28);
constexpr double kTabHeight = 32; // room for the tabs' 16-unit bold labels

// A notification in the bell's pop-up: pressed by the mouse, or by Space or
// Enter once Tab reached it.
class BellRow : public QFrame
{
public:
    // onPressed must hold a callable: it is run without a check, and an empty std::function throws
    // when called. The style sheet selects by object name, so its background and corners do not
    // spread to the labels inside the row.
    explicit BellRow(std::function<void()> onPressed) : onPressed_(std::move(onPressed))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("whBellRow"));
        setStyleSheet(QStringLiteral("#whBellRow{border-radius:4px;} #whBellRow:focus{background:#e3f2fd;}"));
    }

protected:
    // Acts on release, and only with the left button still over the row, so dragging off it
    // cancels the press.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onPressed_();
    }
    // Other keys go to the base class, which ignores them so that they travel on to the parent
    // widgets.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            onPressed_();
        else
            QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> onPressed_;
};

QString totalText(double total)
{
    return QStringLiteral("الإجمالي: ") + js::arNum(total, 2) + QStringLiteral(" ل.س");
}

} // namespace

// Builds the page once; later changes go through render(). The widgets that render() touches must
// exist before the signal is connected and init() is called, because a QCoro task runs at the call
// up to its first wait and could already report a change.
WarehouseScreen::WarehouseScreen(QString pharmacyId, QString token, QWidget *parent)
    : QWidget(parent), model_(new models::WarehouseModel(std::move(pharmacyId), std::move(token), this))
{
    setLayoutDirection(Qt::RightToLeft);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    bodyLayout_ = v;
    v->setContentsMargins(px(16), px(12), px(16), px(24));
    v->setSpacing(px(10));

    auto *bellRow = new QHBoxLayout;
    bellRow->addStretch(1);
    bell_ = new QPushButton(QStringLiteral("🔔"));
    bell_->setObjectName(QStringLiteral("whBellButton"));
    bell_->setStyleSheet(QStringLiteral(
        "#whBellButton{background:white;border:1px solid #bdbdbd;border-radius:6px;padding:4px 10px;}"));
    connect(bell_, &QPushButton::clicked, this, [this] { setBellOpen(!bellPopup_->isVisible()); });
    bellRow->addWidget(bell_);
    v->addLayout(bellRow);
    buildBellPopup(body);

    auto *tabBar = new QWidget;
    auto *flow = new KvFlowLayout(tabBar);
    flow->setItemSpacing(px(8));
    flow->setLineSpacing(px(8));
    for (const auto &tab : models::WarehouseModel::tabs()) {
        const auto onPressed = [this, key = tab.key] { model_->select(key); };
        // The cart's tab shows its number of lines in a pill after its label.
        KvButton *b = tab.key == u"cart" ? new KvCountButton(tab.label, onPressed) : new KvButton(tab.label, onPressed);
        b->setBold(true);
        b->setFontSize(16);
        b->setButtonHeight(kTabHeight);
        flow->addWidget(b);
        tabButtons_.insert(tab.key, b);
    }
    v->addWidget(tabBar);
    auto *panes = new QWidget;
    panesLayout_ = new QVBoxLayout(panes);
    panesLayout_->setContentsMargins(0, 0, 0, 0);
    v->addWidget(panes);
    v->addStretch(1);
    KvWorkspace::fill(this, body);

    // The cutoff box floats over the page, 18 from its left and bottom edges.
    cutoffBox_ = new QFrame(this);
    cutoffBox_->setObjectName(QStringLiteral("whCutoff"));
    cutoffBox_->setStyleSheet(QStringLiteral("#whCutoff{background:white;border:1px solid #bdbdbd;border-radius:6px;}"));
    auto *h = new QHBoxLayout(cutoffBox_);
    h->addWidget(whLabel(QStringLiteral("🚚"), 24));
    auto *texts = whColumn();
    cutoffLabel_ = whLabel(QString(), 13, false, kScreenGrey);
    countdown_ = whLabel(QStringLiteral("--:--:--"), 20, true, QColor(0x15, 0x65, 0xC0));
    texts->layout()->addWidget(cutoffLabel_);
    texts->layout()->addWidget(countdown_);
    h->addWidget(texts, 1);
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setFlat(true);
    close->setToolTip(QStringLiteral("إغلاق"));
    connect(close, &QPushButton::clicked, model_, &models::WarehouseModel::dismissCutoff);
    h->addWidget(close);
    // renderCutoff() never makes the box wider than this, so longer texts wrap and the box grows
    // in height.
    cutoffBox_->setMaximumWidth(px(330));
    cutoffBox_->hide();

    connect(model_, &models::WarehouseModel::changed, this, &WarehouseScreen::render);
    async::detach(model_->init());
}

// Makes the pop-up once, without rows; renderBell() fills them in. Neither the pill nor the pop-up
// is in a layout, so placeBell() positions them by hand. bell_ must exist by now, as its move and
// resize events are watched from here on.
void WarehouseScreen::buildBellPopup(QWidget *body)
{
    // The count's pill and the pop-up float over the page (its tabs stay
    // where they are), children of the scrolled body so they move with the
    // bell.
    bellCount_ = new QLabel(body);
    bellCount_->setObjectName(QStringLiteral("whBellCount"));
    bellCount_->setStyleSheet(QStringLiteral(
        "#whBellCount{background:#e53935;color:white;border-radius:%1px;padding:0 %2px;}").arg(px(9)).arg(px(5)));
    QFont bold = bellCount_->font();
    bold.setBold(true);
    bold.setPointSizeF(10);
    bellCount_->setFont(bold);
    bellCount_->setAlignment(Qt::AlignCenter);
    // The pill overlaps the bell's corner, and clicks on it must go through to the bell.
    bellCount_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bellCount_->hide();

    bellPopup_ = new QFrame(body);
    bellPopup_->setObjectName(QStringLiteral("whBell"));
    bellPopup_->setStyleSheet(QStringLiteral("#whBell{background:white;border:1px solid #cfd8dc;border-radius:6px;}"));
    bellPopup_->setFixedWidth(px(300));
    auto *v = new QVBoxLayout(bellPopup_);
    v->setContentsMargins(px(8), px(8), px(8), px(8));
    v->setSpacing(px(6));
    auto *head = new QHBoxLayout;
    head->addWidget(whLabel(QStringLiteral("الإشعارات"), 15, true), 1);
    auto *all = new KvButton(QStringLiteral("تعليم الكل كمقروء"));
    all->setColor(KvBtnColor::ghost);
    all->setSmall(true);
    all->setOnPressed([this] { async::detach(model_->markAllRead()); });
    head->addWidget(all);
    v->addLayout(head);
    bellRows_ = new QScrollArea;
    bellRows_->setFrameShape(QFrame::NoFrame);
    bellRows_->setWidgetResizable(true);
    bellRows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bellRows_->setWidget(whColumn(2));
    v->addWidget(bellRows_, 1);
    bellPopup_->hide();
    bell_->installEventFilter(this);
}

// Positions are in the body's coordinates. QRect::right() is left + width - 1, hence the + 1
// below. Left to right, a bell at 400 with width 40 ends at 440, so a pop-up 300 wide goes to x =
// 140. Right to left, the pop-up's left edge is put on the bell's left edge.
void WarehouseScreen::placeBell()
{
    // Under the bell, at its end side: the pop-up's end edge on the bell's.
    QWidget *body = bellPopup_->parentWidget();
    const QRect bell(bell_->mapTo(body, QPoint(0, 0)), bell_->size());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? bell.left() : bell.right() + 1 - bellPopup_->width();
    // The inner max keeps the upper bound at 0 when the body is narrower than the pop-up;
    // std::clamp needs its bounds in order.
    bellPopup_->move(std::clamp(x, 0, std::max(0, body->width() - bellPopup_->width())), bell.bottom() + px(4));
    bellPopup_->raise();
    bellCount_->adjustSize();
    // At least as wide as it is high: a one-digit count measuring 12 by 18 becomes 18 by 18.
    bellCount_->resize(std::max(bellCount_->width(), bellCount_->height()), bellCount_->height());
    // On the bell's top end corner.
    const int cx = rtl ? bell.left() - bellCount_->width() / 3 : bell.right() + 1 - bellCount_->width() * 2 / 3;
    // A third of the pill hangs past the bell's end edge and a third of its height above the top.
    // Left to right, a pill 18 wide on a bell ending at 440 goes to x = 440 - 12 = 428. The limit
    // of 0 stops it from leaving the body at the left or top.
    bellCount_->move(std::max(0, cx), std::max(0, bell.top() - bellCount_->height() / 3));
    bellCount_->raise();
}

// Sized and placed before it is shown, so it does not appear at an old spot. Opening it twice does
// not stack filters, as Qt keeps one entry per filter object, and Qt drops the entry if the page
// is deleted while the pop-up is open.
void WarehouseScreen::setBellOpen(bool open)
{
    if (open) {
        fitBell();
        placeBell();
    }
    bellPopup_->setVisible(open);
    // While it is open, a press anywhere outside the bell and its pop-up
    // closes it.
    if (open)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Serves two filters: the lasting one on the bell and the one on the application while the pop-up
// is open. The base class's result is returned, so events go on: a press that closes the pop-up
// still reaches what was pressed.
bool WarehouseScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == bell_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeBell();
    if (event->type() == QEvent::MouseButtonPress && bellPopup_->isVisible()) {
        // By where it is pressed: a press the pop-up's labels pass on to
        // their parents is still inside.
        auto *target = qobject_cast<QWidget *>(watched);
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const auto over = [at](const QWidget *w) { return QRect(w->mapToGlobal(QPoint()), w->size()).contains(at); };
        // The bell counts as inside: if its press closed the pop-up, the click that follows would
        // find it hidden and open it again. Presses in another window leave the pop-up open.
        if (target && target->window() == window() && !over(bell_) && !over(bellPopup_))
            setBellOpen(false);
    }
    return QWidget::eventFilter(watched, event);
}

void WarehouseScreen::alert(const QString &message)
{
    async::detach(kvAlert(this, message));
}

void WarehouseScreen::addToCart(const js::Record &item, const QString &qty, std::optional<double> tierPrice)
{
    const acc::OpResult<> r = model_->cart()->add(item, qty, tierPrice);
    alert(r ? models::WhCart::addedMessage() : r.msg());
}

// Makes one card for an item in a section. The same item can stand in several sections, so
// cardKey() gets both to name the card. The star starts from the present favourites and is kept up
// to date by render().
QWidget *WarehouseScreen::card(const js::Record &item, const QString &section)
{
    const js::Value id = item.value(L("id"));
    QPointer<WarehouseScreen> self(this);
    auto *c = new WhItemCard(
        item, section == u"offers", model_->isFavorite(id),
        [this](const js::Record &it, const QString &qty, std::optional<double> tier) { addToCart(it, qty, tier); },
        [self, id] {
            if (!self)
                return;
            // A returned text is a problem to show; no value means there is nothing to report.
            // This handler does not touch the star: render() sets it when the model's favourites
            // change.
            async::detach([](QPointer<WarehouseScreen> s, js::Value itemId) -> QCoro::Task<> {
                const std::optional<QString> problem = co_await s->model_->toggleFavorite(itemId);
                if (s && problem)
                    co_await kvAlert(s, *problem);
            }(self, id));
        });
    c->setObjectName(model_->cardKey(item, section));
    return c;
}

WhGrid *WarehouseScreen::gridOfCards(const QList<js::Record> &items, const QString &section)
{
    // The builder keeps its own copy of the list, so it can make a card after the model has
    // replaced its data. QList shares its contents, so the copy costs little.
    return new WhGrid(int(items.size()), [this, items, section](int i) { return card(items.at(i), section); });
}

// Does nothing until the model is ready. A pane is made on the first visit to its tab and then
// only hidden or shown, so switching tabs keeps its widgets and what was typed into them.
void WarehouseScreen::render()
{
    if (!model_->ready())
        return;
    renderTabs();
    for (const auto &tab : models::WarehouseModel::tabs()) {
        const QString &key = tab.key;
        if (!model_->visited(key))
            continue;
        if (!panes_.contains(key)) {
            QWidget *pane = nullptr;
            // These three start as empty columns. Their render functions below return early while
            // the pointer is null, that is before the first visit. The other panes come from
            // makeWarehousePane(), which is given the model.
            if (key == u"browse")
                pane = browseBody_ = whColumn();
            else if (key == u"favorites")
                pane = favoritesBody_ = whColumn();
            else if (key == u"cart")
                pane = cartBody_ = whColumn();
            else
                pane = makeWarehousePane(key, model_);
            panes_.insert(key, pane);
            panesLayout_->addWidget(pane);
        }
        panes_[key]->setVisible(model_->tab() == key);
    }
    renderBrowse();
    renderFavorites();
    renderCart();
    renderBell();
    renderCutoff();
    // The stars follow the favourites; the countdown's tick every second
    // leaves the cards alone.
    if (favoritesShown_ != model_->favoriteIds()) {
        favoritesShown_ = model_->favoriteIds();
        // Cards in hidden panes are found too, so a star set in one section also shows in the
        // others that hold the item.
        for (WhItemCard *c : findChildren<WhItemCard *>())
            c->setFavorite(model_->isFavorite(c->itemId()));
    }
}

void WarehouseScreen::renderTabs()
{
    for (auto it = tabButtons_.cbegin(); it != tabButtons_.cend(); ++it) {
        it.value()->setColor(it.key() == model_->tab() ? KvBtnColor::primary : KvBtnColor::ghost);
        if (auto *counted = qobject_cast<KvCountButton *>(it.value()))
            counted->setCount(QString::number(model_->cart()->cart().size()));
    }
}

// Called once, by renderBrowse(), which takes a null search_ as the sign that this has not run
// yet. It lays out empty places, and the order of the place() calls is the order of the sections
// on the page.
void WarehouseScreen::buildBrowse()
{
    auto *v = static_cast<QVBoxLayout *>(browseBody_->layout());
    auto *row = new QWidget;
    auto *flow = new KvFlowLayout(row);
    flow->setItemSpacing(px(8));
    search_ = new WhSearchBox;
    search_->setHint(QStringLiteral("ابحث عن صنف بالاسم أو الباركود..."));
    search_->setFixedWidth(px(284.8));
    connect(search_, &QLineEdit::textChanged, model_, &models::WarehouseModel::setSearchText);
    connect(search_, &WhSearchBox::cameraPressed, this,
            [this] { alert(QStringLiteral("مسح الباركود غير مدعوم في هذا المتصفح")); });
    flow->addWidget(search_);
    // The page opens ready for typing a search.
    focusOnShow(search_);
    manufacturerSelect_ = new KvNativeSelect;
    manufacturerSelect_->setObjectName(QStringLiteral("whManufacturer"));
    manufacturerSelect_->setMinWidth(230);
    connect(manufacturerSelect_, &KvNativeSelect::pickedText, model_, &models::WarehouseModel::setManufacturer);
    flow->addWidget(manufacturerSelect_);
    v->addWidget(row);
    // One place per section under the search row, each made again only when
    // its own list changed: a search keeps the cards typed into, the banner
    // shown and the strip's scroll.
    const auto place = [v](const char *name) {
        QWidget *w = whColumn();
        w->setObjectName(QString::fromLatin1(name));
        // Hidden until refill() in renderBrowse() has put something in it, so an empty section
        // takes no room.
        w->hide();
        v->addWidget(w);
        return w;
    };
    browse_.banners = place("whBrowseBanners");
    browse_.hint = whLabel(QString(), 15, false, kScreenGrey);
    browse_.hint->setObjectName(QStringLiteral("whSlotHint"));
    browse_.hint->setAutoFillBackground(true);
    QPalette p = browse_.hint->palette();
    p.setColor(QPalette::Window, QColor(0xE3, 0xF2, 0xFD));
    browse_.hint->setPalette(p);
    browse_.hint->setPadding(QMargins(px(10), px(8), px(10), px(8)));
    v->addWidget(browse_.hint);
    browse_.marquee = place("whBrowseMarquee");
    browse_.offers = place("whBrowseOffers");
    browse_.best = place("whBrowseBest");
    browse_.recent = place("whBrowseRecent");
    browse_.all = place("whBrowseAll");
}

// Compares each list with the copy kept from the last drawing and refills only the places that
// differ. The first pass has to fill regardless: an empty manufacturer list equals the empty kept
// one, and without the first flag the entry for all manufacturers would be missing.
void WarehouseScreen::renderBrowse()
{
    if (!browseBody_)
        return;
    const bool first = !search_;
    if (first)
        buildBrowse();
    const models::WhBrowseData &d = model_->data();
    models::WhBrowseData &shown = browse_.shown;
    if (first || d.manufacturers != shown.manufacturers) {
        shown.manufacturers = d.manufacturers;
        QList<QPair<QString, QString>> options{{QString(), QStringLiteral("كل الشركات المصنِّعة")}};
        for (const QString &name : d.manufacturers)
            options.append({name, name});
        manufacturerSelect_->setTextOptions(options);
    }
    manufacturerSelect_->setValue(model_->manufacturer());
    browse_.hint->setText(d.slotHint);
    // Empties a section's place and fills it again; shown while it holds something.
    const auto refill = [](QWidget *place, const std::function<void(QLayout *)> &fill) {
        // fill runs before refill() returns, so callers can pass lambdas that hold references to
        // the model's data.
        whClear(place->layout());
        fill(place->layout());
        place->setVisible(place->layout()->count() > 0);
    };
    if (first || d.banners != shown.banners) {
        shown.banners = d.banners;
        refill(browse_.banners, [&d](QLayout *l) {
            if (!d.banners.isEmpty())
                l->addWidget(new WhCarousel(d.banners));
        });
    }
    if (first || d.announcement != shown.announcement) {
        shown.announcement = d.announcement;
        refill(browse_.marquee, [&d](QLayout *l) {
            if (d.announcement)
                l->addWidget(new WhMarquee(*d.announcement));
        });
    }
    if (first || d.offers != shown.offers) {
        shown.offers = d.offers;
        refill(browse_.offers, [this, &d](QLayout *l) {
            if (d.offers.isEmpty())
                return;
            l->addWidget(whSectionTitle(QStringLiteral("🏷️ عروض وشروط بيع خاصة")));
            l->addWidget(new WhOffersStrip(int(d.offers.size()), [this, offers = d.offers](int i) {
                return card(offers.at(i), QStringLiteral("offers"));
            }));
        });
    }
    const auto grid = [this](const QList<js::Record> &items, const QString &title, const QString &section) {
        return [this, &items, title, section](QLayout *l) {
            if (items.isEmpty())
                return;
            l->addWidget(whSectionTitle(title));
            l->addWidget(gridOfCards(items, section));
        };
    };
    if (first || d.bestSelling != shown.bestSelling) {
        shown.bestSelling = d.bestSelling;
        refill(browse_.best, grid(d.bestSelling, QStringLiteral("🔥 الأصناف الأكثر مبيعًا"), QStringLiteral("best")));
    }
    if (first || d.recent != shown.recent) {
        shown.recent = d.recent;
        refill(browse_.recent, grid(d.recent, QStringLiteral("🆕 أضيف حديثًا"), QStringLiteral("recent")));
    }
    // All items are made afresh after every reload (their cards' keys change).
    const QString allShown = QString::number(d.version) + u'|' + (d.all ? u'l' : u'-') + u'|'
                             + d.error.value_or(QString()) + u'|' + (d.error ? u'e' : u'-');
    // A loaded list at version 3 gives "3|l||-", one still loading "3|-||-", and a failed load
    // with the text x "3|-|x|e". The last letter tells a failure with an empty text from no
    // failure.
    if (first || allShown != browse_.allShown) {
        browse_.allShown = allShown;
        refill(browse_.all, [this, &d](QLayout *l) {
            l->addWidget(whSectionTitle(QStringLiteral("🗂️ كل الأصناف")));
            // The error is tested first: after a failure the list may be missing, which would
            // otherwise read as still loading.
            if (d.error)
                l->addWidget(whGridMessage(QStringLiteral("خطأ: ") + *d.error, kWhRed));
            else if (!d.all)
                l->addWidget(whGridMessage(QStringLiteral("جارٍ التحميل...")));
            else if (d.all->isEmpty())
                l->addWidget(whGridMessage(QStringLiteral("لا توجد أصناف متاحة حاليًا")));
            else
                l->addWidget(gridOfCards(*d.all, QStringLiteral("all")));
        });
    }
}

void WarehouseScreen::renderFavorites()
{
    if (!favoritesBody_)
        return;
    // Error text, then the number of items or "-" while there is no list, then the card key: 12
    // items give "|12|" and the key. The two bars are always there, so the signature differs from
    // the text of the unset property and the first call draws.
    const QString signature = model_->favError().value_or(QString()) + u'|'
                              + (model_->favItems() ? QString::number(model_->favItems()->size()) : QStringLiteral("-"))
                              + u'|' + model_->cardKey({}, QStringLiteral("favorites"));
    if (favoritesBody_->property("sig").toString() == signature)
        return;
    favoritesBody_->setProperty("sig", signature);
    whClear(favoritesBody_->layout());
    auto *v = favoritesBody_->layout();
    v->addWidget(whSectionTitle(QStringLiteral("⭐ أصنافي المفضّلة")));
    if (model_->favError())
        v->addWidget(whGridMessage(QStringLiteral("خطأ: ") + *model_->favError(), kWhRed));
    else if (!model_->favItems())
        v->addWidget(whGridMessage(QStringLiteral("جارٍ التحميل...")));
    else if (model_->favItems()->isEmpty())
        v->addWidget(whGridMessage(QStringLiteral("لا توجد أصناف مفضّلة بعد — اضغط ☆ على أي صنف لإضافته")));
    else {
        v->addWidget(gridOfCards(*model_->favItems(), QStringLiteral("favorites")));
    }
}

// Builds the cart's pane once; renderCart() takes a null cartLines_ as the sign that this has not
// run yet.
void WarehouseScreen::buildCart()
{
    auto *content = whColumn();
    auto *v = content->layout();
    cartWarnings_ = whColumn();
    cartWarnings_->setObjectName(QStringLiteral("whWarnings"));
    cartWarnings_->setStyleSheet(QStringLiteral("#whWarnings{background:#ffebee;border:1px solid #c62828;}"));
    cartWarnings_->hide();
    v->addWidget(cartWarnings_);
    // The lines as a grid that draws its texts and makes the remove buttons
    // of the rows in view only, so a long cart is shown at once.
    cartLines_ = new KvGrid;
    cartLines_->setObjectName(QStringLiteral("whCartLines"));
    cartLines_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // Name, price, quantity, total and the remove button; renderCart() fills the cells by position
    // in this order.
    cartLines_->setColumns({whColumnOf(QStringLiteral("الصنف")), whColumnOf(QStringLiteral("السعر"), 90),
                            whColumnOf(QStringLiteral("الكمية"), 90), whColumnOf(QStringLiteral("الإجمالي"), 100),
                            whColumnOf(QString(), 60)});
    cartLines_->setEmptyText(QStringLiteral("السلة فارغة"));
    v->addWidget(cartLines_);
    note_ = new KvInput;
    note_->setHint(QStringLiteral("أي تعليمات إضافية..."));
    v->addWidget(whField(QStringLiteral("ملاحظة للمستودع (اختياري):"), note_));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // The total shows from the start, also for an empty cart.
    cartTotal_ = whLabel(totalText(0), 17, true);
    row->addWidget(cartTotal_);
    auto *clear = new KvButton(QStringLiteral("إفراغ السلة"));
    clear->setColor(KvBtnColor::ghost);
    // The page is tested again after the question, as it may have been closed meanwhile. The
    // interaction check runs again once the cart is empty, since the warnings on show belong to
    // the former contents.
    clear->setOnPressed([this] {
        async::detach([](QPointer<WarehouseScreen> s) -> QCoro::Task<> {
            if (!co_await kvConfirm(s, QStringLiteral("إفراغ السلة؟")) || !s)
                co_return;
            s->model_->cart()->clear();
            co_await s->model_->cart()->checkInteractions();
        }(this));
    });
    row->addWidget(clear);
    checkout_ = new KvButton(QStringLiteral("✅ إرسال الطلبية"));
    checkout_->setObjectName(QStringLiteral("whCheckout"));
    checkout_->setColor(KvBtnColor::green);
    checkout_->setOnPressed([this] {
        async::detach([](QPointer<WarehouseScreen> s) -> QCoro::Task<> {
            // The cart outlives the page while its checkout is out: the
            // answer still takes the lines off the cart a later visit shows.
            const std::shared_ptr<models::WhCartModel> cart = s->model_->sharedCart();
            if (cart->sending())
                co_return;
            // Held in an optional so that it can be ended as soon as the answer arrives, before a
            // message box opens, instead of at the end of the coroutine.
            std::optional<KvBusyButton> busy(std::in_place, s->checkout_, s->checkout_->text());
            auto sending = cart->checkout(s->note_->text());
            const acc::OpResult<QString> r = co_await sending;
            busy.reset();
            if (!s)
                co_return;
            // A failure without a text ends quietly. The note is kept after a failure, so the
            // order can be sent again with it.
            if (!r) {
                if (!r.msg().isEmpty())
                    co_await kvAlert(s, r.msg());
                co_return;
            }
            if (s->note_)
                s->note_->clear();
            // The page may be closed while this message is open, hence one more test before moving
            // to the orders tab.
            co_await kvAlert(s, r.value());
            if (s)
                s->model_->select(QStringLiteral("orders"));
        }(this));
    });
    row->addWidget(checkout_);
    static_cast<QVBoxLayout *>(v)->addLayout(row);
    cartBody_->layout()->addWidget(new KvSection(content, QStringLiteral("🧺 سلة طلب المستودع")));
}

void WarehouseScreen::renderCart()
{
    if (!cartBody_)
        return;
    models::WhCartModel *cart = model_->cart();
    if (!cartLines_)
        buildCart();
    // The pane is made once; a change of the cart or its warnings updates
    // the warning box, the lines and the total (the note keeps its text).
    QStringList warnings;
    if (cart->warnings())
        for (const js::Record &w : *cart->warnings())
            warnings << models::WhCartModel::warningLine(w);
    // The texts cannot tell a missing result from a result without warnings, as both give an empty
    // list. The second test therefore compares the presence of a result with the state of the box.
    // It uses isHidden() because isVisible() is also false while another tab is open.
    if (warnings != cartWarningsShown_ || !cart->warnings() != cartWarnings_->isHidden()) {
        cartWarningsShown_ = warnings;
        whClear(cartWarnings_->layout());
        if (cart->warnings()) {
            cartWarnings_->layout()->addWidget(
                whLabel(QStringLiteral("⚠️ تحذير تداخل دوائي بين أصناف السلة:"), 15, true, kWhRed));
            for (const QString &line : warnings)
                cartWarnings_->layout()->addWidget(whLabel(line, 15, false, kWhRed));
        }
        cartWarnings_->setVisible(cart->warnings().has_value());
    }
    // Busy while a checkout is out, also one sent from an earlier visit.
    checkout_->setEnabled(!cart->sending());
    const QList<js::Record> &lines = cart->cart().lines();
    // Unchanged lines leave the total as it is too, since it follows from them. On a first call
    // with an empty cart the kept list is empty as well, and the grid's empty text and the zero
    // total from buildCart() stand.
    if (lines == cartLinesShown_)
        return;
    cartLinesShown_ = lines;
    QList<KvGridRow> rows;
    rows.reserve(lines.size());
    QPointer<WarehouseScreen> self(this);
    // The remove button works by position. That holds because the rows are made anew whenever the
    // lines change, so i matches the line's place in the cart.
    for (int i = 0; i < lines.size(); ++i) {
        const js::Record &line = lines[i];
        rows.append({KvGridCell::text(models::whStr(line.value(L("name")))),
                     KvGridCell::text(models::WhCart::unitPriceText(line)),
                     KvGridCell::text(models::whStr(line.value(L("qty"))) + u' ' + js::escStr(line.value(L("unit")))),
                     KvGridCell::text(js::arNum(models::WhCart::lineTotal(line), 2)),
                     KvGridCell::widget(QStringLiteral("remove"), [self, i](QWidget *parent) {
                         auto *remove = new KvButton(QStringLiteral("✕"), parent);
                         remove->setColor(KvBtnColor::ghost);
                         remove->setSmall(true);
                         remove->setOnPressed([self, i] {
                             if (!self)
                                 return;
                             self->model_->cart()->removeAt(i);
                             async::detach(self->model_->cart()->checkInteractions());
                         });
                         return remove;
                     })});
    }
    cartLines_->setRows(rows);
    cartTotal_->setText(totalText(cart->cart().total()));
}

void WarehouseScreen::renderBell()
{
    bellCount_->setText(QString::number(model_->unread()));
    bellCount_->setVisible(model_->unread() > 0);
    // The count can gain a digit and change the pill's width, so the pill is placed again on each
    // render.
    placeBell();
    QString signature;
    for (const js::Record &n : model_->notifications())
        signature += js::jsStr(n.value(L("id"))) + (js::present(n.value(L("read_at"))) ? u'r' : u'u');
    // Each notification adds its id and r for read or u for unread: 5 read and 6 unread give
    // "5r6u", and reading 6 makes it "5r6r". With no notifications the signature is empty, just as
    // an unset property reads, so isValid() is needed to draw the empty-list text the first time.
    if (bellPopup_->property("sig").toString() == signature && bellPopup_->property("sig").isValid())
        return;
    bellPopup_->setProperty("sig", signature);
    QWidget *rows = bellRows_->widget();
    whClear(rows->layout());
    if (model_->notifications().isEmpty())
        rows->layout()->addWidget(whLabel(QStringLiteral("لا توجد إشعارات"), 14, false, kScreenGrey));
    for (const js::Record &n : model_->notifications()) {
        const bool read = js::present(n.value(L("read_at")));
        auto *row = new BellRow([this, id = n.value(L("id"))] { async::detach(model_->markRead(id)); });
        row->setAccessibleName(models::whStr(n.value(L("title"))));
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(px(6), px(4), px(6), px(4));
        lines->setSpacing(px(2));
        KvEmojiLabel *title = whLabel(models::whStr(n.value(L("title"))), 14, !read);
        title->setWordWrap(true);
        lines->addWidget(title);
        lines->addWidget(whLabel(js::arDateTime(n.value(L("created_at"))), 12, false, kScreenGrey));
        // A read row is drawn at 55 percent opacity, besides its title not being bold. The row
        // takes ownership of the effect.
        if (read) {
            auto *faded = new QGraphicsOpacityEffect(row);
            faded->setOpacity(0.55);
            row->setGraphicsEffect(faded);
        }
        rows->layout()->addWidget(row);
    }
    static_cast<QVBoxLayout *>(rows->layout())->addStretch(1);
    // The pop-up may be open while its rows change, so its height is set again.
    fitBell();
}

void WarehouseScreen::fitBell()
{
    // As high as its rows, up to 340, scrolling beyond.
    QWidget *rows = bellRows_->widget();
    // Style sheets can change fonts and padding. Polishing applies them now, so the heights
    // measured below hold even for rows that have not been shown yet.
    rows->ensurePolished();
    for (QWidget *w : rows->findChildren<QWidget *>())
        w->ensurePolished();
    QLayout *popup = bellPopup_->layout();
    const QMargins m = popup->contentsMargins();
    const int rowsWidth = bellPopup_->width() - m.left() - m.right();
    // Drops sizes cached earlier. A wrapped title gets taller as the width shrinks, so the height
    // is then asked for the width left inside the margins: 300 - 8 - 8 = 284 before scaling.
    rows->layout()->invalidate();
    const int rowsHeight = rows->layout()->hasHeightForWidth() ? rows->layout()->totalHeightForWidth(rowsWidth)
                                                                : rows->layout()->totalSizeHint().height();
    // A little room to spare: a list that fits shows no scroll bar.
    const int wanted =
        m.top() + popup->itemAt(0)->sizeHint().height() + popup->spacing() + rowsHeight + m.bottom() + px(8);
    // Unscaled, with a heading 30 high, rows of 100 give 8 + 30 + 6 + 100 + 8 + 8 = 160. Rows of
    // 400 would give 460 and are held to 340.
    bellPopup_->setFixedHeight(std::min(wanted, px(340)));
}

// Runs on each render of a ready model and on each resize of the page. The box is in no layout, so
// its size and place are worked out here.
void WarehouseScreen::renderCutoff()
{
    cutoffBox_->setVisible(model_->showCutoff());
    cutoffLabel_->setText(models::whCutoffPrefix() + model_->cutoffLabel());
    countdown_->setText(model_->countdown());
    // The texts wrap within the box's width: its height follows them.
    const int w = std::min(cutoffBox_->sizeHint().width(), cutoffBox_->maximumWidth());
    QLayout *boxLayout = cutoffBox_->layout();
    cutoffBox_->resize(w, boxLayout->hasHeightForWidth() ? boxLayout->totalHeightForWidth(w) : cutoffBox_->sizeHint().height());
    // Measured up from the bottom edge: unscaled, a page 800 high and a box 70 high put its top at
    // 800 - 70 - 18 = 712.
    cutoffBox_->move(px(18), height() - cutoffBox_->height() - px(18));
    cutoffBox_->raise();
    // Room under the page's content while the box floats: scrolled to its
    // end, the last rows stand above the box instead of under it.
    const int room = model_->showCutoff() ? cutoffBox_->height() + px(18) + px(12) : 0;
    // Unscaled, a box 70 high makes the bottom margin 70 + 18 + 12 = 100; without the box it
    // returns to the usual 24.
    bodyLayout_->setContentsMargins(px(16), px(12), px(16), std::max(px(24), room));
}

// The box hangs on the bottom edge, so a new page height has to move it. The bell needs nothing
// here, as its own move and resize events are watched.
void WarehouseScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    renderCutoff();
}

} // namespace vamlor::ui
