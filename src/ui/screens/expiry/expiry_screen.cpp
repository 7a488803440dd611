/*
 * Lists the stock items that have expired or soon will, with filters, tiles, bulk and row actions,
 * CSV and print. The filter controls write into model_ and call render(), which reads rows and
 * tiles, either at once or through readAway(), and passes on to showRows() to fill the grid. Reads
 * and row making are numbered by reading_ and rowsAsked_, so an answer that arrives after a newer
 * request is dropped. Dialogs get a callback that calls render() again, guarded against the screen
 * being gone.
 */
#include "ui/screens/expiry/expiry_screen.h"

#include "acc/views/stock_item_view.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/format/csv_writer.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/stock/stock_list_model.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_feed.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/print/print_document.h"
#include "ui/router/router.h"
#include "ui/screens/expiry/expiry_dialogs.h"
#include "ui/screens/stock/stock_dialogs.h"
#include "ui/theme/ui_scale.h"

#include <memory>

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ExpiryModel;
using models::ToastKind;

namespace {

// Stands in an empty grid once a read is over; kLoading takes its place while an awaited read is
// under way.
const QString kNoRows = u"لا توجد أصناف مطابقة في هذه النافذة الزمنية"_s;
const QString kLoading = u"جارٍ التحميل..."_s;

} // namespace

