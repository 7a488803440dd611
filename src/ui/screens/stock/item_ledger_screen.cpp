/*
 * Lets the user pick a stock item and a date range and shows the item's movements with tiles and
 * totals. Typing or focus in the field runs search(), a tapped suggestion goes through choose(),
 * and showLedger() asks the model for a query and reads it here or through showLedgerAway(). Both
 * ways end in takeLedger(), which hands the result to the model, and refresh() redraws from it.
 * The counter readings_ ties a result to its request: choose() and showLedger() raise it, so a
 * slower, older read is dropped.
 */
#include "ui/screens/stock/item_ledger_screen.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_page_body.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ToastKind;

namespace {

QLabel *greyLine(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px(12));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x77, 0x77, 0x77));
    l->setPalette(p);
    return l;
}

} // namespace

ItemLedgerScreen::ItemLedgerScreen(std::optional<QString> item, QWidget *parent)
    : QWidget(parent), model_(models::CurrentSession::currentAccPid(), item)
{
    // Focus can leave the field and come back, so hiding waits 200 ms, and search() or choose()
    // stops the timer.
    hide_.setSingleShot(true);
    hide_.setInterval(200);
    connect(&hide_, &QTimer::timeout, this, [this] { anchor_->clearItems(); });
    const auto [workspace, body, v] = kvPageBody(this);

    auto *pick = new QWidget;
    auto *pv = new QVBoxLayout(pick);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"الصنف:"_s, pick));
    field_ = new KvInput;
    field_->setObjectName(u"ledgerItem"_s);
    field_->setHint(u"ابحث بالاسم أو الباركود ثم اختر من القائمة..."_s);
    field_->setText(model_.fieldText);
    anchor_ = new KvSuggestAnchor(field_, pick);
    anchor_->setMaxHeight(300);
    row->addWidget(anchor_, 1);
    row->addWidget(new QLabel(u"من:"_s, pick));
    from_ = new KvDateInput(pick);
    from_->setWidth(140);
    row->addWidget(from_);
    row->addWidget(new QLabel(u"إلى:"_s, pick));
    to_ = new KvDateInput(pick);
    to_->setWidth(140);
    row->addWidget(to_);
    showButton_ = new KvButton(u"عرض"_s, [this] { showLedger(); }, pick);
    showButton_->setColor(KvBtnColor::blue);
    row->addWidget(showButton_);
    pv->addLayout(row);
    info_ = greyLine(pick);
    pv->addWidget(info_);
    v->addWidget(new KvSection(pick, u"📜 اختيار الصنف"_s, body));

    // textEdited fires for typing alone, so the setText() above starts no search.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) {
        model_.fieldText = text;
        search();
    });
    connect(field_, &KvInput::submitted, this, [this] {
        // Enter takes the first suggestion when the list is open and has rows. The check on
        // suggestions() matters because the no-match notice is a KvSuggestItem too, and with
        // nothing to choose first() would have no element. Otherwise the typed text itself is
        // looked up.
        if (!anchor_->isHidden() && !model_.suggestions().isEmpty() && anchor_->findChild<KvSuggestItem *>())
            choose(model_.suggestions().first().toMap());
        else
            showLedger();
    });
    connect(anchor_, &KvSuggestAnchor::dismissed, this, [this] { anchor_->clearItems(); });
    // Focusing the field lists the items; leaving it hides the list a moment
    // later (a click into the list does not take the focus from the field).
    field_->installEventFilter(this);
    // A new date rereads the ledger when an item is already chosen; without one the date is just
    // stored and the page redrawn.
    connect(from_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.from = d;
        if (model_.chosen())
            showLedger();
        else
            refresh();
    });
    connect(to_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.to = d;
        if (model_.chosen())
            showLedger();
        else
            refresh();
    });

    auto *stats = new KvStats(body);
    // tiles_ keeps this order, and refresh() fills tile i from value i of tileValues(), so the two
    // must list the same figures in the same order.
    const QList<std::tuple<QColor, QString, QString>> tiles{
        {QColor(0x1E, 0x88, 0xE5), u"📦"_s, u"الرصيد الحالي"_s},
        {QColor(0x43, 0xA0, 0x47), u"📥"_s, u"إجمالي الوارد"_s},
        {QColor(0xD3, 0x2F, 0x2F), u"📤"_s, u"إجمالي الصادر"_s},
        {QColor(0x26, 0xA6, 0x9A), u"💰"_s, u"سعر البيع (ل.س)"_s},
    };
    QList<QWidget *> tileWidgets;
    for (const auto &[color, emoji, label] : tiles) {
        auto *t = new KvStat(color, emoji, label, u"—"_s);
        tiles_ << t;
        tileWidgets << t;
    }
    stats->setTiles(tileWidgets);
    v->addWidget(stats);

    auto *events = new QWidget;
    auto *ev = new QVBoxLayout(events);
    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    QList<models::KvColumn> columns;
    // Columns are added in the order in which refresh() fills a row: date, type, reference, in,
    // out, balance, cost. A change to one needs the same change in the other.
    auto col = [&](const QString &label, std::optional<double> width, bool numeric) {
        columns << models::kvColumn(label, width, numeric);
    };
    col(u"التاريخ"_s, 100, true);
    col(u"النوع"_s, KvBadge::columnUnits(models::ItemLedgerModel::namedTypes(), 110), false);
    col(u"المرجع"_s, std::nullopt, false);
    col(u"وارد"_s, 90, true);
    col(u"صادر"_s, 90, true);
    col(u"الرصيد"_s, 90, true);
    col(u"التكلفة"_s, 100, true);
    grid_->setColumns(columns);
    grid_->setEmptyText(u"اختر صنفًا لعرض حركته"_s);
    ev->addWidget(new KvTableWrap(grid_, events));
    noEvents_ = greyLine(events);
    noEvents_->setText(u"لا حركات ضمن الفترة المحدَّدة"_s);
    noEvents_->setAlignment(Qt::AlignCenter);
    ev->addWidget(noEvents_);
    total_ = new KvTableTotal(events);
    ev->addWidget(total_);
    v->addWidget(new KvSection(events, u"📜 سجل حركة الصنف"_s, body));
    v->addStretch();
    workspace->setBody(body);
    refresh();
    // The first read waits for the event loop, when the constructor has returned and the caller
    // can have placed the page.
    if (item)
        QTimer::singleShot(0, this, [this] { showLedger(); });
}

