/*
 * Shows the stock as a paged grid under five figure tiles, with a toolbar for search, filters and
 * list-wide actions. The list controller asks loadPage for rows; onLoaded then hands the page to
 * the model, updates the select-all box and the totals, and queues a reading of the figures. The
 * edit, shelf, delete and price dialogs get a callback to render, which reloads the page along the
 * same path. Sort and selection live in the model, while the page holds the category and status
 * picks. Coroutines here check a QPointer after a wait, since the page may be gone by then.
 */
#include "ui/screens/stock/stock_screen.h"

#include "acc/acc_notifiers.h"
#include "core/platform/clock.h"
#include "acc/material_link.h"
#include "acc/views/stock_item_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/access/current_session.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/router/router.h"
#include "ui/screens/stock/stock_card_dialog.h"
#include "ui/screens/stock/stock_dialogs.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ListPage;
using models::ToastKind;

namespace {

QString idText(const js::Record &item)
{
    return acc::StockItemView(item).id();
}

// Hands the count scope over, then opens the count page.
QCoro::Task<> openStockCount(QPointer<StockScreen> page, QString scope)
{
    try {
        // Awaited before the move, so that the scope is already stored when the count page opens.
        co_await settings::LocalPrefs::instance().write(models::StockListModel::countScopePrefKey(), scope);
    } catch (...) {
        // The count page then opens without a scope.
    }
    // The write may outlast the page. If the user has left and the page is gone, nothing should
    // pull them over to the count.
    if (page)
        Router::instance().go(u"/app/stock-count"_s);
}

// Started once by the constructor. It waits for the price sync while the list is already in use,
// and reloads only when the sync reports a change, so an unchanged catalogue costs no second load.
QCoro::Task<> refreshCatalogueDrugs(QPointer<StockScreen> page, js::Value pid)
{
    bool changed = false;
    try {
        changed = co_await acc::syncDrugSalePrices(pid);
    } catch (...) {
        // A failed sync ends quietly: the list stays as it was loaded and no message is shown.
        co_return;
    }
    if (changed && page)
        page->render();
}

} // namespace

