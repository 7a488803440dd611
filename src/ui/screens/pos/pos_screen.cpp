/*
 * Builds the sale page around one PosController, which holds the tickets, the cart and the totals.
 * Controls write the cashier's input to the controller, and its changed signal brings refresh(),
 * which shows the active ticket again in the strip, fields, alerts, panes and bottom bar. Saving,
 * closing, clearing, adding and printing are coroutines that hold a QPointer to the screen and
 * test it after a wait, since the page may be closed meanwhile. alertsKey_, syncedKey_ and
 * discountTicket_ remember what is on show, so that a refresh does not disturb widgets that are
 * still right.
 */
#include "ui/screens/pos/pos_screen.h"

#include "acc/views/catalogue_material_view.h"
#include "acc/views/customer_view.h"
#include "acc/views/pos_ticket_view.h"
#include "acc/views/stock_item_view.h"

#include "acc/material_link.h"
#include "acc/op_result.h"
#include "acc/stock_search.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/access/current_session.h"
#include "models/kit/local_day_watch.h"
#include "models/pos/pos_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_action_button.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/pos_customer_listing.h"
#include "ui/screens/pos/pos_dosage_pane.h"
#include "ui/screens/pos/pos_icons.h"
#include "ui/screens/pos/pos_info_panel.h"
#include "ui/screens/pos/pos_items_pane.h"
#include "ui/screens/pos/pos_pay_radio.h"
#include "ui/screens/pos/pos_screen_hooks.h"
#include "ui/screens/pos/pos_screen_wiring.h"
#include "ui/screens/pos/receipt_print.h"
#include "ui/screens/pos/pos_search_field.h"
#include "ui/screens/pos/pos_ticket_strip.h"
#include "ui/screens/pos/pos_toast.h"
#include "ui/theme/ui_scale.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;
using models::PosController;

namespace {

QLabel *caption(const QString &text, double size = 14, int weight = QFont::Normal)
{
    auto *l = new QLabel(text);
    // Plain text stops QLabel from taking a text that looks like markup for rich text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(appFont(size, weight));
    return l;
}

QLabel *valueBox()
{
    auto *l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setFont(appFont(15, QFont::DemiBold));
    // On a right-to-left page AlignLeft would be mirrored to the right; a left-to-right label
    // keeps the amount at the real left edge.
    l->setLayoutDirection(Qt::LeftToRight);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setMinimumHeight(px(24));
    l->setMinimumWidth(px(110));
    l->setStyleSheet(u"background:white;border:1px solid #A0A0A0;padding:0 %1px"_s.arg(px(4)));
    return l;
}

} // namespace

// The null controller tells the other constructor to make its own for the current session's
// pharmacy.
PosScreen::PosScreen(QWidget *parent)
    : PosScreen(models::CurrentSession::currentAccPid(), nullptr, parent)
{
}

// Takes ownership of a given controller or creates one. The order matters: the controller must
// exist before build() hands its pointer to the child widgets, and the widgets must exist before
// changed is connected to refresh(), which uses them without null checks. The parameter has been
// moved from by now, so the body reads pharmacyId_.
PosScreen::PosScreen(Value pharmacyId, std::unique_ptr<PosController> controller, QWidget *parent)
    : QWidget(parent), pharmacyId_(std::move(pharmacyId)), pos_(std::move(controller))
{
    setObjectName(u"posScreen"_s);
    if (!pos_)
        pos_ = std::make_unique<PosController>(pharmacyId_);
    pos_->init();
    build();
    connect(pos_.get(), &PosController::changed, this, &PosScreen::refresh);
    // Forced, because no ticket has been shown yet; it also records the key that the unforced call
    // in refresh() compares with.
    syncFieldsFromTicket(true);
    refresh();
    // Reading and listing thousands of customers for the select would double
    // the step that makes the page: they are listed once it is drawn.
    customers_->startSoon();
    // The first key and the first scan at the counter would build the stock
    // lookups they go through; they are built away from the interface as
    // soon as the page is drawn.
    QTimer::singleShot(0, this, [] { async::detach(PosController::warmLookups()); });
    // The lambda captures nothing and takes the screen and the id as parameters: parameters are
    // copied into the coroutine's frame, while captures would be gone with the temporary lambda
    // after its first suspension.
    async::detach([](QPointer<PosScreen> self, Value pid) -> QCoro::Task<> {
        // The catalogue drugs' prices may have moved since the cart was
        // made; a refresh shows the new ones on new lines.
        const bool changed = co_await acc::syncDrugSalePrices(pid);
        // The screen may have closed during the wait, so self is tested before pos_. While a sale
        // is being saved its cart is left as it is.
        if (changed && self && self->pos_ && !self->pos_->isSaving())
            self->pos_->updateCart();
    }(QPointer<PosScreen>(this), pharmacyId_));
}