// Builds the controls first and calls render() last, since that fills the tiles, the grid, the
// header box and the total, which must all exist by then.
ExpiryScreen::ExpiryScreen(std::optional<QString> bucket, QWidget *parent)
    : QWidget(parent), model_(models::CurrentSession::currentAccPid(), bucket)
{
    const auto [workspace, body, v] = kvPageBody(this);

    auto *stats = new KvStats(body);
    QList<QWidget *> tileWidgets;
    // The tiles wait for the figures, read with the rows by render().
    for (const ExpiryModel::Tile &t : ExpiryModel::loadingTiles()) {
        auto *tile = new KvStat(QColor::fromRgba(t.color), t.emoji, t.label, t.value);
        tiles_ << tile;
        tileWidgets << tile;
    }
    stats->setTiles(tileWidgets);
    v->addWidget(stats);

    auto *section = new QWidget;
    auto *sv = new QVBoxLayout(section);
    sv->setSpacing(px(6));
    // Each button made here is also kept in buttons_, where button() looks it up by label. The
    // buttons inside the grid rows are made in rowOf() and are not in that list.
    auto small = [this](QWidget *parent, const QString &label, KvBtnColor color, std::function<void()> action) {
        auto *b = new KvButton(label, std::move(action), parent);
        b->setColor(color);
        b->setSmall(true);
        buttons_ << b;
        return b;
    };

    // Windows.
    auto *windowRow = new QHBoxLayout;
    windowRow->addWidget(new QLabel(u"نافذة الانتهاء:"_s, section));
    // The "all" entry is added by hand in front of the model's windows; refreshWindows() knows it
    // by the same key.
    QList<QPair<QString, QString>> windows{{u"all"_s, u"الكل (حتى 180 يومًا)"_s}};
    for (const models::ExpiryWindow &w : models::ExpiryModel::windows())
        windows.append({w.key, w.label});
    for (const auto &[key, label] : windows) {
        auto *b = small(section, label, KvBtnColor::ghost, [this, key] {
            model_.bucket = key;
            render();
        });
        windows_.insert(key, b);
        windowRow->addWidget(b);
    }
    windowRow->addStretch();
    sv->addLayout(windowRow);

    // Filters.
    auto *filterRow = new QHBoxLayout;
    search_ = new KvInput(section);
    search_->setObjectName(u"expirySearch"_s);
    search_->setHint(u"🔍 بحث بالاسم أو الباركود..."_s);
    // textEdited reports the user's typing but not a text set by the program, so clearing the
    // field in the reset below starts no search of its own.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &t) {
        model_.search = t;
        render();
    });
    filterRow->addWidget(search_, 1);
    category_ = new KvNativeSelect(section);
    QList<QPair<QString, QString>> categories{{QString(), u"كل التصنيفات"_s}};
    for (const QString &c : model_.categories())
        categories.append({c, c});
    category_->setTextOptions(categories);
    connect(category_, &KvNativeSelect::pickedText, this, [this](const QString &c) {
        model_.category = c;
        render();
    });
    filterRow->addWidget(category_);
    filterRow->addWidget(new QLabel(u"ينتهي من"_s, section));
    from_ = new KvDateInput(section);
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) {
        // setDates() takes both ends together, so the end that did not change is read back from
        // the model.
        model_.setDates(d, model_.to);
        render();
    });
    filterRow->addWidget(from_);
    filterRow->addWidget(new QLabel(u"إلى"_s, section));
    to_ = new KvDateInput(section);
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.setDates(model_.from, d);
        render();
    });
    filterRow->addWidget(to_);
    sort_ = new KvNativeSelect(section);
    sort_->setTextOptions(ExpiryModel::sortOptions());
    sort_->setValue(model_.sortKey);
    connect(sort_, &KvNativeSelect::pickedText, this, [this](const QString &k) {
        // An empty pick falls back to "soonest", so no empty sort key reaches the model from here.
        model_.sortKey = k.isEmpty() ? u"soonest"_s : k;
        render();
    });
    filterRow->addWidget(sort_);
    inStock_ = new KvCheckLabel(u"ما زال في المخزون فقط"_s, section);
    inStock_->setValue(model_.inStockOnly);
    connect(inStock_, &KvCheckLabel::changed, this, [this](bool on) {
        model_.inStockOnly = on;
        render();
    });
    filterRow->addWidget(inStock_);
    filterRow->addWidget(small(section, u"↺ إلغاء التصفية"_s, KvBtnColor::ghost, [this] {
        // The model is reset before the controls, because sort_ takes its new value from it. The
        // controls are then set by hand to match, and the render() at the end shows the result.
        model_.resetFilters();
        search_->setValue(QString());
        from_->setValue(QString());
        to_->setValue(QString());
        category_->setValue(QString());
        sort_->setValue(model_.sortKey);
        inStock_->setValue(true);
        render();
    }));
    sv->addLayout(filterRow);

    // Bulk actions.
    QPointer<ExpiryScreen> self(this);
    // The dialogs are detached coroutines and may call this after the screen was destroyed, hence
    // the guarded pointer instead of a plain this.
    auto done = [self] {
        if (self)
            self->render();
    };
    const js::Value pid = models::CurrentSession::currentAccPid();
    auto *bulkRow = new QHBoxLayout;
    bulkRow->addWidget(new QLabel(u"إجراءات جماعية على المحدَّد:"_s, section));
    bulkRow->addWidget(small(section, u"🗑 إتلاف"_s, KvBtnColor::red, [this, pid, done] {
        // The model gives either the records or a refusal; a refusal becomes a toast and no dialog
        // opens. The other two bulk actions work the same way.
        const auto records = model_.writeOffRecords();
        if (!records) {
            kvToast(this, records.msg(), ToastKind::error);
            return;
        }
        async::detach(openBulkWriteOffModal(this, pid, records.value(), done));
    }));
    bulkRow->addWidget(small(section, u"🏷 خصم تصفية"_s, KvBtnColor::yellow, [this, done] {
        const auto records = model_.discountRecords();
        if (!records) {
            kvToast(this, records.msg(), ToastKind::error);
            return;
        }
        async::detach(openBulkPriceModal(this, records.value(), done));
    }));
    bulkRow->addWidget(small(section, u"↩ إرجاع للمورّد"_s, KvBtnColor::blue, [this] {
        const auto name = model_.returnItemName();
        if (!name) {
            kvToast(this, name.msg(), ToastKind::error);
            return;
        }
        expReturnToSupplier(name.value());
    }));
    bulkRow->addStretch();
    bulkRow->addWidget(small(section, u"🖨 طباعة"_s, KvBtnColor::ghost, [this] { async::detach(print()); }));
    bulkRow->addWidget(small(section, u"📤 تصدير CSV"_s, KvBtnColor::ghost, [this] { async::detach(exportCsv()); }));
    sv->addLayout(bulkRow);

    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    feed_ = new KvGridFeed(grid_);
    // Thirteen columns, matched by position: rowOf() must append its cells in this same order. The
    // first has no title because it holds the check boxes, and all_ becomes its header.
    grid_->setColumns({models::kvColumn(QString(), 30), models::kvColumn(u"الباركود"_s, 100, true),
                       models::kvColumn(u"اسم الصنف"_s, std::nullopt), models::kvColumn(u"الشركة المصنّعة"_s, 110),
                       models::kvColumn(u"التركيز"_s, 80), models::kvColumn(u"الشكل الصيدلاني"_s, 100),
                       models::kvColumn(u"التصنيف"_s, 100), models::kvColumn(u"الكمية"_s, 60, true),
                       models::kvColumn(u"تاريخ الانتهاء"_s, 100, true), models::kvColumn(u"المتبقّي"_s, 110, true),
                       models::kvColumn(u"قيمة معرّضة"_s, 90, true), models::kvColumn(u"الحالة"_s, 90),
                       models::kvColumn(u"إجراءات"_s, 210)});
    grid_->setEmptyText(kNoRows);
    grid_->setEmptyColor(QColor(0x99, 0x99, 0x99));
    all_ = new KvCheckbox;
    // A box shows the value the page gives it: the tick is the page's to set.
    connect(all_, &KvCheckbox::changed, this, [this](bool on) {
        model_.setAllSelected(on);
        all_->setValue(model_.allSelected());
        refreshRows();
    });
    grid_->setHeaderWidget(0, all_);
    sv->addWidget(new KvTableWrap(grid_, section));
    total_ = new KvTableTotal(section);
    sv->addWidget(total_);
    auto *kvSection = new KvSection(section, u"⏳ الأصناف قريبة/منتهية الصلاحية"_s, body);
    kvSection->setHeaderColor(QColor(0xD3, 0x2F, 0x2F));
    v->addWidget(kvSection);
    v->addStretch();
    workspace->setBody(body);
    render();
}

