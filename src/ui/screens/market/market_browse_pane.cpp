/*
 * Fetches market offers and turns them into widgets. The constructor builds the fixed parts and
 * starts two loads, one for the categories and one for the offers. Choosing a sort, a view or a
 * category stores the choice and calls loadBrowse, which sends the filters and passes the reply to
 * showReply; that fills groups_, countText_ and message_, and renderResults rebuilds the results
 * area from them. Tickets from latest_ keep a slow old reply from replacing a newer one. Work that
 * goes on after a wait, and button callbacks, hold the pane through a QPointer, since it may be
 * deleted meanwhile. showOffers and reportListing run the dialogs and use copies of the offer
 * data.
 */
#include "ui/screens/market/market_browse_pane.h"

#include "acc/op_result.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/market/market_actions.h"
#include "models/market/market_offer_view.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;
using js::Record;
using js::Value;

namespace {

// Returns nullptr when the offer needs no expiry warning, so callers test the result before adding
// it to a layout.
QWidget *expiryPill(const Record &offer)
{
    const auto warn = mk::marketExpiryWarn(offer, platform::Clock::instance());
    return warn ? marketPill(*warn, u"#FFF3E0"_s, u"#E65100"_s) : nullptr;
}

} // namespace

// Builds the widgets first and starts the loads last: loadBrowse runs up to its first wait inside
// this constructor, and by then it has already read the input fields and drawn into results_ and
// count_.
MarketBrowsePane::MarketBrowsePane(AddToCart addToCart, QWidget *parent)
    : MarketPane(parent), addToCart_(std::move(addToCart))
{
    QPointer<MarketBrowsePane> self(this);
    // Shared by the Return key in the search field and the price filter button. Both run the same
    // load, which reads the search text and the two prices together.
    auto reload = [self] {
        if (self)
            async::detach(self->loadBrowse());
    };
    sortNew_ = marketButton(u"الأحدث"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setSort(mk::BrowseSort::Newest);
    });
    sortPrice_ = marketButton(u"الأقل سعرًا"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setSort(mk::BrowseSort::PriceAsc);
    });
    viewGrid_ = marketButton(u"⊞"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setView(u"grid"_s);
    });
    viewGrid_->setTooltipText(u"عرض شبكي"_s);
    viewList_ = marketButton(u"☰"_s, KvBtnColor::ghost, [self] {
        if (self)
            self->setView(u"list"_s);
    });
    viewList_->setTooltipText(u"عرض قائمة"_s);
    search_ = new KvInput;
    search_->setHint(u"🔍 ابحث عن منتج بالاسم أو الباركود..."_s);
    search_->setFixedWidth(px(260));
    connect(search_, &QLineEdit::returnPressed, this, reload);

    auto *toolbar = new QWidget;
    toolbar->setObjectName(u"mktToolbar"_s);
    toolbar->setStyleSheet(u"#mktToolbar{background:white;border-radius:6px;}"_s);
    auto *tb = new QHBoxLayout(toolbar);
    tb->addWidget(sortNew_);
    tb->addWidget(sortPrice_);
    tb->addSpacing(px(12));
    tb->addWidget(viewGrid_);
    tb->addWidget(viewList_);
    tb->addStretch();
    tb->addWidget(search_);

    minPrice_ = new KvInput;
    minPrice_->setHint(u"أقل سعر"_s);
    minPrice_->setNumberFilter(true);
    minPrice_->setFixedWidth(px(110));
    maxPrice_ = new KvInput;
    maxPrice_->setHint(u"أعلى سعر"_s);
    maxPrice_->setNumberFilter(true);
    maxPrice_->setFixedWidth(px(110));
    auto *priceRow = new QWidget;
    auto *pr = new QHBoxLayout(priceRow);
    pr->setContentsMargins(0, 0, 0, 0);
    pr->addWidget(minPrice_);
    pr->addWidget(maxPrice_);
    // Typing a price sends nothing by itself. The new range counts from the next load, whether
    // this button or another control starts it.
    pr->addWidget(marketButton(u"تصفية بالسعر"_s, KvBtnColor::blue, reload));
    pr->addStretch();

    count_ = new QLabel;
    count_->setTextFormat(Qt::PlainText);
    count_->setStyleSheet(u"color:#777;font-size:%1px;"_s.arg(px(12)));

    // Gets no layout here, because renderResults gives it a new one at each drawing.
    results_ = new QWidget;
    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->addWidget(toolbar);
    mainColumn->addWidget(priceRow);
    mainColumn->addWidget(count_);
    mainColumn->addWidget(results_, 1);

    sidebar_ = new QWidget;
    sidebar_->setObjectName(u"mktSidebar"_s);
    sidebar_->setStyleSheet(u"#mktSidebar{background:white;border-radius:6px;}"_s);
    sidebarLayout_ = new QVBoxLayout(sidebar_);

    // The direction is only a starting value; resizeEvent sets it from the real width.
    paneLayout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    paneLayout_->setSpacing(px(mk::kSidebarGap));
    paneLayout_->addWidget(sidebar_, 0, Qt::AlignTop);
    paneLayout_->addWidget(main, 1);

    // The sidebar is drawn before its data is there, so it shows its loading entry until
    // loadCategories ends.
    renderToolbar();
    renderSidebar();
    async::detach(loadCategories());
    async::detach(loadBrowse());
}

