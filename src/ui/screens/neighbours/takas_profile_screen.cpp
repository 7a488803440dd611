/*
 * Shows one neighbouring pharmacy's card as a page and passes what the user does to a
 * NeighbourCard model. Edits in the text fields go straight into the model's text members, and
 * buttons, Enter and picks call its methods. Most of those calls return an Outcome, which tell()
 * turns into a toast or a change of page. render() then copies the model's state back into the
 * widgets, so the model holds the state and the widgets only mirror it. The constructor must build
 * every section before the first render(), which uses their pointers unchecked.
 */
#include "ui/screens/neighbours/takas_profile_screen.h"

#include "acc/acc_notifiers.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_datalist_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::NeighbourCard;
namespace pw = purchasing;

namespace {

// Red marks a balance whose tone is ours and a tally remainder still outstanding; green marks a
// balance whose tone is theirs.
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kGreen(0x43, 0xA0, 0x47);

// Copies value and label into the kit's option type, keeping the card's order; an empty list gives
// an empty result.
QList<KvOption> optionsOf(const QList<NeighbourCard::Option> &options)
{
    QList<KvOption> out;
    for (const NeighbourCard::Option &o : options)
        out.append({o.value, o.label});
    return out;
}

// The order must match the cells render() appends for a tally row: name, sent, returned,
// remaining. Moving a column here means moving its cell there.
QList<models::KvColumn> tallyColumns()
{
    return {{u"الصنف"_s, 1, false, false, std::nullopt}, {u"صادر"_s, 1, true, false, 100},
            {u"وارد"_s, 1, true, false, 100}, {u"متبقٍّ"_s, 1, true, false, 100}};
}

// Five columns for the five cells of a statement row in render(): date, badge with detail, debit,
// credit, balance.
QList<models::KvColumn> statementColumns()
{
    return {{u"التاريخ"_s, 1, true, false, 110}, {u"البيان"_s, 1, false, false, std::nullopt},
            {u"مدين (دَين جديد)"_s, 1, true, false, 110}, {u"دائن (تسديد)"_s, 1, true, false, 110},
            {u"الرصيد"_s, 1, true, false, 120}};
}

KvGrid *gridOf(const QList<models::KvColumn> &columns)
{
    auto *grid = new KvGrid;
    grid->setColumns(columns);
    grid->setHeightMode(KvGrid::HeightMode::Unbounded);
    return grid;
}

} // namespace

TakasProfileScreen::TakasProfileScreen(js::Value pharmacyId, const QString &neighbourId, QWidget *parent)
    : QWidget(parent), card_(std::move(pharmacyId), neighbourId)
{
    // The texts given here are placeholders; the render() at the end of the constructor replaces
    // both.
    openItems_ = new KvStat(QColor(0x8E44AD), u"💊"_s, u"أصناف غير مسدَّدة"_s, u"0"_s);
    lastTxn_ = new KvStat(QColor(0x2A75C6), u"📅"_s, u"آخر معاملة"_s, u"—"_s);
    auto *stats = new KvStats;
    stats->setTiles({openItems_, lastTxn_});

    auto *sendSection = new KvSection(buildEntry(send_, true), u"📤 إرسال أدوية من مخزونك كدَين على هذه الصيدلية"_s);
    auto *returnSection = new KvSection(buildEntry(return_, false), u"📥 استلام إرجاع أصناف من هذه الصيدلية"_s);
    tally_ = gridOf(tallyColumns());
    statement_ = gridOf(statementColumns());
    // buildCard() and buildCash() run while this list is put together, so the name, phone, balance
    // and cash pointers stay null until this statement. Code that needs them belongs after it.
    pw::showSections(this, {new KvSection(buildCard(), u"🏥 كرت الصيدلية المجاورة"_s), stats, sendSection,
                            returnSection, new KvSection(buildCash(), u"💵 تسديد نقدي بدلاً من إعادة الدواء"_s),
                            new KvSection(new KvTableWrap(tally_), u"📋 سجل الأصناف — الصادر مقابل الوارد"_s),
                            new KvSection(new KvTableWrap(statement_), u"📒 كشف الحساب المالي"_s)});

    // Book changes made elsewhere redraw the page too, but only those the card says concern it.
    // Text being typed survives such a redraw, because each edit is already stored in the card.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (NeighbourCard::concerns(change))
                    render();
            });
    render();
    focusOnShow(name_->input());
}