// Disconnecting comes first, so that nothing emitted while saving the tickets or deleting the
// children runs refresh() on a half-dismantled screen. The children are deleted here by hand
// because QWidget's own destructor would do it only after pos_, a member, had been destroyed. pay_
// needs its own delete, as a button group is no widget and the loop below would not find it.
PosScreen::~PosScreen()
{
    if (pos_) {
        disconnect(pos_.get(), nullptr, this, nullptr);
        pos_->savePosTickets();
    }
    // The panes and controls go before the controller they show: none of
    // their last signals may reach a controller that is gone.
    delete pay_;
    pay_ = nullptr;
    // One at a time, looked up afresh: a child may delete another on its way
    // (the item box its list of hits), which a list taken once would delete
    // a second time.
    while (QWidget *child = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

// Runs once from the constructor and only makes and connects the widgets; the ticket's values come
// afterwards from refresh() and syncFieldsFromTicket(). A stretching main column holds the strip,
// the sale fields, the alerts, the panes and the bottom bar, beside an information panel of fixed
// width. Handlers may name members that are made further down, such as search_, because they run
// after build() has finished.
void PosScreen::build()
{
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(px(6), px(4), px(6), px(4));
    page->setSpacing(px(6));

    auto *main = new QWidget;
    auto *col = new QVBoxLayout(main);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    page->addWidget(main, 1);

    strip_ = new PosTicketStrip(
        pos_.get(), [this](int i) { closeTicketAsked(i); },
        [this] {
            // createTicket() gives the new ticket's label, or nothing when it refuses, which is
            // reported as a save in progress. The item box takes the focus in both cases.
            if (const auto label = pos_->createTicket())
                kvToast(this, u"تم فتح نقطة بيع جديدة: "_s + *label, ToastKind::ok);
            else
                kvToast(this, PosController::savingMessage(), ToastKind::error);
            search_->setFocus();
        });
    col->addWidget(strip_);

    // ---- sales operations -------------------------------------------------
    auto *ops = new QWidget;
    auto *opsCol = new QVBoxLayout(ops);
    opsCol->setContentsMargins(0, 0, 0, 0);
    opsCol->setSpacing(px(4));
    auto *opsRow = new QHBoxLayout;
    opsRow->setSpacing(px(8));
    opsCol->addLayout(opsRow);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(px(6));
    fields->setVerticalSpacing(px(5));
    auto *customerCaption = caption(u"العميل:"_s);
    customerCaption->setFixedWidth(px(60));
    fields->addWidget(customerCaption, 0, 0);
    customer_ = new KvSelect;
    customer_->setObjectName(u"posCustomer"_s);
    customers_ = new PosCustomerListing(pos_.get(), customer_);
    connect(customer_, &KvSelect::picked, this, [this](const QVariant &v) {
        // setTicketField() answers with a refusal or nothing, and posToast() is handed that answer
        // as it is.
        posToast(this, pos_->setTicketField(acc::PosTicketView::kCustomerId, v.toString()));
    });
    auto *customerRow = new QHBoxLayout;
    customerRow->setSpacing(px(4));
    customerRow->addWidget(customer_, 1);
    auto *addCustomerButton = new KvIconBtn;
    addCustomerButton->setObjectName(u"posAddCustomer"_s);
    addCustomerButton->setIcon(PosIcons::icon(u"customer"_s, 14));
    addCustomerButton->setToolTip(u"إضافة عميل"_s);
    addCustomerButton->setOnTap([this] { async::detach(addCustomer()); });
    customerRow->addWidget(addCustomerButton);
    fields->addLayout(customerRow, 0, 1);
    auto *itemCaption = caption(u"الصنف:"_s);
    itemCaption->setFixedWidth(px(60));
    fields->addWidget(itemCaption, 1, 0);
    // A hit from the pharmacy's stock goes straight to the cart with its unit. A material from the
    // catalogue has no stock id yet, so addFromTree() first finds or makes its stock item.
    search_ = new PosSearchField(
        pharmacyId_,
        [this](const Value &stockId, const QString &unit) { posToast(this, pos_->addToCart(stockId, unit)); },
        [this](const Value &materialId) { async::detach(addFromTree(materialId)); });
    fields->addWidget(search_, 1, 1);
    opsRow->addLayout(fields, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(px(6));
    // The helper captures locals by reference and is used only inside build(). The onTap handlers
    // outlive it in their buttons, so they must capture no locals, only this or nothing.
    auto action = [&](const QString &label, const QString &icon, KvBtnColor color, std::function<void()> onTap,
                      const QString &name) {
        auto *b = new KvActionButton(label, PosIcons::icon(icon, 20), color);
        b->setObjectName(name);
        b->setOnTap(std::move(onTap));
        actions->addWidget(b);
    };
    action(u"طباعة"_s, u"print"_s, KvBtnColor::green, [this] {
        if (pos_->cartSize() == 0)
            kvToast(this, u"لا يوجد بيع"_s, ToastKind::error);
        else
            print(u"إيصال"_s);
    }, u"posPrint"_s);
    action(u"حذف صنف"_s, u"delete"_s, KvBtnColor::red, [this] {
        // A running save is ruled out first, which leaves an empty cart as the meaning of a false
        // from removeLastItem().
        if (pos_->isSaving())
            kvToast(this, PosController::savingMessage(), ToastKind::error);
        else if (pos_->removeLastItem())
            kvToast(this, u"حُذف آخر صنف"_s, ToastKind::ok);
        else
            kvToast(this, u"السلة فارغة"_s, ToastKind::error);
    }, u"posRemoveLast"_s);
    action(u"طباعة باركود"_s, u"barcode"_s, KvBtnColor::blue, [this] {
        kvToast(this, u"طباعة الباركود"_s, ToastKind::ok);
        print(u"طباعة الباركود"_s);
    }, u"posPrintBarcode"_s);
    action(u"إفراغ الشاشة"_s, u"clear"_s, KvBtnColor::teal, [this] { async::detach(confirmClear()); },
           u"posClear"_s);
    action(u"مرتجع بيع"_s, u"return"_s, KvBtnColor::gray, [] { Router::instance().go(u"/app/returns"_s); },
           u"posReturns"_s);
    opsRow->addLayout(actions);

    auto *typeCol = new QVBoxLayout;
    typeCol->setSpacing(px(4));
    saleType_ = new KvSelect;
    saleType_->setObjectName(u"posSaleType"_s);
    // The value of each option is its label, so the ticket stores the Arabic text itself.
    // refresh() compares that text to decide whether the prescription row shows; a changed wording
    // has to be changed there too.
    saleType_->setOptions({{u"بيع مباشر"_s, u"بيع مباشر"_s}, {u"بيع بوصفة"_s, u"بيع بوصفة"_s},
                           {u"بيع بديل"_s, u"بيع بديل"_s}});
    saleType_->setFixedWidth(px(191.2));
    connect(saleType_, &KvSelect::picked, this, [this](const QVariant &v) {
        // An empty pick is stored as a direct sale, the same default that refresh() passes when it
        // reads the field.
        const QString t = v.toString().isEmpty() ? u"بيع مباشر"_s : v.toString();
        posToast(this, pos_->setTicketField(acc::PosTicketView::kSaleType, t));
    });
    typeCol->addWidget(saleType_);
    // Today's date, which follows midnight while the screen stays open.
    auto *date = new KvReadOnlyInput(js::shortDate(Value(platform::Clock::instance().nowMs())));
    date->setObjectName(u"posDate"_s);
    date->setFixedWidth(px(191.2));
    date->setFocusPolicy(Qt::NoFocus);
    // The watch is a child of the date field and the field is the connection's context, so the
    // captured pointer is not used after the field is gone.
    auto *day = new models::LocalDayWatch(date);
    connect(day, &models::LocalDayWatch::dayChanged, date,
            [date] { date->setValue(js::shortDate(Value(platform::Clock::instance().nowMs()))); });
    typeCol->addWidget(date);
    opsRow->addLayout(typeCol);

    rxRow_ = new QWidget;
    rxRow_->setObjectName(u"posRxRow"_s);
    // The selector by object name keeps the border on the row itself; a bare rule would be
    // inherited by the controls inside it.
    rxRow_->setStyleSheet(u"#posRxRow{border-top:1px solid #A0A0A0}"_s);
    auto *rx = new QHBoxLayout(rxRow_);
    rx->setContentsMargins(0, px(6), 0, 0);
    rx->setSpacing(px(8));
    auto rxField = [&](const QString &label, QWidget *control) {
        auto *box = new QVBoxLayout;
        box->setSpacing(px(2));
        box->addWidget(caption(label, 12));
        box->addWidget(control);
        rx->addLayout(box, 1);
    };
    doctor_ = new KvInput;
    doctor_->setObjectName(u"posDoctor"_s);
    doctor_->setHint(u"اسم الطبيب المعالج"_s);
    // textEdited comes from typing and not from setText(), so filling the field from a ticket does
    // not write back to it.
    connect(doctor_, &QLineEdit::textEdited, this,
            [this](const QString &t) { pos_->setTicketText(acc::PosTicketView::kRxDoctor, t); });
    rxType_ = new KvSelect;
    rxType_->setOptions({{u"عادية"_s, u"عادية"_s}, {u"مزمنة"_s, u"مزمنة"_s}, {u"مؤثّرات"_s, u"مؤثّرات"_s}});
    connect(rxType_, &KvSelect::picked, this, [this](const QVariant &v) {
        // As with the sale type, an empty pick becomes the default that refresh() shows.
        posToast(this, pos_->setTicketField(acc::PosTicketView::kRxType, v.toString().isEmpty() ? u"عادية"_s : v.toString()));
    });
    rxNumber_ = new KvInput;
    rxNumber_->setHint(u"اختياري"_s);
    connect(rxNumber_, &QLineEdit::textEdited, this,
            [this](const QString &t) { pos_->setTicketText(acc::PosTicketView::kRxNumber, t); });
    rxField(u"اسم الطبيب:"_s, doctor_);
    rxField(u"نوع الوصفة:"_s, rxType_);
    rxField(u"رقم الوصفة:"_s, rxNumber_);
    opsCol->addWidget(rxRow_);

    auto *opsSection = new KvSection(ops, u"عمليات البيع"_s);
    opsSection->setHeaderColor(QColor::fromRgba(0xFF2A75C6));
    col->addWidget(opsSection);
    col->addSpacing(px(6));

    // ---- safety alerts ------------------------------------------------------
    auto *alertsBox = new QWidget;
    alertsBox->setObjectName(u"posAlerts"_s);
    alerts_ = new QVBoxLayout(alertsBox);
    alerts_->setContentsMargins(0, 0, 0, 0);
    alerts_->setSpacing(0);
    col->addWidget(alertsBox);

    // ---- cart area ---------------------------------------------------------
    miniTabs_ = new KvMiniTabs;
    miniTabs_->setLabels({u"الأصناف"_s, u"الجرعة"_s});
    miniTabs_->setSelected(0);
    // Tab 0 is the cart and the other one the dosage pane; showPane() sets the selected tab as
    // well as the page.
    connect(miniTabs_, &KvMiniTabs::tabClicked, this, [this](int i) { showPane(i == 0); });
    col->addWidget(miniTabs_);
    panes_ = new QStackedWidget;
    items_ = new PosItemsPane(pos_.get());
    connect(items_, &PosItemsPane::quantityEntered, this, [this] { search_->setFocus(Qt::OtherFocusReason); });
    panes_->addWidget(items_);
    col->addWidget(panes_, 1);
    col->addSpacing(px(6));

    // ---- bottom bar ------------------------------------------------------------
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(px(6));
    auto *notesBox = new QWidget;
    notesBox->setObjectName(u"posNotesBox"_s);
    notesBox->setStyleSheet(u"#posNotesBox{background:white;border:1px solid #A0A0A0}"_s);
    notesBox->setFixedHeight(px(84));
    auto *notesCol = new QVBoxLayout(notesBox);
    notesCol->setContentsMargins(px(4), px(2), px(4), px(2));
    notesCol->setSpacing(0);
    notesCol->addWidget(caption(u"ملاحظات:"_s, 14, QFont::DemiBold));
    notes_ = new KvTextArea;
    notes_->setObjectName(u"posNotes"_s);
    notes_->setHint(u"اكتب ملاحظة على هذه الفاتورة..."_s);
    notes_->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of putting a tab character into the note.
    notes_->setTabChangesFocus(true);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit has no signal for typing alone, and textChanged also follows changes made
        // by code. The comparison skips the write when the ticket already holds this text.
        if (pos_->ticketText(acc::PosTicketView::kNotes) != notes_->toPlainText())
            pos_->setTicketText(acc::PosTicketView::kNotes, notes_->toPlainText());
    });
    notesCol->addWidget(notes_, 1);
    auto *notesSection = new KvSection(notesBox, u"بيانات البيع"_s);
    notesSection->setHeaderColor(QColor::fromRgba(0xFF2A75C6));
    notesSection->setFixedWidth(px(300));
    bottom->addWidget(notesSection);

    auto *payBody = new QWidget;
    auto *payCol = new QVBoxLayout(payBody);
    payCol->setContentsMargins(px(8), px(8), px(8), px(8));
    payCol->setSpacing(px(6));
    auto *radios = new QHBoxLayout;
    radios->setSpacing(px(14));
    pay_ = new QButtonGroup(this);
    pay_->setExclusive(true);
    // The order of this list is the order in which the buttons join the group, and so the order of
    // the arrow keys and of the Tab chain set at the end of build().
    for (const auto &[value, label] : QList<std::pair<QString, QString>>{
             {u"credit"_s, u"آجل"_s}, {u"card"_s, u"بطاقة"_s}, {u"cash"_s, u"نقدي"_s}}) {
        auto *r = new PosPayRadio(u" "_s + label);
        r->setObjectName(u"pay_"_s + value);
        // The property carries the value stored on the ticket; refreshBottom() and the click
        // handler read it, so the label can change without touching them.
        r->setProperty("payMethod", value);
        r->setCursor(Qt::PointingHandCursor);
        pay_->addButton(r);
        radios->addWidget(r);
    }
    radios->addStretch(1);
    connect(pay_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
        const QString method = b->property("payMethod").toString();
        // buttonClicked also comes when the chosen button is clicked again; then there is nothing
        // to store.
        if (pos_->ticketText(acc::PosTicketView::kPayMethod, u"cash"_s) != method)
            posToast(this, pos_->setTicketField(acc::PosTicketView::kPayMethod, method));
        // The click has already moved the mark. If the ticket refused the method, this puts the
        // mark back on the one it still holds.
        refreshBottom();
    });
    payCol->addLayout(radios);
    auto *table = new QGridLayout;
    table->setHorizontalSpacing(px(6));
    table->setVerticalSpacing(px(5));
    table->addWidget(caption(u"الإجمالي:"_s), 0, 0);
    total_ = valueBox();
    total_->setObjectName(u"posTotal"_s);
    table->addWidget(total_, 0, 1);
    auto *saveButton = new KvButton(u"حفظ"_s, [this] { async::detach(saveSale()); });
    saveButton->setObjectName(u"posSave"_s);
    saveButton->setColor(KvBtnColor::green);
    saveButton->setIcon(PosIcons::icon(u"save"_s, 12));
    saveButton->setFixedWidth(px(90));
    table->addWidget(saveButton, 0, 2);
    auto *invoiceButton = new KvButton(u"فاتورة"_s, [this] {
        if (pos_->cartSize() == 0)
            kvToast(this, u"لا توجد فاتورة"_s, ToastKind::error);
        else
            print(u"فاتورة ضريبية"_s);
    });
    invoiceButton->setObjectName(u"posInvoice"_s);
    invoiceButton->setColor(KvBtnColor::ghost);
    invoiceButton->setIcon(PosIcons::icon(u"invoice"_s, 12));
    invoiceButton->setFixedWidth(px(90));
    table->addWidget(invoiceButton, 0, 3);
    table->addWidget(caption(u"المطلوب دفعه:"_s), 1, 0);
    due_ = valueBox();
    due_->setObjectName(u"posDue"_s);
    table->addWidget(due_, 1, 1);
    auto *cardButton = new KvButton(u"البطاقة"_s, [this] {
        if (pos_->cartSize() == 0) {
            kvToast(this, u"لا يوجد مبلغ"_s, ToastKind::error);
            return;
        }
        // The payment method is changed before the amount is shown, and a refusal ends the step
        // with its own message.
        if (const auto refusal = pos_->setTicketField(acc::PosTicketView::kPayMethod, u"card"_s)) {
            posToast(this, refusal);
            return;
        }
        kvToast(this, u"جاري تمرير "_s + js::toFixed(2, pos_->totals().total) + u" ل.س على البطاقة..."_s,
                ToastKind::ok);
    });
    cardButton->setObjectName(u"posCard"_s);
    cardButton->setColor(KvBtnColor::blue);
    cardButton->setIcon(PosIcons::icon(u"card"_s, 12));
    cardButton->setFixedWidth(px(90));
    table->addWidget(cardButton, 1, 2);
    table->addWidget(caption(u"إجمالي الخصم:"_s), 2, 0);
    // The host keeps its place in the grid while refreshBottom() puts a fresh discount editor into
    // it for another ticket.
    discountHost_ = new QWidget;
    auto *discountLayout = new QHBoxLayout(discountHost_);
    discountLayout->setContentsMargins(0, 0, 0, 0);
    table->addWidget(discountHost_, 2, 1);
    // Column 4 holds no widget and takes the spare width, so captions, boxes and buttons stay
    // together.
    table->setColumnStretch(4, 1);
    payCol->addLayout(table);
    auto *paySection = new KvSection(payBody, u"طريقة الدفع"_s);
    paySection->setHeaderColor(QColor::fromRgba(0xFF2A75C6));
    bottom->addWidget(paySection, 1);
    col->addLayout(bottom);

    info_ = new PosInfoPanel(pos_.get());
    info_->setFixedWidth(px(300));
    page->addWidget(info_);

    // The cashier's path by Tab: item box, the cart's quantities (the last
    // line first, inserted at each refresh), the payment, Save.
    QWidget *before = search_;
    // Each call places one button right after the previous stop, giving item box, credit, card,
    // cash, Save.
    for (QAbstractButton *r : pay_->buttons()) {
        setTabOrder(before, r);
        before = r;
    }
    setTabOrder(before, saveButton);
    focusOnShow(search_);
}

