/*
 * Lets a pharmacy add, edit, pause and delete its market offers, with a form above the list of its
 * own listings. form_ holds the form's state: readInputs() copies the text fields into it and
 * showForm() writes it out to the widgets. Typing a name searches the materials after a pause, and
 * a picked suggestion goes into the form. After a successful write load() looks up the token
 * again, refreshes or remounts the list and updates the badge. The server calls are coroutines
 * that may outlive the pane, so they test a QPointer before touching it after a wait.
 */
#include "ui/screens/market/market_listings_pane.h"

#include "acc/views/catalogue_material_view.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/kit/reply_view.h"
#include "models/market/market_actions.h"
#include "ui/kit/anchored_overlay.h"
#include "models/market/market_offer_view.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/market/market_listing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QScrollBar>
#include <QScrollArea>
#include <QPropertyAnimation>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QColor>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace mk = models::market;
using js::Record;
using js::Value;

namespace {

// A listing's name over its manufacturer · strength · form and barcode, in the
// text size of the grid it stands in (parent is the grid's viewport).
QWidget *nameOverSpec(const QString &name, const Record &listing, QWidget *parent)
{
    // The grid is the viewport's parent; when the cast finds no KvGrid there, the name falls back
    // to size 14.
    auto *cell = new QWidget(parent);
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto *grid = qobject_cast<const KvGrid *>(parent->parentWidget());
    column->addWidget(marketText(name, false, grid ? grid->tableStyle().fontSize : 14, u"#222"_s));
    // productSpecWidget() gives null for a product with nothing to show, which a layout refuses
    // with a warning; the row builder calls this function only for a listing that has a spec line.
    column->addWidget(productSpecWidget(listing));
    return cell;
}

MktFieldInput *input(const QString &hint, bool numeric = false)
{
    return new MktFieldInput({.hint = hint, .numeric = numeric});
}

QLabel *greyLine()
{
    // Plain text keeps product data from being read as markup, and wrapping lets a long line grow
    // downwards instead of widening the form.
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(u"color:#777;font-size:%1px;"_s.arg(px(11)));
    return l;
}

KvBadgeKind statusKind(const QString &status)
{
    // A status outside these three falls through to grey, so an unknown one still gets a badge.
    if (status == u"active")
        return KvBadgeKind::green;
    if (status == u"paused")
        return KvBadgeKind::orange;
    if (status == u"removed")
        return KvBadgeKind::red;
    return KvBadgeKind::gray;
}

} // namespace

