/*
 * Shows the list of customers with its totals, search, filter and row actions. What the page shows
 * comes from render(), which takes a view from the model and feeds it to the grid; reload()
 * invalidates the model first and is the way for changed data, while a new search or filter needs
 * render() alone. Two flags steer this: drawn_ turns true at the search field's first paint and
 * holds the full work back until then, and loading_ stays true while the figures are unread, so
 * that the figuresRead signal knows whether a reload is due.
 */
#include "ui/screens/customers/customers_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/customer_view.h"
#include "core/async/detach.h"
#include "models/customers/customer_figures.h"
#include "core/js/js_values.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_feed.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_dialog.h"
#include "models/customers/customer_rows.h"
#include "ui/screens/customers/customers_widgets.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CustomerRow;
using models::CustomersListModel;
using models::KvColumn;
using customers::smallButton;

namespace {

// The parameters are taken by value and so live in the coroutine while the dialog is open;
// references could dangle before the wait ends.
QCoro::Task<> addThenRender(QPointer<CustomersScreen> page, js::Value pid)
{
    QCoro::Task<std::optional<js::Record>> dialog = CustomerDialog::open(page, pid, std::nullopt);
    co_await dialog;
    // The page may have been closed behind the dialog. The dialog's answer is not looked at, so
    // the list is reloaded after a cancel too, which costs little and covers each outcome alike.
    if (page)
        page->reload();
}

// The same course as for adding; the id passed to open() is what makes it an edit.
QCoro::Task<> editThenRender(QPointer<CustomersScreen> page, js::Value pid, js::Value id)
{
    QCoro::Task<std::optional<js::Record>> dialog = CustomerDialog::open(page, pid, id);
    co_await dialog;
    if (page)
        page->reload();
}

} // namespace

