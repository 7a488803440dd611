// The returns and the ledger panes of the warehouse page.

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/list_page.h"
#include "models/warehouse/warehouse_model.h"
#include "models/warehouse/wh_account.h"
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

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;
using api::MaterialsApi;
using models::ListPage;
// Builds two panes of the warehouse page: one sends return requests and lists earlier ones, the
// other shows the running account and registers payments. Both take the session token from the
// shared WarehouseModel and listen to its tickRaised signal, reloading only on their own key.
// Network work runs in detached coroutines, so code after a wait checks a QPointer to the pane
// before touching its members. Sending follows one path in both: mark the button busy, check the
// token, let the model layer build or refuse the body, submit it, then tell the user and refresh.
const QColor kAccountGrey(0x75, 0x75, 0x75);

// The input has no parent until a layout takes it, so a caller must place it. The manual price and
// quantity use it, and so does the quantity field of each order line.
KvInput *numberInput()
{
    auto *input = new KvInput;
    input->setNumberFilter(true);
    return input;
}

// --- returns -----------------------------------------------------------------

class ReturnsPane : public QWidget
{
public:
    // Lays out the form first, then the list of earlier requests, and ends by starting the first
    // load. The page is held as a plain pointer and its token is read again at later loads and
    // sends, so the model must outlive the pane.
    explicit ReturnsPane(models::WarehouseModel *page) : page_(page), writes_(page->token())
    {
        auto *v = whColumnLayout(this, 12);
        auto *form = new QWidget;
        auto *f = whColumnLayout(form);
        orderSelect_ = new KvNativeSelect;
        orderSelect_->setObjectName(QStringLiteral("whReturnOrder"));
        // The slot itself cannot wait, so the coroutine is detached. It takes the id by value,
        // because the signal's reference does not last beyond this call.
        connect(orderSelect_, &KvNativeSelect::pickedText, this,
                [this](const QString &id) { async::detach(selectOrder(id)); });
        f->addWidget(whField(QStringLiteral("اختر طلبية مُسلَّمة (اختياري — اتركه فارغًا لإرجاع بلا ربط بطلبية):"), orderSelect_));
        lines_ = new QWidget;
        whColumnLayout(lines_);
        f->addWidget(lines_);
        f->addWidget(whLabel(QStringLiteral("أو أدخل صنفًا يدويًا (بضاعة تالفة مثلًا):"), 15, true));
        auto *manualRow = new QWidget;
        auto *flow = new KvFlowLayout(manualRow);
        flow->setItemSpacing(px(8));
        name_ = new KvInput;
        unit_ = new KvInput;
        unit_->setValue(QStringLiteral("قطعة"));
        price_ = numberInput();
        qty_ = numberInput();
        QWidget *nameField = whField(QStringLiteral("اسم الصنف"), name_);
        nameField->setObjectName(QStringLiteral("whManualName"));
        whFillRowWidth(nameField, manualRow, 392, 160, 2000);
        flow->addWidget(nameField);
        flow->addWidget(whField(QStringLiteral("الوحدة"), unit_, 90));
        flow->addWidget(whField(QStringLiteral("السعر"), price_, 100));
        flow->addWidget(whField(QStringLiteral("الكمية"), qty_, 90));
        add_ = new KvButton(QStringLiteral("➕ أضف"));
        add_->setColor(KvBtnColor::ghost);
        add_->setOnPressed([this] { addManual(); });
        flow->addWidget(add_);
        f->addWidget(manualRow);
        manual_ = new QWidget;
        whColumnLayout(manual_, 4);
        f->addWidget(manual_);
        reason_ = new KvInput;
        reason_->setHint(QStringLiteral("مثال: تلف بالتغليف، خطأ بالكمية المرسلة..."));
        f->addWidget(whField(QStringLiteral("سبب الإرجاع:"), reason_));
        send_ = new KvButton(QStringLiteral("✅ إرسال طلب الإرجاع"));
        send_->setObjectName(QStringLiteral("whReturnSend"));
        send_->setColor(KvBtnColor::green);
        send_->setOnPressed([this] { async::detach(submit()); });
        f->addWidget(send_, 0, Qt::AlignTrailing);
        v->addWidget(new KvSection(form, QStringLiteral("↩️ طلب إرجاع بضاعة إلى المستودع")));

        const QString token = page->token();
        models::KvListFilter status{QStringLiteral("status"), QStringLiteral("كل الحالات"), {}, {}};
        // The status keys go to the server as filter values, while their labels come from the same
        // function that fills the status column, so the filter and the rows read alike.
        for (const char *key : {"pending", "approved", "rejected"})
            status.options.append({QString::fromLatin1(key), models::whReturnStatusLabel(QString::fromLatin1(key))});
        // The cells built for a row must stay in the order of these headings: number, items,
        // total, status, date. A column added here needs its cell at the same position.
        list_ = whPagedList(
            {whColumnOf(QStringLiteral("رقم المرتجع")), whColumnOf(QStringLiteral("الأصناف")), whColumnOf(QStringLiteral("الإجمالي"), 90),
             whColumnOf(QStringLiteral("الحالة"), 110), whColumnOf(QStringLiteral("التاريخ"), 100)},
            [](const js::Value &v) {
                const js::Record r = v.toMap();
                return KvGridRow{whBoldCell(models::whStr(r.value(L("return_no")))),
                                 KvGridCell::text(models::whReturnItemsText(r)),
                                 KvGridCell::text(models::whMoney(r.value(L("total_amount")))),
                                 KvGridCell::text(models::whReturnStatusLabel(js::escStr(r.value(L("status"))))),
                                 KvGridCell::text(js::arDate(r.value(L("created_at"))))};
            },
            QStringLiteral("ابحث برقم المرتجع أو اسم الصنف..."), QStringLiteral("لا توجد طلبات إرجاع بعد"), {status},
            [token](js::Record params) -> QCoro::Task<ListPage> {
                // The loader captures the token and not the pane, so it uses the token the page
                // had when the pane was made. The parameters go to whPage too, along with the
                // reply and the name of the field that holds the rows.
                co_return whPage(co_await MaterialsApi::instance().myWarehouseReturns(params, token),
                               QStringLiteral("results"), params);
            });
        v->addWidget(new KvSection(list_, QStringLiteral("📋 طلبات الإرجاع السابقة")));
        connect(page, &models::WarehouseModel::tickRaised, this, [this](const QString &key) {
            if (key == u"returns")
                async::detach(loadPane(false));
        });
        // Must stay last: a QCoro task runs at once up to its first suspension, so loadPane
        // already uses the inputs, the containers and the form while the constructor is still
        // running.
        async::detach(loadPane(true));
    }

private:
    // Returns the form to its blank state, then refills the order choices. It runs at the first
    // visit, on the "returns" tick and after a successful send. The flag only decides whether the
    // list of earlier requests is told to reload, which the first run leaves out.
    QCoro::Task<> loadPane(bool first)
    {
        QPointer<ReturnsPane> self(this);
        // The form is reset before the two render calls because they draw from it; the other way
        // round they would put the old lines back on screen.
        form_.reset();
        reason_->clear();
        renderLines();
        renderManual();
        js::Record params;
        params.insert(L("status"), QStringLiteral("delivered"));
        // One request is made and no further page is asked for, so the select offers only the
        // delivered orders that this single reply holds.
        params.insert(L("per_page"), 100);
        try {
            const js::Record reply = co_await MaterialsApi::instance().listWarehouseOrders(params, page_->token());
            if (!self)
                co_return;
            // The first choice has an empty id, which stands for a return tied to no order.
            // Picking it sends an empty id to selectOrder, which removes the table and makes no
            // request.
            QList<QPair<QString, QString>> options{{QString(), QStringLiteral("— بلا ربط بطلبية —")}};
            for (const js::Value &v : reply.value(L("orders")).toArray()) {
                const js::Record o = v.toMap();
                // The id is the value and the text is for reading: order number 1042 shows as
                // "1042 — " followed by its creation date.
                options.append({js::jsStr(o.value(L("id"))), models::whStr(o.value(L("order_no"))) + QStringLiteral(" — ")
                                                                  + js::arDate(o.value(L("created_at")))});
            }
            orderSelect_->setTextOptions(options);
            // The form is asked for the id instead of assuming an empty one, since the user may
            // have picked an order while this request was under way. New options would otherwise
            // lose sight of that pick.
            orderSelect_->setValue(form_.orderId());
        } catch (...) {
        }
        // Reached after a failed order request too, because the empty handler swallows the error.
        // The earlier requests are therefore reloaded even when the order choices could not be
        // fetched.
        if (self && !first)
            async::detach(list_->controller()->reload());
    }