// The order of the steps matters. The status value is set before the list filters and the toolbar
// read it, buildToolbar makes the search field and the selects before setSearchController and
// refreshCategories use them, and the header buttons take their labels from the finished column
// list.
StockScreen::StockScreen(std::optional<QString> filter, QWidget *parent)
    : QWidget(parent), model_(models::CurrentSession::currentAccPid())
{
    statusValue_ = models::StockListModel::initialStatus(filter);
    const auto [workspace, body, v] = kvPageBody(this);

    auto *stats = new KvStats(body);
    // The order is fixed: showFigures fills the tiles by index with total, available, low, out and
    // value. A tile added or moved here needs the same change there.
    const QList<std::tuple<QColor, QString, QString>> tiles{
        {QColor(0x1E, 0x88, 0xE5), u"📦"_s, u"إجمالي الأصناف"_s},
        {QColor(0x43, 0xA0, 0x47), u"✅"_s, u"متوفّرة"_s},
        {QColor(0xFF, 0x98, 0x00), u"⚠"_s, u"مخزون منخفض"_s},
        {QColor(0xD3, 0x2F, 0x2F), u"❌"_s, u"نفدت"_s},
        {QColor(0x26, 0xA6, 0x9A), u"💰"_s, u"قيمة المخزون (ل.س)"_s},
    };
    QList<QWidget *> tileWidgets;
    for (const auto &[color, emoji, label] : tiles) {
        // The figures come with the list's first load.
        auto *tile = new KvStat(color, emoji, label, u"…"_s);
        tiles_.append(tile);
        tileWidgets.append(tile);
    }
    stats->setTiles(tileWidgets);
    v->addWidget(stats);

    controller_.setLoader([this](js::Record params) { return loadPage(std::move(params)); });
    controller_.setOnLoaded([this](const ListPage &page) { onLoaded(page); });
    controller_.setEmptyText(u"لا توجد أصناف"_s);
    controller_.setLoadingText(u"جارٍ التحميل..."_s);
    controller_.setErrorPrefix(u"خطأ: "_s);
    controller_.followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    // A sale or a purchase made elsewhere while the list is open changes
    // quantities and activity: the current page loads again silently,
    // keeping the search, filters, sort, page, scroll and selection.
    controller_.followBooks(models::StockListModel::booksRows());

    auto *listBox = new QWidget;
    auto *lv = new QVBoxLayout(listBox);
    lv->setContentsMargins(0, 0, 0, 0);
    list_ = new KvListToolbar(&controller_, listBox);
    // The current picks go in with the filters, so a status that came with the route's argument
    // holds for the list as well as for the select in the toolbar.
    list_->setFilters({{QString(models::StockListModel::kCategoryFilter), u"الكل"_s, {}, cat_},
                       {QString(models::StockListModel::kStatusFilter), u"الكل"_s, {}, statusValue_}});
    list_->setToolbar(buildToolbar());
    list_->setSearchController(search_);
    list_->setPerPageOptions({10, 20, 50, 100});
    list_->setHeightMode(KvGrid::HeightMode::Unbounded);

    QList<models::KvColumn> columns;
    auto col = [&](const QString &label, std::optional<double> width, bool numeric = false) {
        columns.append(models::kvColumn(label, width, numeric));
    };
    // Fifteen columns, and the row builder below adds its cells in this same order. Column 0 holds
    // the tick boxes and column 14 the row buttons; columns 1 to 13 are the sortable ones.
    col(QString(), 30);
    col(u"الباركود"_s, 100, true);
    col(u"اسم الصنف"_s, std::nullopt);
    col(u"الشركة المصنّعة"_s, 120);
    col(u"التركيز"_s, 90);
    col(u"الشكل الصيدلاني"_s, 110);
    col(u"التصنيف"_s, 110);
    col(u"📍 الرف"_s, 90);
    col(u"المتوفر"_s, 70, true);
    col(u"الحد الأدنى"_s, 70, true);
    col(u"سعر الشراء"_s, 90, true);
    col(u"سعر البيع"_s, 90, true);
    col(u"تاريخ الانتهاء"_s, 110, true);
    col(u"الحالة"_s, 80);
    col(u"إجراءات"_s, 230);
    list_->setColumns(columns);

    // Header views: the select-all box and one sort button per column.
    auto *all = new KvCheckbox;
    // onLoaded finds the box again by this name, as the page keeps no pointer to it.
    all->setObjectName(u"selectAll"_s);
    // A box shows the value the page gives it: the tick is the page's to set.
    connect(all, &KvCheckbox::changed, this, [this, all](bool on) {
        model_.setAllSelected(on);
        all->setValue(model_.allSelected());
        // Selection lives in the model and needs no reload; the signal tells the controller's
        // listeners that the rows' ticks have changed.
        Q_EMIT controller_.changed();
    });
    list_->grid()->setHeaderWidget(0, all);
    // Sort keys in column order, without the first and last columns, so key i belongs to column i
    // + 1: the barcode key, at 0, heads column 1. The shelf key leaves out the pin sign that its
    // column label carries, and refreshHeaders puts it back.
    const QStringList keys{u"الباركود"_s,       u"اسم الصنف"_s,  u"الشركة المصنّعة"_s, u"التركيز"_s,
                           u"الشكل الصيدلاني"_s, u"التصنيف"_s,    u"الرف"_s,            u"المتوفر"_s,
                           u"الحد الأدنى"_s,    u"سعر الشراء"_s, u"سعر البيع"_s,       u"تاريخ الانتهاء"_s,
                           u"الحالة"_s};
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto *button = new KvButton(columns.at(i + 1).label);
        button->setColor(KvBtnColor::ghost);
        button->setSmall(true);
        button->setHPadding(2);
        button->setFontSize(12);
        button->setTooltipText(models::StockListModel::sortTooltip(key));
        button->setOnPressed([this, key] {
            // The model takes the new sort first, because refreshHeaders asks it for the header
            // texts. The headers change at once, and the rows follow when the detached reload
            // ends.
            model_.tapSort(key);
            refreshHeaders();
            async::detach(controller_.reload());
        });
        headers_.insert(key, button);
        list_->grid()->setHeaderWidget(i + 1, button);
    }

    // Turns one item into fifteen cells. Cells that need a widget pass a key, a function that
    // makes the widget and, for the tick box, one that binds it to the item. What the widget
    // depends on goes into the key, so a cell whose content is of another kind gets another key.
    list_->setRowBuilder([this](const js::Value &value) -> KvGridRow {
        const js::Record item = value.toMap();
        const acc::StockItemView view(item);
        const QString id = view.id();
        const js::Value pid = model_.pharmacyId();
        // A missing text shows as a dash and a missing quantity or reorder level as 0, so no cell
        // of these is left blank.
        auto text = [](const QString &given) { return given.isEmpty() ? u"—"_s : given; };
        auto zero = [](const QString &given) { return given.isEmpty() ? u"0"_s : given; };
        KvGridRow row;
        row << KvGridCell::widget(
            u"chk:"_s + id, [](QWidget *parent) { return new KvCheckbox(parent); },
            [this, id](QWidget *w) {
                // The cast holds because the function just above makes nothing but a KvCheckbox.
                auto *box = static_cast<KvCheckbox *>(w);
                box->setValue(model_.isSelected(id));
                // Binding can run again on the same box. Without dropping the earlier connection,
                // one click would be handled once per binding, and the older handlers would still
                // carry the id of the item they were bound to.
                box->disconnect(this);
                connect(box, &KvCheckbox::changed, this, [this, id, box](bool on) {
                    model_.setRowSelected(id, on);
                    // The tick is set from the model's answer, so the box can't show a selection
                    // the model did not take.
                    box->setValue(model_.isSelected(id));
                });
            });
        row << KvGridCell(text(view.givenBarcode()));
        const QString image = view.givenImageUrl();
        const QString name = view.name();
        if (image.isEmpty()) {
            row << KvGridCell(name);
        } else {
            // The image address is part of the key, so an item whose picture changes gets a
            // different key.
            row << KvGridCell::widget(u"name:"_s + id + image, [image, name](QWidget *parent) {
                auto *w = new QWidget(parent);
                auto *h = new QHBoxLayout(w);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(px(8));
                auto *picture = new DrugImage(w);
                picture->setBoxSize(QSizeF(26, 26));
                picture->setImageUrl(image);
                h->addWidget(picture);
                auto *label = new QLabel(name, w);
                label->setTextFormat(Qt::PlainText);
                h->addWidget(label, 1);
                return w;
            });
        }
        row << text(view.givenManufacturer()) << text(view.givenStrength()) << text(view.givenForm())
            << text(view.givenCategory());
        row << KvGridCell::text(text(view.givenShelfLocation()), {QColor(0x00, 0x69, 0x5C), true, 0});
        row << zero(view.givenQty()) << zero(view.givenReorderLevel()) << view.costPriceShown()
            << view.salePriceShown() << text(view.givenExpiryDate());
        // The status is worked out against the clock each time a row is built, so an item's badge
        // can change with time though its record did not.
        const models::StockStatus status = models::StockListModel::statusOf(item, platform::Clock::instance().nowMs());
        // The badge depends on the status alone, so its key carries no item id.
        row << KvGridCell::widget(u"badge:"_s + status.key, [status](QWidget *parent) {
            return KvBadge::of(status.label, KvBadge::kindNamed(status.badge, KvBadgeKind::gray), parent);
        });
        const bool drug = view.isDrug();
        // The last letter of the key tells the two button sets apart: item 12 gives act:12d as a
        // drug, with a report button first, and act:12f otherwise, with an edit button first.
        row << KvGridCell::widget(u"act:"_s + id + (drug ? u"d"_s : u"f"_s), [this, id, drug, pid](QWidget *parent) {
            auto *w = new QWidget(parent);
            auto *h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(4));
            QPointer<StockScreen> self(this);
            // A dialog may end after the page has been deleted, so the callback holds a QPointer
            // and does nothing in that case.
            auto done = [self] {
                if (self)
                    self->render();
            };
            KvButton *first = nullptr;
            if (drug) {
                // Reporting takes no completion callback, so unlike the other row actions it does
                // not reload the list.
                first = new KvButton(u"🚩 إبلاغ"_s, [this, pid, id] { async::detach(reportStockIssue(this, pid, id)); }, w);
                first->setTooltipText(u"صنف دوائي — لا يمكن تعديله من الصيدلية، أبلغ الإدارة بخطأ في معلوماته"_s);
            } else {
                first = new KvButton(u"✎ تعديل"_s, [this, pid, id, done] { async::detach(editStock(this, pid, js::Value(id), done)); }, w);
            }
            first->setColor(KvBtnColor::ghost);
            first->setSmall(true);
            first->setMinimumWidth(px(92));
            auto *shelf = new KvButton(u"📍 الرف"_s, [this, pid, id, done] { async::detach(setShelf(this, pid, js::Value(id), done)); }, w);
            shelf->setColor(KvBtnColor::ghost);
            shelf->setSmall(true);
            shelf->setTooltipText(u"تعيين موقع الرف والحد الأدنى/الأعلى (يعمل للأدوية أيضًا)"_s);
            auto *del = new KvButton(u"🗑"_s, [this, pid, id, done] { async::detach(deleteStock(this, pid, js::Value(id), done)); }, w);
            del->setColor(KvBtnColor::red);
            del->setSmall(true);
            del->setTooltipText(u"حذف"_s);
            for (KvButton *b : {first, shelf, del}) {
                // Takes the larger of the minimum already set and the size hint, so labels are not
                // cut off. The first button keeps at least its 92 scaled units whichever of its
                // two labels it has, which helps the buttons line up from row to row.
                b->setMinimumWidth(std::max(b->minimumWidth(), b->sizeHint().width()));
                h->addWidget(b);
            }
            h->addStretch();
            return w;
        });
        return row;
    });
    lv->addWidget(list_);
    total_ = new KvTableTotal(listBox);
    lv->addWidget(total_);
    auto *section = new KvSection(listBox, u"📦 قائمة الأصناف"_s, body);
    v->addWidget(section);
    v->addStretch();
    workspace->setBody(body);

    // Fills the category select once before any load; showFigures fills it again after each
    // reading it accepts.
    refreshCategories();
    refreshHeaders();
    // A constructor can't wait, so the sync runs detached and holds the page only through a
    // QPointer.
    async::detach(refreshCatalogueDrugs(QPointer<StockScreen>(this), model_.pharmacyId()));
}