// Places the sidebar beside or above the results by the width in unscaled units, then redraws the
// grid if the new width calls for another number of columns.
void MarketBrowsePane::resizeEvent(QResizeEvent *event)
{
    MarketPane::resizeEvent(event);
    const bool beside = event->size().width() / kUiScale > mk::kSidebarBesideAbove;
    // Qt mirrors a horizontal layout in a right-to-left page: the sidebar
    // stands at the start either way.
    paneLayout_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    sidebar_->setFixedWidth(beside ? px(mk::kSidebarWidth) : QWIDGETSIZE_MAX);
    // setFixedWidth above set the minimum to QWIDGETSIZE_MAX as well as the maximum. Without this
    // reset the stacked sidebar would demand that huge width.
    if (!beside)
        sidebar_->setMinimumWidth(0);
    const double resultsWidth =
        (event->size().width() / kUiScale) - (beside ? mk::kSidebarWidth + mk::kSidebarGap : 0);
    // Drawn again after this event, not inside it: a resize can come while
    // one of the cards is being shown (a scroll bar appearing narrows the
    // pane), and that card must not be deleted under its own feet.
    if (view_ == u"grid" && mk::marketGridColumns(resultsWidth) != columns_ && !renderQueued_) {
        // Several resizes before the timer fires lead to one redraw. The timer has the pane as its
        // context, so it does not fire once the pane is deleted, and the view is tested again
        // because it may have changed to the list in between.
        renderQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            renderQueued_ = false;
            if (view_ == u"grid")
                renderResults();
        });
    }
}

void MarketBrowsePane::renderToolbar()
{
    sortNew_->setColor(sort_ == mk::BrowseSort::Newest ? KvBtnColor::blue : KvBtnColor::ghost);
    sortPrice_->setColor(sort_ == mk::BrowseSort::PriceAsc ? KvBtnColor::blue : KvBtnColor::ghost);
    viewGrid_->setColor(view_ == u"grid" ? KvBtnColor::primary : KvBtnColor::ghost);
    viewList_->setColor(view_ == u"list" ? KvBtnColor::primary : KvBtnColor::ghost);
}

// The sort is not part of the request: showReply applies it to the groups of the page that comes
// back.
void MarketBrowsePane::setSort(mk::BrowseSort sort)
{
    sort_ = sort;
    renderToolbar();
    async::detach(loadBrowse());
}

void MarketBrowsePane::setView(const QString &view)
{
    view_ = view;
    renderToolbar();
    async::detach(loadBrowse());
}

// An empty id stands for the whole market. The sidebar is redrawn at once to move the highlight;
// this runs from a click on one of its buttons, which clearLayout removes with deleteLater so that
// the button outlives its own click.
void MarketBrowsePane::chooseCategory(const QString &id)
{
    category_ = id;
    renderSidebar();
    async::detach(loadBrowse());
}