// Switches between the cart and the dosage pane. The cart pane lives as long as the screen, while
// the dosage pane exists only while it is shown, so dosage_ is null whenever the cart is on show.
// Choosing the dosage tab again while it is open keeps the pane and what was entered in it.
void PosScreen::showPane(bool items)
{
    miniTabs_->setSelected(items ? 0 : 1);
    if (items) {
        panes_->setCurrentWidget(items_);
        if (dosage_) {
            // removeWidget() takes the page out of the stack without deleting it, so that is asked
            // for separately. dosage_ is cleared at once because refresh() and the next switch
            // test it.
            panes_->removeWidget(dosage_);
            dosage_->deleteLater();
            dosage_ = nullptr;
        }
        // refresh() passes over the cart grid while the dosage pane is shown, so the grid has to
        // catch up here.
        refreshItems();
    } else if (!dosage_) {
        // Built afresh each time: the sentence builder starts from its defaults.
        dosage_ = new PosDosagePane(pos_.get());
        panes_->addWidget(dosage_);
        panes_->setCurrentWidget(dosage_);
    }
}

// Refreshes the grid and then repairs the Tab chain, in that order, because the last line's
// editors may be other widgets afterwards. Code that shows the cart should come through here
// rather than call items_->refresh() itself.
void PosScreen::refreshItems()
{
    items_->refresh();
    // Tab from the item box reaches the line just scanned, then its
    // discounts.
    if (QWidget *lastQty = items_->lastQuantityEditor()) {
        // With both discounts shown the chain becomes item box, quantity, percent, amount, and
        // then the stops that followed. With an empty cart there is no editor and the chain stays
        // as it was.
        setTabOrder(search_, lastQty);
        QWidget *before = lastQty;
        for (CellInput *discount : items_->lastDiscountEditors()) {
            setTabOrder(before, discount);
            before = discount;
        }
    }
}