    // Records the pick in the form, draws the table, then fetches the order's lines. The ticket
    // ties the reply to this pick: when two orders are picked quickly, two requests are open at
    // once, and the form decides by ticket whether a reply still counts.
    QCoro::Task<> selectOrder(QString id)
    {
        QPointer<ReturnsPane> self(this);
        const quint64 ticket = form_.chooseOrder(id);
        // The select shows what the page took.
        orderSelect_->setValue(id);
        // Drawn before the request so that the table can show its loading row during the wait.
        // With an empty id the same call just clears the old table.
        renderLines();
        if (id.isEmpty())
            co_return;
        try {
            const js::Record reply = co_await MaterialsApi::instance().getWarehouseOrder(id, page_->token());
            const js::Record order = reply.value(L("order")).toMap();
            QList<js::Record> lines;
            for (const js::Value &v : order.value(L("items")).toArray())
                lines.append(v.toMap());
            // The pane is tested first, since form_ is a member and goes with it. The table is
            // redrawn only if the form accepted the lines, so a refused reply does not rebuild
            // inputs the user is typing in.
            if (self && form_.setOrderLines(ticket, lines))
                renderLines();
        } catch (...) {
            // A failure goes through the same ticket check as a success. The text is taken inside
            // the handler because std::current_exception has the error only while it is being
            // handled. renderLines then shows it in red.
            if (self && form_.setOrderLinesFailed(ticket, models::whErrorText(std::current_exception())))
                renderLines();
        }
    }

