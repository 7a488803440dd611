/*
 * Runs the cash till page: a cashier session is opened, cash movements are added, corrected or
 * deleted in it, and it is closed against a counted amount. The constructor builds the blocks
 * once, and render() refills them from TillModel after a successful action or a relevant change in
 * the books. Actions are coroutines that may outlive the page during a wait, so they hold a
 * QPointer to it and test it before touching members again. Opening, closing, editing and deleting
 * share busy_, which keeps a second of these flows from starting while one is asking for the
 * password.
 */
#include "ui/screens/till/till_screen.h"

#include "acc/views/till_views.h"

#include "acc/acc_notifiers.h"
#include "core/js/number_text.h"
#include "core/js/record_numbers.h"
#include "acc/views/user_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/access/staff_access_store.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;
using models::KvColumn;
using models::ListPage;
using models::TillModel;

namespace {

// ARGB values whose leading FF means opaque. They go through QColor::fromRgba(), which takes the
// alpha from the value.
constexpr QRgb kRed = 0xFFD32F2F;
constexpr QRgb kBlue = 0xFF1E88E5;

// Builds its own model from the id instead of using the screen's, so loading a page of the log
// does not depend on the screen. co_return fits the direct result to the Task the loader has to
// return.
QCoro::Task<ListPage> tillLogPage(Value pharmacyId, Record params)
{
    co_return TillModel(pharmacyId).closedLog(params);
}

QString nowDisplay()
{
    return TillModel::datetimeLocalDisplay(js::nowLocalDT());
}

// A row of fields that wraps on a narrow page.
QWidget *fieldRow(const QList<QWidget *> &fields, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(8));
    // A widget may ask for spare width through a dynamic "stretch" property. Without it the
    // property is an invalid QVariant, toInt() gives 0 and the widget gets no stretch factor.
    for (QWidget *f : fields)
        layout->addWidget(f, f->property("stretch").toInt());
    return row;
}

KvField *field(const QString &label, QWidget *input, double width, QWidget *parent)
{
    auto *f = new KvField(label, input, parent);
    f->setWidth(width);
    return f;
}

// The padded body of a block, its row of fields first.
QVBoxLayout *blockLayout(QWidget *body, QWidget *row)
{
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(px(8), px(8), px(8), px(8));
    // Aligned to the leading edge, the row keeps its own width instead of filling the block, and
    // it changes sides with the layout direction.
    layout->addWidget(row, 0, Qt::AlignLeading);
    return layout;
}

// A movement's kind: a receipt or a payment.
KvSelect *movementKindSelect(QWidget *parent)
{
    auto *kind = new KvSelect(parent);
    kind->setOptions({KvOption{u"in"_s, u"قبض"_s}, KvOption{u"out"_s, u"صرف"_s}});
    // Stores the pick as the current value, which is what addMovement() and the edit dialog read
    // when saving. The select is also the connection's context, so the handler ends with it.
    QObject::connect(kind, &KvComboBox::picked, kind,
                     [kind](const QVariant &v) { kind->setCurrentValue(v); });
    return kind;
}


} // namespace

// The build functions assign the field pointers that render() writes to, so they have to run
// before the books signal is connected and before the first render.
TillScreen::TillScreen(Value pharmacyId, QWidget *parent) : QWidget(parent), model_(std::move(pharmacyId))
{
    setObjectName(u"TillScreen"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *workspace = new KvWorkspace(this);
    outer->addWidget(workspace);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(8));
    layout->addWidget(buildStats());
    layout->addWidget(buildOpenBlock());
    layout->addWidget(buildMovementBlock());
    layout->addWidget(buildMovementsGrid());
    layout->addWidget(buildCloseBlock());
    layout->addWidget(buildLog());
    layout->addStretch(1);
    workspace->setBody(body);

    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this, &TillScreen::onBooksChanged);
    render();
    // The caret waits where the cashier types first: the opening cash of a
    // closed till, the amount of a movement in an open one.
    focusOnShow(model_.openSession() ? amount_ : opening_);
    // Comes last because a coroutine starts running at once and may reach render() without
    // waiting. Until the staff member is known, the page stands with the first render's cashier.
    async::detach(loadActiveStaff());
}

TillScreen::~TillScreen() = default;