bool ItemLedgerScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::FocusIn) {
        model_.fieldText = field_->text();
        search();
    } else if (watched == field_ && event->type() == QEvent::FocusOut) {
        hide_.start();
    }
    return QWidget::eventFilter(watched, event);
}

void ItemLedgerScreen::search()
{
    hide_.stop();
    model_.search();
    QList<QWidget *> rows;
    // The notice row gets no tap handler, so it cannot be chosen.
    if (model_.suggestions().isEmpty()) {
        auto *none = new KvSuggestItem(u"لا يوجد صنف مطابق في المخزون"_s);
        none->setTextColor(QColor(0x99, 0x99, 0x99));
        rows << none;
    }
    for (const js::Value &v : model_.suggestions()) {
        const js::Record item = v.toMap();
        const auto [first, second] = model_.suggestionTexts(item);
        auto *row = new KvSuggestItem(QList<KvTextSpan>{{first, std::nullopt, true},
                                                        {u"\n"_s + second, QColor(0x77, 0x77, 0x77), false, 10}});
        if (!model_.isActive(item))
            row->setTextColor(QColor(0x88, 0x88, 0x88));
        // item is captured by value because the suggestion list it came from can be replaced by
        // the next search.
        row->setOnTap([this, item] { choose(item); });
        rows << row;
    }
    anchor_->setItems(rows);
}