TakasProfileScreen::~TakasProfileScreen()
{
    // The focus leaves the phone while the page's widgets go, after the card
    // they would write to is gone.
    disconnect(focusWatch_);
}

QWidget *TakasProfileScreen::buildCard()
{
    name_ = new KvDatalistInput;
    name_->setHint(u"اكتب اسم صيدلية جديدة أو موجودة..."_s);
    connect(name_->input(), &QLineEdit::textEdited, this, [this](const QString &t) { card_.nameText = t; });
    // Typing only stores the text, while picking an entry also commits the name and reports the
    // outcome.
    connect(name_, &KvDatalistInput::picked, this, [this](const QString &text) {
        card_.nameText = text;
        tell(card_.commitName(text));
    });
    phone_ = new KvInput;
    connect(phone_, &QLineEdit::textEdited, this, [this](const QString &t) { card_.phoneText = t; });
    // Enter leaves the field, which stores the phone.
    connect(phone_, &KvInput::submitted, this, [this] { focusNextChild(); });
    // Watches the focus of the whole application, since the card must hear both when the phone
    // field gains it and when it loses it. The connection is kept in focusWatch_ so that the
    // destructor can cut it early.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == phone_)
            card_.phoneFocused();
        else if (old == phone_)
            tell(card_.phoneLeft());
    });
    balance_ = new KvReadOnlyInput;
    balance_->setBold(true);
    return pw::row({pw::labeled(u"اسم الصيدلية:"_s, name_), pw::labeled(u"الجوال:"_s, phone_),
                    pw::labeled(u"الرصيد الحالي:"_s, balance_)});
}

// Builds the form for one direction: the entry fields, the staged lines under them, then the
// submit button. It fills the given row for render() to use, while the handlers capture the
// sending flag and pick the matching card methods by it.
QWidget *TakasProfileScreen::buildEntry(EntryRow &row, bool sending)
{
    row.select = new KvSelect;
    row.qty = pw::numberInput(QString(), 90);
    row.unit = pw::numberInput(QString());
    // These point into card_, a member of this same screen. They are chosen once, so the edit
    // handlers need no test of the direction.
    QString *qtyText = sending ? &card_.sendQtyText : &card_.returnQtyText;
    QString *unitText = sending ? &card_.sendUnitText : &card_.returnUnitText;
    connect(row.qty, &QLineEdit::textEdited, this, [qtyText](const QString &t) { *qtyText = t; });
    connect(row.unit, &QLineEdit::textEdited, this, [unitText](const QString &t) { *unitText = t; });
    connect(row.select, &KvComboBox::picked, this, [this, sending](const QVariant &v) {
        if (sending)
            card_.chooseSend(v.toString());
        else
            card_.chooseReturn(v.toString());
        // A pick has no outcome to report, so the redraw is called directly instead of through
        // tell().
        render();
    });
    row.add = pw::button(u"+ أضف للقائمة"_s, KvBtnColor::ghost, [this, sending] {
        tell(sending ? card_.addSend() : card_.addReturn());
    });
    // Enter in the quantity or the unit value stages the line just as the add button does.
    auto add = [this, sending] { tell(sending ? card_.addSend() : card_.addReturn()); };
    connect(row.qty, &KvInput::submitted, this, add);
    connect(row.unit, &KvInput::submitted, this, add);
    row.staged = new QWidget;
    auto *stagedLayout = new QVBoxLayout(row.staged);
    stagedLayout->setContentsMargins(0, 0, 0, 0);
    stagedLayout->setSpacing(px(4));
    // Submitting takes the whole staged list, not the fields above it; render() keeps this button
    // disabled while the list is empty.
    row.submit = sending ? pw::button(u"📤 إرسال الكل كدَين"_s, KvBtnColor::green, [this] { tell(card_.submitSend()); })
                         : pw::button(u"📥 استلام الكل"_s, KvBtnColor::blue, [this] { tell(card_.submitReturn()); });

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(8));
    auto *entry = new QWidget;
    auto *h = new QHBoxLayout(entry);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(10));
    h->addWidget(pw::labeled(sending ? u"الصنف من مخزونك"_s : u"الصنف المُرجَع (من غير المسدَّد)"_s, row.select), 2);
    h->addWidget(pw::labeled(u"الكمية"_s, row.qty));
    h->addWidget(pw::labeled(u"قيمة الوحدة (تكلفة تلقائيًا، أو عدِّلها يدويًا)"_s, row.unit), 1);
    h->addWidget(row.add, 0, Qt::AlignBottom);
    v->addWidget(entry);
    v->addWidget(row.staged);
    v->addWidget(pw::row({row.submit}, true));
    return body;
}