StockScreen::~StockScreen() = default;

// Called once, by the constructor. Besides returning the bar it sets search_, category_ and
// status_, and gathers the buttons in actions_ so that actionButton can find them. The search
// field gets no handler here; the list takes it over through setSearchController.
QWidget *StockScreen::buildToolbar()
{
    auto *bar = new QWidget;
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(6));
    search_ = new KvInput(bar);
    search_->setHint(u"🔍 بحث بالاسم أو الباركود..."_s);
    search_->setFixedWidth(px(280));
    search_->setObjectName(u"stockSearch"_s);
    h->addWidget(search_);
    category_ = new KvNativeSelect(bar);
    category_->setMinWidth(180);
    connect(category_, &KvNativeSelect::pickedText, this, [this](const QString &value) {
        // Stores the pick, shows it, then hands it to the controller. An empty value is the
        // all-categories entry that refreshCategories puts first.
        cat_ = value;
        category_->setValue(cat_);
        controller_.setFilter(QString(models::StockListModel::kCategoryFilter), cat_);
    });
    h->addWidget(category_);
    status_ = new KvNativeSelect(bar);
    status_->setTextOptions(models::StockListModel::statusFilters());
    status_->setValue(statusValue_);
    status_->setMinWidth(160);
    connect(status_, &KvNativeSelect::pickedText, this, [this](const QString &value) {
        // The select shows what the page holds: the pick, once taken.
        statusValue_ = value;
        status_->setValue(statusValue_);
        controller_.setFilter(QString(models::StockListModel::kStatusFilter), statusValue_);
    });
    h->addWidget(status_);
    // The helper captures this method's locals by reference, so it must not be used after the
    // method returns. The actions passed to it live on in the buttons and therefore capture by
    // value.
    auto button = [&](const QString &label, KvBtnColor color, std::function<void()> action) {
        auto *b = new KvButton(label, std::move(action), bar);
        b->setColor(color);
        b->setSmall(true);
        actions_.append(b);
        h->addWidget(b);
        return b;
    };
    // The filters already apply when they are picked, so this button only loads the list again
    // with what is set.
    button(u"تصفية"_s, KvBtnColor::blue, [this] { render(); });
    button(u"⏳ قريب/منتهي الصلاحية"_s, KvBtnColor::red, [] { Router::instance().go(u"/app/expiry"_s); })
        ->setTooltipText(u"قسم مستقل لإدارة الصلاحية: نوافذ زمنية، قيمة معرّضة للخطر، إتلاف وخصم تصفية"_s);
    h->addStretch();
    QPointer<StockScreen> self(this);
    auto done = [self] {
        if (self)
            self->render();
    };
    button(u"💲 تحديث الأسعار جماعيًا"_s, KvBtnColor::blue, [this, done] {
        // The items are gathered at the moment of the click. An empty list means there is nothing
        // to price, and the dialog is not opened.
        const js::List items = model_.selectedOrAll();
        if (items.isEmpty()) {
            kvToast(this, u"لا توجد أصناف لتحديثها"_s, ToastKind::error);
            return;
        }
        async::detach(openBulkPriceModal(this, items, done));
    });
    button(u"📋 جرد المخزون"_s, KvBtnColor::teal, [this] {
        // The scope is worked out before leaving the page. A refusal shows its message and stays
        // here; value() is read only once the result is known to hold one.
        const auto scope = model_.countScope();
        if (!scope) {
            kvToast(this, scope.msg(), ToastKind::error);
            return;
        }
        async::detach(openStockCount(QPointer<StockScreen>(this), scope.value()));
    });
    // No id means a new item. The edit button in a row calls the same dialog with the item's id.
    button(u"+ صنف جديد"_s, KvBtnColor::green,
           [this, done] { async::detach(editStock(this, model_.pharmacyId(), std::nullopt, done)); });
    button(u"📤 تصدير Excel"_s, KvBtnColor::ghost, [this] { async::detach(exportStockCsv(this, model_.pharmacyId())); });
    return bar;
}