QWidget *TillScreen::buildStats()
{
    auto *stats = new KvStats;
    // Opening, receipts, payments, current: the same order as the figures array in render(), which
    // pairs the two by index.
    tiles_ = {new KvStat(QColor::fromRgba(0xFF43A047), u"💵"_s, u"رصيد افتتاحي (ل.س)"_s, u"0.00"_s),
              new KvStat(QColor::fromRgba(kBlue), u"📥"_s, u"مقبوضات نقدية (ل.س)"_s, u"0.00"_s),
              new KvStat(QColor::fromRgba(kRed), u"📤"_s, u"مدفوعات نقدية (ل.س)"_s, u"0.00"_s),
              new KvStat(QColor::fromRgba(0xFF26A69A), u"💰"_s, u"الرصيد الحالي (ل.س)"_s, u"0.00"_s)};
    stats->setTiles({tiles_.begin(), tiles_.end()});
    return stats;
}

QWidget *TillScreen::buildOpenBlock()
{
    auto *body = new QWidget;
    cashier_ = new KvSelect(body);
    // The pick is remembered in a member because render() sets the options and the current value
    // anew each time. Rendering at once lets cashierValue() settle what the select shows.
    connect(cashier_, &KvComboBox::picked, this, [this](const QVariant &v) {
        pickedCashier_ = v.toString();
        render();
    });
    // For display only: openSession() does not hand this time to the model.
    openTime_ = new KvReadOnlyInput(QString(), body);
    openTime_->setToolTip(u"يُضبَط تلقائيًا بتاريخ ووقت الفتح الفعليين"_s);
    opening_ = new KvInput(body);
    opening_->setNumberFilter(true);
    opening_->setValue(u"0.00"_s);
    // Enter and the button start the same coroutine; its busy_ test stops a second start while the
    // password is being asked.
    connect(opening_, &KvInput::submitted, this, [this] { async::detach(openSession()); });
    openButton_ = new KvButton(u"🔓 فتح الجلسة"_s, [this] { async::detach(openSession()); }, body);
    openButton_->setColor(KvBtnColor::green);
    auto *row = fieldRow({field(u"الكاشير:"_s, cashier_, 180, body), field(u"تاريخ الفتح:"_s, openTime_, 160, body),
                          field(u"رصيد افتتاحي (ل.س):"_s, opening_, 140, body), openButton_},
                         body);
    blockLayout(body, row);
    return new KvSection(body, u"🔓 فتح جلسة كاشير جديدة"_s);
}

QWidget *TillScreen::buildMovementBlock()
{
    auto *body = new QWidget;
    kind_ = movementKindSelect(body);
    kind_->setCurrentValue(u"in"_s);
    // For display only, like the opening time: addMovement() passes kind, amount, note and user,
    // but no time.
    moveTime_ = new KvReadOnlyInput(QString(), body);
    moveTime_->setToolTip(u"يُضبَط تلقائيًا بوقت تسجيل الحركة"_s);
    amount_ = new KvInput(body);
    amount_->setNumberFilter(true);
    amount_->setValue(u"0.00"_s);
    note_ = new KvInput(body);
    note_->setHint(u"وصف الحركة..."_s);
    // Enter saves from the amount as well as from the note, so a movement can be entered without
    // the mouse.
    connect(amount_, &KvInput::submitted, this, [this] { async::detach(addMovement()); });
    connect(note_, &KvInput::submitted, this, [this] { async::detach(addMovement()); });
    addButton_ = new KvButton(u"حفظ"_s, [this] { async::detach(addMovement()); }, body);
    addButton_->setColor(KvBtnColor::blue);
    auto *row = fieldRow({field(u"نوع الحركة:"_s, kind_, 110, body), field(u"الوقت:"_s, moveTime_, 160, body),
                          field(u"المبلغ (ل.س):"_s, amount_, 130, body), field(u"البيان:"_s, note_, 260, body),
                          addButton_},
                         body);
    blockLayout(body, row);
    return new KvSection(body, u"➕ تسجيل حركة خزينة"_s);
}

