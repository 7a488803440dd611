/*
 * Shows the warehouse staff portal: who is signed in, attendance by gate code, and the orders to
 * prepare or routes to deliver. The model leads: its changed signal runs render(), which builds
 * the fixed cards once and remakes the lists only when their data differ. Presses start detached
 * coroutines that call the model, and its signals bring the result back. Code that needs the
 * screen after a wait holds it by QPointer and checks it first. The picking list and the delivery
 * confirmation open as modal dialogs above the screen.
 */
#include "ui/screens/warehouse_staff/staff_portal_screen.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_busy_button.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/wh_pane_kit.h"
#include "ui/screens/warehouse/wh_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLatin1StringView>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;
const QColor kPortalGrey(0x75, 0x75, 0x75);
const QColor kBlue(0x15, 0x65, 0xC0);

// A white rounded panel with a column layout, headed by a blue title unless that is empty. Callers
// cast the layout to QVBoxLayout to add rows to it, so it has to stay one.
QWidget *card(const QString &title = {})
{
    auto *w = new QFrame;
    w->setObjectName(QStringLiteral("wspCard"));
    // Bound to the object name, so the labels and buttons inside do not take on the white
    // background and round corners.
    w->setStyleSheet(QStringLiteral("#wspCard{background:white;border-radius:8px;}"));
    auto *v = whColumnLayout(w);
    v->setContentsMargins(px(14), px(12), px(14), px(12));
    if (!title.isEmpty())
        v->addWidget(whLabel(title, 17, true, kBlue));
    return w;
}

// A centred grey message, used for loading and error texts as well as for empty lists; the icon
// stands above it when one is given.
QWidget *empty(const QString &text, const QString &icon = {})
{
    auto *w = new QWidget;
    auto *v = whColumnLayout(w);
    if (!icon.isEmpty()) {
        auto *i = whLabel(icon, 32);
        i->setAlignment(Qt::AlignCenter);
        v->addWidget(i);
    }
    auto *t = whLabel(text, 15, false, kPortalGrey);
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    return w;
}

// For presses that do not need to hold the button busy themselves: opening a dialog, logging out,
// or scanning, where scan() sees to it. onTap may be empty, as it is for a route that cannot be
// completed yet.
KvButton *button(const QString &label, KvBtnColor color, std::function<void()> onTap)
{
    auto *b = new KvButton(label);
    b->setColor(color);
    b->setOnPressed(std::move(onTap));
    return b;
}

// Holds the button busy for as long as the work runs. Both parameters are taken by value, so they
// live in the coroutine's own frame after the press handler has returned. With the button already
// gone the work is still awaited, just without a busy state.
QCoro::Task<> whileBusy(QPointer<KvButton> button, QCoro::Task<> work)
{
    // Lives in the frame too, so the busy state ends when the work finishes, and also when it ends
    // with an exception.
    std::optional<KvBusyButton> busy;
    if (button)
        busy.emplace(button.data(), button->text());
    co_await work;
}

// A button that sends: busy from the press until the answer, so that a
// second press sends nothing and shows no second toast.
KvButton *sendButton(const QString &label, KvBtnColor color, std::function<QCoro::Task<>()> send)
{
    auto *b = new KvButton(label);
    b->setColor(color);
    // The handler keeps send, so it can run again on a later press. QCoro tasks start at once:
    // send() has already run up to its first wait when whileBusy() begins.
    b->setOnPressed([b, send = std::move(send)] { async::detach(whileBusy(b, send())); });
    return b;
}

// The frame of one order: title and badge, a grey detail line, then the buttons. The layouts take
// over the badge and the buttons. The badge may be null, and highlight turns the frame red.
QWidget *orderBox(const QString &title, QWidget *badge, const QString &detail, const QList<QWidget *> &buttons,
                  bool highlight)
{
    auto *w = new QFrame;
    w->setObjectName(QStringLiteral("wspOrder"));
    w->setStyleSheet(highlight ? QStringLiteral("#wspOrder{background:#ffebee;border:1px solid #c62828;border-radius:6px;}")
                               : QStringLiteral("#wspOrder{border:1px solid #bdbdbd;border-radius:6px;}"));
    auto *v = whColumnLayout(w, 6);
    v->setContentsMargins(px(10), px(8), px(10), px(8));
    auto *head = new QHBoxLayout;
    // The title takes the spare width, which pushes the badge to the far end of the row.
    head->addWidget(whLabel(title, 16, true), 1);
    if (badge)
        head->addWidget(badge);
    v->addLayout(head);
    v->addWidget(whLabel(detail, 14, false, kPortalGrey));
    auto *row = new QHBoxLayout;
    for (QWidget *b : buttons)
        row->addWidget(b);
    // Keeps the buttons at their own width, together at the start of the row.
    row->addStretch(1);
    v->addLayout(row);
    return w;
}

