/*
 * Lets the user find a sale by item or by number, enter the quantities coming back and save them
 * as a return, above a log of recorded returns. The state of the form lives in a
 * SalesReturnsModel: handlers change the model first and then call a refresh method, which redraws
 * the widgets from it. An item search leads to a group, then if needed to a panel of candidate
 * invoices, and then to the table of sale lines. Choosing a line moves the focus into its quantity
 * input. Callbacks stored in grid cells and coroutines hold the page by a guarded pointer, since
 * they may run after it is gone.
 */
#include "ui/screens/sales/returns_screen.h"

#include "core/js/number_text.h"
#include "acc/views/sale_view.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/returns/returnable_qty.h"
#include "models/sales/sale_docs.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/staff_scope_watcher.h"
#include "acc/acc_notifiers.h"
#include "ui/screens/sales/return_edit_dialog.h"
#include "ui/screens/sales/return_qty_input.h"
#include "ui/screens/sales/sales_page_access.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vamlor::ui {

using models::SalesReturnsModel;

namespace {

QString numberText(double x)
{
    return js::jsNumberText(x);
}

// Plain text format keeps Qt from reading a name that contains something like <b> as markup.
QLabel *plainLabel(const QString &text, QWidget *parent, double size = 13, int weight = QFont::Normal)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(appFont(size, weight));
    return l;
}

} // namespace

ReturnsScreen::ReturnsScreen(QWidget *parent)
    : QWidget(parent), model_(models::CurrentSession::currentAccPid())
{
    setObjectName(u"ReturnsScreen"_s);
    // Leaving the search field hides the suggestions after 200 ms rather than at once, which
    // leaves time for a tap on a suggestion to arrive. runSearch() and pickSuggestion() stop the
    // timer.
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(200);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { suggestBox_->hide(); });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(16));
    column->addWidget(new KvSection(buildChooser(), u"↩ تسجيل مرتجع من عميل"_s));
    column->addWidget(new KvSection(buildLog(), u"سجل مرتجعات العملاء"_s));
    column->addStretch(1);

    KvWorkspace::fill(this, body);

    watcher_ = new StaffScopeWatcher(this);
    // Remembered so that a scope change that doesn't affect editing causes no reload. The log's
    // row builder reads canEdit_, so a reload is what adds or removes the edit buttons.
    canEdit_ = salesEditDeleteShown();
    connect(watcher_, &StaffScopeWatcher::changed, this, [this] {
        const bool now = salesEditDeleteShown();
        if (now != canEdit_) {
            canEdit_ = now;
            async::detach(logController_->reload());
        }
    });
    // Both sections must be built before this, as it fills their widgets from the model.
    refreshChooser();
    // A scan or a typed name goes straight into the easiest way of finding
    // the sale.
    focusOnShow(itemSearch_);
}