// Runs once from the constructor and then on every changed signal, so it has to leave alone what
// the cashier may be typing: of the two panes only the visible one is refreshed, and the text
// fields go through the unforced syncFieldsFromTicket().
void PosScreen::refresh()
{
    strip_->refresh();
    customers_->refresh();
    const QString saleType = pos_->ticketText(acc::PosTicketView::kSaleType, u"بيع مباشر"_s);
    saleType_->setCurrentValue(saleType);
    rxRow_->setVisible(saleType == u"بيع بوصفة");
    rxType_->setCurrentValue(pos_->ticketText(acc::PosTicketView::kRxType, u"عادية"_s));
    refreshAlerts();
    if (panes_->currentWidget() == items_)
        refreshItems();
    else if (dosage_)
        dosage_->refresh();
    refreshBottom();
    info_->refresh();
    syncFieldsFromTicket(false);
}

// Rebuilds the banners only when their content differs from the last time. The key joins level and
// text of each alert and the reason why a check could not run. With nothing to report it is empty,
// which equals the initial alertsKey_, so the first call returns early too.
void PosScreen::refreshAlerts()
{
    QString key;
    for (const auto &a : pos_->safetyAlerts())
        key += a.level + a.text + u'\x1e';
    key += pos_->safetyNotChecked();
    if (key == alertsKey_)
        return;
    alertsKey_ = key;
    // takeAt() hands the layout item over, so it must be deleted here; its widget belongs to the
    // box and is removed separately. The spacing after the banners is an item without a widget:
    // two banners make three items.
    while (QLayoutItem *item = alerts_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const auto &a : pos_->safetyAlerts())
        alerts_->addWidget(new KvAlert(a.level == u"error" ? KvAlertKind::error : KvAlertKind::warn, a.text, 4));
    if (!pos_->safetyNotChecked().isEmpty())
        alerts_->addWidget(new KvAlert(KvAlertKind::info,
                                       u"تعذّر فحص التداخلات الدوائية والحساسية الآن: "_s + pos_->safetyNotChecked(),
                                       4));
    // The gap is added only below banners, so an empty list takes no height.
    if (alerts_->count() > 0)
        alerts_->addSpacing(px(8));
}