// The gate-code field: a centred line that shows its hint also while it has
// the focus, as it has from the portal's opening (Qt leaves the hint of a
// centred, focused field out).
class GateCodeField : public QLineEdit
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The frame, the cursor and any text come from the base class, and the hint is painted on
        // top afterwards.
        QLineEdit::paintEvent(event);
        // Without the focus the base class draws the hint itself, so painting here too would lay
        // it down twice.
        if (!text().isEmpty() || !hasFocus() || placeholderText().isEmpty())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The area inside the frame less the text margins, so the hint is centred where the typed
        // code will stand.
        const QRect contents =
            style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(contents, Qt::AlignCenter,
                         fontMetrics().elidedText(placeholderText(), Qt::ElideRight, contents.width()));
    }
};

} // namespace

StaffPortalScreen::StaffPortalScreen(Navigate navigate, QWidget *parent)
    : QWidget(parent), model_(new models::StaffPortalModel(this)), navigate_(std::move(navigate))
{
    // Set on the screen so that its children inherit it. The lists made by WhGrid read it when
    // they place their cards.
    setLayoutDirection(Qt::RightToLeft);
    content_ = new QWidget;
    // On a wide window the column stops growing at 760 units, so the lines stay readable.
    content_->setMaximumWidth(px(760));
    layout_ = whColumnLayout(content_, 12);
    layout_->setContentsMargins(px(12), px(12), px(12), px(24));
    auto *holder = new QWidget;
    auto *h = new QHBoxLayout(holder);
    h->addWidget(content_);
    KvWorkspace::fill(this, holder);

    // A child of the screen that is in no layout: it floats above the content, and showToast()
    // sets its size and place by hand.
    toast_ = whLabel(QString(), 15, true, Qt::white, this);
    toast_->setObjectName(QStringLiteral("wspToast"));
    toast_->setStyleSheet(QStringLiteral("#wspToast{background:#1565c0;border-radius:14px;padding:6px 14px;}"));
    // Clicks go through to whatever lies under the toast while it is shown.
    toast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    toast_->hide();
    toastTimer_.setSingleShot(true);
    toastTimer_.setInterval(int(models::StaffToast::kShowMs));
    connect(&toastTimer_, &QTimer::timeout, toast_, &QWidget::hide);

    connect(model_, &models::StaffPortalModel::changed, this, &StaffPortalScreen::render);
    connect(model_, &models::StaffPortalModel::toast, this, &StaffPortalScreen::showToast);
    connect(model_, &models::StaffPortalModel::navigate, this, [this](const QString &path) {
        if (navigate_)
            navigate_(path);
    });
    // Started last, after the signals are connected: the task runs at once up to its first wait,
    // and anything it emits by then already reaches the screen.
    async::detach(model_->start());
}

// Keys other than "picker" give the courier tab. The buttons are made by render(), and only for a
// role that shows both tabs.
QPushButton *StaffPortalScreen::roleTab(const QString &key) const
{
    return key == u"picker" ? pickerTab_ : courierTab_;
}

void StaffPortalScreen::showToast(const QString &message)
{
    // One toast for the whole portal: a new one replaces the one shown.
    toastTimer_.stop();
    // Set before measuring, since heightForWidth() below has to answer for the new text.
    toast_->setText(message);
    // One line when it fits the portal, else wrapped at its width; as tall
    // as its lines. The text stands inside the pill's padding.
    const int padding = 2 * 14 + 4; // the style sheet's padding on both sides, and a margin
    // Leaves 16 units free on each side of the toast.
    const int widest = width() - px(32);
    // The padding comes to 32, so a text 200 wide starts at 232, while one of 900 in a portal that
    // allows 700 starts at 700 and wraps.
    int w = std::min(toast_->fontMetrics().horizontalAdvance(message) + padding, widest);
    // The label lays its words out wider than the font's advance of the
    // text: widened until it needs no more lines than at the widest.
    const int fewestLines = toast_->heightForWidth(widest);
    // Grows in small steps and stops at widest at the latest, where the line count equals
    // fewestLines by definition.
    while (w < widest && toast_->heightForWidth(w) > fewestLines)
        w = std::min(w + px(4), widest);
    // The label takes its padding off the width it is asked about itself.
    toast_->resize(w, toast_->heightForWidth(w));
    // Centred across the portal and 24 units above its lower edge, worked out from the size just
    // set.
    toast_->move((width() - toast_->width()) / 2, height() - toast_->height() - px(24));
    toast_->show();
    toast_->raise();
    // The timer was stopped above, so a message that replaces another gets its full time on
    // screen.
    toastTimer_.start();
}