QWidget *TillScreen::buildMovementsGrid()
{
    grid_ = new KvGrid;
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // Eight columns, in the order of the cells that render() appends. The last two hold the edit
    // and delete buttons and the correction of a movement that came from a sale.
    grid_->setColumns({KvColumn{u"#"_s, 1, true, false, 50}, KvColumn{u"الوقت"_s, 1, true, false, 130},
                       KvColumn{u"النوع"_s, 1, false, false, 70}, KvColumn{u"البيان"_s, 1, false, false, {}},
                       KvColumn{u"مبلغ"_s, 1, true, false, 110}, KvColumn{u"الرصيد بعدها"_s, 1, true, false, 110},
                       KvColumn{u"إجراءات"_s, 1, false, false, 105}, KvColumn{u"إجراء"_s, 1, false, false, 90}});
    grid_->setEmptyText(u"لا توجد جلسة مفتوحة — افتح جلسة أولاً"_s);
    auto *wrap = new KvTableWrap(grid_);
    return new KvSection(wrap, u"حركات الجلسة الحالية"_s);
}

QWidget *TillScreen::buildCloseBlock()
{
    auto *body = new QWidget;
    closeTime_ = new KvReadOnlyInput(QString(), body);
    closeTime_->setToolTip(u"يُضبَط تلقائيًا بتاريخ ووقت الإغلاق الفعليين"_s);
    // This field and the difference get a placeholder from render(), not an amount.
    expected_ = new KvReadOnlyInput(QString(), body);
    counted_ = new KvInput(body);
    counted_->setNumberFilter(true);
    counted_->setValue(u"0.00"_s);
    connect(counted_, &KvInput::submitted, this, [this] { async::detach(closeSession()); });
    difference_ = new KvReadOnlyInput(QString(), body);
    closeButton_ = new KvButton(u"🔒 إغلاق الجلسة"_s, [this] { async::detach(closeSession()); }, body);
    closeButton_->setColor(KvBtnColor::red);
    closeNotes_ = new KvInput(body);
    closeNotes_->setHint(u"سبب الفرق إن وُجد..."_s);
    auto *row = fieldRow({field(u"وقت الإغلاق:"_s, closeTime_, 160, body),
                          field(u"الرصيد النظري:"_s, expected_, 150, body),
                          field(u"الرصيد الفعلي (بالعدّ):"_s, counted_, 140, body),
                          field(u"الفرق:"_s, difference_, 150, body), closeButton_},
                         body);
    auto *layout = blockLayout(body, row);
    layout->setSpacing(px(6));
    layout->addWidget(new KvFormRow(u"تفاصيل الفرق (اختياري):"_s, closeNotes_, body));
    auto *section = new KvSection(body, u"🔒 إغلاق الكاشير"_s);
    section->setHeaderColor(QColor::fromRgba(kRed));
    return section;
}

// The log stands apart from render(): its controller loads the pages and is tied to the accounting
// notices and to the model's closed log rows.
QWidget *TillScreen::buildLog()
{
    log_ = new models::KvListToolbarController(this);
    // A copy of the id is captured rather than the screen, so the loader holds no pointer that
    // could dangle.
    const Value pid = model_.pharmacyId();
    log_->setLoader([pid](Record params) { return tillLogPage(pid, std::move(params)); });
    log_->setEmptyText(u"لا توجد إغلاقات مسجّلة بعد"_s);
    log_->setLoadingText(u"جارٍ التحميل..."_s);
    log_->setErrorPrefix(u"خطأ: "_s);
    // Matches one of the page sizes offered by the list below.
    log_->setDefaultPerPage(20);
    log_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    log_->followBooks(model_.closedLogRows());

    auto *list = new KvListToolbar(log_);
    logSearch_ = new KvInput;
    logSearch_->setHint(u"🔍 بحث باسم الكاشير..."_s);
    logSearch_->setMinimumWidth(px(220));
    logSearch_->setMaximumWidth(px(280));
    auto *toolbar = new QWidget;
    auto *tl = new QHBoxLayout(toolbar);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(logSearch_);
    tl->addStretch(1);
    list->setToolbar(toolbar);
    list->setSearchController(logSearch_);
    list->setPerPageOptions({10, 20, 50, 100});
    list->setHeightMode(KvGrid::HeightMode::Unbounded);
    list->setColumns({KvColumn{u"التاريخ"_s, 1, true, false, 130}, KvColumn{u"الكاشير"_s, 1, false, false, 110},
                      KvColumn{u"الرصيد النظري"_s, 1, true, false, 110},
                      KvColumn{u"الرصيد الفعلي"_s, 1, true, false, 110}, KvColumn{u"الفرق"_s, 1, true, false, 100},
                      KvColumn{u"التفاصيل"_s, 1, false, false, {}}});
    list->setRowBuilder([](const Value &item) {
        const acc::TillSessionView s(item.toMap());
        // Counted minus expected: 480 counted against 500 expected gives -20, a shortage in red,
        // while 520 gives 20, a surplus in blue. A difference that isBalanced() accepts stays
        // unstyled and is shown as exactly 0, so a tiny rounding remainder does not appear.
        const double diff = s.actualBalance() - s.currentBalance();
        KvGridCell::TextStyle style;
        if (!TillModel::isBalanced(diff)) {
            style.bold = true;
            style.color = QColor::fromRgba(diff < 0 ? kRed : kBlue);
        }
        return KvGridRow{TillModel::dayMonthTime(s.closeTime()), js::orDash(Value(s.cashierName())),
                         format::money(Value(s.currentBalance())), format::money(Value(s.actualBalance())),
                         KvGridCell::text(format::money(Value(TillModel::isBalanced(diff) ? 0.0 : diff)), style),
                         js::orDash(Value(s.closeNotes()))};
    });
    return new KvSection(list, u"📋 سجل إغلاقات الجلسات"_s);
}