// Shows payment method, totals and discount from the ticket. Besides refresh(), the payment click
// calls it directly, because a refused method need not bring a changed signal.
void PosScreen::refreshBottom()
{
    const QString method = pos_->ticketText(acc::PosTicketView::kPayMethod, u"cash"_s);
    for (QAbstractButton *b : pay_->buttons()) {
        const bool on = b->property("payMethod").toString() == method;
        // In an exclusive group, unchecking the checked button has no effect; checking the right
        // one is what clears the other. setChecked() does not emit buttonClicked, so this does not
        // come back through the click handler.
        if (b->isChecked() != on)
            b->setChecked(on);
        // Tab stops at the chosen payment, the arrows pick another.
        b->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    }
    const PosController::Totals t = pos_->totals();
    // Two decimals throughout: 1250.5 is shown as 1250.50.
    const QString total = js::toFixed(2, t.total);
    if (total_->text() != total)
        total_->setText(total);
    const QString due = js::toFixed(2, pos_->dueAmount());
    if (due_->text() != due)
        due_->setText(due);
    // One editor per ticket: a half-typed discount never moves to another ticket.
    if (!discount_ || discountTicket_ != pos_->activeTicket()) {
        // deleteLater() keeps the old editor alive until the event loop runs again, so a handler
        // of its own that is still on the stack can finish.
        if (discount_)
            discount_->deleteLater();
        discount_ = new CellInput;
        discount_->setObjectName(u"posTotalDiscount"_s);
        discount_->setNumeric(true);
        discount_->setCellWidth(130);
        discount_->setToolTip(u"أدخل قيمة خصم على الفاتورة كاملة — تُوزَّع على الأصناف بنسبة واحدة"_s);
        discount_->setOnCommit([this](const QString &text) { posToast(this, pos_->setTotalDiscount(text)); });
        discountHost_->layout()->addWidget(discount_);
        discountTicket_ = pos_->activeTicket();
    }
    discount_->setCellValue(js::toFixed(2, t.discount));
}