// Finds a button by its exact label, emoji included. The first match wins, and null comes back
// when there is none.
KvButton *ExpiryScreen::button(const QString &label) const
{
    for (KvButton *b : buttons_)
        if (b->text() == label)
            return b;
    return nullptr;
}

// Reads the rows and figures again for the model's present filters and shows them. When the read
// is not quick it is left to readAway(), and this returns before the new rows are there.
void ExpiryScreen::render()
{
    refreshWindows();
    if (!ExpiryModel::quickToRead()) {
        async::detach(readAway());
        return;
    }
    // Makes an awaited read still under way out of date: if that one took number 4, this moves the
    // count to 5, and on its return 4 no longer matches, so it cannot overwrite the newer rows.
    ++reading_;
    ExpiryModel::Reading read = model_.read();
    model_.keep(std::move(read.rows));
    all_->setValue(false);
    showTiles(read.tiles);
    async::detach(showRows());
}

// The awaited counterpart of render(): it does the same steps, but the screen may be destroyed or
// asked again before the read comes back.
QCoro::Task<> ExpiryScreen::readAway()
{
    const QPointer<ExpiryScreen> self = this;
    const int asked = ++reading_;
    // Only an empty grid says that it is loading; rows already shown stay in place until the new
    // ones arrive.
    if (grid_->rowCount() == 0)
        grid_->setEmptyText(kLoading);
    // Held under a name, like the encoding in exportCsv(), so that no temporary task stands inside
    // the co_await expression.
    QCoro::Task<ExpiryModel::Reading> reading = model_.readAway();
    ExpiryModel::Reading read = co_await reading;
    // The screen is tested first, as reading_ may not be touched once it is gone. A read that is
    // no longer the latest leaves the grid to the newer one.
    if (!self || asked != reading_)
        co_return;
    grid_->setEmptyText(kNoRows);
    model_.keep(std::move(read.rows));
    all_->setValue(false);
    showTiles(read.tiles);
    QCoro::Task<> showing = showRows();
    co_await showing;
}

