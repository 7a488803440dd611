/*
 * Makes the warehouse pane for a given key; the orders and invoices panes are built here. Both
 * place a paged list above a detail panel that starts empty, and opening a row fetches the full
 * record and rebuilds that panel. Each open takes a ticket before it waits, and its reply is shown
 * only while that ticket is the latest. A tick from the page model carrying the pane's key reloads
 * the list. The page model is held by plain pointer and must outlive the panes, while coroutines
 * watch the pane through a QPointer because it can be deleted while they wait.
 */
#include "ui/screens/warehouse/wh_panes.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/list_page.h"
#include "models/kit/reply_values.h"
#include "models/warehouse/warehouse_model.h"
#include "models/warehouse/wh_account.h"
#include "models/warehouse/wh_orders.h"
#include "models/warehouse/wh_returns.h"
#include "models/warehouse/wh_writes.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_section.h"
#include "ui/screens/warehouse/wh_pane_kit.h"
#include "ui/screens/warehouse/wh_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1StringView>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;
using api::MaterialsApi;
using models::ListPage;
const QColor kGrey(0x75, 0x75, 0x75);


// The button comes back without a parent, so the caller has to put it in a layout or set one.
KvButton *ghost(const QString &label, std::function<void()> onPressed)
{
    auto *b = new KvButton(label);
    b->setColor(KvBtnColor::ghost);
    b->setSmall(true);
    b->setOnPressed(std::move(onPressed));
    return b;
}


// --- orders ---------------------------------------------------------------------

class OrdersPane : public QWidget
{
public:
    // Reads the token from the page in the initializer list, so the page must not be null. The
    // tick connection uses the pane as its context and ends with it.
    OrdersPane(models::WarehouseModel *page) : page_(page), writes_(page->token())
    {
        auto *v = whColumnLayout(this, 12);
        auto *body = new QWidget;
        auto *bv = whColumnLayout(body);
        auto *status = new KvNativeSelect;
        // The first option has an empty key and stands for all statuses; picking it sets the
        // status filter to an empty string.
        QList<QPair<QString, QString>> options{{QString(), QStringLiteral("كل الحالات")}};
        for (const models::WhStatus &s : models::whOrderStatuses())
            options.append({s.key, s.label});
        status->setObjectName(QStringLiteral("whOrderStatus"));
        status->setTextOptions(options);
        // At the start edge (Qt flips a leading alignment with the page's direction).
        bv->addWidget(status, 0, Qt::AlignLeading);
        // Copied so that the loader needs neither the pane nor the page. It keeps sending the
        // token read here, while open reads the page's token anew each time.
        const QString token = page->token();
        // The row builder is handed to the list, so it checks this pointer and gives an empty row
        // once the pane is gone.
        QPointer<OrdersPane> self(this);
        list_ = whPagedList(
            // Wide enough for the longest status pill and both buttons.
            {whColumnOf(QStringLiteral("رقم الطلبية")), whColumnOf(QStringLiteral("الإجمالي"), 90),
             whColumnOf(QStringLiteral("الحالة"), 140), whColumnOf(QStringLiteral("موعد التوصيل"), 170),
             whColumnOf(QStringLiteral("التاريخ"), 100), whColumnOf(QStringLiteral("تفاصيل"), 190)},
            [self](const js::Value &v) { return self ? self->row(v.toMap()) : KvGridRow(); },
            QStringLiteral("ابحث برقم الطلبية..."), QStringLiteral("لا توجد طلبيات بعد"), {},
            [token](js::Record params) -> QCoro::Task<ListPage> {
                // params is taken by value so that it still exists after the wait, when whPage
                // needs it next to the reply.
                co_return whPage(co_await MaterialsApi::instance().listWarehouseOrders(params, token),
                               QStringLiteral("orders"), params);
            });
        // The controller is the connection's context, so the handler goes away with it.
        connect(status, &KvNativeSelect::pickedText, list_->controller(),
                [this](const QString &value) { list_->controller()->setFilter(QStringLiteral("status"), value); });
        bv->addWidget(list_);
        v->addWidget(new KvSection(body, QStringLiteral("📦 طلبياتي من المستودع")));
        // The panel gets its layout here and keeps it for good: showDetail clears and refills that
        // layout without checking it for null.
        detail_ = new QWidget;
        whColumnLayout(detail_);
        v->addWidget(detail_);
        // Ticks for other keys are ignored. A matching one reloads the list only; an open detail
        // panel keeps what it shows.
        connect(page, &models::WarehouseModel::tickRaised, this, [this](const QString &key) {
            if (key == u"orders")
                async::detach(list_->controller()->reload());
        });
    }

private:
    // Turns one order record into cells, in the same order as the columns given to whPagedList.
    // The widget cells are functions that get their parent when they are called, so they capture
    // copies of the order and id, not references into this call.
    KvGridRow row(const js::Record &order)
    {
        const QString id = js::jsStr(order.value(L("id")));
        const bool delivered = js::escStr(order.value(L("status"))) == u"delivered";
        QPointer<OrdersPane> self(this);
        const bool later = js::present(order.value(L("has_backorder")));
        return {
            KvGridCell::widget(QStringLiteral("no"), [order, later](QWidget *parent) {
                auto *w = new QWidget(parent);
                auto *h = new QHBoxLayout(w);
                h->setContentsMargins(0, 0, 0, 0);
                h->addWidget(whLabel(models::whStr(order.value(L("order_no"))), 15, true));
                if (later)
                    h->addWidget(whBadge(models::whBackorderBadge(), models::WhBadgeKind::expiry,
                                         models::whBackorderTooltip()));
                h->addStretch(1);
                return w;
            }),
            KvGridCell::text(models::whMoney(order.value(L("total_amount")))),
            KvGridCell::widget(QStringLiteral("st"), [order](QWidget *parent) {
                // The badge is made without a parent, so it is attached to the cell's parent here.
                QWidget *b = whStatusBadge(js::escStr(order.value(L("status"))));
                b->setParent(parent);
                return b;
            }),
            KvGridCell::text(models::whOrderListDelivery(order)),
            KvGridCell::text(js::arDate(order.value(L("created_at")))),
            KvGridCell::widget(QStringLiteral("act"), [self, id, delivered](QWidget *parent) {
                auto *w = new QWidget(parent);
                auto *h = new QHBoxLayout(w);
                h->setContentsMargins(0, 0, 0, 0);
                h->setSpacing(px(4));
                // The press handler starts the coroutine and returns without waiting for it. It
                // checks the pane at press time, not when the row was built.
                h->addWidget(ghost(QStringLiteral("عرض"), [self, id] {
                    if (self)
                        async::detach(self->open(id));
                }));
                // Reordering is offered only when the raw status key is exactly "delivered".
                if (delivered)
                    h->addWidget(ghost(QStringLiteral("🔁 إعادة طلب"), [self, id] {
                        if (self)
                            async::detach(self->reorder(id));
                    }));
                return w;
            }),
        };
    }