// Compares the whole label, emoji included, and returns the first match in the order the buttons
// were made, or nullptr when there is none. Rewording a button therefore changes what callers must
// ask for.
KvButton *StockScreen::actionButton(const QString &label) const
{
    for (KvButton *b : actions_)
        if (b->text() == label)
            return b;
    return nullptr;
}

void StockScreen::render()
{
    // Detached, so render returns before the new rows are there; what depends on them belongs in
    // onLoaded.
    async::detach(controller_.reload());
}

namespace {

// The figures of large stock, read on the thread pool; a later reading
// overtakes an earlier one still under way.
QCoro::Task<> figuresAway(QPointer<StockScreen> page, const models::StockListModel *model, quint64 reading)
{
    // The model is a member of the page, so it is used only to start the reading, before the wait.
    // After it, the page is reached through the QPointer alone.
    QCoro::Task<models::StockListModel::Figures> away = model->figuresAway();
    const models::StockListModel::Figures f = co_await away;
    if (page)
        page->showFigures(f, reading);
}

} // namespace

void StockScreen::refreshFigures()
{
    // Raising the number first makes any reading still under way out of date. If reading 4 is on
    // the pool when 5 begins, 4 no longer matches in showFigures and is dropped, whether it ends
    // before or after 5.
    const quint64 reading = ++figuresReading_;
    if (!models::StockListModel::quickToRead()) {
        async::detach(figuresAway(this, &model_, reading));
        return;
    }
    // A small stock is read right here, and goes through the same number check as a reading from
    // the pool.
    showFigures(model_.figures(), reading);
}