// Tiles are matched by position, so the figures must come in the order of loadingTiles(). Only the
// values change, and surplus entries on either side are ignored.
void ExpiryScreen::showTiles(const QList<ExpiryModel::Tile> &tiles)
{
    for (int i = 0; i < tiles_.size() && i < tiles.size(); ++i)
        tiles_[i]->setValue(tiles.at(i).value);
}

// Colours the button of the chosen window and turns the others back to ghost. "all" becomes gray;
// another window takes blue or red from its colorClass and yellow for any other class, so "red"
// gives a red button. A bucket that matches no key leaves all buttons ghost.
void ExpiryScreen::refreshWindows()
{
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
        KvBtnColor color = KvBtnColor::ghost;
        if (it.key() == model_.bucket) {
            color = KvBtnColor::yellow;
            if (it.key() == u"all")
                color = KvBtnColor::gray;
            for (const models::ExpiryWindow &w : models::ExpiryModel::windows()) {
                if (w.key == it.key()) {
                    const QString &cls = w.colorClass;
                    color = cls == u"blue" ? KvBtnColor::blue : cls == u"red" ? KvBtnColor::red : KvBtnColor::yellow;
                }
            }
        }
        it.value()->setColor(color);
    }
}

void ExpiryScreen::refreshRows()
{
    // The check boxes read the selection as they are bound: the rows shown
    // are bound again, and rows still being made read it once handed over.
    grid_->setRows(grid_->rows());
}

// Turns the model's rows into grid rows. A short list is made here at once; a longer one is made
// on another thread, so the page stays responsive, and is handed over when whole.
QCoro::Task<> ExpiryScreen::showRows()
{
    // Counted apart from reading_, and checked after the await below, so that of two overlapping
    // calls only the later one hands over its full list.
    const int asked = ++rowsAsked_;
    // A copy of the list that no one changes: the worker thread can go through it while a new read
    // replaces the rows in the model.
    const auto shown = std::make_shared<const QList<ExpiryModel::Row>>(model_.rows());
    const js::Value pid = models::CurrentSession::currentAccPid();
    const QPointer<ExpiryScreen> self = this;
    refreshTotal();
    const int count = int(shown->size());
    const auto rowAt = [this, self, shown, pid](int i) { return rowOf(this, self, shown->at(i), pid); };
    // A count equal to kFirstRows ends here too, so past this point there are more rows than that
    // and the loop below cannot run over the end.
    if (count <= KvGridFeed::kFirstRows) {
        feed_->feed(count, rowAt);
        co_return;
    }
    // An empty grid shows the first screenful at once; one showing rows
    // keeps them until the new ones are all made, so it neither shrinks nor
    // jumps meanwhile.
    auto head = std::make_shared<QList<KvGridRow>>();
    if (grid_->rowCount() == 0) {
        for (int i = 0; i < KvGridFeed::kFirstRows; ++i)
            head->append(rowAt(i));
        // The function holds head itself, so rows can still be fetched while this coroutine waits.
        feed_->feed(int(head->size()), [head](int i) { return head->at(i); });
    }
    ExpiryScreen *page = this;
    // This is kFirstRows if the first rows were made above, or 0 if the grid kept its old ones;
    // the worker starts there and makes no row twice.
    const int from = int(head->size());
    // The worker carries page only to store it in the cells' callbacks. Nothing on that thread may
    // reach through it, since the screen belongs to the GUI thread.
    QFuture<QList<KvGridRow>> making = async::offThread([page, self, shown, pid, from] {
        QList<KvGridRow> rows;
        rows.reserve(shown->size() - from);
        for (qsizetype i = from; i < shown->size(); ++i)
            rows.append(rowOf(page, self, shown->at(i), pid));
        return rows;
    });
    const auto rest = std::make_shared<const QList<KvGridRow>>(co_await making);
    // The screen may have gone or been asked for other rows meanwhile; this set is then thrown
    // away.
    if (!self || asked != rowsAsked_)
        co_return;
    // Joins the two parts by index. With from at 50 and 500 rows, row 49 is head's last, row 50 is
    // rest's 0 and row 499 is rest's 449. With from at 0 everything comes from rest.
    feed_->feed(count, [head, rest, from](int i) { return i < from ? head->at(i) : rest->at(i - from); });
}