// Rewrites the tiles, the cashier list, the times, the masked close fields and the movements. It
// leaves the opening cash, amount, note, counted cash and closing note alone, so a change in the
// books cannot wipe what the cashier is typing.
void TillScreen::render()
{
    const TillModel::Stats st = model_.stats();
    const double figures[] = {st.opening, st.receipts, st.payments, st.current};
    // The loop runs over the tiles, so there must be no more tiles than figures. Two decimals are
    // kept, so 12.5 shows as 12.50.
    for (int i = 0; i < tiles_.size(); ++i)
        tiles_.at(i)->setValue(js::toFixed(2, figures[i]));

    // Cashiers.
    QList<KvOption> options;
    for (const Value &u : model_.cashiers()) {
        const acc::UserView user(u.toMap());
        options.append(KvOption{user.id(), user.name()});
    }
    // Without staff the select still gets one entry, which explains the lack and carries an empty
    // id.
    if (options.isEmpty())
        options.append(KvOption{QString(), u"لا يوجد موظفون مسجَّلون"_s});
    cashier_->setOptions(options);
    // Set after the options, since the value refers to one of them. openSession() asks
    // cashierValue() with the same two members, so the session goes to the cashier chosen here.
    cashier_->setCurrentValue(model_.cashierValue(pickedCashier_, activeStaffId_));

    // One reading serves the three time fields, so they agree with each other. It moves on with
    // the next render, not with a timer.
    const QString now = nowDisplay();
    openTime_->setValue(now);
    moveTime_->setValue(now);
    closeTime_->setValue(now);
    const bool open = model_.openSession().has_value();
    // The close is blind: nothing tells the expected cash while it is open.
    expected_->setValue(open ? u"🔒 مخفي حتى الإغلاق"_s : u"—"_s);
    // The difference is masked too, because it would give the expected cash away: a count of 480
    // with a difference of -20 means 500.
    difference_->setValue(expected_->text());

    QList<KvGridRow> rows;
    QList<QColor> backgrounds;
    QPointer<TillScreen> self(this);
    for (const TillModel::MovementRow &r : model_.movementRows()) {
        // The opening row is tested first and is blue whatever its direction; otherwise a receipt
        // is green and a payment red.
        KvGridCell badge = KvGridCell::text(r.in ? u"قبض"_s : u"صرف"_s,
                                            {QColor::fromRgba(r.opening ? kBlue : (r.in ? 0xFF2E7D32 : kRed)), true, 0});
        KvGridCell::TextStyle amountStyle;
        if (!r.opening && !r.in)
            amountStyle.color = QColor::fromRgba(kRed);
        KvGridCell actions = KvGridCell::text(r.opening ? u"—"_s : QString());
        KvGridCell extra;
        // A copy, because the button handlers outlive this loop. They act on the movement as it
        // was when the row was drawn.
        const Record m = r.movement;
        const QString id = js::jsStr(acc::TillMovementView(m).idValue());
        // Movements that are neither the opening nor from a sale can be edited and deleted. One
        // from a sale gets a label instead and, in the last column, a button that prepares a
        // counter movement.
        if (!r.opening && !r.fromSale) {
            actions = KvGridCell::widget(u"act-"_s + id, [self, m](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                auto *l = new QHBoxLayout(box);
                l->setContentsMargins(0, 0, 0, 0);
                l->setSpacing(px(4));
                auto *edit = new KvButton(u"✎"_s, [self, m] {
                    if (self)
                        async::detach(self->editMovement(m));
                }, box);
                edit->setSmall(true);
                edit->setBackground(QColor::fromRgba(0xFFFF9800));
                edit->setTooltipText(u"تعديل"_s);
                auto *del = new KvButton(u"🗑"_s, [self, m] {
                    if (self)
                        async::detach(self->deleteMovement(m));
                }, box);
                del->setSmall(true);
                del->setBackground(QColor::fromRgba(0xFFE53935));
                del->setTooltipText(u"حذف"_s);
                l->addWidget(edit);
                l->addWidget(del);
                l->addStretch(1);
                return box;
            });
        } else if (r.fromSale) {
            actions = KvGridCell::text(u"فاتورة بيع"_s, {QColor::fromRgba(0xFF757575), false, 0});
            extra = KvGridCell::widget(u"ctr-"_s + id, [self, m](QWidget *parent) -> QWidget * {
                auto *b = new KvButton(u"↩ تصحيح"_s, [self, m] {
                    if (self)
                        self->prepareCounterMovement(m);
                }, parent);
                b->setSmall(true);
                b->setColor(KvBtnColor::ghost);
                b->setTooltipText(u"تسجيل حركة معاكسة لتصحيح هذه الحركة"_s);
                return b;
            });
        }
        rows.append(KvGridRow{r.number, r.time, badge, r.reason, KvGridCell::text(r.amount, amountStyle), r.balance,
                              actions, extra});
    }
    grid_->setRows(rows);
}