CustomersScreen::CustomersScreen(js::Value pharmacyId, const QString &requestedFilter, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(pid_, requestedFilter)
{
    // The kept figures hear of every change before this page does.
    (void)models::CustomerFigures::instance();
    QVBoxLayout *column = customers::pageColumn(this);
    QWidget *body = column->parentWidget();

    tiles_ = new StatTilesView(body);
    column->addWidget(tiles_);

    auto *sectionBody = new QWidget;
    auto *sectionColumn = new QVBoxLayout(sectionBody);
    sectionColumn->setSpacing(px(8));
    auto *toolbar = new QWidget(sectionBody);
    auto *toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(0, 0, 0, 0);
    toolbarRow->setSpacing(px(8));
    search_ = new KvInput(toolbar);
    search_->setHint(u"🔍 بحث بالاسم أو الجوال..."_s);
    search_->setFixedWidth(px(280));
    toolbarRow->addWidget(search_);
    filter_ = new KvSelect(toolbar);
    QList<KvOption> options;
    for (const auto &[value, label] : CustomersListModel::filterOptions())
        options.append({value, label});
    filter_->setOptions(options);
    filter_->setWidth(160);
    // Taken from the model, so that the select and the list agree when the route asked for a
    // filter.
    filter_->setCurrentValue(model_.filter);
    toolbarRow->addWidget(filter_);
    // Typing and picking take effect by themselves; this button goes through reload() and so also
    // invalidates the model.
    toolbarRow->addWidget(smallButton(u"تصفية"_s, KvBtnColor::blue, [this] { reload(); }, toolbar));
    auto *remainingLabel = new QLabel(u"الرصيد المتبقي الإجمالي: "_s, toolbar);
    remainingLabel->setTextFormat(Qt::PlainText);
    remainingLabel->setFont(appFont(12));
    remainingLabel->setStyleSheet(u"color: #777777;"_s);
    toolbarRow->addWidget(remainingLabel);
    remaining_ = new QLabel(toolbar);
    remaining_->setTextFormat(Qt::PlainText);
    remaining_->setFont(appFont(13, QFont::Bold));
    remaining_->setStyleSheet(u"color: #D32F2F;"_s);
    toolbarRow->addWidget(remaining_);
    toolbarRow->addStretch(1);
    Router *router = &Router::instance();
    toolbarRow->addWidget(smallButton(u"⚠ العملاء المدينون"_s, KvBtnColor::ghost,
                                      [router] { router->go(u"/app/customer-debts"_s); }, toolbar));
    toolbarRow->addWidget(smallButton(u"🎁 نقاط الولاء"_s, KvBtnColor::ghost,
                                      [router] { router->go(u"/app/loyalty"_s); }, toolbar));
    toolbarRow->addWidget(smallButton(u"💬 تذكيرات إعادة الشراء"_s, KvBtnColor::ghost,
                                      [router] { router->go(u"/app/refill-reminders"_s); }, toolbar));
    auto *add = smallButton(u"+ عميل جديد"_s, KvBtnColor::green, [this] { addCustomer(); }, toolbar);
    add->setObjectName(u"addCustomer"_s);
    toolbarRow->addWidget(add);
    sectionColumn->addWidget(toolbar);

    grid_ = new KvGrid;
    // Eight columns: rowOf() fills the first seven from the model's cells, which must end with the
    // balance, and adds the buttons as the eighth.
    grid_->setColumns({KvColumn{u"#"_s, 1, true, false, 60}, KvColumn{u"الاسم"_s, 1, false, false, {}},
                       KvColumn{u"الجوال"_s, 1, true, false, 140}, KvColumn{u"آخر معاملة"_s, 1, true, false, 110},
                       KvColumn{u"عدد الفواتير"_s, 1, true, false, 100},
                       KvColumn{u"إجمالي المشتريات"_s, 1, true, false, 110},
                       KvColumn{u"الرصيد الآجل"_s, 1, true, false, 100}, KvColumn{u"إجراءات"_s, 1, false, false, 150}});
    grid_->setEmptyText(CustomersListModel::emptyText());
    grid_->setMinimumHeight(px(420));
    feed_ = new KvGridFeed(grid_);
    sectionColumn->addWidget(new KvTableWrap(grid_));
    column->addWidget(new KvSection(sectionBody, u"👥 قائمة العملاء"_s));
    column->addStretch(1);

    // Each keystroke renders from the data the model has; the books did not change, so nothing is
    // invalidated.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
        model_.search = t;
        render();
    });
    connect(filter_, &KvSelect::picked, this, [this](const QVariant &v) {
        // An empty or invalid pick counts as all, and the select is set to match.
        model_.filter = v.isValid() && !v.toString().isEmpty() ? v.toString() : u"all"_s;
        filter_->setCurrentValue(model_.filter);
        render();
    });
    // The figures follow the books: sales, payments, returns, vouchers,
    // postings and the customers themselves.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (models::CustomerRows::concerns(change))
                    reload();
            });
    // The first opening shows its loading state until the figures are read.
    connect(&models::CustomerFigures::instance(), &models::CustomerFigures::figuresRead, this, [this] {
        // Outside the loading state the signal is passed over, since changes in the books already
        // arrive through booksChanged.
        if (loading_)
            reload();
    });
    // The search field is drawn in the page's first frame, whatever its
    // height; the rest of the rows and the figures' reading wait for it.
    search_->installEventFilter(this);
    render();
}

bool CustomersScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The first paint of the search field stands for the page's first frame. drawn_ together with
    // the removal of the filter makes this happen once.
    if (watched == search_ && event->type() == QEvent::Paint && !drawn_) {
        drawn_ = true;
        search_->removeEventFilter(this);
        // The turn after the frame: the work that follows never lengthens it.
        QTimer::singleShot(0, this, [this] { render(); });
    }
    // The paint event is passed on; returning true here would swallow it and leave the field
    // undrawn.
    return QWidget::eventFilter(watched, event);
}

void CustomersScreen::addCustomer()
{
    async::detach(addThenRender(this, pid_));
}