    // Asks the cart to repeat the order, shows the resulting text whether it worked or not, and
    // moves to the cart only on success. The id is taken by value because the coroutine runs on
    // after the handler that started it has returned.
    QCoro::Task<> reorder(QString id)
    {
        QPointer<OrdersPane> self(this);
        const acc::OpResult<QString> r = co_await page_->cart()->reorder(id);
        // The pane may have been deleted during the wait, so no member may be touched before this
        // check.
        if (!self)
            co_return;
        co_await kvAlert(this, r ? r.value() : r.msg());
        // The alert is another wait, so the pane is checked again. After a failure the user stays
        // on the orders.
        if (self && r)
            page_->select(QStringLiteral("cart"));
    }

    // Fetches one order and hands it to showDetail. A failure leaves the panel as it was and ends
    // in an alert.
    QCoro::Task<> open(QString id)
    {
        QPointer<OrdersPane> self(this);
        // Taken before the wait, so that the order of the presses decides, not the order of the
        // replies. If A is opened and then B, A's ticket is already out of date when its reply
        // arrives last.
        const quint64 ticket = opens_.take();
        // C++ does not allow co_await inside a catch block, so the text is kept here and the alert
        // is shown after it.
        QString problem;
        try {
            const js::Record reply = co_await MaterialsApi::instance().getWarehouseOrder(id, page_->token());
            // A late reply for an earlier choice never replaces a newer one.
            if (!self || !opens_.isLatest(ticket))
                co_return;
            // A reply without an order map becomes an empty record, not nullopt, so the panel
            // still opens instead of just being cleared.
            showDetail(models::asMap(reply.value(L("order"))).value_or(js::Record()));
        } catch (...) {
            problem = models::whErrorText(std::current_exception());
        }
        if (self && !problem.isEmpty())
            co_await kvAlert(this, problem);
    }