    // Rebuilds the whole table from the form and keeps nothing from the old widgets. Typed
    // quantities survive because each edit has already been written to the form.
    void renderLines()
    {
        // Clearing comes before the early return, so that going back to "no order" removes the
        // table of the order chosen before.
        whClear(lines_->layout());
        if (form_.orderId().isEmpty())
            return;
        auto *table = new QWidget;
        auto *grid = new QGridLayout(table);
        grid->addWidget(whLabel(QStringLiteral("الصنف"), 15, true), 0, 0);
        grid->addWidget(whLabel(QStringLiteral("المطلوب أصلاً"), 15, true), 0, 1);
        grid->addWidget(whLabel(QStringLiteral("كمية الإرجاع"), 15, true), 0, 2);
        // The message takes row 1 and spans the three columns, directly under the headings. Order
        // line i goes to row i + 1, so the third line, i = 2, sits in row 3.
        if (form_.loading())
            grid->addWidget(whGridMessage(QStringLiteral("جارٍ التحميل...")), 1, 0, 1, 3);
        else if (!form_.error().isEmpty())
            grid->addWidget(whGridMessage(form_.error(), QColor(0xC6, 0x28, 0x28)), 1, 0, 1, 3);
        // Kept in top-down order and chained only once the table is placed in the pane, because
        // setTabOrder needs both widgets in the same window.
        QList<QWidget *> quantities;
        for (int i = 0; i < form_.orderLines().size(); ++i) {
            const js::Record &line = form_.orderLines()[i];
            grid->addWidget(whLabel(models::whStr(line.value(L("name")))), i + 1, 0);
            grid->addWidget(whLabel(js::escStr(line.value(L("qty"))) + u' ' + js::escStr(line.value(L("unit")))), i + 1, 1);
            auto *qty = numberInput();
            // Set before the signal is connected, so filling in the stored text is not reported
            // back to the form as an edit. An index with no stored quantity gives an empty text.
            qty->setValue(form_.quantities().value(i));
            qty->setFixedWidth(px(90));
            // The index stays right only as long as the table matches the form's lines, which is
            // why an accepted reply must be followed by renderLines.
            connect(qty, &QLineEdit::textChanged, this, [this, i](const QString &t) { form_.setQuantity(i, t); });
            grid->addWidget(qty, i + 1, 2);
            quantities << qty;
        }
        grid->setColumnStretch(0, 1);
        lines_->layout()->addWidget(whBordered(table));
        // Tab goes down the lines as they stand, before the manual entry
        // made earlier.
        QWidget *before = orderSelect_;
        // With two lines the chain is order select, first quantity, second quantity, manual name.
        // With no lines the select leads straight to the name.
        for (QWidget *qty : quantities) {
            setTabOrder(before, qty);
            before = qty;
        }
        setTabOrder(before, name_);
    }