// Changes that do not concern the till are passed over, which spares rebuilding the whole grid.
void TillScreen::onBooksChanged(const acc::BooksChange &change)
{
    if (TillModel::concerns(change))
        render();
}

void TillScreen::toastError(const QString &message)
{
    // An empty message means a refusal without a toast; callers may pass the model's text on
    // unchecked.
    if (!message.isEmpty())
        kvToast(this, message, ToastKind::error);
}

// Uses no member after the wait, so it needs no guard of its own. Callers have to test their own
// pointer once it returns.
QCoro::Task<QString> TillScreen::userName()
{
    const QString pid = js::pidText(model_.pharmacyId());
    QCoro::Task<QString> name = models::CurrentSession::currentUserName(pid);
    co_return co_await name;
}

// Hands the active staff member to the cashier choice and renders again. With no staff member, or
// with the page gone, the page stays as it was.
QCoro::Task<> TillScreen::loadActiveStaff()
{
    QPointer<TillScreen> self(this);
    const QString pid = js::pidText(model_.pharmacyId());
    auto loading = models::StaffAccessStore::instance().load(pid);
    const std::optional<models::ActiveStaff> staff = co_await loading;
    if (!self || !staff)
        co_return;
    activeStaffId_ = staff->id;
    render();
}

// The model runs the check and calls back for the two things that need the page: asking for the
// password and reporting a message. Both callbacks may run after the page has closed, so they test
// the pointer first.
QCoro::Task<bool> TillScreen::checkPassword()
{
    QPointer<TillScreen> self(this);
    // A lambda coroutine reads its captures from the closure object, not from its own frame, so
    // the closure has to live until the prompt is answered.
    auto ask = [self]() -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        auto prompt = kvPrompt(self, u"أدخل كلمة مرور فتح/إغلاق جلسة الكاشير:"_s, true);
        co_return co_await prompt;
    };
    auto report = [self](const QString &message) {
        if (self)
            self->toastError(message);
    };
    auto checking = model_.verifyPassword(ask, report);
    const bool ok = co_await checking;
    // A page that has gone counts as not allowed, even when the password was right.
    co_return ok && self;
}

// Joins the password check and the user's name for edits and deletions. An empty result covers
// both a refusal and a closed page, so callers test their own pointer to tell the two apart.
QCoro::Task<std::optional<QString>> TillScreen::authorizedUser()
{
    QPointer<TillScreen> self(this);
    auto checking = checkPassword();
    const bool allowed = co_await checking;
    if (!self)
        co_return std::nullopt;
    auto naming = userName();
    const QString who = co_await naming;
    if (!self || !allowed)
        co_return std::nullopt;
    co_return who;
}