// Counts the model's rows, not the grid's, so the total is right before the rows have all been
// made.
void ExpiryScreen::refreshTotal()
{
    total_->setItems({{u"عدد النتائج:"_s, QString::number(model_.rows().size()) + u" صنف"_s},
                      {u"قيمة معرّضة للخطر:"_s, model_.totalsValue()}});
}

// Builds the thirteen cells of one item. It may run on the worker thread, so it must create no
// widget and must not use page directly: both belong in the functions given to the cells, which
// work with widgets and so need the GUI thread.
KvGridRow ExpiryScreen::rowOf(ExpiryScreen *page, const QPointer<ExpiryScreen> &self, const ExpiryModel::Row &r,
                              const js::Value &pid)
{
    auto done = [self] {
        if (self)
            self->render();
    };
    const js::Record item = r.item;
    const acc::StockItemView stock(item);
    const QString id = stock.id();
    auto orDash = [](const QString &given) { return given.isEmpty() ? u"—"_s : given; };
    KvGridRow row;
    row.reserve(13);
    // The box is made bare by the first function; the second ties it to this item's id and gives
    // it the tick that the model holds.
    row << KvGridCell::widget(
        u"sel:"_s + id, [](QWidget *parent) { return new KvCheckbox(parent); },
        [page, id](QWidget *w) {
            auto *box = static_cast<KvCheckbox *>(w);
            box->setValue(page->model_.isSelected(id));
            // Drops the handler of an earlier binding. Without this, a box bound again would keep
            // its old handler beside the new one, and a click would be handled twice or change the
            // selection of another item.
            box->disconnect(page);
            connect(box, &KvCheckbox::changed, page, [page, id, box](bool on) {
                page->model_.setRowSelected(id, on);
                box->setValue(page->model_.isSelected(id));
            });
        });
    row << orDash(stock.givenBarcode()) << stock.name() << orDash(stock.givenManufacturer())
        << orDash(stock.givenStrength()) << orDash(stock.givenForm()) << orDash(stock.givenCategory());
    const QString qty = stock.givenQty();
    // A missing quantity reads as 0, unlike the texts above, which show a dash.
    row << (qty.isEmpty() ? u"0"_s : qty) << stock.expiryDate();
    const ExpiryModel::DaysCell cell = ExpiryModel::daysCell(r.days);
    // A colour of 0 means none and gives an invalid QColor. Weights from 600 up are bold, so 700
    // is and 400 is not.
    row << KvGridCell::text(cell.text, {cell.color ? QColor::fromRgba(cell.color) : QColor(), cell.weight >= 600, 0});
    row << js::fmt(js::Value(r.value));
    const auto [badgeText, badgeKind] = ExpiryModel::badgeOf(r);
    row << KvGridCell::widget(u"badge:"_s + badgeText, [badgeText, badgeKind](QWidget *parent) {
        return KvBadge::of(badgeText, KvBadge::kindNamed(badgeKind, KvBadgeKind::gray), parent);
    });
    const QString name = stock.name();
    const js::Value itemId = stock.raw(acc::StockItemView::kId);
    // All that the buttons need is captured by value, because they are pressed long after this row
    // was built.
    row << KvGridCell::widget(u"act:"_s + id, [page, pid, itemId, item, name, done](QWidget *parent) {
        auto *w = new QWidget(parent);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(3));
        // This helper may capture by reference since it is used only while the cell is being made;
        // the actions given to it outlive that and so capture by value.
        auto add = [&](const QString &label, KvBtnColor color, const QString &tip, std::function<void()> action) {
            auto *b = new KvButton(label, std::move(action), w);
            b->setColor(color);
            b->setSmall(true);
            b->setTooltipText(tip);
            b->setObjectName(u"row_"_s + label);
            // Keeps the layout from squeezing the button below the width its label needs.
            b->setMinimumWidth(b->sizeHint().width());
            h->addWidget(b);
        };
        add(u"🗑"_s, KvBtnColor::red, u"إتلاف الكمية المنتهية وترحيل قيد الخسارة"_s,
            [page, pid, itemId, done] { async::detach(expWriteOff(page, pid, itemId, done)); });
        add(u"🏷"_s, KvBtnColor::yellow, u"خصم تصفية على سعر البيع"_s, [page, item, done] {
            // The price dialog takes a list, so the single item is wrapped in a list of one.
            js::List one;
            one.append(item);
            async::detach(openBulkPriceModal(page, one, done));
        });
        add(u"↩"_s, KvBtnColor::blue, u"إرجاع للمورّد"_s, [name] { expReturnToSupplier(name); });
        add(u"📅"_s, KvBtnColor::ghost, u"تعديل تاريخ الانتهاء"_s,
            [page, pid, itemId, done] { async::detach(expEditExpiry(page, pid, itemId, done)); });
        add(u"📊"_s, KvBtnColor::ghost, u"حركة الصنف"_s,
            [item] { Router::instance().go(ExpiryModel::ledgerLocation(item)); });
        h->addStretch();
        return w;
    });
    return row;
}