QWidget *ReturnsScreen::buildChooser()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(px(12), px(12), px(12), px(12));
    column->setSpacing(px(10));

    auto *top = new QHBoxLayout;
    top->setSpacing(px(12));
    itemSearch_ = new KvInput(box);
    itemSearch_->setHint(u"اكتب اسم الصنف أو امسح الباركود..."_s);
    connect(itemSearch_, &QLineEdit::textChanged, this, &ReturnsScreen::runSearch);
    // Enter takes the first suggestion, so a barcode scanner that ends its code with Enter picks
    // the item without a click.
    connect(itemSearch_, &QLineEdit::returnPressed, this, [this] {
        if (!groups_.isEmpty())
            pickSuggestion(0);
    });
    // eventFilter() watches this field for loss of focus, to start the hide timer.
    itemSearch_->installEventFilter(this);
    auto *searchField =
        new KvField(u"🔍 الطريقة الأسهل: ابحث بالصنف المرتجَع (اسم أو باركود)"_s, itemSearch_, box);
    top->addWidget(searchField, 2);

    customer_ = new KvSelect(box);
    QList<KvOption> customers;
    for (const auto &[value, label] : model_.customerOptions())
        customers.append(KvOption{value, label});
    customer_->setOptions(customers);
    customer_->setCurrentValue(QString());
    period_ = new KvSelect(box);
    QList<KvOption> periods;
    for (const auto &[value, label] : SalesReturnsModel::periodOptions())
        periods.append(KvOption{value, label});
    period_->setOptions(periods);
    period_->setCurrentValue(model_.period());
    // Runs after the model has the new customer or period. The open panel is recalculated, and the
    // suggestions are too if there is still a search text, since both depend on these filters.
    auto onFilter = [this] {
        refreshPanel();
        if (!itemSearch_->text().trimmed().isEmpty())
            runSearch();
    };
    connect(customer_, &KvSelect::picked, this, [this, onFilter](const QVariant &v) {
        model_.setCustomerFilter(v.toString());
        onFilter();
    });
    connect(period_, &KvSelect::picked, this, [this, onFilter](const QVariant &v) {
        model_.setPeriod(v.toString());
        onFilter();
    });
    top->addWidget(new KvField(u"العميل (لتضييق النتائج):"_s, customer_, box), 1);
    top->addWidget(new KvField(u"فترة البيع:"_s, period_, box), 1);
    column->addLayout(top);

    // The suggestions, under the search field.
    suggestBox_ = new QWidget(box);
    auto *suggestColumn = new QVBoxLayout(suggestBox_);
    suggestColumn->setContentsMargins(0, 0, 0, 0);
    suggestions_ = new KvGrid(suggestBox_);
    suggestions_->setColumns({models::KvColumn{u"الصنف"_s, 3}, models::KvColumn{u"فواتير"_s, 3}});
    suggestions_->setShowHeader(false);
    suggestions_->setEmptyText(SalesReturnsModel::noSuggestionText());
    suggestions_->setMaximumHeight(px(280));
    // A tap on the list must not take the focus from the search field, which would start the hide
    // timer.
    suggestions_->setFocusPolicy(Qt::NoFocus);
    suggestions_->setOnRowTap([this](int row) { pickSuggestion(row); });
    suggestColumn->addWidget(suggestions_);
    suggestBox_->hide();
    column->addWidget(suggestBox_);

    // The item panel.
    panel_ = new QWidget(box);
    auto *panelColumn = new QVBoxLayout(panel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    auto *panelHead = new QHBoxLayout;
    panelTitle_ = plainLabel(QString(), panel_);
    panelTitle_->setWordWrap(true);
    panelHead->addWidget(panelTitle_, 1);
    auto *closePanel = new KvButton(u"✕"_s, panel_);
    closePanel->setColor(KvBtnColor::ghost);
    closePanel->setSmall(true);
    // Redraws the panel alone, so the sale table and the quantities shown in it stay as they are.
    closePanel->setOnPressed([this] {
        model_.closePanel();
        refreshPanel();
    });
    panelHead->addWidget(closePanel);
    panelColumn->addLayout(panelHead);
    candidates_ = new KvGrid(panel_);
    candidates_->setColumns({{u"التاريخ"_s, 1, true},
                             {u"فاتورة"_s, 1, true},
                             {u"العميل"_s, 2},
                             {u"بيعت"_s, 1, true},
                             {u"قابل للإرجاع"_s, 1, true},
                             {QString(), 1}});
    // The height is capped, so a long list of invoices doesn't push the sale table far down the
    // page.
    candidates_->setMaximumHeight(px(240));
    candidates_->setEmptyText(
        u"لا توجد فاتورة فيها كمية قابلة للإرجاع من هذا الصنف ضمن العميل/الفترة المحدَّدة — جرّب \"كل الفترات\""_s);
    panelColumn->addWidget(candidates_);
    auto *panelFoot = new QHBoxLayout;
    more_ = new KvButton(QString(), panel_);
    more_->setColor(KvBtnColor::ghost);
    more_->setSmall(true);
    more_->setOnPressed([this] {
        model_.showMore();
        refreshPanel();
    });
    panelFoot->addWidget(more_);
    count_ = plainLabel(QString(), panel_, 12);
    count_->setStyleSheet(u"color:#777777;"_s);
    panelFoot->addWidget(count_);
    panelFoot->addStretch(1);
    panelColumn->addLayout(panelFoot);
    panel_->hide();
    column->addWidget(panel_);

    auto *mid = new QHBoxLayout;
    mid->setSpacing(px(12));
    saleNumber_ = new KvInput(box);
    saleNumber_->setHint(u"مثال: 1024"_s);
    // The number is looked up on Enter and again when the field loses focus. After a successful
    // Enter the second call finds the same sale already chosen and returns.
    connect(saleNumber_, &QLineEdit::returnPressed, this, &ReturnsScreen::lookup);
    saleNumber_->installEventFilter(this);
    mid->addWidget(new KvField(u"أو أدخل رقم فاتورة البيع مباشرة:"_s, saleNumber_, box), 1);
    customerField_ = new KvReadOnlyInput(u"—"_s, box);
    mid->addWidget(new KvField(u"العميل:"_s, customerField_, box), 1);
    day_ = new KvDateInput(box);
    day_->setValue(model_.returnDay());
    connect(day_, &KvDateInput::changed, this, [this](const QString &d) { model_.setReturnDay(d); });
    mid->addWidget(new KvField(u"تاريخ الإرجاع:"_s, day_, box), 1);
    column->addLayout(mid);

    table_ = new KvGrid(box);
    // The labels are read by index and must match the cell order in refreshTable(). Index 3 holds
    // the quantity input, which qtyInput() relies on.
    const QStringList labels = SalesReturnsModel::tableColumns();
    table_->setColumns({{labels.at(0), 3},
                        {labels.at(1), 1, true},
                        {labels.at(2), 1, true},
                        {labels.at(3), 1, true},
                        {labels.at(4), 1, true},
                        {labels.at(5), 1, true}});
    table_->setHeightMode(KvGrid::HeightMode::Unbounded);
    table_->setFlexWidth(60);
    // Tab goes from the date into the quantities themselves, not onto the
    // table as a whole, then on to the buttons.
    table_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(table_);

    auto *foot = new QHBoxLayout;
    foot->addStretch(1);
    total_ = plainLabel(QString(), box, 14, QFont::Bold);
    foot->addWidget(total_);
    auto *cancel = new KvButton(u"إلغاء"_s, box);
    cancel->setColor(KvBtnColor::ghost);
    cancel->setOnPressed([this] {
        model_.clearForm();
        refreshChooser();
    });
    foot->addWidget(cancel);
    save_ = new KvButton(u"💾 حفظ المرتجع"_s, box);
    save_->setColor(KvBtnColor::green);
    // Quantities are already in the model by now, because the inputs pass on each edit as it is
    // typed.
    save_->setOnPressed([this] { saveReturn(); });
    foot->addWidget(save_);
    column->addLayout(foot);
    return box;
}