// Asks the model for a refusal before the password, so nobody types a password for a session that
// cannot be opened.
QCoro::Task<> TillScreen::openSession()
{
    QPointer<TillScreen> self(this);
    if (busy_)
        co_return;
    if (auto refusal = model_.openRefusal()) {
        toastError(*refusal);
        co_return;
    }
    // Set before the wait, because the page keeps handling events while the prompt is open.
    busy_ = true;
    auto checking = checkPassword();
    const bool allowed = co_await checking;
    // Returning without clearing busy_ is right here: the flag was destroyed together with the
    // page.
    if (!self)
        co_return;
    busy_ = false;
    if (!allowed)
        co_return;
    auto naming = userName();
    const QString who = co_await naming;
    if (!self)
        co_return;
    // Cashier and opening cash are read after the waits, so the session opens with what the fields
    // show at this moment. On failure they keep their contents for another try.
    const auto opened = model_.open(model_.cashierValue(pickedCashier_, activeStaffId_), opening_->text(), who);
    if (!opened.isOk()) {
        toastError(opened.msg());
        co_return;
    }
    kvToast(this, u"تم فتح جلسة كاشير"_s, ToastKind::ok);
    render();
}

// Needs no password, unlike correcting or deleting a movement. The fields are read once the name
// is known; a refusal leaves them filled, while success resets amount and note and keeps the
// chosen kind.
QCoro::Task<> TillScreen::addMovement()
{
    QPointer<TillScreen> self(this);
    auto naming = userName();
    const QString who = co_await naming;
    if (!self)
        co_return;
    const auto added = model_.addMovement(kind_->currentValue().toString(), amount_->text(), note_->text(), who);
    if (!added.isOk()) {
        toastError(added.msg());
        co_return;
    }
    kvToast(this, u"أُضيفت الحركة"_s, ToastKind::ok);
    amount_->setValue(u"0.00"_s);
    note_->setValue(QString());
    render();
}

// Only fills the movement form; nothing is recorded until the user saves it through addMovement().
// The amount is focused and selected, so typing replaces it.
void TillScreen::prepareCounterMovement(const Record &movement)
{
    const TillModel::MovementDraft d = TillModel::counterMovementDraft(movement);
    kind_->setCurrentValue(d.kind);
    amount_->setValue(d.amount);
    note_->setValue(d.reason);
    amount_->setFocus(Qt::OtherFocusReason);
    amount_->selectAll();
}

// The movement is taken by value, because the handler that passed it may be destroyed with its row
// while this coroutine waits.
QCoro::Task<> TillScreen::editMovement(Record movement)
{
    QPointer<TillScreen> self(this);
    if (busy_)
        co_return;
    busy_ = true;
    // Corrections of recorded cash need whoever may open and close the drawer.
    auto authorizing = authorizedUser();
    const std::optional<QString> user = co_await authorizing;
    if (!self)
        co_return;
    busy_ = false;
    if (!user)
        co_return;
    const QString who = *user;
    // Looked up after the password, since the session may have been closed in the meantime; with
    // none open there is nothing to correct.
    const auto session = model_.openSession();
    if (!session)
        co_return;
    const Value sessionId = acc::TillSessionView(*session).idValue();
    const acc::TillMovementView shown(movement);
    const Value movementId = shown.idValue();
    KvModalBody body = [self, shown, sessionId, movementId, who](KvDialogOverlay *dialog) -> QWidget * {
        auto *box = new QWidget(dialog);
        auto *layout = new QVBoxLayout(box);
        auto *kind = movementKindSelect(box);
        // Anything that is not a payment is offered as a receipt.
        kind->setCurrentValue(shown.isOut() ? acc::TillMovementView::outType() : acc::TillMovementView::inType());
        auto *amount = new KvInput(box);
        amount->setObjectName(u"tillEditAmount"_s);
        amount->setNumberFilter(true);
        amount->setValue(js::jsNumberText(shown.amount()));
        auto *note = new KvInput(box);
        note->setValue(shown.reasonIfText());
        layout->addWidget(new KvFormRow(u"نوع الحركة:"_s, kind, box));
        layout->addWidget(new KvFormRow(u"المبلغ (ل.س):"_s, amount, box));
        layout->addWidget(new KvFormRow(u"البيان:"_s, note, box));
        QPointer<KvDialogOverlay> dlg(dialog);
        // A refused edit is reported on the dialog, which stays open with its values. A successful
        // one is reported on the page, because the dialog closes straight after.
        layout->addWidget(kvModalFooter(box, [self, dlg, kind, amount, note, sessionId, movementId, who] {
            if (!self || !dlg)
                return;
            const auto edited = self->model().editMovement(sessionId, movementId, kind->currentValue().toString(),
                                                           amount->text(), note->text(), who);
            if (!edited.isOk()) {
                if (!edited.msg().isEmpty())
                    kvToast(dlg, edited.msg(), ToastKind::error);
                return;
            }
            kvToast(self, u"تم التحديث"_s, ToastKind::ok);
            dlg->closeWith(true);
        }));
        // The amount is what a correction changes: the caret waits there
        // once the dialog is shown (focus given before that goes nowhere).
        dialog->setInitialFocus(amount);
        return box;
    };
    auto dialog = kvModal<bool>(this, std::move(body), u"تعديل حركة خزينة"_s, QColor::fromRgba(0xFFFF9800), 420);
    co_await dialog;
    // The dialog's result is not looked at: the page renders after a cancelled edit as well, which
    // does no harm.
    if (self)
        render();
}