// Enter in either field does the same as the button. render() never disables this button, so
// submitCash() is also called when the amount is empty, and its outcome decides what the user
// sees.
QWidget *TakasProfileScreen::buildCash()
{
    cashAmount_ = pw::numberInput(QString());
    cashNotes_ = new KvInput;
    connect(cashAmount_, &QLineEdit::textEdited, this, [this](const QString &t) { card_.cashAmountText = t; });
    connect(cashNotes_, &QLineEdit::textEdited, this, [this](const QString &t) { card_.cashNotesText = t; });
    cash_ = pw::button(u"💵 تسجيل التسديد"_s, KvBtnColor::green, [this] { tell(card_.submitCash()); });
    connect(cashAmount_, &KvInput::submitted, this, [this] { tell(card_.submitCash()); });
    connect(cashNotes_, &KvInput::submitted, this, [this] { tell(card_.submitCash()); });
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(px(10));
    h->addWidget(pw::labeled(u"المبلغ المستلَم:"_s, cashAmount_), 1);
    h->addWidget(pw::labeled(u"ملاحظات (اختياري):"_s, cashNotes_), 2);
    h->addWidget(cash_, 0, Qt::AlignBottom);
    return row;
}

// Every outcome but go ends in a redraw, even none, because the card's state may have changed
// without a message. For go the text is a route for the router, not something to show.
void TakasProfileScreen::tell(const NeighbourCard::Outcome &outcome)
{
    using Kind = NeighbourCard::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::none:
        break;
    case Kind::ok:
        kvToast(this, outcome.text, ToastKind::ok);
        break;
    case Kind::error:
        kvToast(this, outcome.text, ToastKind::error);
        break;
    case Kind::go:
        // The other card opens as a page of its own; this one goes away.
        Router::instance().go(outcome.text);
        return;
    }
    render();
}

// Rebuilds the staged rows only when their texts differ from those drawn last, so a redraw for
// another reason leaves the existing buttons and their focus alone.
void TakasProfileScreen::renderStaged(EntryRow &row, const QList<models::StagedLine> &lines, bool sending)
{
    // The container itself remembers the drawn texts in a dynamic property. Before the first run
    // the property is invalid, which the test below tells apart from a stored empty list.
    const QVariant shown = row.staged->property("lines");
    QStringList texts;
    for (const models::StagedLine &l : lines)
        texts.append(NeighbourCard::stagedText(l));
    if (shown.toStringList() == texts && shown.isValid())
        return;
    row.staged->setProperty("lines", texts);
    // Only the direct children are deleted, as each line takes its own label and button with it.
    // The layout is not a widget, so it stays for the new lines.
    qDeleteAll(row.staged->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto *line = new QWidget(row.staged);
        line->setObjectName(u"stagedLine"_s);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(u"#stagedLine { background: #f4f7fb; border-radius: 4px; }"_s);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(px(8), px(4), px(8), px(4));
        h->addWidget(pw::text(texts.at(i)), 1);
        // The captured index is the line's position when drawn. With three lines, removing index 1
        // leaves two texts, so the list is rebuilt and the last line's button now carries 1
        // instead of 2.
        KvButton *remove = pw::button(u"✖"_s, KvBtnColor::red, [this, i, sending] {
            if (sending)
                card_.removeSendLine(i);
            else
                card_.removeReturnLine(i);
            (sending ? send_ : return_).add->setFocus(Qt::OtherFocusReason);
            // The focus moves to the add button first, because this redraw deletes the row whose
            // button was just clicked.
            render();
        }, true);
        remove->setTooltipText(u"إزالة من القائمة"_s);
        h->addWidget(remove);
        row.staged->layout()->addWidget(line);
    }
}