QWidget *ReturnsScreen::buildLog()
{
    logController_ = new models::KvListToolbarController(this);
    logController_->setEmptyText(u"لا توجد مرتجعات مسجّلة"_s);
    const QPointer<ReturnsScreen> self(this);
    // A request that arrives after the page has gone gets an empty list page.
    logController_->setPageSource([self](const js::Record &params) {
        return self ? self->model().fetchLog(params) : models::ListPage{};
    });
    // The log reloads for remote revisions and for changes to the books rows the model names, so a
    // return recorded elsewhere appears without user action.
    logController_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    logController_->followBooks(model_.logBooksRows());
    log_ = new KvListToolbar(logController_);
    QList<models::KvColumn> columns;
    const QStringList labels = SalesReturnsModel::logColumns();
    // One flag for each log column. A ninth label would read past the end of this list, so a new
    // column needs its flag here, its width below and its cell in the row builder.
    const QList<bool> numeric{true, true, false, true, true, true, false, false};
    for (int i = 0; i < labels.size(); ++i)
        columns.append(models::KvColumn{labels.at(i), i == 2 ? 2 : 1, numeric.at(i)});
    log_->setColumns(columns);
    log_->grid()->setFlexWidth(60);
    // Builds a row of eight cells: six texts, the badge and the edit cell. It reads canEdit_ at
    // build time, so rows already drawn keep their state until the next reload.
    log_->setRowBuilder([self](const js::Value &item) -> KvGridRow {
        const SalesReturnsModel::LogRow r = SalesReturnsModel::logRowOf(item);
        const js::Record record = r.record;
        const bool canEdit = self && self->canEdit_;
        // The badge cell's key includes the badge text and its tip, so a return whose badge
        // changes also gets a different key.
        KvGridRow row{r.number,
                      r.date,
                      r.customer,
                      r.invoice,
                      r.items,
                      r.amount,
                      KvGridCell::widget(u"b|"_s + r.badge + r.badgeTip, [r](QWidget *parent) -> QWidget * {
                          KvBadge *b = KvBadge::of(
                              r.badge, r.edited ? KvBadgeKind::orange : KvBadgeKind::green, parent);
                          b->setToolTip(r.badgeTip);
                          return b;
                      })};
        // A user who may not edit gets an empty cell instead, so that the row still has a cell for
        // the last column.
        if (canEdit) {
            row.append(KvGridCell::widget(u"e|"_s + r.id,
                                          [self, record](QWidget *parent) -> QWidget * {
                                              auto *b = new KvButton(u"✎ تعديل"_s, parent);
                                              b->setSmall(true);
                                              b->setBackground(QColor(0xFF, 0x98, 0x00));
                                              b->setTooltipText(u"تعديل"_s);
                                              // The button keeps its own copy of the record, as
                                              // the row data it came from is local to the builder.
                                              b->setOnPressed([self, record] {
                                                  if (self)
                                                      self->openEdit(record);
                                              });
                                              return b;
                                          }));
        } else {
            row.append(QString());
        }
        return row;
    });
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(px(8), px(8), px(8), px(8));
    auto *search = new KvInput(bar);
    search->setHint(u"🔍 بحث باسم العميل أو رقم الفاتورة..."_s);
    search->setMaximumWidth(px(280));
    barRow->addWidget(search, 1);
    barRow->addStretch(1);
    log_->setToolbar(bar);
    log_->setSearchController(search);
    return log_;
}