// The question comes before the password, so changing one's mind costs no typing. busy_ is held
// across both and cleared on each way out that leaves the page alive.
QCoro::Task<> TillScreen::deleteMovement(Record movement)
{
    QPointer<TillScreen> self(this);
    if (busy_)
        co_return;
    busy_ = true;
    auto confirming = kvConfirm(this, u"حذف هذه الحركة؟"_s);
    const bool confirmed = co_await confirming;
    if (!self)
        co_return;
    if (!confirmed) {
        busy_ = false;
        co_return;
    }
    auto authorizing = authorizedUser();
    const std::optional<QString> who = co_await authorizing;
    if (!self)
        co_return;
    busy_ = false;
    if (!who)
        co_return;
    const auto removed = model_.deleteMovement(acc::TillMovementView(movement).idValue(), *who);
    // A refusal renders too, so the rows are brought back in line with the model.
    if (!removed.isOk()) {
        toastError(removed.msg());
        render();
        co_return;
    }
    kvToast(this, u"تم الحذف"_s, ToastKind::ok);
    render();
}

// Runs in a fixed order: pin the session, check the password, take the count, confirm it, look up
// the name, close.
QCoro::Task<> TillScreen::closeSession()
{
    QPointer<TillScreen> self(this);
    if (busy_)
        co_return;
    // The session is pinned before the first wait and close() receives its id, so a different
    // session opened in the meantime is not closed by mistake.
    const auto pinned = model_.closeStart();
    if (!pinned.isOk()) {
        toastError(pinned.msg());
        co_return;
    }
    busy_ = true;
    auto checking = checkPassword();
    const bool allowed = co_await checking;
    if (!self)
        co_return;
    if (!allowed) {
        busy_ = false;
        co_return;
    }
    // Read once and kept: the question and close() get the same text, even if the field changes
    // while the question is open.
    const QString counted = counted_->text();
    auto confirming = kvConfirm(this, TillModel::closeConfirmText(counted));
    const bool confirmed = co_await confirming;
    if (!self)
        co_return;
    auto naming = userName();
    const QString who = co_await naming;
    if (!self)
        co_return;
    busy_ = false;
    // The answer is tested only after busy_ is cleared, so declining leaves the page ready for
    // another try.
    if (!confirmed)
        co_return;
    const auto closed = model_.close(acc::TillSessionView(pinned.value()).idValue(), counted, closeNotes_->text(), who);
    if (!closed.isOk()) {
        toastError(closed.msg());
        render();
        co_return;
    }
    // A close with a difference has still succeeded; the error style only draws attention to the
    // message. The closing note is emptied so that it does not carry over to the next session.
    kvToast(this, closed.value().message, closed.value().balanced ? ToastKind::ok : ToastKind::error);
    closeNotes_->setValue(QString());
    render();
}

} // namespace vamlor::ui
