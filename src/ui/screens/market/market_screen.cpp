/*
 * Builds the tabbed market page and its cart pane. A tab button calls select(), which makes the
 * pane if needed, shows it at the tab's index in the stack and recolours the bar; panes report
 * back through callbacks handed to them in makePane(). The page and the cart pane share one
 * MarketCartModel and both listen to its changed signal: the page rewrites its counts, the cart
 * pane rebuilds its rows. Checkout runs as a coroutine that may outlast the page, so it checks
 * that the pane still exists before touching widgets.
 */
#include "ui/screens/market/market_screen.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/market/market_cart_line_view.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_count_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/market/market_browse_pane.h"
#include "ui/screens/market/market_listings_pane.h"
#include "ui/screens/market/market_orders_pane.h"
#include "ui/screens/market/market_side_panes.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;

namespace {

// One tab of the bar. The counted flag picks the button class, and refreshBar() casts by that
// choice, so the flag and the keys named there must change together.
struct TabInfo
{
    const char *key;
    const char *label;
    bool counted;
};

// The order of this list is both the order of the buttons and, through tabKeys(), the index of
// each pane in the stack.
const QList<TabInfo> &tabs()
{
    static const QList<TabInfo> list = {
        {"browse", "🛒 تصفّح السوق", false},  {"mylistings", "🏷 عروضي للبيع", true},
        {"cart", "🧺 السلة", true},           {"orders", "📦 طلبياتي", false},
        {"wanted", "📣 طلبات مطلوبة", false}, {"groupbuy", "👥 الشراء الجماعي", false},
        {"wishlist", "⭐ قائمة رغباتي", true},
    };
    return list;
}

} // namespace

const QStringList &MarketScreen::tabKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const TabInfo &t : tabs())
            k << QString::fromLatin1(t.key);
        return k;
    }();
    return keys;
}

// The id is moved into pid_ first and the cart is then looked up by pid_, because the parameter is
// empty-handed after the move. This depends on pid_ being declared before cart_.
MarketScreen::MarketScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), cart_(mk::MarketCartModel::shared(pid_))
{
    auto *bar = new QWidget;
    auto *barLayout = new KvFlowLayout(bar);
    barLayout->setItemSpacing(px(6));
    barLayout->setLineSpacing(px(6));
    for (const TabInfo &t : tabs()) {
        const QString key = QString::fromLatin1(t.key);
        const QString label = QString::fromUtf8(t.label);
        const auto onPressed = [this, key] { select(key); };
        // Three tabs show a count after their label, also when it is 0.
        KvButton *b = t.counted ? new KvCountButton(label, onPressed) : new KvButton(label, onPressed);
        tabButtons_.insert(key, b);
        barLayout->addWidget(b);
    }
    // One box per key makes stack index and key index agree from the start. Without them
    // "wishlist", index 6, could not be put in its place before the tabs ahead of it had been
    // visited.
    stack_ = new QStackedWidget;
    for (int i = 0; i < tabKeys().size(); ++i)
        stack_->addWidget(new QWidget); // an empty box until the tab's first visit

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));
    column->addWidget(bar);
    column->addWidget(stack_, 1);
    auto *workspace = new KvWorkspace;
    workspace->setBody(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(workspace);

    // The buttons exist by now, which refreshBar() needs, since it looks them up without a null
    // check. The screen is the connection's context, so a cart that outlives the page stops
    // calling it.
    connect(cart_.get(), &mk::MarketCartModel::changed, this, [this] { refreshBar(); });
    // The browse, listings and cart panes are there from the start.
    for (const char *key : {"browse", "mylistings", "cart"})
        panes_.insert(QString::fromLatin1(key), makePane(QString::fromLatin1(key)));
    select(u"browse"_s);
}

MarketPane *MarketScreen::makePane(const QString &key)
{
    // The callbacks below hold a guarded pointer, so one that runs after the screen is gone does
    // nothing.
    QPointer<MarketScreen> self(this);
    MarketPane *pane = nullptr;
    if (key == u"browse")
        pane = new MarketBrowsePane([self](const js::Record &listing, double qty) {
            if (self)
                self->addToCart(listing, qty);
        });
    else if (key == u"mylistings")
        pane = new MarketListingsPane([self](const QString &count) {
            if (!self)
                return;
            self->activeCount_ = count;
            self->refreshBar();
        });
    else if (key == u"cart")
        pane = new MarketCartPane(cart_, [self] {
            if (self)
                self->select(u"orders"_s);
        });
    else if (key == u"orders")
        pane = new MarketOrdersPane;
    else if (key == u"wanted")
        pane = new MarketWantedPane;
    else if (key == u"groupbuy")
        pane = new MarketGroupBuyPane;
    else
        pane = new MarketWishlistPane([self](int count) {
            if (!self)
                return;
            self->wishCount_ = count;
            self->refreshBar();
        });
    // The new pane goes in front of the old box and then the box is taken out, so the other
    // indexes end up unchanged. For "orders" the pane lands on 3, the box moves to 4, and its
    // removal brings "wanted" back to 4. Qt's removeWidget() does not delete, hence the
    // deleteLater().
    const int index = int(tabKeys().indexOf(key));
    QWidget *old = stack_->widget(index);
    stack_->insertWidget(index, pane);
    stack_->removeWidget(old);
    old->deleteLater();
    return pane;
}