void CustomersScreen::reload()
{
    // Must come before render(), which would otherwise take its view from what the model held
    // before the change.
    model_.invalidate();
    render();
}

void CustomersScreen::render()
{
    // Before the first frame the page shows what it has (names at once) and
    // the first rows only: the figures are read and the other rows made in
    // steps after it, so that none of them falls into the frame's turn.
    CustomersListModel::View view = model_.view(drawn_);
    // Kept as a member for the figuresRead handler, which reloads only while it is true.
    loading_ = view.loading;
    grid_->setEmptyText(loading_ ? CustomersListModel::loadingText() : CustomersListModel::emptyText());
    tiles_->setFigures(view.tiles);
    remaining_->setText(view.remaining);
    // Thousands of customers are handed to the grid in slices.
    const auto shown = std::make_shared<const QList<CustomerRow>>(std::move(view.shown));
    // A copy for the row function below: slices are made in later turns, and their rows must keep
    // the state of the view they belong to. The shared list stays alive with that function for the
    // same reason.
    const bool loading = loading_;
    // Before the first frame at most kFirstRows are made: a list of 3 gives 3, one of thousands
    // gives kFirstRows. The render() after the frame feeds the full list.
    const int count = drawn_ ? int(shown->size()) : std::min(int(shown->size()), KvGridFeed::kFirstRows);
    // Indexes start at 0 and positions at 1, so the first customer is shown as number 1.
    feed_->feed(count, [this, shown, loading](int i) { return rowOf(shown->at(i), i + 1, loading); });
}

KvGridRow CustomersScreen::rowOf(const CustomerRow &r, int position, bool loading)
{
    const QPointer<CustomersScreen> self = this;
    const QStringList cells = CustomersListModel::cells(r, position, loading);
    KvGridRow row;
    row.reserve(cells.size() + 1);
    // Stops one short of the end: the last cell is the balance, which gets a style of its own
    // below.
    for (int i = 0; i < cells.size() - 1; ++i)
        row.append(KvGridCell(cells.at(i)));
    KvGridCell::TextStyle debtStyle;
    // Only a debt above 0 is red and bold. While loading no row is marked, since the figures
    // behind it are not read yet.
    if (r.debt > 0 && !loading) {
        debtStyle.color = QColor(0xFFD32F2F);
        debtStyle.bold = true;
    }
    row.append(KvGridCell::text(cells.last(), debtStyle));
    const js::Value id = acc::CustomerView(r.c).idValue();
    const js::Value pid = pid_;
    // The customer's id makes the key differ from row to row. The buttons capture copies of the
    // ids and not r, which belongs to a list that the next render() replaces.
    row.append(KvGridCell::widget(u"actions:"_s + js::jsStr(id), [self, id, pid](QWidget *parent) -> QWidget * {
        auto *box = new QWidget(parent);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(4));
        // Needs no test of the page, as it uses only the router and its own copy of the id.
        h->addWidget(smallButton(u"الملف"_s, KvBtnColor::ghost,
                                 [id] { Router::instance().go(models::CustomerRows::profileLocation(id)); }, box));
        auto *edit = smallButton(u"✎"_s, KvBtnColor::ghost, [self, pid, id] {
            if (self)
                async::detach(editThenRender(self, pid, id));
        }, box);
        edit->setBackground(QColor(0xFFFF9800));
        edit->setTooltipText(u"تعديل"_s);
        h->addWidget(edit);
        auto *del = smallButton(u"🗑"_s, KvBtnColor::red, [self, pid, id] {
            if (self)
                async::detach(deleteCustomer(self, pid, id, [self] {
                    // Runs after a deletion that took place, possibly long after the press, so the
                    // page is tested again. A cancelled deletion leaves the list as it is.
                    if (self)
                        self->reload();
                }));
        }, box);
        del->setTooltipText(u"حذف"_s);
        h->addWidget(del);
        return box;
    }));
    return row;
}

} // namespace vamlor::ui