// Loads one page with the current filters. Starting a new load while another is running is
// allowed: each takes a ticket, and the one with the latest ticket gets to change the pane.
QCoro::Task<> MarketBrowsePane::loadBrowse()
{
    QPointer<MarketBrowsePane> self(this);
    const quint64 ticket = latest_.next();
    // A message that is not empty takes the place of the results, so the old cards disappear while
    // the load runs.
    message_ = u"جارٍ التحميل..."_s;
    messageIsError_ = false;
    renderResults();
    // Browsing goes on without a token: an empty string is passed instead of sending the user to
    // log in.
    const QString token = mk::ensurePharmacyToken().value_or(QString());
    // The fields are read before the wait, so what is typed while the request runs does not change
    // it.
    api::MaterialsApi::MarketFilter filter{js::jsTrim(search_->text()), category_, minPrice_->text(),
                                           maxPrice_->text()};
    try {
        auto reading = api::MaterialsApi::instance().browseMarket(mk::kBrowsePageSize, token, filter);
        const Record reply = co_await reading;
        // An older load that answers late is dropped.
        if (!self || !self->latest_.isLatest(ticket))
            co_return;
        // Still inside the try: an exception thrown while the reply is grouped or drawn is also
        // reported as a failed load.
        showReply(reply);
        co_return;
    } catch (...) {
        // self must be tested before latest_ is touched, as the pane may have been deleted during
        // the wait. A failed older load is dropped too, or its error would cover the newer
        // results.
        if (!self || !self->latest_.isLatest(ticket))
            co_return;
        message_ = u"تعذّر تحميل السوق: "_s + acc::refusalMessageOf(std::current_exception());
        messageIsError_ = true;
    }
    renderResults();
}

// Replaces the groups and the message together. An empty message lets renderResults draw the
// groups; a reply without listings sets a text that is shown in their place.
void MarketBrowsePane::showReply(const Record &reply)
{
    const QList<Record> listings = mk::replyResults(reply);
    countText_ = mk::replyTotal(reply) + u" عرض"_s;
    groups_ = mk::groupListings(listings);
    mk::sortGroups(groups_, sort_);
    message_ = listings.isEmpty() ? u"لا توجد عروض مطابقة حاليًا"_s : QString();
    messageIsError_ = false;
    renderResults();
}

// Reads the category tree, then one offer count per category, and publishes the entries only when
// every count has arrived.
QCoro::Task<> MarketBrowsePane::loadCategories()
{
    QPointer<MarketBrowsePane> self(this);
    try {
        auto &api = api::MaterialsApi::instance();
        auto reading = api.getTree(u"non_drug"_s);
        const Record tree = co_await reading;
        const QString token = mk::ensurePharmacyToken().value_or(QString());
        QList<QPair<QString, QString>> children;
        for (const acc::CategoryNodeView &c : mk::marketCategories(tree))
            children.append({c.id(), c.name()});
        // Every count at the same time (each asks for one row only: its
        // total); the tasks run up to their first wait when made.
        std::vector<QCoro::Task<Record>> counts;
        // Index 0 is the count of the whole market and index i belongs to children[i - 1]. With 3
        // categories there are 4 counts, and counts[2] is that of children[1]. The loop below
        // relies on this order.
        counts.push_back(api.browseMarket(1, token, {}));
        for (const auto &child : children)
            counts.push_back(api.browseMarket(1, token, {{}, child.first, {}, {}}));
        QList<QPair<QString, QPair<QString, QString>>> entries;
        bool failed = false;
        // Each is waited for, also after a failure: none is left running.
        for (size_t i = 0; i < counts.size(); ++i) {
            // Caught per count, so that the loop goes on to the remaining tasks after one has
            // failed.
            try {
                const Record one = co_await counts[i];
                if (i == 0)
                    entries.append({QString(), {u"الكل"_s, mk::replyTotal(one)}});
                else
                    entries.append({children.at(qsizetype(i) - 1).first,
                                    {children.at(qsizetype(i) - 1).second, mk::replyTotal(one)}});
            } catch (...) {
                failed = true;
            }
        }
        // One failed count discards the whole list. The text of this exception is not shown; the
        // catch below puts a general message in the sidebar.
        if (failed)
            throw std::runtime_error("a category count failed");
        // The first test of the pane after the waits: up to here only local values and the API
        // object were used, and from here on members are written.
        if (!self)
            co_return;
        categories_ = entries;
        categoriesLoaded_ = true;
    } catch (...) {
        if (!self)
            co_return;
        categoryError_ = u"تعذّر تحميل التصنيفات"_s;
    }
    renderSidebar();
}

// Rebuilds the sidebar in one of three states. The error is tested first because categoriesLoaded_
// is also false after a failed load.
void MarketBrowsePane::renderSidebar()
{
    clearLayout(sidebarLayout_);
    sidebarLayout_->addWidget(marketText(u"التصنيفات"_s, true, 14));
    if (categoryError_) {
        sidebarLayout_->addWidget(marketText(*categoryError_, false, 12, u"#C62828"_s));
        return;
    }
    if (!categoriesLoaded_) {
        auto *b = marketButton(u"جارٍ التحميل..."_s, KvBtnColor::blue, {});
        sidebarLayout_->addWidget(b);
        return;
    }
    QPointer<MarketBrowsePane> self(this);
    for (const auto &[id, entry] : categories_) {
        // A copy for the callback, because id refers into categories_, which loadCategories
        // replaces.
        const QString catId = id;
        auto *b = marketButton(entry.first + u"  "_s + entry.second, id == category_ ? KvBtnColor::blue : KvBtnColor::ghost,
                              [self, catId] {
                                  if (self)
                                      self->chooseCategory(catId);
                              });
        sidebarLayout_->addWidget(b);
    }
    sidebarLayout_->addStretch();
}