void StockScreen::showFigures(const models::StockListModel::Figures &f, quint64 reading)
{
    if (reading != figuresReading_)
        return;
    // In the order in which the constructor made the tiles; the loop below relies on one value for
    // each of the five.
    const QStringList values{QString::number(f.total), QString::number(f.available), QString::number(f.low),
                             QString::number(f.out), js::fmt(js::Value(f.value))};
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setValue(values.at(i));
    // Whatever changed the figures may also have changed the categories, so the select is filled
    // again.
    refreshCategories();
}

// Replaces the options and then sets cat_ again, so the user's pick outlives the refill. The first
// option has an empty value, which is also what cat_ starts with.
void StockScreen::refreshCategories()
{
    QList<QPair<QString, QString>> options{{QString(), u"كل التصنيفات"_s}};
    for (const QString &c : model_.categories())
        options.append({c, c});
    category_->setTextOptions(options);
    category_->setValue(cat_);
}

void StockScreen::refreshHeaders()
{
    // Only the shelf header differs from its key. The lookup falls back to the key itself, so the
    // other twelve need no entry here.
    static const QHash<QString, QString> labels{{u"الرف"_s, u"📍 الرف"_s}};
    for (auto it = headers_.cbegin(); it != headers_.cend(); ++it)
        it.value()->setText(model_.headerText(labels.value(it.key(), it.key()), it.key()));
}