void MarketScreen::select(const QString &key)
{
    if (!tabKeys().contains(key))
        return;
    // Read before the pane is inserted, or a first visit would count as a revisit and reload at
    // once. The listings pane is made in the constructor, so even the first press of its tab
    // reloads it.
    const bool visited = panes_.contains(key);
    tab_ = key;
    if (!visited)
        panes_.insert(key, makePane(key));
    stack_->setCurrentIndex(int(tabKeys().indexOf(key)));
    refreshBar();
    // A revisit reloads, also of the tab on show; browse and cart never do.
    if (visited && key != u"browse" && key != u"cart")
        panes_.value(key)->reload();
}

void MarketScreen::refreshBar()
{
    // The cast holds only for tabs marked as counted in tabs(); the other buttons are plain
    // KvButton objects.
    const auto count = [this](const char *key, const QString &value) {
        static_cast<KvCountButton *>(tabButtons_.value(QString::fromLatin1(key)))->setCount(value);
    };
    count("mylistings", activeCount_);
    count("cart", QString::number(cart_->cart().size()));
    // The wishlist count stays 0 until that tab is first opened, because its pane is what reports
    // the number.
    count("wishlist", QString::number(wishCount_));
    for (auto it = tabButtons_.cbegin(); it != tabButtons_.cend(); ++it)
        it.value()->setColor(it.key() == tab_ ? KvBtnColor::primary : KvBtnColor::ghost);
}

// Shows the model's feedback as a toast. The bar is not refreshed here; it follows the model's
// changed signal.
void MarketScreen::addToCart(const js::Record &listing, double qty)
{
    toastFeedback(this, cart_->add(listing, qty));
}

// --- the cart pane ------------------------------------------------------------

MarketCartPane::MarketCartPane(std::shared_ptr<mk::MarketCartModel> cart, std::function<void()> onOrdered,
                               QWidget *parent)
    : MarketPane(parent), cart_(std::move(cart)), onOrdered_(std::move(onOrdered))
{
    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid_->setColumns({{u"الصنف"_s, 1, false, false, std::nullopt},
                       {u"البائع"_s, 1, false, false, 150},
                       {u"السعر"_s, 1, true, false, 90},
                       {u"الكمية"_s, 1, true, false, 90},
                       {u"الإجمالي"_s, 1, true, false, 100},
                       {QString(), 1, false, false, 60}});
    grid_->setEmptyText(u"السلة فارغة"_s);

    note_ = new KvInput;
    note_->setHint(u"أي تعليمات إضافية..."_s);
    auto *totalCaption = new QLabel(u"الإجمالي: "_s);
    totalCaption->setTextFormat(Qt::PlainText);
    total_ = new QLabel;
    total_->setTextFormat(Qt::PlainText);
    QFont figureFont = total_->font();
    figureFont.setBold(true);
    total_->setFont(figureFont);
    QPointer<MarketCartPane> self(this);
    auto *clear = new KvButton(u"إفراغ السلة"_s, [self] {
        if (self)
            async::detach(self->clearCart());
    });
    clear->setColor(KvBtnColor::ghost);
    buy_ = new KvButton(u"✅ إتمام الشراء"_s, [self] {
        if (self)
            async::detach(self->checkout());
    });
    buy_->setColor(KvBtnColor::green);

    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addStretch();
    actionRow->addWidget(totalCaption);
    actionRow->addWidget(total_);
    actionRow->addWidget(clear);
    actionRow->addWidget(buy_);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new KvTableWrap(grid_));
    column->addWidget(new KvField(u"ملاحظة للبائع (اختياري):"_s, note_));
    column->addWidget(actions);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new KvSection(body, u"🧺 سلة الشراء"_s));
    outer->addStretch();

    // Later changes redraw the pane through the signal, while the direct call draws whatever the
    // shared cart already holds.
    connect(cart_.get(), &mk::MarketCartModel::changed, this, [this] { render(); });
    render();
}

void MarketCartPane::showTotal()
{
    total_->setText(js::fmt(js::Value(cart_->cart().total())) + u" ل.س"_s);
}