    // Rebuilds the panel from scratch for one order. With nullopt it only empties the panel, which
    // is how closing works.
    void showDetail(const std::optional<js::Record> &order)
    {
        whClear(detail_->layout());
        if (!order)
            return;
        const js::Record &o = *order;
        const QString status = js::escStr(o.value(L("status")));
        auto *body = new QWidget;
        auto *v = whColumnLayout(body, 6);
        auto *statusRow = new QHBoxLayout;
        statusRow->addWidget(whLabel(QStringLiteral("الحالة: ")));
        statusRow->addWidget(whStatusBadge(status));
        if (js::present(o.value(L("has_backorder"))))
            statusRow->addWidget(whBadge(models::whBackorderBadge(), models::WhBadgeKind::expiry));
        statusRow->addStretch(1);
        v->addLayout(statusRow);
        auto *items = new QWidget;
        auto *flow = new KvFlowLayout(items);
        flow->addWidget(whLabel(QStringLiteral("الأصناف: ")));
        const QList<models::WhOrderItemText> lines = models::whOrderItems(o);
        for (int i = 0; i < lines.size(); ++i) {
            // The separator goes with the item's text, or after its badge.
            flow->addWidget(whLabel(lines[i].text + (lines[i].badge ? QString() : lines[i].separator)));
            // With a badge the pieces go in as text, badge, separator; without one, text and
            // separator share a label. An empty separator adds no label of its own.
            if (lines[i].badge) {
                flow->addWidget(whBadge(*lines[i].badge, models::WhBadgeKind::expiry));
                if (!lines[i].separator.isEmpty())
                    flow->addWidget(whLabel(lines[i].separator));
            }
        }
        v->addWidget(items);
        v->addWidget(whLabel(QStringLiteral("الإجمالي: ") + models::whMoney(o.value(L("total_amount"))) + QStringLiteral(" ل.س"), 15, true));
        v->addWidget(whLabel(models::whOrderDeliveryLine(o)));
        // The box appears only when the model returns a code for this order.
        if (const auto code = models::whOrderDeliveryCode(o)) {
            auto *box = new QWidget;
            box->setObjectName(QStringLiteral("whCodeBox"));
            // The selector names this one object, so the border does not spread to the labels
            // inside it.
            box->setStyleSheet(QStringLiteral("#whCodeBox{background:#fff3e0;border:1px solid #ef6c00;border-radius:3px;}"));
            auto *bv = whColumnLayout(box, 4);
            // whColumnLayout sets the margins to zero, so the padding has to be set after that
            // call.
            bv->setContentsMargins(px(10), px(8), px(10), px(8));
            bv->addWidget(whLabel(models::whOrderCodeHeading(), 14, true, QColor(0xEF, 0x6C, 0x00)));
            auto *codeLabel = whLabel(*code, 22, true);
            codeLabel->setObjectName(QStringLiteral("whDeliveryCode"));
            // The label's font is copied, changed and set back, which keeps the size and weight
            // that whLabel gave it.
            QFont f = codeLabel->font();
            f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
            codeLabel->setFont(f);
            bv->addWidget(codeLabel);
            v->addWidget(box);
        }
        for (const models::WhOrderEventText &e : models::whOrderEvents(o)) {
            auto *ev = new QWidget;
            ev->setObjectName(QStringLiteral("whEvent"));
            ev->setStyleSheet(QStringLiteral("#whEvent{background:#f5f7fa;border-right:4px solid #1565c0;}"));
            auto *ev_v = whColumnLayout(ev, 2);
            ev_v->setContentsMargins(px(8), px(4), px(8), px(4));
            ev_v->addWidget(whLabel(e.text));
            ev_v->addWidget(whLabel(e.when, 13, false, kGrey));
            v->addWidget(ev);
        }
        // Whether an order can be cancelled is looked up from its raw status key, not from the
        // label shown.
        if (models::whOrderStatus(status).cancellable) {
            const QString id = js::jsStr(o.value(L("id")));
            QPointer<OrdersPane> self(this);
            auto *cancel = new KvButton(QStringLiteral("✖ إلغاء الطلبية"));
            cancel->setColor(KvBtnColor::ghost);
            // Opening another order can delete this button while the cancellation is still
            // waiting, so the coroutine gets a guarded pointer to it.
            cancel->setOnPressed([self, id, button = QPointer<KvButton>(cancel)] {
                if (self)
                    async::detach(self->cancel(id, button));
            });
            v->addWidget(cancel, 0, Qt::AlignLeading);
        }
        auto *section = new KvSection(body, QStringLiteral("تفاصيل الطلبية ") + models::whStr(o.value(L("order_no"))));
        auto *close = new KvButton(QStringLiteral("✕ إغلاق"));
        close->setColor(KvBtnColor::ghost);
        // This clears the panel that holds the button itself. It works because whClear delays
        // deleting widgets until the press handler has returned.
        close->setOnPressed([this] { showDetail(std::nullopt); });
        section->setTrailing(close);
        detail_->layout()->addWidget(section);
    }