// Takes the text, file name and toast from the model before the first await, so all three belong
// to the same rows even if a filter changes while the bytes are made. A refusal by the model ends
// in a toast.
QCoro::Task<> ExpiryScreen::exportCsv()
{
    const auto text = model_.csvText();
    if (!text) {
        kvToast(this, text.msg(), ToastKind::error);
        co_return;
    }
    QPointer<ExpiryScreen> self(this);
    const QString name = model_.csvFileName();
    const QString toast = model_.exportedToast();
    const QString csv = text.value();
    // Named before it is awaited: g++ 12 destroys a temporary of a co_await
    // expression twice.
    auto encoding = models::StockListModel::fileBytesOffThread([csv] { return csv; });
    const QByteArray bytes = co_await std::move(encoding);
    // The screen may have been closed during the encoding; no save is started then.
    if (!self)
        co_return;
    co_await saveExport(this, name, bytes, toast);
}

// Prints the rows as a heading, a table and a footer line. The page size is in points, 72 to the
// inch: 297 mm / 25.4 * 72 gives 841.89, and the 20 mm margin gives 56.69.
QCoro::Task<> ExpiryScreen::print()
{
    const QStringList headers = ExpiryModel::printHeaders();
    const QList<QStringList> lines = model_.printLines();
    const QString footer = model_.printFooter();
    // A4 landscape with 2 cm margins.
    const PageFormat format = PageFormat{841.89, 595.28}.withMargin(56.69);
    // The builder owns copies of the headers, lines and footer, so laying out the pages needs
    // neither the screen nor the model.
    PageBuilder builder = [headers, lines, footer](const PrintContext &) {
        QList<PrintBlock> blocks;
        PrintText heading;
        heading.text = u"الأصناف قريبة/منتهية الصلاحية"_s;
        heading.size = 14;
        heading.bold = true;
        blocks << heading << PrintSpace{8};
        PrintTable table;
        table.header = headers;
        table.rows = lines;
        table.size = 8;
        table.borderWidth = 0.5;
        table.borderColor = 0xFF9E9E9E;
        blocks << table << PrintSpace{6};
        PrintText total;
        total.text = footer;
        total.size = 8;
        total.bold = true;
        total.paddingTop = 3;
        total.paddingBottom = 3;
        blocks << total;
        return blocks;
    };
    QPointer<ExpiryScreen> self(this);
    // The caller detaches this task and does not wait for its outcome, so a failure is reported
    // here. The toast is shown only if the screen is still there.
    try {
        co_await printDocument(u"⏳ الأصناف قريبة/منتهية الصلاحية"_s, format, builder);
    } catch (...) {
        if (self)
            kvToast(self, u"تعذّرت الطباعة: "_s + acc::refusalMessageOf(std::current_exception()), ToastKind::error);
    }
}

} // namespace vamlor::ui