// Observes the focus loss and passes the event on, so the inputs still do their own handling.
// Leaving the sale number field looks the sale up, which means Tab works as well as Enter.
bool ReturnsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == itemSearch_)
            hideTimer_.start();
        else if (watched == saleNumber_)
            lookup();
    }
    return QWidget::eventFilter(watched, event);
}

// Called on each text change and after a filter change. groups_ and the grid rows are filled in
// the same order, so a tapped row number is also the index into groups_.
void ReturnsScreen::runSearch()
{
    // A hide still pending from an earlier loss of focus would otherwise close the box just after
    // it is refilled.
    hideTimer_.stop();
    const QString text = itemSearch_->text().trimmed();
    // Clearing the groups also leaves Enter with nothing to pick.
    if (text.isEmpty()) {
        groups_.clear();
        suggestBox_->hide();
        return;
    }
    groups_ = model_.search(text);
    QList<KvGridRow> rows;
    for (const auto &g : groups_) {
        QList<KvGridCell::Run> runs{{g.name, QColor(), true}};
        if (!g.barcode.isEmpty())
            runs.append({u" "_s + g.barcode, QColor(0xFF888888)});
        rows.append(KvGridRow{KvGridCell::runs(runs), SalesReturnsModel::groupLine(g)});
    }
    suggestions_->setRows(rows);
    suggestBox_->show();
}

// The bounds check covers a tap or an Enter that comes after the groups were cleared.
void ReturnsScreen::pickSuggestion(int index)
{
    if (index < 0 || index >= groups_.size())
        return;
    // A copy, not a reference, because groups_ is cleared before the group is used.
    const SalesReturnsModel::Group group = groups_.at(index);
    hideTimer_.stop();
    groups_.clear();
    // clear() would emit textChanged and call runSearch() in the middle of the pick. Its work for
    // an empty text, clearing the groups and hiding the box, is done here directly.
    itemSearch_->blockSignals(true);
    itemSearch_->clear();
    itemSearch_->blockSignals(false);
    suggestBox_->hide();
    // A returned row gets the focus at once. Without one the refresh shows the panel if the model
    // holds a picked item, and the user chooses an invoice there.
    const std::optional<int> row = model_.pickGroup(group);
    refreshChooser();
    if (row)
        focusRow(*row);
}

// An empty field is ignored, so passing through it with Tab changes nothing and shows no error.
void ReturnsScreen::lookup()
{
    const QString text = saleNumber_->text().trimmed();
    if (text.isEmpty())
        return;
    // The same sale already chosen keeps what was typed into its rows.
    if (model_.sale() && text == model_.saleNumberText())
        return;
    // The refresh follows a failed lookup too, and sets the number and customer fields back to
    // what the model holds.
    const acc::OpResult<> found = model_.lookupSale(text);
    if (!found)
        kvToast(this, found.msg(), ToastKind::error);
    refreshChooser();
}

// A refused save redraws the table alone, so the entries can be corrected. After a successful one
// the whole form is redrawn from the model, and the log is reloaded to show the new return.
void ReturnsScreen::saveReturn()
{
    const acc::OpResult<QString> result = model_.save();
    if (!result) {
        kvToast(this, result.msg(), ToastKind::error);
        refreshTable();
        return;
    }
    kvToast(this, result.value(), ToastKind::ok);
    refreshChooser();
    async::detach(logController_->reload());
}