    // Redraws the manual lines from the form and threads their remove buttons into the tab order
    // between the add button and the reason. With no lines, add leads directly to the reason.
    void renderManual()
    {
        whClear(manual_->layout());
        QWidget *before = add_;
        for (int i = 0; i < form_.manualLines().size(); ++i) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->addWidget(whLabel(models::WhReturnForm::manualLineText(form_.manualLines()[i])), 1);
            auto *remove = new KvButton(QStringLiteral("✕"));
            remove->setColor(KvBtnColor::ghost);
            remove->setSmall(true);
            remove->setOnPressed([this, i] {
                form_.removeManual(i);
                renderManual();
            });
            h->addWidget(remove);
            manual_->layout()->addWidget(row);
            setTabOrder(before, remove);
            before = remove;
        }
        setTabOrder(before, reason_);
    }

    void addManual()
    {
        // The form does the checking and gives back a message on refusal. In that case the inputs
        // keep their text, so the user can correct it and press again.
        const acc::OpResult<> r = form_.addManual(name_->text(), unit_->text(), price_->text(), qty_->text());
        if (!r) {
            async::detach(kvAlert(this, r.msg()));
            return;
        }
        // The unit is left as it is, so the next item starts with the same one.
        name_->clear();
        price_->clear();
        qty_->clear();
        renderManual();
    }

    // Sends order lines and manual lines as one request. An early exit through a missing token or
    // a refused body leaves the entries in place, and the button stays busy while that alert is
    // open.
    QCoro::Task<> submit()
    {
        QPointer<ReturnsPane> self(this);
        // Busy from the press to the answer: a second press sends nothing.
        std::optional<KvBusyButton> busy(std::in_place, send_, send_->text());
        if (page_->token().isEmpty()) {
            co_await kvAlert(this, models::WhReturnForm::noTokenMessage());
            co_return;
        }
        // Only the reason is read from its input here. Quantities and manual lines are already in
        // the form, which therefore has to be kept up to date by the edit handlers.
        const acc::OpResult<js::Record> body = form_.body(reason_->text());
        if (!body) {
            co_await kvAlert(this, body.msg());
            co_return;
        }
        const acc::OpResult<js::Record> r = co_await writes_.submitReturn(body.value());
        // Ends the busy state as soon as the answer is in. Left to the end of the coroutine, it
        // would last through the result message and the reload.
        busy.reset();
        if (!self)
            co_return;
        if (!r) {
            // A failure may come with an empty message; then no alert is shown. Either way the
            // form keeps its entries for another try.
            if (!r.msg().isEmpty())
                co_await kvAlert(this, r.msg());
            co_return;
        }
        co_await kvAlert(this, models::WhReturnForm::doneMessage(js::Value(r.value())));
        // The form is emptied only after the alert has finished, and the pane may have been closed
        // during it, hence the second check.
        if (self)
            co_await loadPane(false);
    }

    models::WarehouseModel *page_;
    models::WhWrites writes_;
    // Holds the chosen order, its lines and quantities, and the manual lines. The render methods
    // draw from it and submit builds the request from it, so a change belongs here first and on
    // screen second.
    models::WhReturnForm form_;
    KvNativeSelect *orderSelect_;
    QWidget *lines_;
    KvButton *add_;
    KvButton *send_;
    QWidget *manual_;
    KvInput *name_, *unit_, *price_, *qty_, *reason_;
    KvListToolbar *list_;
};

// --- ledger and payments ----------------------------------------------------