// Copies the whole card into the widgets. The edit handlers listen to textEdited, which Qt emits
// for user edits and not for text set by code, so filling the fields does not write back into the
// card.
void TakasProfileScreen::render()
{
    name_->setOptions(card_.cardNames());
    name_->input()->setValue(card_.nameText);
    phone_->setValue(card_.phoneText);
    const NeighbourCard::Balance b = card_.balance();
    balance_->setValue(b.text);
    // Any tone other than ours or theirs passes no colour, which also clears the one from an
    // earlier balance.
    balance_->setTextColor(b.tone == NeighbourCard::Tone::ours     ? std::optional<QColor>(kRed)
                           : b.tone == NeighbourCard::Tone::theirs ? std::optional<QColor>(kGreen)
                                                                   : std::nullopt);
    openItems_->setValue(card_.openItemsText());
    lastTxn_->setValue(card_.lastTxnText());

    // The options go in before the pick, since the pick refers to one of them.
    send_.select->setOptions(optionsOf(card_.sendOptions()));
    send_.select->setCurrentValue(card_.sendPick());
    send_.qty->setValue(card_.sendQtyText);
    send_.unit->setValue(card_.sendUnitText);
    renderStaged(send_, card_.sendLines(), true);
    send_.submit->setEnabled(!card_.sendLines().isEmpty());

    return_.select->setOptions(optionsOf(card_.returnOptions()));
    return_.select->setCurrentValue(card_.returnPick());
    return_.qty->setValue(card_.returnQtyText);
    return_.unit->setValue(card_.returnUnitText);
    renderStaged(return_, card_.returnLines(), false);
    return_.submit->setEnabled(!card_.returnLines().isEmpty());

    cashAmount_->setValue(card_.cashAmountText);
    cashNotes_->setValue(card_.cashNotesText);

    QList<KvGridRow> tallyRows;
    for (const NeighbourCard::TallyRow &r : card_.tally()) {
        // Starts plain for each row; only the remaining cell of an outstanding item turns red and
        // bold.
        KvGridCell::TextStyle style;
        if (r.outstanding) {
            style.color = kRed;
            style.bold = true;
        }
        tallyRows.append({r.name, r.sent, r.returned, KvGridCell::text(r.remaining, style)});
    }
    tally_->setEmptyText(card_.tallyEmptyText());
    tally_->setRows(tallyRows);

    QList<KvGridRow> statementRows;
    for (const NeighbourCard::StatementRow &r : card_.statement()) {
        const bool send = r.badgeKind == NeighbourCard::Badge::send;
        const QString badge = r.badge;
        // The factory captures its data by value, so it does not depend on the loop variable. The
        // string joins both drawn texts: badge A with detail B gives "b:A|B".
        KvGridCell what = KvGridCell::widget(u"b:"_s + badge + u'|' + r.detail, [badge, send, r](QWidget *parent) {
            auto *holder = new QWidget(parent);
            auto *h = new QHBoxLayout(holder);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(px(6));
            h->addWidget(KvBadge::of(badge, send ? KvBadgeKind::red : KvBadgeKind::green));
            h->addWidget(pw::text(r.detail), 1);
            return holder;
        });
        statementRows.append({r.date, what, r.debit, r.credit, r.balance});
    }
    statement_->setEmptyText(card_.statementEmptyText());
    statement_->setRows(statementRows);
}

} // namespace vamlor::ui