void ItemLedgerScreen::choose(const js::Record &item)
{
    hide_.stop();
    anchor_->clearItems();
    // A read still running belongs to the item chosen before, so raising the count makes
    // takeLedger() drop it.
    ++readings_;
    const auto done = model_.choose(item);
    field_->setValue(model_.fieldText);
    if (!done)
        kvToast(this, done.msg(), ToastKind::error);
    refresh();
}

namespace {

// A large book's ledger, read on the thread pool; read here instead should
// that fail.
QCoro::Task<> showLedgerAway(QPointer<ItemLedgerScreen> page, models::ItemLedgerModel::Asked asked,
                             quint64 reading)
{
    // The outer optional says whether the pool read finished at all, the inner one is its answer.
    // An inner none is therefore passed on to take(), while an outer none leads to the read here.
    std::optional<std::optional<js::Record>> ledger;
    try {
        QCoro::Task<std::optional<js::Record>> away = models::ItemLedgerModel::ledgerAway(asked);
        ledger = co_await away;
    } catch (...) {
        ledger.reset();
    }
    if (!page)
        co_return;
    if (!ledger)
        ledger = models::ItemLedgerModel::ledgerHere(asked);
    page->takeLedger(*ledger, reading);
}

} // namespace

void ItemLedgerScreen::showLedger()
{
    model_.fieldText = field_->text();
    const auto asked = model_.ask();
    field_->setValue(model_.fieldText);
    anchor_->clearItems();
    if (!asked) {
        kvToast(this, asked.msg(), ToastKind::error);
        return;
    }
    // The number is taken before the read starts. If reading 4 is still running when the user asks
    // again, readings_ becomes 5, and takeLedger() refuses 4 even if it arrives last.
    const quint64 reading = ++readings_;
    if (!models::ItemLedgerModel::quickToRead()) {
        async::detach(showLedgerAway(this, asked.value(), reading));
        return;
    }
    takeLedger(models::ItemLedgerModel::ledgerHere(*asked), reading);
}

void ItemLedgerScreen::takeLedger(const std::optional<js::Record> &ledger, quint64 reading)
{
    if (reading != readings_)
        return; // a later choice overtook it
    const auto done = model_.take(ledger);
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    refresh();
}

void ItemLedgerScreen::refresh()
{
    const QStringList values = model_.tileValues();
    // QList::value gives an empty string past the end, so too few values blank a tile instead of
    // reading out of range.
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setValue(values.value(i));
    info_->setText(model_.infoLine());
    info_->setVisible(!model_.infoLine().isEmpty());
    QList<KvGridRow> rows;
    for (const models::ItemLedgerModel::Row &r : model_.rows()) {
        KvGridRow row;
        row << r.date;
        // r is captured by value because the badge builder can run after the loop has moved on.
        row << KvGridCell::widget(u"type:"_s + r.type, [r](QWidget *parent) {
            return KvBadge::of(r.type, KvBadge::kindNamed(r.badge, KvBadgeKind::blue), parent);
        });
        row << (r.opening ? KvGridCell::text(r.ref, {QColor(0x88, 0x88, 0x88), false, 0}) : KvGridCell(r.ref));
        row << r.in << r.out << (r.opening ? KvGridCell::text(r.balance, {QColor(), true, 0}) : KvGridCell(r.balance))
            << r.cost;
        rows << row;
    }
    grid_->setRows(rows);
    // One row in a read ledger is taken to mean no movements in the range. Before the first read
    // this line stays hidden and the grid's empty text stands in its place.
    noEvents_->setVisible(model_.ledger() && model_.rows().size() == 1);
    const QStringList totals = model_.totals();
    total_->setItems({{u"إجمالي وارد:"_s, totals.value(0)},
                      {u"إجمالي صادر:"_s, totals.value(1)},
                      {u"الرصيد النهائي:"_s, totals.value(2)}});
}

} // namespace vamlor::ui