// Fills notes, doctor and prescription number from the active ticket. An unforced call does so
// when the ticket changed or the notes differ; otherwise the fields stay untouched. Force is for
// the first filling and after a save or a clear, when the texts may have changed while index and
// label stayed the same.
void PosScreen::syncFieldsFromTicket(bool force)
{
    // Ticket index and label together, so a different ticket that has moved into the same index is
    // noticed.
    const QString key = QString::number(pos_->activeTicket()) + u':' + pos_->ticketText(acc::PosTicketView::kLabel);
    const QString notes = pos_->ticketText(acc::PosTicketView::kNotes);
    if (!force && key == syncedKey_ && notes_->toPlainText() == notes)
        return;
    syncedKey_ = key;
    if (notes_->toPlainText() != notes) {
        // Without the blocker setPlainText() would emit textChanged, and the handler would run for
        // text that came from the ticket.
        const QSignalBlocker block(notes_);
        notes_->setPlainText(notes);
    }
    const QString doctor = pos_->ticketText(acc::PosTicketView::kRxDoctor);
    // setText() moves the cursor to the end and drops the selection, so an equal text is not set
    // again.
    if (doctor_->text() != doctor)
        doctor_->setText(doctor);
    const QString number = pos_->ticketText(acc::PosTicketView::kRxNumber);
    if (rxNumber_->text() != number)
        rxNumber_->setText(number);
}