class LedgerPane : public QWidget
{
public:
    // Places the account with its balance above the payment form and the list of payments. As in
    // the returns pane, the model is not owned and must outlive the widget.
    explicit LedgerPane(models::WarehouseModel *page) : page_(page), writes_(page->token())
    {
        auto *v = whColumnLayout(this, 12);
        const QString token = page->token();
        QPointer<LedgerPane> self(this);
        auto *top = new QWidget;
        auto *tv = whColumnLayout(top);
        // Zero is only a starting text; the label gets its real amount and colour from showBalance
        // when a ledger reply arrives.
        balance_ = whLabel(QStringLiteral("الرصيد الحالي: 0.00"), 28, true);
        balance_->setObjectName(QStringLiteral("whBalance"));
        tv->addWidget(balance_);
        tv->addWidget(whLabel(QStringLiteral("رصيد موجب = مديونية على الصيدلية تجاه المستودع، رصيد سالب = رصيد دائن لصالح الصيدلية"),
                              14, false, kAccountGrey));
        models::KvListFilter type{QStringLiteral("type"), QStringLiteral("كل الأنواع"),
                                  {{QStringLiteral("debit"), QStringLiteral("مديونية")},
                                   {QStringLiteral("credit"), QStringLiteral("دفعة/تسوية")}}, {}};
        ledger_ = whPagedList(
            {whColumnOf(QStringLiteral("التاريخ")), whColumnOf(QStringLiteral("النوع"), 100), whColumnOf(QStringLiteral("المبلغ"), 100),
             whColumnOf(QStringLiteral("الرصيد بعدها"), 110), whColumnOf(QStringLiteral("الوصف"))},
            [](const js::Value &v) {
                const js::Record e = v.toMap();
                return KvGridRow{KvGridCell::text(js::arDateTime(e.value(L("created_at")))),
                                 KvGridCell::text(models::whLedgerTypeLabel(js::escStr(e.value(L("type"))))),
                                 KvGridCell::text(models::whMoney(e.value(L("amount")))),
                                 KvGridCell::text(models::whMoney(e.value(L("balance_after")))),
                                 KvGridCell::text(js::escStr(e.value(L("description"))))};
            },
            QStringLiteral("ابحث في وصف القيد..."), QStringLiteral("لا توجد قيود بعد"), {type},
            [self, token](js::Record params) -> QCoro::Task<ListPage> {
                // One reply serves two places: the balance line above and the page of entries in
                // the grid. Reloading or filtering the ledger therefore refreshes the balance
                // without a request of its own.
                const js::Record reply = co_await MaterialsApi::instance().myLedger(params, token);
                if (self)
                    self->showBalance(reply);
                co_return whPage(reply, QStringLiteral("entries"), params);
            });
        tv->addWidget(ledger_);
        v->addWidget(new KvSection(top, QStringLiteral("💳 الحساب الجاري بيني وبين مستودع الإدارة")));

        auto *bottom = new QWidget;
        auto *bv = whColumnLayout(bottom, 14);
        auto *row = new QWidget;
        auto *flow = new KvFlowLayout(row);
        flow->setItemSpacing(px(8));
        amount_ = new KvInput;
        amount_->setObjectName(QStringLiteral("whAmount"));
        amount_->setNumberFilter(true);
        flow->addWidget(whFieldReq(QStringLiteral("المبلغ"), amount_, 120));
        method_ = new KvNativeSelect;
        QList<QPair<QString, QString>> methods;
        // The text is both the value and the label, so what submit reads from the select is the
        // very wording the user sees.
        for (const QString &m : models::whPaymentMethods())
            methods.append({m, m});
        method_->setTextOptions(methods);
        // Preselects the first method, so the list of methods must not be empty: first() needs an
        // element to return.
        method_->setValue(models::whPaymentMethods().first());
        flow->addWidget(whField(QStringLiteral("طريقة الدفع"), method_, 150));
        note_ = new KvInput;
        note_->setHint(QStringLiteral("مثال: رقم الإيصال، اسم المُسلِّم..."));
        QWidget *noteField = whField(QStringLiteral("ملاحظة (اختياري)"), note_);
        noteField->setObjectName(QStringLiteral("whPaymentNote"));
        whFillRowWidth(noteField, row, 524, 180, 4000);
        flow->addWidget(noteField);
        send_ = new KvButton(QStringLiteral("✅ إرسال طلب تسجيل الدفعة"));
        send_->setObjectName(QStringLiteral("whPaymentSend"));
        send_->setColor(KvBtnColor::green);
        send_->setOnPressed([this] { async::detach(submit()); });
        flow->addWidget(send_);
        bv->addWidget(row);
        bv->addWidget(whLabel(QStringLiteral("تبقى الدفعة \"بانتظار المراجعة\" حتى تتأكد الإدارة من استلام المبلغ فعليًا، وعندها فقط تُخفَّض مديونيتك بقيمتها."),
                              14, false, kAccountGrey));
        models::KvListFilter status{QStringLiteral("status"), QStringLiteral("كل الحالات"), {}, {}};
        for (const char *key : {"pending", "approved", "rejected"})
            status.options.append({QString::fromLatin1(key), models::whPaymentStatusLabel(QString::fromLatin1(key))});
        payments_ = whPagedList(
            {whColumnOf(QStringLiteral("رقم الدفعة")), whColumnOf(QStringLiteral("المبلغ"), 100), whColumnOf(QStringLiteral("الطريقة"), 120),
             whColumnOf(QStringLiteral("الحالة"), 110), whColumnOf(QStringLiteral("التاريخ"), 100)},
            [](const js::Value &v) {
                const js::Record p = v.toMap();
                const js::Value method = p.value(L("method"));
                // The cells follow the order of the headings above. A payment without a method
                // shows a dash in place of an empty cell.
                return KvGridRow{whBoldCell(models::whStr(p.value(L("payment_no")))),
                                 KvGridCell::text(models::whMoney(p.value(L("amount")))),
                                 KvGridCell::text(js::present(method) ? js::jsStr(method) : QStringLiteral("—")),
                                 KvGridCell::text(models::whPaymentStatusLabel(js::escStr(p.value(L("status"))))),
                                 KvGridCell::text(js::arDate(p.value(L("created_at"))))};
            },
            QStringLiteral("ابحث برقم الدفعة أو الطريقة..."), QStringLiteral("لا توجد دفعات بعد"), {status},
            [token](js::Record params) -> QCoro::Task<ListPage> {
                co_return whPage(co_await MaterialsApi::instance().myWarehousePayments(params, token),
                               QStringLiteral("results"), params);
            });
        bv->addWidget(payments_);
        v->addWidget(new KvSection(bottom, QStringLiteral("💵 تسجيل دفعة جديدة إلى المستودع")));
        connect(page, &models::WarehouseModel::tickRaised, this, [this](const QString &key) {
            if (key != u"ledger")
                return;
            // Two separate requests that do not wait for each other, so either list may fill
            // first. The ledger one also brings the new balance.
            async::detach(ledger_->controller()->reload());
            async::detach(payments_->controller()->reload());
        });
    }