void ReturnsScreen::openEdit(const js::Record &ret)
{
    const QPointer<ReturnsScreen> self(this);
    // The lambda captures nothing and takes its data as parameters. Parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda as soon as this
    // statement ends.
    async::detach([](QPointer<ReturnsScreen> page, js::Value pid, js::Record record) -> QCoro::Task<> {
        const ReturnEditEnd end = co_await editSalesReturn(page, pid, record);
        // A vanished return calls for a reload just as a saved one does, because its row in the
        // log is out of date.
        if (page && end != ReturnEditEnd::cancelled) {
            co_await page->logController_->reload();
            // Checked again, since the page can also go away during the reload.
            if (page)
                page->refreshTable();
        }
    }(self, model_.pharmacyId(), ret));
}

// Redraws the whole form from the model. Handlers call it after a step that may change the chosen
// sale, while those that touch only quantities or the panel use the narrower methods below.
void ReturnsScreen::refreshChooser()
{
    saleNumber_->setValue(model_.saleNumberText());
    customerField_->setValue(model_.customerText());
    refreshPanel();
    refreshTable();
}

void ReturnsScreen::refreshPanel()
{
    if (!model_.picked()) {
        panel_->hide();
        return;
    }
    panelTitle_->setText(u"فواتير بيع فيها "_s + model_.picked()->second +
                         u" وما زال فيها كمية قابلة للإرجاع — اختر الفاتورة:"_s);
    // The first part of the pick selects the candidates and the second is the text shown in the
    // title. The list is asked for anew at each refresh, so the current filters apply.
    const QList<SalesReturnsModel::Candidate> all = model_.candidatesFor(model_.picked()->first);
    QList<KvGridRow> rows;
    const QPointer<ReturnsScreen> self(this);
    // With 12 candidates and a limit of 5, five rows are drawn and the button offers 7 more. With
    // 3 candidates and the same limit, n is 3, the button is hidden and the count shows 3.
    const int n = std::min<int>(int(all.size()), model_.invoicesShown());
    for (int i = 0; i < n; ++i) {
        // Copied by value, since the button's callback uses the candidate after this loop has
        // ended.
        const SalesReturnsModel::Candidate c = all.at(i);
        const acc::SaleView sale(c.sale);
        const acc::SaleLineView line(sale.items().at(c.line).toMap());
        const QString name = sale.customerName();
        rows.append(KvGridRow{
            js::shortDate(sale.date()),
            QString(u"#"_s + sale.shownNumber()),
            name.isEmpty() ? models::SaleDocs::cashCustomer() : name,
            line.qtyText(),
            KvGridCell::text(numberText(c.remaining), {QColor(), true}),
            KvGridCell::widget(u"pick|"_s + sale.id() + u'|' + QString::number(c.line),
                               [self, c](QWidget *parent) -> QWidget * {
                                   auto *b = new KvButton(u"اختيار"_s, parent);
                                   b->setColor(KvBtnColor::blue);
                                   b->setSmall(true);
                                   b->setOnPressed([self, c] {
                                       if (!self)
                                           return;
                                       // The refresh comes before the focus, as the table must
                                       // first hold the rows of the newly chosen sale.
                                       const std::optional<int> row = self->model_.selectCandidate(c);
                                       self->refreshChooser();
                                       if (row)
                                           self->focusRow(*row);
                                   });
                                   return b;
                               }),
        });
    }
    candidates_->setRows(rows);
    // A tap on the row does the same as its button. The full list is captured, and its indexes fit
    // the grid because the rows drawn are its first n entries.
    candidates_->setOnRowTap([self, all](int row) {
        if (!self || row < 0 || row >= all.size())
            return;
        const std::optional<int> r = self->model_.selectCandidate(all.at(row));
        self->refreshChooser();
        if (r)
            self->focusRow(*r);
    });
    more_->setVisible(all.size() > n);
    more_->setText(u"عرض المزيد ("_s + QString::number(all.size() - n) + u" فاتورة أخرى)"_s);
    // The count and the button exclude each other: the count appears once the whole list is on
    // screen, and neither appears for an empty list.
    count_->setVisible(!all.isEmpty() && all.size() <= n);
    count_->setText(QString::number(all.size()) + u" فاتورة"_s);
    panel_->show();
}