// Rebuilds the results area from the current members: a message if there is one, otherwise list
// rows or grid cards. It fetches nothing, so resizeEvent can use it to lay out the same groups
// again.
void MarketBrowsePane::renderResults()
{
    count_->setText(countText_);
    count_->setVisible(!countText_.isEmpty());
    // A widget takes a new layout only when it has none. Deleting the layout leaves its widgets as
    // children of results_, which is why they are collected separately below.
    delete results_->layout();
    // The old cards go after the event in hand: it may be one of theirs.
    for (QWidget *old : results_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Hidden at once, since the deferred deletion would otherwise leave the old widgets
        // visible among the new ones.
        old->hide();
        old->deleteLater();
    }
    if (!message_.isEmpty()) {
        auto *column = new QVBoxLayout(results_);
        column->addWidget(mktCenterMsg(message_, messageIsError_ ? u"#C62828"_s : u"#777"_s));
        column->addStretch();
        return;
    }
    if (view_ == u"list") {
        auto *column = new QVBoxLayout(results_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(px(6));
        for (const mk::MarketGroup &g : groups_)
            column->addWidget(listRow(g));
        column->addStretch();
        // No grid is shown, so gridColumns() reports 0.
        columns_ = 0;
        return;
    }
    // Must follow the same width rule as resizeEvent, which compares its own result with the
    // columns_ stored here. If the two differed, resizing would queue redraws although the grid
    // already fits.
    double available = width() / kUiScale;
    if (available > mk::kSidebarBesideAbove)
        available -= mk::kSidebarWidth + mk::kSidebarGap;
    // Must be at least 1, because the loop below divides by it.
    columns_ = mk::marketGridColumns(available);
    auto *grid = new QGridLayout(results_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(10));
    // Fills row by row: with 3 columns, index 4 goes to row 1, column 1.
    for (int i = 0; i < groups_.size(); ++i)
        grid->addWidget(card(groups_[i]), i / columns_, i % columns_);
    for (int c = 0; c < columns_; ++c)
        grid->setColumnStretch(c, 1);
    // The division rounds up to the number of used rows, which is also the index of the first
    // empty one. With 7 groups in 3 columns, (7 + 2) / 3 = 3: rows 0 to 2 hold cards and row 3
    // takes the spare height, so the cards are not stretched.
    grid->setRowStretch(int((groups_.size() + columns_ - 1) / columns_), 1);
}

// Draws one product for the grid. Price, unit and specification come from its cheapest offer.
QWidget *MarketBrowsePane::card(const mk::MarketGroup &group)
{
    QFrame *frame = marketCardFrame(6);
    frame->setObjectName(u"mktCard"_s);
    auto *column = new QVBoxLayout(frame);
    const Record &first = group.cheapest();
    const mk::MarketOfferView offer(first);
    auto *image = marketImage(group.imageUrl().value_or(Value()), 200, 90, 32);
    // marketImage fixes both sides of the picture. Lifting the width limits lets it fill the card,
    // while the height stays fixed.
    image->setMinimumWidth(0);
    image->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(image);
    column->addWidget(marketText(group.name(), true, 14));
    if (QWidget *spec = productSpecWidget(first))
        column->addWidget(spec);
    column->addWidget(marketText(offer.unitPriceMoney() + u" / "_s + mk::unitWord(first), true, 17, u"#2E7D32"_s));
    column->addWidget(marketText(mk::offersLine(group), true, 12, u"#1565C0"_s));
    // Seller and expiry belong to one offer, so they appear here only when there is a single one;
    // otherwise the offers dialog shows them for each offer.
    if (group.offers.size() == 1) {
        column->addWidget(sellerBadgesRow(offer.seller()));
        if (QWidget *pill = expiryPill(first))
            column->addWidget(pill, 0, Qt::AlignLeading);
    }
    // Pushes the button to the bottom, so that buttons line up across cards of equal height.
    column->addStretch();
    QPointer<MarketBrowsePane> self(this);
    // The callback keeps its own copy of the group, because a later load replaces groups_.
    column->addWidget(marketButton(u"🛒 عرض العروض"_s, KvBtnColor::blue, [self, group] {
        if (self)
            async::detach(self->showOffers(group));
    }));
    return frame;
}

// The same facts as card() on one line, without the unit word. The name takes the spare width.
QWidget *MarketBrowsePane::listRow(const mk::MarketGroup &group)
{
    const Record &first = group.cheapest();
    const mk::MarketOfferView offer(first);
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(marketImage(group.imageUrl().value_or(Value()), 44, 44, 20));
    row->addWidget(marketText(group.name(), true, 14), 1);
    if (QWidget *spec = productSpecWidget(first))
        row->addWidget(spec);
    row->addWidget(marketText(offer.unitPriceMoney(), true, 14, u"#2E7D32"_s));
    row->addWidget(marketText(mk::offersLine(group), false, 12, u"#1565C0"_s));
    if (group.offers.size() == 1) {
        row->addWidget(sellerBadgesRow(offer.seller()));
        if (QWidget *pill = expiryPill(first))
            row->addWidget(pill, 0, Qt::AlignVCenter);
    }
    QPointer<MarketBrowsePane> self(this);
    row->addWidget(marketButton(u"عرض التفاصيل"_s, KvBtnColor::blue, [self, group] {
        if (self)
            async::detach(self->showOffers(group));
    }));
    // The row is returned inside its frame, so the caller adds the frame and not the inner widget.
    return mktListRow(line);
}

// Takes the group by value: the coroutine then owns it for as long as it waits, whatever happens
// to groups_.
QCoro::Task<> MarketBrowsePane::showOffers(mk::MarketGroup group)
{
    QPointer<MarketBrowsePane> self(this);
    // Copied out of the pane, so the add buttons do not reach through it to call the callback.
    AddToCart add = addToCart_;
    KvModalBody body = [group, add, self](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        QPointer<KvDialogOverlay> d(dialog);
        for (const Record &offer : group.offers) {
            auto *box = new QWidget;
            auto *boxColumn = new QVBoxLayout(box);
            boxColumn->setContentsMargins(0, px(4), 0, px(4));
            const mk::MarketOfferView view(offer);
            auto *head = new QWidget;
            auto *headRow = new QHBoxLayout(head);
            headRow->setContentsMargins(0, 0, 0, 0);
            headRow->addWidget(marketText(u"🏪 "_s + mk::sellerName(offer), true, 13));
            headRow->addWidget(sellerBadgesRow(view.seller()), 1);
            boxColumn->addWidget(head);
            const auto city = view.sellerCity();
            QWidget *pill = expiryPill(offer);
            // The line is made only when it has something to hold. Either part may be absent by
            // itself, hence the separate tests inside.
            if (city || pill) {
                auto *info = new QWidget;
                auto *infoRow = new QHBoxLayout(info);
                infoRow->setContentsMargins(0, 0, 0, 0);
                if (city)
                    infoRow->addWidget(marketText(*city, false, 11, u"#777"_s));
                if (pill)
                    infoRow->addWidget(pill);
                infoRow->addStretch();
                boxColumn->addWidget(info);
            }
            const QString id = view.id();
            auto *report = marketButton(u"🚩 إبلاغ عن هذا العرض"_s, KvBtnColor::ghost, [d, id, self] {
                // The offers dialog is closed before the report dialog opens. The pane serves as
                // the new dialog's context, not the dialog being dismissed.
                if (d)
                    d->dismiss();
                if (self)
                    async::detach(reportListing(self.data(), id));
            });
            auto *qty = new KvInput;
            qty->setNumberFilter(true);
            qty->setFixedWidth(px(70));
            qty->setValue(mk::offerStartQuantity(offer));
            auto *addButton = marketButton(u"🧺 أضف"_s, KvBtnColor::blue, [add, offer, qty, d] {
                // No value means that the text was not a usable number: the user gets a message
                // and nothing is added. The dialog stays open after an addition as well, so
                // several offers can be added in turn.
                const auto q = mk::offerAddQuantity(offer, qty->text());
                if (!q) {
                    toastFeedback(d.data(), {mk::Feedback::Kind::Error, u"القيمة المدخلة ليست رقمًا صالحًا"_s});
                    return;
                }
                // Calling an empty std::function would throw, so a pane made without a callback
                // adds nothing.
                if (add)
                    add(offer, *q);
            });
            auto *buy = new QWidget;
            auto *buyRow = new QHBoxLayout(buy);
            buyRow->setContentsMargins(0, 0, 0, 0);
            buyRow->addWidget(report);
            buyRow->addStretch();
            // The price and what is left stay on one line each.
            auto *price = static_cast<QLabel *>(marketText(view.unitPriceMoney(), true, 14, u"#2E7D32"_s));
            price->setWordWrap(false);
            // The cast relies on marketText() building a label, although its return type is
            // QWidget.
            auto *left = static_cast<QLabel *>(
                marketText(u"متاح: "_s + view.qtyAvailable(), false, 11, u"#777"_s));
            left->setWordWrap(false);
            buyRow->addWidget(price);
            buyRow->addWidget(left);
            buyRow->addWidget(qty);
            buyRow->addWidget(addButton);
            boxColumn->addWidget(buy);
            // The style sheet selects by this name, which keeps the border off the widgets inside
            // the box.
            box->setObjectName(u"offerRow"_s);
            box->setStyleSheet(u"#offerRow{border-bottom:1px solid #E0E0E0;}"_s);
            column->addWidget(box);
        }
        return w;
    };
    const QString title = u"عروض البائعين: "_s + mk::MarketOfferView(group.cheapest()).name();
    auto dialog = kvModalAny(this, body, title, QColor(0x1565C0), 480);
    co_await dialog;
}

// Asks for a reason and an optional note, then sends the report. Does nothing if the context
// widget is already gone.
QCoro::Task<> reportListing(QPointer<QWidget> context, QString listingId)
{
    if (!context)
        co_return;
    // Shared by the button and the running send, so the object lasts until the send has ended even
    // if the dialog is closed first.
    auto writes = std::make_shared<mk::MarketWrites>();
    KvModalBody body = [context, listingId, writes](KvDialogOverlay *dialog) -> QWidget * {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        auto *reason = new KvNativeSelect;
        QList<QPair<QString, QString>> options;
        for (const auto &r : mk::reportReasons())
            options.append({QString::fromLatin1(r.value), QString::fromUtf8(r.label)});
        reason->setTextOptions(options);
        reason->setValue(u"price"_s);
        // Writes the picked value back into the select, from which the send button reads it with
        // shownValue().
        QObject::connect(reason, &KvNativeSelect::pickedText, reason, [reason](const QString &v) { reason->setValue(v); });
        auto *note = new KvTextArea;
        column->addWidget(new KvField(u"سبب الإبلاغ:"_s, reason));
        column->addWidget(new KvField(u"تفاصيل إضافية (اختياري):"_s, note));
        QPointer<KvDialogOverlay> d(dialog);
        auto *send = marketButton(u"🚩 إرسال البلاغ"_s, KvBtnColor::red, [d, reason, note, listingId, writes] {
            if (!d)
                return;
            // Without a token nothing is sent: requireMarketAuth shows the login message and
            // schedules the move to the login page.
            const auto token = requireMarketAuth(d.data());
            if (!token)
                return;
            // A coroutine lambda without captures: captures would live in the lambda object, which
            // is gone when the click handler returns, while parameters are copied into the
            // coroutine and last through the wait.
            auto task = [](QPointer<KvDialogOverlay> d, std::shared_ptr<mk::MarketWrites> writes, QString id,
                           QString reason, QString note, QString token) -> QCoro::Task<> {
                auto sending = mk::sendReported(
                    writes->reportListing(id, reason, note, token),
                    u"تم إرسال بلاغك، شكرًا لمساهمتك في أمان السوق"_s);
                const mk::SendResult r = co_await sending;
                // If the dialog was closed during the wait, the result is dropped without a toast.
                if (!d)
                    co_return;
                toastFeedback(d.data(), r.feedback);
                // After a failure the dialog stays open with the reason and note still filled in,
                // so the user can send again.
                if (r.done)
                    d->dismiss();
            };
            // The reason and the trimmed note are read at the click, so later edits do not alter a
            // report being sent.
            async::detach(task(d, writes, listingId, reason->shownValue(), js::jsTrim(note->toPlainText()), *token));
        });
        auto *footer = new QWidget;
        auto *footerRow = new QHBoxLayout(footer);
        footerRow->addStretch();
        footerRow->addWidget(send);
        column->addWidget(footer);
        return w;
    };
    auto dialog = kvModalAny(context, body, u"إبلاغ عن عرض"_s, QColor(0xC62828), 380);
    co_await dialog;
}

} // namespace vamlor::ui