    void showBalance(const js::Record &reply)
    {
        const models::WhBalance b = models::whBalanceOf(js::Value(reply));
        balance_->setText(QStringLiteral("الرصيد الحالي: ") + b.text);
        // palette() gives a copy, so the changed colour takes effect only when it is set back.
        // Only the text role is replaced; the label's other colours stay.
        QPalette p = balance_->palette();
        p.setColor(QPalette::WindowText, whToneText(b.tone));
        balance_->setPalette(p);
    }

private:
    // Takes the same steps as sending a return, but the checks on amount, method and note are in
    // whPaymentBody. A refused or failed payment leaves the inputs as typed.
    QCoro::Task<> submit()
    {
        QPointer<LedgerPane> self(this);
        // Busy from the press to the answer: a second press sends nothing.
        std::optional<KvBusyButton> busy(std::in_place, send_, send_->text());
        if (page_->token().isEmpty()) {
            co_await kvAlert(this, models::whPaymentNoTokenMessage());
            co_return;
        }
        const acc::OpResult<js::Record> body = models::whPaymentBody(amount_->text(), method_->shownValue(), note_->text());
        if (!body) {
            co_await kvAlert(this, body.msg());
            co_return;
        }
        const acc::OpResult<js::Record> r = co_await writes_.submitPayment(body.value());
        busy.reset();
        if (!self)
            co_return;
        if (!r) {
            if (!r.msg().isEmpty())
                co_await kvAlert(this, r.msg());
            co_return;
        }
        co_await kvAlert(this, models::whPaymentDoneMessage(js::Value(r.value())));
        // The alert is a wait like the request before it, and the pane may have gone meanwhile, so
        // the pointer is tested again before the inputs are cleared.
        if (!self)
            co_return;
        amount_->clear();
        note_->clear();
        // The payment method stays selected for the next entry. Only the payments are reloaded: as
        // the note under the form tells the user, a new payment lowers the debt only once it has
        // been confirmed.
        async::detach(payments_->controller()->reload());
    }

    models::WarehouseModel *page_;
    models::WhWrites writes_;
    QLabel *balance_;
    KvListToolbar *ledger_;
    KvListToolbar *payments_;
    KvButton *send_;
    KvInput *amount_;
    KvNativeSelect *method_;
    KvInput *note_;
};

} // namespace

// The pane classes are local to this source file, so callers get a plain QWidget. It is created
// without a parent, and the caller has to put it in a layout or otherwise own it.
QWidget *makeReturnsPane(models::WarehouseModel *page)
{
    return new ReturnsPane(page);
}

// Ownership is handed over as with the returns pane. Later refreshes need no call on the widget:
// raising the "ledger" tick on the model is enough.
QWidget *makeLedgerPane(models::WarehouseModel *page)
{
    return new LedgerPane(page);
}

} // namespace vamlor::ui