// Rebuilds the rows from the cart on each change, then the total and the state of the buy button,
// so no figure is kept in the pane itself.
void MarketCartPane::render()
{
    QList<KvGridRow> rows;
    const QList<js::Record> &lines = cart_->cart().lines();
    QPointer<MarketCartPane> self(this);
    for (int i = 0; i < lines.size(); ++i) {
        const js::Record &line = lines[i];
        const mk::MarketCartLineView shown(line);
        const QString spec = shown.specLine();
        QList<KvGridCell::Run> item{{shown.name(), {}, false}};
        if (!spec.isEmpty())
            item.append({u"\n"_s + spec, QColor(0x777777), false});
        // The quantity field: each keystroke stores the clamped number; Enter
        // and leaving the field show what was stored. Views are kept by the
        // line's listing, so a removal above does not hand them to another line.
        const js::Value listingId = shown.listingId();
        const QString key = js::jsStr(listingId);
        // Finds the line's present index when an event comes, instead of capturing i. With lines
        // A, B and C, the widgets of C are made at index 2; once B is removed this returns 1,
        // where a stored 2 would lie past the end. It returns -1 when the pane or the line is
        // gone, and the handlers then do nothing.
        auto indexOf = [self, listingId]() -> int {
            if (!self)
                return -1;
            const QList<js::Record> &now = self->cart_->cart().lines();
            for (int k = 0; k < now.size(); ++k)
                if (mk::MarketCartLineView(now[k]).listingId() == listingId)
                    return k;
            return -1;
        };
        // The "qty:" and "rm:" prefixes keep the two widgets of one line apart under the same
        // listing id.
        KvGridCell qty = KvGridCell::widget(u"qty:"_s + key, [self, indexOf](QWidget *parent) -> QWidget * {
            auto *input = new KvInput(parent);
            input->setNumberFilter(true);
            input->setFixedWidth(px(70));
            input->setValue(self ? self->cart_->cart().quantityText(indexOf()) : QString());
            // Qt emits textEdited for typing but not for text set from code, so writing the stored
            // number back does not count as a new edit.
            QObject::connect(input, &QLineEdit::textEdited, input, [self, indexOf](const QString &text) {
                if (self && indexOf() >= 0)
                    self->cart_->typeQuantity(indexOf(), text);
            });
            // The field is the connection's context, so the raw input pointer captured here is not
            // used after the field is destroyed.
            QObject::connect(input, &QLineEdit::editingFinished, input, [self, input, indexOf] {
                if (self && indexOf() >= 0)
                    input->setValue(self->cart_->cart().quantityText(indexOf()));
            });
            return input;
        });
        KvGridCell remove = KvGridCell::widget(u"rm:"_s + key, [self, indexOf](QWidget *parent) -> QWidget * {
            auto *b = new KvButton(u"🗑"_s, [self, indexOf] {
                if (self && indexOf() >= 0)
                    self->cart_->remove(indexOf());
            }, parent);
            b->setColor(KvBtnColor::red);
            b->setSmall(true);
            return b;
        });
        rows.append({KvGridCell::runs(item), shown.sellerName(), shown.unitPriceFixed(), qty,
                     js::fmt(js::Value(mk::MarketCart::lineTotal(line))), remove});
    }
    grid_->setRows(rows);
    showTotal();
    // Busy while a checkout is out, also one sent from an earlier visit.
    buy_->setEnabled(!cart_->sending());
}

QCoro::Task<> MarketCartPane::clearCart()
{
    // An empty cart raises no question.
    if (cart_->cart().isEmpty())
        co_return;
    QPointer<MarketCartPane> self(this);
    auto confirming = kvConfirm(this, u"إفراغ السلة؟"_s);
    const bool yes = co_await confirming;
    // The pane can be destroyed while the question is open, so self is tested before cart_ is
    // read. What gets cleared is the cart as it stands at the moment of the yes.
    if (!yes || !self)
        co_return;
    cart_->clear();
}

// Sends the cart with the note as one checkout. The cheap refusals come first: a checkout already
// out ends silently, an empty cart gives a toast, and a missing token stops it before the button
// turns busy.
QCoro::Task<> MarketCartPane::checkout()
{
    if (cart_->sending())
        co_return; // one checkout at a time
    QPointer<MarketCartPane> self(this);
    if (cart_->cart().isEmpty()) {
        kvToast(this, QString::fromUtf8(mk::MarketCartModel::kEmptyCart), ToastKind::error);
        co_return;
    }
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    // The cart outlives the page while its checkout is out: the answer still
    // takes the lines off the cart that a later visit shows.
    const std::shared_ptr<mk::MarketCartModel> cart = cart_;
    // Held in an optional so that the busy state can be ended by hand as soon as the answer is in,
    // before the toast and the change of tab.
    std::optional<KvBusyButton> busy(std::in_place, buy_, buy_->text());
    auto sending = cart->checkout(note_->text(), *token);
    const mk::SendResult r = co_await sending;
    busy.reset();
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    // After a failed checkout the note stays in its field, ready for another try.
    if (!r.done)
        co_return;
    note_->setValue(QString());
    // The screen's callback selects the orders tab, which makes that pane or, if it was visited
    // before, reloads it.
    if (onOrdered_)
        onOrdered_();
}

} // namespace vamlor::ui