// Saves the active ticket and reports the outcome. The controller decides whether to ask the
// cashier something and does so through the confirm callback; this coroutine only shows the
// result, as a toast, if the screen is still there.
QCoro::Task<> PosScreen::saveSale()
{
    QPointer<PosScreen> self(this);
    PosController *pos = pos_.get();
    PosController::SaveOutcome out;
    // Named, not a temporary of the co_await expression (see the design notes).
    PosController::Confirm confirm = [self](QString text) -> QCoro::Task<bool> {
        // The question may come after a wait inside the save, so the callback holds the guarded
        // pointer instead of this.
        return kvConfirm(self, std::move(text));
    };
    try {
        QCoro::Task<PosController::SaveOutcome> saving = pos->saveActiveTicket(std::move(confirm));
        out = co_await saving;
    } catch (...) {
        if (self)
            kvToast(self, acc::refusalMessageOf(std::current_exception()), ToastKind::error);
        co_return;
    }
    if (!self)
        co_return;
    switch (out.kind) {
    case PosController::SaveKind::Saved:
        kvToast(this, out.message, ToastKind::ok);
        // Forced, since the ticket now active may carry the same index and label as the one just
        // saved while its texts differ.
        syncFieldsFromTicket(true);
        search_->setFocus();
        break;
    case PosController::SaveKind::Refused:
        kvToast(this, out.message, ToastKind::error);
        break;
    // Neither outcome gets a message, and the screen stays as it is.
    case PosController::SaveKind::Declined:
    case PosController::SaveKind::Ignored:
        break;
    }
}

// The controller's check decides: last refuses with a message, confirm asks first, ok closes at
// once. Another answer does nothing.
void PosScreen::closeTicketAsked(int index)
{
    const QString check = pos_->closeTicketCheck(index);
    if (check == u"last")
        kvToast(this, PosController::lastTicketMessage(), ToastKind::error);
    else if (check == u"confirm")
        async::detach(confirmClose(index));
    else if (check == u"ok")
        posToast(this, pos_->closeTicket(index));
}