// Joins two lists by index: the lines of the chosen sale give name, sold quantity and unit refund,
// and the model's rows give the quantities and refunds of this return. With no sale the table is
// empty and shows the model's text for that case.
void ReturnsScreen::refreshTable()
{
    const std::optional<js::Record> &sale = model_.sale();
    const js::List lines = sale ? acc::SaleView(*sale).items() : js::List();
    QList<KvGridRow> rows;
    const QPointer<ReturnsScreen> self(this);
    // Part of the quantity cell's key. Row 0 has a different key in another sale, but the same key
    // when the table is redrawn after a typed digit.
    const QString saleKey = sale ? acc::SaleView(*sale).id() : QString();
    // Bounded by both lists, so that neither is read past its end if their lengths differ.
    for (int i = 0; i < model_.rows().size() && i < lines.size(); ++i) {
        const acc::SaleLineView line(lines.at(i).toMap());
        const auto &row = model_.rows().at(i);
        const QString details = model_.itemDetails(i);
        QList<KvGridCell::Run> runs{{line.name(), QColor()}};
        if (!details.isEmpty())
            runs.append({u"\n"_s + details, QColor(0xFF888888)});
        // A line with nothing returnable stays visible with its input disabled, and qtyEntered()
        // skips it.
        const bool enabled = row.returnable > 0;
        rows.append(KvGridRow{
            KvGridCell::runs(runs),
            line.qtyText(),
            numberText(row.returnedBefore),
            KvGridCell::widget(
                u"qty|"_s + saleKey + u'|' + QString::number(i),
                [self, i, enabled](QWidget *parent) -> QWidget * {
                    KvInput *input = returnQtyInput(
                        parent, enabled, self ? self->model_.rows().at(i).qty : QString(),
                        [self, i](const QString &t) -> std::optional<QString> {
                            if (!self)
                                return std::nullopt;
                            // The model may correct the text, and the input then shows the
                            // corrected one. The callback after it redraws the table, so the
                            // refund and the total follow the typing.
                            return self->model_.setRowQty(i, t);
                        },
                        [self] {
                            if (self)
                                self->refreshTable();
                        });
                    input->setFontSize(14);
                    // The input is the connection's context, so the connection ends when the cell
                    // is destroyed.
                    QObject::connect(input, &QLineEdit::returnPressed, input, [self, i] {
                        if (self)
                            self->qtyEntered(i);
                    });
                    return input;
                },
                [self, i](QWidget *w) {
                    // Brings an existing input in line with the model. The cast holds because the
                    // factory above makes a KvInput, and the index is checked because the current
                    // sale may have fewer rows.
                    auto *input = static_cast<KvInput *>(w);
                    if (self && i < self->model_.rows().size())
                        input->setValue(self->model_.rows().at(i).qty);
                }),
            js::fmt(js::Value(models::ReturnableQty::unitRefund(line.record()))),
            js::fmt(js::Value(model_.rowRefund(i))),
        });
    }
    table_->setRows(rows);
    table_->setEmptyText(model_.emptyText());
    total_->setText(u"الإجمالي: "_s + js::fmt(js::Value(model_.total())) + u" ل.س"_s);
}

// Gives null when the cell holds no KvInput, so callers test the result before using it.
KvInput *ReturnsScreen::qtyInput(int row) const
{
    return qobject_cast<KvInput *>(table_->cellWidget(row, 3));
}

void ReturnsScreen::qtyEntered(int row)
{
    // Enter goes on to the next line that can still give back, and after the
    // last one to the save.
    for (int next = row + 1; next < table_->rowCount(); ++next) {
        KvInput *input = qtyInput(next);
        if (input && input->isEnabled()) {
            input->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    save_->setFocus(Qt::TabFocusReason);
}

// Waits for the next turn of the event loop, so the refresh that came just before can settle
// before the cell is looked up. A row without an input is scrolled to but gets no focus.
void ReturnsScreen::focusRow(int row)
{
    const QPointer<ReturnsScreen> self(this);
    QTimer::singleShot(0, this, [self, row] {
        if (!self)
            return;
        self->table_->scrollToRow(row);
        if (KvInput *input = self->qtyInput(row)) {
            // With the text selected, the first digit typed replaces the quantity already there
            // instead of being added to it.
            input->setFocus();
            input->selectAll();
        }
    });
}

} // namespace vamlor::ui