    // Asks for confirmation, sends the cancellation, and on success reports it, closes the panel
    // and reloads the list. On failure the panel and list stay as they are.
    QCoro::Task<> cancel(QString id, QPointer<KvButton> button)
    {
        QPointer<OrdersPane> self(this);
        // Busy from the press to the answer: a second press sends nothing.
        std::optional<KvBusyButton> busy;
        // If the button is already gone, the cancellation goes ahead without a busy state.
        if (button)
            busy.emplace(button, button->text());
        // Stops when the user declines, and also when the pane was deleted while the question was
        // open.
        if (!co_await kvConfirm(this, QStringLiteral("إلغاء هذه الطلبية؟")) || !self)
            co_return;
        const acc::OpResult<js::Record> r = co_await writes_.cancelOrder(id);
        // Comes before the check on the pane because it touches only this coroutine's own state.
        // The button is thus no longer busy while an alert is open.
        busy.reset();
        if (!self)
            co_return;
        if (!r) {
            // A failure with an empty message ends without an alert.
            if (!r.msg().isEmpty())
                co_await kvAlert(this, r.msg());
            co_return;
        }
        co_await kvAlert(this, QStringLiteral("تم التحديث"));
        if (!self)
            co_return;
        // The ticket itself is not used. Taking it makes any open that is still waiting out of
        // date, so its reply cannot refill the panel cleared on the next line.
        opens_.take();
        showDetail(std::nullopt);
        async::detach(list_->controller()->reload());
    }

    // Not owned. The coroutines read it again after a wait, once they have checked that the pane
    // still exists.
    models::WarehouseModel *page_;
    models::WhWrites writes_;
    KvListToolbar *list_;
    QWidget *detail_;
    // Source of the tickets that tell the latest open from earlier ones; cancel takes one too, to
    // drop pending opens.
    models::WhLatest opens_;
};

// --- invoices ------------------------------------------------------------------

class InvoicesPane : public QWidget
{
public:
    // Builds the list and the empty detail panel. The last column has no heading because it holds
    // only the button that opens the invoice.
    InvoicesPane(models::WarehouseModel *page) : page_(page)
    {
        auto *v = whColumnLayout(this, 12);
        const QString token = page->token();
        QPointer<InvoicesPane> self(this);
        list_ = whPagedList(
            {whColumnOf(QStringLiteral("رقم الفاتورة")), whColumnOf(QStringLiteral("رقم الطلبية")),
             whColumnOf(QStringLiteral("الإجمالي"), 100), whColumnOf(QStringLiteral("تاريخ الإصدار"), 150), whColumnOf(QString(), 70)},
            [self](const js::Value &v) {
                // The cells must follow the order of the columns above. Only the button's handler
                // needs the pane, so the check sits there and not around the whole row.
                const js::Record inv = v.toMap();
                const QString id = js::jsStr(inv.value(L("id")));
                return KvGridRow{whBoldCell(models::whStr(inv.value(L("invoice_no")))),
                                 KvGridCell::text(models::whInvoiceOrderNo(inv)),
                                 KvGridCell::text(models::whMoney(inv.value(L("total_amount")))),
                                 KvGridCell::text(js::arDateTime(inv.value(L("issued_at")))),
                                 KvGridCell::widget(QStringLiteral("open"), [self, id](QWidget *parent) {
                                     QWidget *b = ghost(QStringLiteral("عرض"), [self, id] {
                                         if (self)
                                             async::detach(self->open(id));
                                     });
                                     b->setParent(parent);
                                     return b;
                                 })};
            },
            QStringLiteral("ابحث برقم الفاتورة أو رقم الطلبية..."), QStringLiteral("لا توجد فواتير بعد"), {},
            [token](js::Record params) -> QCoro::Task<ListPage> {
                // The invoices are read from the reply under "results", whereas the orders pane
                // reads its list under "orders".
                co_return whPage(co_await MaterialsApi::instance().myWarehouseInvoices(params, token),
                               QStringLiteral("results"), params);
            });
        v->addWidget(new KvSection(list_, QStringLiteral("🧾 الفواتير الرسمية الصادرة عن المستودع")));
        detail_ = new QWidget;
        whColumnLayout(detail_);
        v->addWidget(detail_);
        // Only the "invoices" tick matters here, and it leaves an open invoice in the panel
        // untouched.
        connect(page, &models::WarehouseModel::tickRaised, this, [this](const QString &key) {
            if (key == u"invoices")
                async::detach(list_->controller()->reload());
        });
    }