// Asks before closing a ticket. Label and cart size are read before the wait, and afterwards the
// index is no longer used.
QCoro::Task<> PosScreen::confirmClose(int index)
{
    QPointer<PosScreen> self(this);
    const acc::PosTicketView t(pos_->tickets().value(index));
    const QString label = t.label();
    // The number is the count of cart lines, not of units: one line with a quantity of 5 counts as
    // 1.
    const QString message = u"نقطة البيع \""_s + label + u"\" تحتوي على "_s + QString::number(t.cart().size()) +
                            u" صنف — إغلاقها سيفقد هذه الفاتورة. متابعة؟"_s;
    const bool yes = co_await kvConfirm(this, message);
    if (!self || !yes)
        co_return;
    // The tabs may have moved while the question was open: close the ticket
    // that was asked about, by its label.
    for (int i = 0; i < pos_->tickets().size(); ++i)
        if (acc::PosTicketView(pos_->tickets()[i]).label() == label) {
            // Closing changes the list being walked, so the loop stops at the first match. If no
            // ticket has the label any more, nothing is closed.
            posToast(this, pos_->closeTicket(i));
            break;
        }
}

QCoro::Task<> PosScreen::confirmClear()
{
    // An empty cart ends here without a question.
    if (pos_->cartSize() == 0)
        co_return;
    QPointer<PosScreen> self(this);
    const bool yes = co_await kvConfirm(this, u"إفراغ السلة؟"_s);
    if (!self || !yes)
        co_return;
    // The cart can be refused after the cashier said yes, and then the fields stay and no success
    // is reported.
    if (const auto refusal = pos_->clearCart()) {
        posToast(this, refusal);
        co_return;
    }
    // The ticket keeps its place here, so an unforced call could take the doctor and number fields
    // for current.
    syncFieldsFromTicket(true);
    kvToast(this, u"تم إفراغ الشاشة"_s, ToastKind::ok);
}

QCoro::Task<> PosScreen::addCustomer()
{
    // registerPosRoutes() fills this hook with the customer dialog; until then it is empty and the
    // button does nothing.
    const auto &hook = PosScreenHooks::instance().addCustomer;
    if (!hook)
        co_return;
    QPointer<PosScreen> self(this);
    // No customer comes back when the dialog ends without one, and the ticket keeps the customer
    // it had.
    const std::optional<Record> customer = co_await hook(this, pharmacyId_);
    if (!self || !customer)
        co_return;
    posToast(this, pos_->setTicketField(acc::PosTicketView::kCustomerId, acc::CustomerView(*customer).id()));
}

// Brings a catalogue material into the sale: fetches it, finds or makes its stock item in this
// pharmacy, then adds that item to the cart. materialId is taken by value, so the coroutine's
// frame has its own copy during the request.
QCoro::Task<> PosScreen::addFromTree(Value materialId)
{
    QPointer<PosScreen> self(this);
    try {
        const QString id = js::jsStr(materialId);
        const Record reply = co_await api::MaterialsApi::instance().getMaterial(id);
        // The request is the one wait in this method, so this test covers the rest of the block.
        if (!self)
            co_return;
        const Record material = acc::materialOfReply(reply);
        const acc::OpResult<acc::EnsuredStock> made = acc::ensureStockFromMaterial(pharmacyId_, material);
        if (!made) {
            kvToast(this, u"تعذّر جلب بيانات هذه المادة من شجرة المواد: "_s + made.msg(), ToastKind::error);
            co_return;
        }
        const acc::EnsuredStock &ensured = made.value();
        // A material picked here comes without a unit, so it is added as a pack.
        posToast(this, pos_->addToCart(acc::StockItemView(ensured.item).idValue(),
                                        acc::SaleLineView::packUnit()));
        // The notice about a stock quantity of 0 is for an item made just now; one already in
        // stock is added without it.
        if (ensured.created)
            kvToast(this,
                    u"أُضيف \""_s + acc::CatalogueMaterialView(material).name() +
                        u"\" من شجرة المواد إلى مخزون الصيدلية بكمية 0 — يمكن تصحيح الكمية الفعلية لاحقًا من شاشة المخزون"_s,
                    ToastKind::ok);
    } catch (...) {
        // A failed request can also arrive after the screen has closed, and then nothing is shown.
        if (self)
            kvToast(self, u"تعذّر جلب بيانات هذه المادة من شجرة المواد: "_s +
                              acc::refusalMessageOf(std::current_exception()),
                    ToastKind::error);
    }
}

void PosScreen::print(const QString &title)
{
    // The cart as it stands now, whatever happens to the ticket while the
    // print dialog is open.
    async::detach(printAndScan(QPointer<PosScreen>(this), printPosAs(pos_->cart(), pharmacyId_, title)));
}

// Hands the printing task to posPrint() and waits for it to end before moving the focus. The
// screen comes in as a guarded pointer because it may close while the dialog is open.
QCoro::Task<> PosScreen::printAndScan(QPointer<PosScreen> self, QCoro::Task<> printing)
{
    QCoro::Task<> done = posPrint(self.data(), std::move(printing));
    co_await std::move(done);
    // The next customer's first scan goes to the item box, whatever the
    // print dialog left focused.
    if (self)
        self->search_->setFocus(Qt::OtherFocusReason);
}

} // namespace vamlor::ui