// The widgets are built first, because showForm() writes to the form's fields and mountList()
// fills listArea_. The two loads come last: a QCoro task runs at once up to its first wait, so
// load() already works on the list area before this constructor returns.
MarketListingsPane::MarketListingsPane(std::function<void(QString)> onBadge, QWidget *parent)
    : MarketPane(parent), onBadge_(std::move(onBadge))
{
    QPointer<MarketListingsPane> self(this);
    title_ = new QLabel;
    title_->setStyleSheet(u"font-weight:bold;font-size:%1px;"_s.arg(px(15)));
    // The handler uses searchTimer_ and suggestions_, which are made further down. It fires only
    // on the user's edits, so both exist by then.
    name_ = new MktFieldInput({.hint = u"اكتب اسم المنتج أو الباركود"_s,
                               .searchIcon = true,
                               .onChanged = [this](const QString &text) {
                                   // Typing in the field always unlinks it.
                                   form_.typeProductName(text);
                                   searchTimer_->stop();
                                   showForm();
                                   if (js::jsTrim(text).isEmpty()) {
                                       searches_.next(); // an answer still on its way is dropped
                                       suggestions_->clearItems();
                                   } else {
                                       // Each edit begins the wait anew, so a search goes out when
                                       // the typing rests and not for every letter.
                                       searchTimer_->start();
                                   }
                               }});
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(mk::kMaterialSearchDelayMs);
    // The text is read when the timer fires, so the search is for what the field holds at that
    // moment.
    connect(searchTimer_, &QTimer::timeout, this, [this] { async::detach(searchMaterials(js::jsTrim(name_->text()))); });
    // The suggestions hang under the field, 220 wide, over what follows; a
    // press outside them hides them.
    suggestions_ = new KvSuggestAnchor(name_);
    suggestions_->overlay()->setFixedWidth(220);
    connect(suggestions_, &KvSuggestAnchor::dismissed, suggestions_, &KvSuggestAnchor::clearItems);

    barcode_ = input(u"الباركود"_s);
    // The field shows what the pane sets: the picked day is shown at once.
    expiry_ = new MktDateInput([this](const QString &iso) {
        form_.expiryDate = iso;
        expiry_->setValue(iso);
    });
    // Numeric limits the characters only; the form still receives text, and save() puts it through
    // form_.check() before anything is sent.
    qty_ = input(u"الكمية المتاحة"_s, true);
    price_ = input(u"سعر الوحدة"_s, true);
    // This single entry is the whole list until loadCategoryOptions() has its answer. The
    // category, the unit and the expiry date write straight into form_ from their handlers, so
    // readInputs() does not read them.
    category_ = new MktSelect({{QString(), u"بدون تصنيف"_s}}, [this](const QString &v) { form_.categoryId = v; });
    manufacturer_ = input(QString());
    unit_ = new MktSelect({{u"pack"_s, u"عبوة"_s}, {u"loose"_s, u"وحدة فردية"_s}},
                          [this](const QString &v) { form_.unit = v; });
    minOrder_ = input(QString(), true);
    batch_ = input(QString());
    imageUrl_ = input(u"https://..."_s);
    description_ = new MktFieldInput({.lines = 3, .height = 50});

    auto *grid = new MktGrid4({mktField(u"الباركود"_s, barcode_, true), mktField(u"تاريخ الصلاحية"_s, expiry_, true),
                               mktField(u"الكمية"_s, qty_, true), mktField(u"السعر"_s, price_, true)});
    extras_ = new QWidget;
    auto *e = new QVBoxLayout(extras_);
    e->setContentsMargins(0, 0, 0, 0);
    e->setSpacing(px(12));
    // Five fields in this grid: the batch number wraps alone into the second row at four per row,
    // or the third at two.
    e->addWidget(new MktGrid4({mktField(u"الفئة"_s, category_), mktField(u"الشركة المصنّعة"_s, manufacturer_),
                               mktField(u"الوحدة"_s, unit_), mktField(u"الحد الأدنى للطلب"_s, minOrder_),
                               mktField(u"رقم الدفعة"_s, batch_)}));
    e->addWidget(mktField(u"رابط صورة"_s, imageUrl_));
    e->addWidget(mktField(u"وصف إضافي"_s, description_));
    extras_->hide();
    extrasLink_ = new MktLink(u"تفاصيل إضافية (اختياري) ▾"_s, [this] {
        // isVisible() is also false while a parent is hidden, but the link can only be pressed
        // while the pane shows, so here it tells the state of the extras themselves. It is read
        // again below, after the switch, to choose the arrow.
        extras_->setVisible(!extras_->isVisible());
        extrasLink_->setText(extras_->isVisible() ? u"تفاصيل إضافية (اختياري) ▴"_s : u"تفاصيل إضافية (اختياري) ▾"_s);
        extrasLink_->updateGeometry();
    });
    linkInfo_ = greyLine();
    lockNote_ = greyLine();
    lockNote_->setText(QString::fromUtf8(mk::ListingForm::kLockNote));
    // Cancelling sends nothing: the form is reset and the listing on the server stays as it is.
    cancelEdit_ = marketButton(u"إلغاء التعديل"_s, KvBtnColor::ghost, [this] {
        form_.reset();
        showForm();
    }, false);
    auto *saveButton = marketButton(u"💾 حفظ العرض"_s, KvBtnColor::green, [self] {
        if (self)
            async::detach(self->save());
    }, false);
    auto *buttons = new QWidget;
    auto *b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    b->addStretch();
    b->addWidget(cancelEdit_);
    b->addWidget(saveButton);

    // The title line ends with a link down to the seller's own listings.
    auto *titleLine = new QHBoxLayout;
    titleLine->addWidget(title_, 1);
    titleLine->addWidget(new MktLink(u"ملفي كبائع"_s, [this] { scrollToList(); }));

    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->addLayout(titleLine);
    column->addWidget(mktField(u"اسم المنتج"_s, suggestions_, true));
    column->addWidget(grid);
    column->addWidget(extrasLink_, 0, Qt::AlignLeading);
    column->addWidget(extras_);
    column->addWidget(linkInfo_);
    column->addWidget(lockNote_);
    column->addWidget(buttons);

    listArea_ = new QWidget;
    auto *listLayout = new QVBoxLayout(listArea_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(px(14));
    formCard_ = new KvSection(card, QString());
    outer->addWidget(formCard_);
    outer->addWidget(new KvSection(listArea_, u"🏷 عروضي المنشورة"_s));
    outer->addStretch();

    showForm();
    // Until load() has looked for a token the area holds just a message; load() then mounts again
    // with what it found.
    mountList();
    async::detach(loadCategoryOptions());
    async::detach(load());
}

void MarketListingsPane::scrollToList()
{
    // The target is the section built around listArea_, so that its heading comes into view with
    // the rows.
    scrollTo(listArea_->parentWidget());
}

void MarketListingsPane::scrollTo(QWidget *section)
{
    // The pane sits in the market's scrolling page: the section is brought
    // to the top of the view in 300 ms.
    QScrollArea *area = nullptr;
    // The nearest scroll area above the pane is used; if there is none, or it holds no widget, the
    // call does nothing.
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !area->widget())
        return;
    QScrollBar *bar = area->verticalScrollBar();
    // The section's top is measured in the scrolled content and held within the bar's range: a
    // section at 900 with a maximum of 600 scrolls to 600, so a short page does not aim past its
    // end.
    const int target = std::clamp(section->mapTo(area->widget(), QPoint(0, 0)).y(), bar->minimum(),
                                  bar->maximum());
    // The bar owns the animation, so a slide still running goes away with the bar; one that
    // finishes deletes itself.
    auto *slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(300);
    slide->setStartValue(bar->value());
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void MarketListingsPane::reload()
{
    // load() decides between fetching the rows again and mounting the area anew, so a login or
    // logout since the last visit is noticed here too.
    async::detach(load());
}

// Brings form_ up to date with the text fields. Call it before code that reads form_ or calls
// showForm() while unsaved typing should count, as pick() and save() do.
void MarketListingsPane::readInputs()
{
    // While the form is locked these four fields are read-only and the form's own values stand;
    // the rest can still be edited.
    if (!form_.locked) {
        form_.productName = name_->text();
        form_.barcode = barcode_->text();
        form_.manufacturer = manufacturer_->text();
        form_.imageUrl = imageUrl_->text();
    }
    form_.quantity = qty_->text();
    form_.price = price_->text();
    form_.minOrder = minOrder_->text();
    form_.batchNo = batch_->text();
    form_.description = description_->text();
}

// Writes the whole of form_ to the widgets, replacing what they show. setValue() on the text
// inputs does not call onChanged, so this can run from inside the name field's own handler without
// setting it off again.
void MarketListingsPane::showForm()
{
    title_->setText(form_.editing ? u"تعديل عرض"_s : u"إضافة عرض"_s);
    name_->setValue(form_.productName);
    barcode_->setValue(form_.barcode);
    expiry_->setValue(form_.expiryDate);
    qty_->setValue(form_.quantity);
    price_->setValue(form_.price);
    manufacturer_->setValue(form_.manufacturer);
    minOrder_->setValue(form_.minOrder);
    batch_->setValue(form_.batchNo);
    imageUrl_->setValue(form_.imageUrl);
    description_->setValue(form_.description);
    category_->setValue(form_.categoryId);
    unit_->setValue(form_.unit);
    // These are the same four fields that readInputs() skips while locked; the two lists must stay
    // in step.
    for (MktFieldInput *locked : {name_, barcode_, manufacturer_, imageUrl_})
        locked->setReadOnly(form_.locked);
    linkInfo_->setText(form_.linkInfo);
    linkInfo_->setVisible(!form_.linkInfo.isEmpty());
    lockNote_->setVisible(form_.locked);
    cancelEdit_->setVisible(form_.editing);
}

void MarketListingsPane::openListing(const Record &listing)
{
    // The inputs are not read first: text typed but not saved gives way to the opened listing.
    form_.openListing(listing);
    showForm();
    // With a long list the form is out of sight: it comes into view.
    scrollTo(formCard_);
}

void MarketListingsPane::pick(const Record &material)
{
    // A quantity or price already typed lives only in its input until now; without this step
    // showForm() below would overwrite it with the form's older value.
    readInputs();
    form_.pick(material, categoryOptions_);
    suggestions_->clearItems();
    showForm();
}

// The text is taken by value, because a coroutine's reference parameter could dangle once the
// caller has moved on.
QCoro::Task<> MarketListingsPane::searchMaterials(QString text)
{
    QPointer<MarketListingsPane> self(this);
    // Each search takes a new ticket, which makes the earlier ones stale. If the answer for "pan"
    // arrives after a search for "pana" has begun, its ticket is no longer the latest and it is
    // dropped.
    const quint64 ticket = searches_.next();
    try {
        auto reading = api::MaterialsApi::instance().searchMaterials(text, mk::kMaterialSearchResults);
        const Record reply = co_await reading;
        // An answer for older text is dropped.
        if (!self || !self->searches_.isLatest(ticket))
            co_return;
        self->materials_ = mk::replyResults(reply);
        QList<QWidget *> rows;
        for (const Record &m : self->materials_) {
            const QString detail = mk::suggestionDetail(m);
            QList<KvTextSpan> spans{{acc::CatalogueMaterialView(m).name() + u" "_s}};
            if (!detail.isEmpty())
                spans.append({detail, QColor(0x75, 0x75, 0x75), false, 11});
            auto *row = new KvSuggestItem(spans);
            // The tap handler keeps its own copy of the material, so it does not depend on
            // materials_, which the next answer replaces.
            row->setOnTap([self, m] {
                if (self)
                    self->pick(m);
            });
            rows.append(row);
        }
        if (rows.isEmpty())
            self->suggestions_->clearItems();
        else
            self->suggestions_->setItems(rows);
    } catch (...) {
        // A failed search clears the suggestions only if it is still the latest; an old failure
        // must not wipe out newer results.
        if (self && self->searches_.isLatest(ticket))
            self->suggestions_->clearItems();
    }
}

// Fills the category select from the server's tree, once, started by the constructor.
// categoryOptions_ keeps the list without the "no category" entry, and pick() hands it to the
// form.
QCoro::Task<> MarketListingsPane::loadCategoryOptions()
{
    QPointer<MarketListingsPane> self(this);
    try {
        auto reading = api::MaterialsApi::instance().getTree(u"non_drug"_s);
        const Record tree = co_await reading;
        if (!self)
            co_return;
        self->categoryOptions_ = mk::categoryOptions(tree);
        // The "no category" entry is put in front again, since the tree's options do not include
        // it.
        QList<QPair<QString, QString>> options{{QString(), u"بدون تصنيف"_s}};
        options.append(self->categoryOptions_);
        self->category_->setTextOptions(options);
        // The value is set again after the options: a listing opened before this answer may carry
        // a category the select could not show until now.
        self->category_->setValue(self->form_.categoryId);
    } catch (...) {
        // The options stay as they were.
    }
}

// Looks up the token and brings the list area in line with it. The first look, a login or a logout
// mounts the area anew; with a token and a list already there the rows are just fetched again;
// with neither, the message stays.
QCoro::Task<> MarketListingsPane::load()
{
    QPointer<MarketListingsPane> self(this);
    // The old flag has to be read before it is set below, or the first look could not be told from
    // later ones.
    const bool before = looked_;
    token_ = mk::ensurePharmacyToken();
    looked_ = true;
    // A list exists only when there was a token at mounting. With the token gone and a list still
    // standing, false differs from true, and mountList() puts the login message in its place.
    if (!before || token_.has_value() != (list_ != nullptr))
        mountList();
    else if (token_)
        async::detach(list_->controller()->reload());
    if (token_)
    {
        auto badge = refreshBadge(*token_);
        co_await badge;
    }
}

// Asks for the active listings apart from the list, so the badge does not depend on the filter or
// page the user has chosen there. The token comes by value, as token_ may change during the wait.
QCoro::Task<> MarketListingsPane::refreshBadge(QString token)
{
    QPointer<MarketListingsPane> self(this);
    try {
        Record filters;
        filters.insert(u"status"_s, u"active"_s);
        // One row a page keeps the answer small; the rows themselves are not used here, the reply
        // goes whole to activeBadgeText().
        filters.insert(u"per_page"_s, 1);
        auto reading = api::MaterialsApi::instance().myMarketListings(filters, token);
        const Record reply = co_await reading;
        if (self && self->onBadge_)
            self->onBadge_(mk::activeBadgeText(reply));
    } catch (...) {
        // The badge keeps its text.
    }
}

// Empties the list area and fills it with either a message or a new list. It relies on token_ and
// looked_ being current, which load() sees to.
void MarketListingsPane::mountList()
{
    if (list_) {
        // The pointer is cleared at once though the widget dies later, because load() takes a set
        // list_ to mean that a list is mounted.
        list_->deleteLater();
        list_ = nullptr;
    }
    // The old list is still a child here, as deleteLater() waits for the event loop. Hiding it
    // frees its place now, so old and new are not shown together; a second deleteLater() on it
    // does no harm.
    for (QWidget *old : listArea_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // Two cases share this branch: before the first look the text says there are no offers yet,
    // after a look without a token it asks the user to log in.
    if (!looked_ || !token_) {
        listArea_->layout()->addWidget(
            mktCenterMsg(looked_ ? u"سجّل الدخول لعرض عروضك"_s : u"لا توجد عروض بعد"_s));
        return;
    }
    list_ = new KvListToolbar;
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);
    list_->setColumns({{u"الصنف"_s, 1, false, false, std::nullopt},
                       {u"السعر"_s, 1, true, false, 90},
                       {u"الكمية"_s, 1, true, false, 80},
                       {u"الحالة"_s, 1, false, false, 100},
                       {u"إجراءات"_s, 1, false, false, 150}});
    list_->setSearchHint(u"ابحث باسم الصنف..."_s);
    QList<QPair<QString, QString>> statuses;
    for (const auto &s : mk::listingStatuses())
        statuses.append({QString::fromLatin1(s.key), QString::fromUtf8(s.label)});
    list_->setFilters({{u"status"_s, u"كل الحالات"_s, statuses, QString()}});
    list_->controller()->setEmptyText(u"لا توجد عروض بعد"_s);
    const QString token = *token_;
    // A lambda's captures live in the lambda and not in the coroutine's frame. The token is
    // therefore read before the wait, and after it only reply and params are used, which the frame
    // holds.
    list_->controller()->setLoader([token](Record params) -> QCoro::Task<models::ListPage> {
        auto reading = api::MaterialsApi::instance().myMarketListings(params, token);
        const Record reply = co_await reading;
        co_return models::replyPage(reply, u"results"_s, params);
    });
    QPointer<MarketListingsPane> self(this);
    // Turns one listing into a row. The five cells returned at the end stand in the order of the
    // five columns set above, so a change to one needs the same change to the other.
    list_->setRowBuilder([self](const Value &item) -> KvGridRow {
        const Record l = item.toMap();
        const mk::MarketOfferView listing(l);
        const QString id = listing.id();
        const QString status = listing.status();
        KvGridCell name(listing.name());
        if (const auto spec = mk::productSpecLine(l)) {
            // The key joins the id with the texts the cell shows, so a changed name, spec or
            // barcode gives another key. The line breaks keep neighbouring parts from running
            // together.
            const QString key = u"name:"_s + id + u'\n' + listing.name() + u'\n' + *spec + u'\n'
                                + listing.barcode().value_or(QString());
            // The widget is built by a callback that gets its own copies, since l and listing are
            // locals of the row builder.
            name = KvGridCell::widget(key, [l, shown = listing.name()](QWidget *parent) -> QWidget * {
                return nameOverSpec(shown, l, parent);
            });
        }
        // The badge depends on the status alone, so rows with the same status carry the same key.
        KvGridCell badge = KvGridCell::widget(u"st:"_s + status, [status](QWidget *parent) -> QWidget * {
            return KvBadge::of(mk::listingStatusLabel(status), statusKind(status), parent);
        });
        // A removed listing offers no actions, just a dash. For the others the status is part of
        // the key: pausing listing 7 turns "act:7active" into "act:7paused", which calls for the
        // other button.
        KvGridCell actions = status == u"removed"
                                 ? KvGridCell(u"—"_s)
                                 : KvGridCell::widget(u"act:"_s + id + status, [self, l, id, status](QWidget *parent) -> QWidget * {
                                       auto *w = new QWidget(parent);
                                       auto *row = new QHBoxLayout(w);
                                       row->setContentsMargins(0, 0, 0, 0);
                                       row->addWidget(marketButton(u"✎"_s, KvBtnColor::ghost, [self, l] {
                                           if (self)
                                               self->openListing(l);
                                       }));
                                       const bool paused = status == u"paused";
                                       // The button sends the status to move to, not the present
                                       // one: a paused listing gets the green button that sends
                                       // "active", and one in another state gets the yellow button
                                       // that sends "paused".
                                       row->addWidget(marketButton(paused ? u"تنشيط"_s : u"إيقاف"_s,
                                                             paused ? KvBtnColor::green : KvBtnColor::yellow,
                                                             [self, id, paused] {
                                                                 if (self)
                                                                     async::detach(self->toggle(
                                                                         id, paused ? u"active"_s : u"paused"_s));
                                                             }));
                                       row->addWidget(marketButton(u"🗑"_s, KvBtnColor::red, [self, id] {
                                           if (self)
                                               async::detach(self->remove(id));
                                       }));
                                       return w;
                                   });
        return {name, listing.unitPriceFixed(), listing.qtyAvailable(), badge, actions};
    });
    listArea_->layout()->addWidget(list_);
}

// Sends the form as a new listing or as a change to the one being edited. A refused form, a
// missing token or a failed request ends it early with form_ left as it is.
QCoro::Task<> MarketListingsPane::save()
{
    QPointer<MarketListingsPane> self(this);
    readInputs();
    // The form is checked before the token, so a form with mistakes gets its error toast and does
    // not send the user off to the login page.
    if (const auto refusal = form_.check()) {
        kvToast(this, *refusal, ToastKind::error);
        co_return;
    }
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    const mk::ListingForm sent = form_;
    // An empty editingId means a new listing; otherwise the listing with that id is updated. The
    // id and the body come from the same copy of the form.
    auto sending = mk::sendReported(
        sent.editingId.isEmpty() ? writes_.createListing(sent.body(), *token)
                                 : writes_.updateListing(sent.editingId, sent.body(), *token),
        u"تم الحفظ"_s);
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (!r.done)
        co_return; // the form keeps what was typed
    // Resetting form_ alone changes nothing on screen; showForm() then empties the inputs and
    // hides the cancel button if the form is no longer editing.
    self->form_.reset();
    self->showForm();
    // A saved listing can change both the rows and the number of active ones; load() refreshes the
    // two together.
    co_await self->load();
}

// The id and status come by value, because the button that started this belongs to a row that may
// be rebuilt during the wait.
QCoro::Task<> MarketListingsPane::toggle(QString id, QString status)
{
    QPointer<MarketListingsPane> self(this);
    const auto token = requireMarketAuth(this);
    if (!token)
        co_return;
    // The body holds the status and nothing else, so the listing's other fields are not sent
    // along.
    Record body;
    body.insert(u"status"_s, status);
    auto sending = mk::sendReported(writes_.updateListing(id, body, *token), u"تم التحديث"_s);
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    // After a failure the list is not fetched again; the error toast is the only change the user
    // sees.
    if (r.done)
        co_await self->load();
}

// Nothing is sent unless the user confirms. The dialog is a wait like a server call, so the pane
// is tested after it and reached through self from there on.
QCoro::Task<> MarketListingsPane::remove(QString id)
{
    QPointer<MarketListingsPane> self(this);
    auto confirming = kvConfirm(this, u"حذف هذا العرض؟"_s);
    const bool yes = co_await confirming;
    if (!yes || !self)
        co_return;
    // The token is asked for after the confirmation, so a cancelled deletion never leads to the
    // login page.
    const auto token = requireMarketAuth(self.data());
    if (!token)
        co_return;
    auto sending = mk::sendReported(self->writes_.deleteListing(id, *token), u"تم الحذف"_s);
    const mk::SendResult r = co_await sending;
    if (!self)
        co_return;
    toastFeedback(self.data(), r.feedback);
    if (r.done)
        co_await self->load();
}

} // namespace vamlor::ui