    // Fetches one invoice and shows it, under the same rules as opening an order: the ticket is
    // taken before the wait, and the pane and ticket are checked before the panel is touched.
    QCoro::Task<> open(QString id)
    {
        QPointer<InvoicesPane> self(this);
        const quint64 ticket = opens_.take();
        QString problem;
        try {
            const js::Record reply = co_await MaterialsApi::instance().getWarehouseInvoice(id, page_->token());
            if (!self || !opens_.isLatest(ticket))
                co_return;
            // An invoice missing from the reply is shown as an empty record; nullopt is kept for
            // closing the panel.
            show(models::asMap(reply.value(L("invoice"))).value_or(js::Record()));
        } catch (...) {
            // Only the text is stored here, since the alert must be awaited outside the catch
            // block.
            problem = models::whErrorText(std::current_exception());
        }
        if (self && !problem.isEmpty())
            co_await kvAlert(this, problem);
    }

private:
    // Replaces the panel's content with one invoice, or just empties it for nullopt. This name
    // hides QWidget::show() inside the class, so a call without arguments needs a QWidget pointer
    // or the qualified name.
    void show(const std::optional<js::Record> &invoice)
    {
        whClear(detail_->layout());
        if (!invoice)
            return;
        auto *body = new QWidget;
        auto *v = whColumnLayout(body, 6);
        v->addWidget(whLabel(QStringLiteral("رقم الطلبية: ") + models::whInvoiceOrderNo(*invoice)));
        v->addWidget(whLabel(QStringLiteral("تاريخ الإصدار: ") + js::arDateTime(invoice->value(L("issued_at")))));
        v->addWidget(whLabel(QStringLiteral("الإجمالي: ") + models::whMoney(invoice->value(L("total_amount"))) + QStringLiteral(" ل.س"), 15, true));
        auto *table = new QWidget;
        auto *grid = new QGridLayout(table);
        const QStringList heads{QStringLiteral("الصنف"), QStringLiteral("السعر"), QStringLiteral("الكمية"), QStringLiteral("الإجمالي")};
        for (int c = 0; c < heads.size(); ++c)
            grid->addWidget(whLabel(heads[c], 15, true), 0, c);
        const QList<models::WhInvoiceLine> lines = models::whInvoiceLines(*invoice);
        // Row 0 holds the headings, so line i goes into row i + 1: the first line lands in row 1.
        for (int i = 0; i < lines.size(); ++i) {
            grid->addWidget(whLabel(lines[i].name), i + 1, 0);
            grid->addWidget(whLabel(lines[i].price), i + 1, 1);
            grid->addWidget(whLabel(lines[i].qty), i + 1, 2);
            grid->addWidget(whLabel(lines[i].total), i + 1, 3);
        }
        // The message takes row 1, which is free when there are no lines, and spans all four
        // columns.
        if (lines.isEmpty())
            grid->addWidget(whGridMessage(QStringLiteral("لا توجد أصناف")), 1, 0, 1, 4);
        // The name column takes the spare width, so the three number columns stay narrow.
        grid->setColumnStretch(0, 1);
        v->addWidget(whBordered(table));
        auto *section = new KvSection(body, QStringLiteral("تفاصيل الفاتورة ") + models::whStr(invoice->value(L("invoice_no"))));
        auto *close = new KvButton(QStringLiteral("✕ إغلاق"));
        close->setColor(KvBtnColor::ghost);
        // Clears the panel this button sits in, relying on the delayed deletion in whClear.
        close->setOnPressed([this] { show(std::nullopt); });
        section->setTrailing(close);
        detail_->layout()->addWidget(section);
    }

    models::WarehouseModel *page_;
    KvListToolbar *list_;
    QWidget *detail_;
    // Tickets for open, so that a slow reply cannot replace an invoice chosen later.
    models::WhLatest opens_;
};

} // namespace

// These two are declared by hand, so their signatures must be kept in step with their definitions.
QWidget *makeReturnsPane(models::WarehouseModel *page);
QWidget *makeLedgerPane(models::WarehouseModel *page);

// Keys are compared exactly, and one that matches none of the three tests gets the ledger pane,
// not null. The orders and invoices panes come back without a parent, so the caller has to place
// them in a widget or delete them.
QWidget *makeWarehousePane(const QString &key, models::WarehouseModel *page)
{
    if (key == u"orders")
        return new OrdersPane(page);
    if (key == u"invoices")
        return new InvoicesPane(page);
    if (key == u"returns")
        return makeReturnsPane(page);
    return makeLedgerPane(page);
}

} // namespace vamlor::ui