// Takes the cheapest way to a page of rows. A small stock with its lookups ready goes straight to
// fetchPage; a large one may first show its front, then wait for the lookups, then read on the
// thread pool. The parameters are taken by value, so they stay valid across the waits.
QCoro::Task<ListPage> StockScreen::loadPage(js::Record params)
{
    if (!firstLoaded_ && !models::StockListModel::quickToRead()) {
        // The page shows (saying it is loading) before its first load:
        // making the page and its rows are two shorter pauses instead of one
        // long one.
        firstLoaded_ = true;
        const QPointer<StockScreen> self = this;
        QTimer turn;
        turn.setSingleShot(true);
        // A timer of 0 ms fires at the next turn of the event loop, which gives the page its
        // chance to be painted.
        turn.start(0);
        co_await qCoro(&turn, &QTimer::timeout);
        // No member may be touched once the page is gone; the empty page only completes the task.
        if (!self)
            co_return ListPage{};
        // Then the first page of a large stock shows at once off its front;
        // the whole list (its count, value and pager) is read behind it.
        if (controller_.page() == 1 && !models::StockListModel::activityWouldWait()) {
            // Only page 1 can be cut from the front of the stock. When the model can't give a
            // front for these parameters, the load goes on to the full reading below.
            if (std::optional<ListPage> front = model_.frontPage(params)) {
                // Started before the front is returned, so the full reading is already under way
                // while the first rows show.
                async::detach(readBehindFront(params));
                co_return std::move(*front);
            }
        }
    }
    if (models::StockListModel::activityWouldWait()) {
        const QPointer<StockScreen> self = this;
        QCoro::Task<> ready = models::StockListModel::activityReady();
        co_await ready;
        if (!self)
            co_return ListPage{};
    }
    // Skipped when the model already holds the list for these parameters, as it does after keep.
    // That spares a new trip to the pool for each load of the same list.
    if (!models::StockListModel::quickToRead() && !model_.holds(params)) {
        // Thousands of items are read on the thread pool; the page shows
        // what it showed meanwhile.
        const QPointer<StockScreen> self = this;
        auto reading = model_.readAway(params);
        auto read = co_await reading;
        if (!self)
            co_return ListPage{};
        // A reading that gave nothing falls through to fetchPage, which then does the work on this
        // thread.
        if (read)
            co_return model_.keep(std::move(*read), params);
    }
    co_return model_.fetchPage(params);
}

QCoro::Task<> StockScreen::readBehindFront(js::Record params)
{
    const QPointer<StockScreen> self = this;
    auto reading = model_.readAway(params);
    auto read = co_await reading;
    if (!self)
        co_return;
    // Kept before the silent refresh, because that refresh runs loadPage again: it finds that the
    // model holds these parameters and answers from there. firstLoaded_ is set by then, so the
    // front is not shown a second time.
    if (read)
        model_.keep(std::move(*read), params);
    // A failed reading leaves the page to read it here.
    controller_.refreshSilently();
}

void StockScreen::onLoaded(const ListPage &page)
{
    // The model must take the page before allSelected is asked below. It is also told whether the
    // load was silent, as a background refresh is to keep the selection and a load the user asked
    // for need not.
    model_.onLoaded(page, controller_.lastLoadSilent());
    if (auto *all = list_->grid()->findChild<KvCheckbox *>(u"selectAll"_s))
        all->setValue(model_.allSelected());
    // The figures read the whole stock: at the next turn of the event loop,
    // once the page's rows are shown, and once for loads close together.
    if (!figuresQueued_) {
        figuresQueued_ = true;
        // With the page as its context, the call is dropped if the page is deleted first. The flag
        // is cleared before reading, so a load that comes later queues a reading of its own, while
        // three loads within one turn share one.
        QTimer::singleShot(0, this, [this] {
            figuresQueued_ = false;
            refreshFigures();
        });
    }
    // While only the front of a large stock is shown, the count and value of the whole result are
    // not known. The placeholders stay until the silent refresh after the full reading brings
    // onLoaded here again.
    if (!model_.resultKnown()) {
        total_->setItems({{u"عدد النتائج:"_s, u"…"_s}, {u"قيمة المخزون:"_s, u"…"_s}});
        return;
    }
    total_->setItems({{u"عدد النتائج:"_s, QString::number(model_.resultCount()) + u" صنف"_s},
                      {u"قيمة المخزون:"_s, format::money(js::Value(model_.resultValue()))}});
}

} // namespace vamlor::ui