// Runs on each change of the model. Until the staff record is there it shows at most a retry card;
// after that the header, attendance card and tabs are made once, and later runs only refresh the
// status, the checked tab and the lists.
void StaffPortalScreen::render()
{
    if (!model_->staff()) {
        // The check of header_ keeps further signals from stacking a second retry card under the
        // first.
        if (model_->awaitingRetry() && !header_) {
            header_ = card();
            header_->layout()->addWidget(whLabel(models::staffRetryText(), 15, false, kPortalGrey));
            header_->layout()->addWidget(button(QStringLiteral("إعادة المحاولة"), KvBtnColor::primary, [this] {
                // The pressed button sits inside this card and its handler is still running, so
                // the card is hidden now and deleted later from the event loop. Clearing header_
                // lets another failure show a new card.
                header_->hide();
                header_->deleteLater();
                header_ = nullptr;
                async::detach(model_->start());
            }));
            layout_->addWidget(header_);
        }
        return;
    }
    const js::Record &staff = *model_->staff();
    const QString role = model_->role();
    // header_ holds either the retry card or the real header, so code_ is what tells whether the
    // full page has been built.
    if (!header_ || !code_) {
        if (header_) {
            // Hidden at once, because deleteLater() would leave the retry card visible beside the
            // new header until the event loop runs again.
            header_->hide();
            header_->deleteLater();
        }
        header_ = card();
        auto *row = new QHBoxLayout;
        auto *who = new QWidget;
        auto *wv = whColumnLayout(who, 2);
        wv->addWidget(whLabel(models::whStr(staff.value(L("name"))), 18, true));
        wv->addWidget(whLabel(js::escStr(staff.value(L("employee_code"))) + QStringLiteral(" · ")
                                  + models::staffRoleLabel(role), 14, false, kPortalGrey));
        row->addWidget(who, 1);
        row->addWidget(button(QStringLiteral("خروج"), KvBtnColor::ghost, [this] { async::detach(model_->logout()); }));
        // addLayout() belongs to the box layout and not to QLayout, hence the cast; card() makes a
        // column layout.
        static_cast<QVBoxLayout *>(header_->layout())->addLayout(row);
        layout_->addWidget(header_);

        attendanceCard_ = card(QStringLiteral("🕒 الحضور والانصراف"));
        // Made empty and given a name here; the code further down finds it by that name and fills
        // it on each run.
        auto *status = whLabel(QString());
        status->setObjectName(QStringLiteral("wspAttendance"));
        attendanceCard_->layout()->addWidget(status);
        auto *scanRow = new QHBoxLayout;
        code_ = new GateCodeField;
        code_->setPlaceholderText(QStringLiteral("امسح أو أدخل كود بوابة المستودع"));
        code_->setAlignment(Qt::AlignCenter);
        code_->setInputMethodHints(Qt::ImhDigitsOnly);
        // A code is typed in a monospace font, spaced out; the Arabic hint
        // keeps the page's font (a monospace font draws Arabic letters
        // apart, unjoined).
        const QFont plain = code_->font();
        QFont mono = plain;
        mono.setFamilies({QStringLiteral("monospace")});
        mono.setStyleHint(QFont::Monospace);
        mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        // Clearing the field after an accepted scan comes through here too, so the hint gets its
        // plain font back. The field is the context object, and the connection ends with it.
        connect(code_, &QLineEdit::textChanged, code_, [field = code_, plain, mono](const QString &text) {
            field->setFont(text.isEmpty() ? plain : mono);
        });
        connect(code_, &QLineEdit::returnPressed, this, [this] { async::detach(scan()); });
        // The portal opens ready for the gate code from a barcode reader.
        focusOnShow(code_);
        scanRow->addWidget(code_, 1);
        scanButton_ = button(QStringLiteral("تسجيل"), KvBtnColor::primary, [this] { async::detach(scan()); });
        scanRow->addWidget(scanButton_);
        static_cast<QVBoxLayout *>(attendanceCard_->layout())->addLayout(scanRow);
        attendanceCard_->layout()->addWidget(whLabel(
            QStringLiteral("الكود يتغيّر يوميًا ويُعرَض عند مدخل المستودع — امسحه بجهاز الباركود أو اكتبه يدويًا لتسجيل حضورك، ثم كرّر نفس الكود عند الانصراف."),
            13, false, kPortalGrey));
        layout_->addWidget(attendanceCard_);

        // For other roles the tab pointers are left alone, and the code that sets the checked
        // state skips them.
        if (models::staffShowsRoleTabs(role)) {
            auto *tabs = new QWidget;
            auto *th = new QHBoxLayout(tabs);
            pickerTab_ = new QPushButton(QStringLiteral("📦 طلبيات التحضير"));
            courierTab_ = new QPushButton(QStringLiteral("🚚 خطوط التوصيل"));
            for (QPushButton *b : {pickerTab_, courierTab_}) {
                b->setCheckable(true);
                th->addWidget(b, 1);
            }
            connect(pickerTab_, &QPushButton::clicked, this, [this] { model_->setTab(QStringLiteral("picker")); });
            connect(courierTab_, &QPushButton::clicked, this, [this] { model_->setTab(QStringLiteral("courier")); });
            layout_->addWidget(tabs);
        }
        // A container of its own for the lists, so they can be replaced without touching the
        // gate-code field, its text or its focus.
        sections_ = new QWidget;
        whColumnLayout(sections_, 12);
        // Nothing is in the new container yet, so the comparison below must not find it up to
        // date.
        shown_.reset();
        layout_->addWidget(sections_);
        // Takes the spare height, which keeps the cards at the top when the lists are short.
        layout_->addStretch(1);
    }
    const models::StaffAttendance &att = model_->attendance();
    // State 1 gets the green mark, other states the white one.
    if (auto *status = attendanceCard_->findChild<KvEmojiLabel *>(QStringLiteral("wspAttendance")))
        status->setLeadText((att.state == 1 ? QStringLiteral("🟢 ") : QStringLiteral("⚪ ")) + att.text);
    if (pickerTab_) {
        // A click toggles a checkable button by itself; here both are set from the model's tab, so
        // exactly the chosen one ends up checked.
        pickerTab_->setChecked(model_->tab() == u"picker");
        courierTab_->setChecked(model_->tab() == u"courier");
    }
    // The lists are made again only when what they show changed: a scan or
    // a refresh that brings the same orders leaves them (and the scroll) be.
    Shown shown{model_->tab()};
    // Only the section on view is copied in, so news for the other tab causes no rebuild. The tab
    // is part of the value too, which makes a switch count as a change.
    if (models::staffIsPicker(role) && model_->tab() == u"picker")
        shown.picker = {model_->pendingCount(), model_->doneToday(), model_->orders(), model_->ordersError()};
    if (models::staffIsCourier(role) && model_->tab() == u"courier")
        shown.courier = {model_->routes(), model_->routesError(), model_->direct()};
    if (shown_ && *shown_ == shown)
        return;
    shown_ = shown;
    // takeAt() hands over the layout item but leaves its widget alive, so both are disposed of.
    // The widget goes by deleteLater() because the change may come from a button inside the very
    // list being replaced.
    while (QLayoutItem *item = sections_->layout()->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // Role and tab must both agree, so a role that has both tabs still sees one section at a time.
    if (models::staffIsPicker(role) && model_->tab() == u"picker")
        sections_->layout()->addWidget(pickerSection());
    if (models::staffIsCourier(role) && model_->tab() == u"courier")
        sections_->layout()->addWidget(courierSection());
}

// Sends the gate code, for both Enter and the button. A blank field sends nothing. The screen may
// be closed during the wait, so self is checked before the field is touched again.
QCoro::Task<> StaffPortalScreen::scan()
{
    QPointer<StaffPortalScreen> self(this);
    if (js::jsTrim(code_->text()).isEmpty())
        co_return;
    // Enter in the field or the button: busy until the answer either way.
    std::optional<KvBusyButton> busy(std::in_place, scanButton_, scanButton_->text());
    const bool done = co_await model_->scan(code_->text());
    busy.reset();
    if (!self)
        co_return;
    // A code that was not accepted stays in the field, where it can be corrected.
    if (done)
        code_->clear();
    // The next code from a barcode reader lands in the field again.
    code_->setFocus();
}

// Two counters above the queue. The queue's place shows, in this order of precedence, the error,
// the loading text while no orders have arrived, the empty message, or the orders themselves.
QWidget *StaffPortalScreen::pickerSection()
{
    auto *w = new QWidget;
    auto *v = whColumnLayout(w, 10);
    auto *stats = new QHBoxLayout;
    for (const auto &[value, label] : {std::pair{model_->pendingCount(), QStringLiteral("طلبيات بانتظارك")},
                                       std::pair{model_->doneToday(), QStringLiteral("أُنجزت اليوم")}}) {
        // Both tiles have a stretch of 1, so they share the width equally whatever their numbers
        // and captions need.
        auto *tile = card();
        auto *n = whLabel(value, 26, true, kBlue);
        n->setAlignment(Qt::AlignCenter);
        tile->layout()->addWidget(n);
        auto *t = whLabel(label, 13, false, kPortalGrey);
        t->setAlignment(Qt::AlignCenter);
        tile->layout()->addWidget(t);
        stats->addWidget(tile, 1);
    }
    v->addLayout(stats);
    if (model_->ordersError())
        v->addWidget(empty(*model_->ordersError()));
    else if (!model_->orders())
        v->addWidget(empty(QStringLiteral("جارٍ التحميل...")));
    else if (model_->orders()->isEmpty())
        v->addWidget(empty(QStringLiteral("لا توجد طلبيات بانتظارك حاليًا"), QStringLiteral("📭")));
    else {
        // The queue's boxes are made as they come into view: a long queue
        // opens and refreshes at the pace of a screenful.
        const QList<js::Record> orders = *model_->orders();
        // The builder runs later, while scrolling, when the model may already hold another list.
        // It therefore keeps its own copy, which matches the count given here; QList shares its
        // data, so the copy costs little.
        v->addWidget(WhGrid::list(int(orders.size()), [this, orders](int i) {
            const js::Record &order = orders.at(i);
            const QString id = js::jsStr(order.value(L("id")));
            const bool urgent = models::pickerIsUrgent(order);
            // An urgent order shows the urgent badge in place of its status; the discount kind is
            // used for its red tone. The same flag turns the order's frame red.
            QWidget *badge = urgent ? whBadge(QStringLiteral("⚡ عاجلة"), models::WhBadgeKind::discount)
                                    : whBadge(models::pickerStatusLabel(js::escStr(order.value(L("status")))),
                                              models::WhBadgeKind::cold);
            QList<QWidget *> buttons;
            // An order offers one step at a time: start it, or else complete it. The id is
            // captured as a string, so the handlers do not need the record.
            if (models::pickerStarts(order))
                buttons << sendButton(QStringLiteral("▶ بدء التحضير"), KvBtnColor::primary,
                                      [this, id] { return model_->startPrep(id); });
            else
                buttons << sendButton(QStringLiteral("✔ إكمال التجهيز"), KvBtnColor::green,
                                      [this, id] { return model_->completePrep(id); });
            // Only opens a dialog, so it is not held busy like the sending buttons beside it.
            buttons << button(QStringLiteral("📋 قائمة التحضير"), KvBtnColor::ghost,
                              [this, id] { async::detach(openPickingList(id)); });
            return orderBox(models::whStr(order.value(L("order_no"))), badge, models::pickerDetailText(order), buttons,
                            urgent);
        }, 10));
    }
    return w;
}

// Opens the dialog at once and loads its content alongside. The id is taken by value, since the
// caller's string may be gone after the first wait.
QCoro::Task<> StaffPortalScreen::openPickingList(QString orderId)
{
    QPointer<StaffPortalScreen> self(this);
    // The body follows the request: loading, then the list or the error.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto fill = [holder](QWidget *content) {
        // The body no longer exists, for example when the dialog was closed before the answer. The
        // content has no parent yet, so nobody else would delete it.
        if (!*holder) {
            delete content;
            return;
        }
        QLayout *l = (*holder)->layout();
        // Removes the loading text; taking an item out of a layout does not delete its widget, so
        // that is done here.
        while (QLayoutItem *item = l->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        l->addWidget(content);
    };
    // The lambda captures nothing and gets all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the temporary lambda at the end of
    // this statement, before the reply comes.
    async::detach([](QPointer<StaffPortalScreen> s, QString id, decltype(fill) fillBody) -> QCoro::Task<> {
        QWidget *content = nullptr;
        if (!s)
            co_return;
        // Covers the request and the reading of the reply; either failure ends as a grey message
        // in the dialog instead of the list.
        try {
            const js::Value reply = co_await s->model_->pickingList(id);
            content = new QWidget;
            auto *v = whColumnLayout(content, 6);
            v->addWidget(whLabel(models::pickingPharmacyLine(reply), 14, false, kPortalGrey));
            const QList<models::PickingItem> items = models::pickingItems(reply);
            if (items.isEmpty())
                v->addWidget(empty(QStringLiteral("لا توجد أصناف")));
            for (const models::PickingItem &item : items) {
                auto *row = new QHBoxLayout;
                auto *left = new QWidget;
                auto *lv = whColumnLayout(left, 2);
                // The shelf as a chip the picker finds at a glance.
                auto *head = new QHBoxLayout;
                head->setSpacing(px(6));
                // An item without a shelf still gets a chip, grey instead of blue, so the missing
                // place is stated and the names keep the same layout.
                auto *shelf = new KvBadge(item.shelf ? *item.shelf : QStringLiteral("بلا رف"),
                                          item.shelf ? QColor(0x15, 0x65, 0xC0) : QColor(0x75, 0x75, 0x75), Qt::white);
                shelf->setObjectName(QStringLiteral("wspShelf"));
                head->addWidget(shelf);
                head->addWidget(whLabel(item.name, 15, true), 1);
                lv->addLayout(head);
                if (!item.details.isEmpty())
                    lv->addWidget(whLabel(item.details, 13, false, kPortalGrey));
                row->addWidget(left, 1);
                auto *qty = whLabel(item.qty, 15, true);
                // Keeps the quantity on one line at the end of the row, however long the name
                // beside it is.
                qty->setWordWrap(false);
                row->addWidget(qty);
                v->addLayout(row);
            }
        } catch (...) {
            content = empty(models::whErrorText(std::current_exception()));
        }
        fillBody(content);
    }(self, orderId, fill));
    // The body and the dialog's task are named, never temporaries of the
    // co_await expression: GCC 12 destroys those twice, which released the
    // captured references once too often and corrupted the heap.
    KvModalBody body = [holder](KvDialogOverlay *) {
        // The dialog keeps this widget as its body for good, and the loader later swaps only what
        // is inside it. The shared holder is how the loader, started before the body was made,
        // gets to it.
        auto *loading = new QWidget;
        whColumnLayout(loading)->addWidget(empty(QStringLiteral("جارٍ التحميل...")));
        *holder = loading;
        return loading;
    };
    QCoro::Task<std::any> dialog = kvModalAny(this, std::move(body), QStringLiteral("قائمة التحضير"));
    co_await dialog;
}

// Routes first, then the direct orders below them. The routes' place shows the error, the empty
// message or the cards; while they have neither arrived nor failed it stays blank. Direct orders
// are added whatever the state of the routes.
QWidget *StaffPortalScreen::courierSection()
{
    auto *w = new QWidget;
    auto *v = whColumnLayout(w, 10);
    QPointer<StaffPortalScreen> self(this);
    if (model_->routesError()) {
        auto *c = card();
        c->layout()->addWidget(empty(*model_->routesError()));
        v->addWidget(c);
    } else if (model_->routes() && model_->routes()->isEmpty()) {
        auto *c = card();
        c->layout()->addWidget(empty(QStringLiteral("لا يوجد خط سير مُسنَد إليك حاليًا"), QStringLiteral("🗺️")));
        v->addWidget(c);
    } else if (model_->routes()) {
        // Route cards are made as they come into view.
        const QList<js::Record> routes = *model_->routes();
        // Works from its own copy of the routes, for the same reason as the picker's queue: cards
        // are built after this method has returned.
        v->addWidget(WhGrid::list(int(routes.size()), [this, self, routes](int i) {
            const js::Record &route = routes.at(i);
            auto *c = card();
            const QString routeId = js::jsStr(route.value(L("id")));
            auto *head = new QHBoxLayout;
            auto *titles = new QWidget;
            auto *tv = whColumnLayout(titles, 2);
            tv->addWidget(whLabel(models::whStr(route.value(L("route_no"))), 16, true));
            tv->addWidget(whLabel(models::routeSubtitle(route), 13, false, kPortalGrey));
            head->addWidget(titles, 1);
            // The model layer decides from the route whether it can be started, completed or
            // neither, so a card carries at most one of the two buttons.
            const models::RouteButton rb = models::routeButton(route);
            if (rb.action == models::RouteAction::start)
                head->addWidget(sendButton(QStringLiteral("▶ بدء خط السير"), KvBtnColor::primary,
                                           [this, routeId] { return model_->startRoute(routeId); }));
            if (rb.action == models::RouteAction::complete) {
                // A route that cannot be completed yet keeps its button in sight, but without a
                // handler, disabled and at half opacity.
                KvButton *b = rb.enabled ? sendButton(QStringLiteral("✔ إنهاء الخط"), KvBtnColor::green,
                                                      [this, routeId] { return model_->completeRoute(routeId); })
                                         : button(QStringLiteral("✔ إنهاء الخط"), KvBtnColor::green, {});
                b->setObjectName(QStringLiteral("wspCompleteRoute"));
                b->setEnabled(rb.enabled);
                if (!rb.enabled) {
                    auto *fade = new QGraphicsOpacityEffect(b);
                    fade->setOpacity(0.5);
                    // The button becomes the owner of the effect.
                    b->setGraphicsEffect(fade);
                }
                head->addWidget(b);
            }
            static_cast<QVBoxLayout *>(c->layout())->addLayout(head);
            const QList<js::Record> stops = models::routeStops(route);
            if (stops.isEmpty())
                c->layout()->addWidget(empty(QStringLiteral("لا توجد توقّفات")));
            for (const js::Record &stop : stops) {
                auto *line = new QFrame;
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                line->setStyleSheet(QStringLiteral("color:#bdbdbd;border-top:1px dashed #bdbdbd;"));
                c->layout()->addWidget(line);
                auto *row = new QHBoxLayout;
                const models::StopMark mark = models::stopMark(stop);
                auto *m = whLabel(mark.text, 13, true, whToneText(mark.tone));
                m->setAlignment(Qt::AlignCenter);
                // Dividing by the scale cancels the one px() applies, so the mark is a square of
                // 26 pixels at any scale.
                m->setFixedSize(px(26 / kUiScale), px(26 / kUiScale));
                row->addWidget(m);
                auto *texts = new QWidget;
                auto *sv = whColumnLayout(texts, 2);
                sv->addWidget(whLabel(models::stopTitle(stop) + u' ' + models::stopOrderNo(stop), 15, true));
                sv->addWidget(whLabel(models::stopAddressLine(stop), 13, false, kPortalGrey));
                row->addWidget(texts, 1);
                const QString status = js::escStr(stop.value(L("status")));
                // Actions come first. Without them a visited or skipped stop shows its badge, and
                // a stop with another status shows nothing at the end of its row.
                if (models::stopOffersActions(route, stop)) {
                    // The order lies nested inside the stop. Its id and number are read out now,
                    // so the handler keeps two strings and not the record.
                    const js::Record order = stop.value(L("order")).toMap();
                    const QString orderId = js::jsStr(order.value(L("id")));
                    const QString orderNo = js::escStr(order.value(L("order_no")));
                    const QString stopId = js::jsStr(stop.value(L("id")));
                    row->addWidget(button(QStringLiteral("📬 تسليم"), KvBtnColor::green, [this, orderId, orderNo] {
                        async::detach(openDeliver(orderId, orderNo));
                    }));
                    // The button is busy while the prompt is open too, so a second press does not
                    // open another one. The inner lambda takes its values as parameters: if the
                    // list is remade during the wait, the button and the handler's captures are
                    // gone, but the coroutine's frame is not.
                    row->addWidget(sendButton(QStringLiteral("⏭ تخطّي"), KvBtnColor::ghost, [self, stopId] {
                        return [](QPointer<StaffPortalScreen> s, QString id) -> QCoro::Task<> {
                            const std::optional<QString> reason =
                                co_await kvPrompt(s, QStringLiteral("سبب تخطّي هذا التوقّف (اختياري):"));
                            // The screen may have closed while the prompt was open. The reason is
                            // passed on as it came, also when there is none.
                            if (s)
                                co_await s->model_->skipStop(id, reason);
                        }(self, stopId);
                    }));
                } else if (status == u"visited") {
                    row->addWidget(whBadge(QStringLiteral("تم التسليم"), models::WhBadgeKind::cold));
                } else if (status == u"skipped") {
                    row->addWidget(whBadge(QStringLiteral("تم التخطّي"), models::WhBadgeKind::expiry));
                }
                static_cast<QVBoxLayout *>(c->layout())->addLayout(row);
            }
            return c;
        }, 10));
    }
    if (!model_->direct().isEmpty()) {
        auto *c = card(QStringLiteral("📬 طلبيات توصيل مباشرة (بلا خط سير)"));
        // These boxes are all made at once, unlike the route cards, which the grid makes on
        // demand.
        for (const js::Record &order : model_->direct()) {
            const QString orderId = js::jsStr(order.value(L("id")));
            const QString orderNo = js::escStr(order.value(L("order_no")));
            // A null badge leaves its place in the heading out. Urgent direct orders get the badge
            // but not the red frame, as highlight is false below.
            QWidget *badge = models::pickerIsUrgent(order) ? whBadge(QStringLiteral("⚡ عاجلة"), models::WhBadgeKind::discount)
                                                           : nullptr;
            c->layout()->addWidget(orderBox(orderNo, badge, models::directOrderText(order),
                                            {button(QStringLiteral("📬 تسليم"), KvBtnColor::green,
                                                    [this, orderId, orderNo] {
                                                        async::detach(openDeliver(orderId, orderNo));
                                                    })},
                                            false));
        }
        v->addWidget(c);
    }
    return w;
}

// Asks for the pharmacy's delivery code and, if wanted, the receiver's name, and confirms the
// order through the model. The form is built in a callback because it needs the dialog it will
// close.
QCoro::Task<> StaffPortalScreen::openDeliver(QString orderId, QString orderNo)
{
    QPointer<StaffPortalScreen> self(this);
    // Named, not temporaries of the co_await expression (see the picking list).
    KvModalBody form = [self, orderId, orderNo](KvDialogOverlay *dialog) {
        auto *body = new QWidget;
        auto *v = whColumnLayout(body, 8);
        v->addWidget(whLabel(QStringLiteral("اطلب من الصيدلية رمز التوصيل الخاص بالطلبية ") + orderNo
                             + QStringLiteral(" وأدخله هنا لتأكيد التسليم.")));
        auto *code = new KvInput;
        code->setObjectName(QStringLiteral("wspDeliveryCode"));
        code->setHint(QStringLiteral("مثال: 4821"));
        v->addWidget(whField(QStringLiteral("رمز التوصيل"), code));
        auto *name = new KvInput;
        name->setObjectName(QStringLiteral("wspReceiverName"));
        name->setHint(QStringLiteral("اسم من استلم الطلبية"));
        v->addWidget(whField(QStringLiteral("اسم المستلم (اختياري)"), name));
        // The dialog can be dismissed while the request is running, so the handler holds it weakly
        // and checks before closing it.
        QPointer<KvDialogOverlay> d(dialog);
        auto *confirm = new KvButton(QStringLiteral("✔ تأكيد التسليم"));
        confirm->setObjectName(QStringLiteral("wspConfirmDelivery"));
        confirm->setColor(KvBtnColor::green);
        // The fields sit in the same body as the button, so they exist whenever it is pressed.
        // Their texts are copied at the press, and typing during the request does not change what
        // was sent.
        confirm->setOnPressed([self, d, orderId, code, name, confirm] {
            async::detach([](QPointer<StaffPortalScreen> s, QPointer<KvDialogOverlay> dlg, QPointer<KvButton> button,
                             QString id, QString c, QString n) -> QCoro::Task<> {
                if (!s || !button)
                    co_return;
                // Busy from the press until the answer: a second press sends nothing.
                std::optional<KvBusyButton> busy(std::in_place, button.data(), button->text());
                const bool done = co_await s->model_->deliver(id, c, n);
                busy.reset();
                // A delivery that was not accepted leaves the dialog open with what was typed, so
                // the code can be corrected and sent again.
                if (done && dlg)
                    dlg->closeWith({});
            }(self, d, confirm, orderId, code->text(), name->text()));
        });
        v->addWidget(confirm);
        dialog->setDefaultButton(confirm);
        // The body is not inside the dialog yet when this runs, so the focus is set on the next
        // turn of the event loop. With the field as context, the call is dropped if the field is
        // deleted first.
        QTimer::singleShot(0, code, [code] { code->setFocus(); });
        return body;
    };
    QCoro::Task<std::any> dialog = kvModalAny(this, std::move(form), QStringLiteral("تأكيد تسليم الطلبية"));
    co_await dialog;
}

} // namespace vamlor::ui
