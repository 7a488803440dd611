/*
 * Shows the loyalty programme's settings, totals, customer balances and points log, and runs the
 * redemption of a customer's points. The inputs write straight into the screen's model, which
 * stores them only when the save button calls saveSettings. Both lists ask the same model for
 * their rows through their own controllers, and a balance row's button opens the redemption dialog
 * with a copy of that model. A finished redemption comes back through a callback to render(),
 * which refreshes the tiles and both lists.
 */
#include "ui/screens/customers/loyalty_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/activity_view.h"
#include "acc/views/customer_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_widgets.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::KvColumn;
using models::LoyaltyModel;
using models::ToastKind;

LoyaltyScreen::LoyaltyScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(pid_)
{
    QVBoxLayout *column = customers::pageColumn(this);
    // The tiles need the body as their parent, and pageColumn returns only its layout.
    QWidget *body = column->parentWidget();

    // Settings.
    auto *settings = new QWidget;
    auto *settingsColumn = new QVBoxLayout(settings);
    auto *row = new QHBoxLayout;
    row->setSpacing(px(10));
    auto *enabled = new KvSelect;
    enabled->setOptions({{u"1"_s, u"مفعَّل"_s}, {u"0"_s, u"متوقّف"_s}});
    enabled->setCurrentValue(model_.enabled);
    // An invalid pick leaves the model as it was. Writing the model's value back afterwards keeps
    // the select and the model in agreement in either case.
    connect(enabled, &KvSelect::picked, this, [this, enabled](const QVariant &v) {
        if (v.isValid())
            model_.enabled = v.toString();
        enabled->setCurrentValue(model_.enabled);
    });
    row->addWidget(new KvField(u"تفعيل البرنامج:"_s, enabled), 0, Qt::AlignBottom);
    auto *rate = new KvInput;
    rate->setNumberFilter(true);
    rate->setValue(model_.rate);
    // Connected after setValue, so the initial fill does not pass through this handler. From here
    // each keystroke changes the model in memory, and nothing is stored until the save button is
    // pressed.
    connect(rate, &QLineEdit::textChanged, this, [this](const QString &t) { model_.rate = t; });
    row->addWidget(new KvField(u"نقطة لكل ل.س من المبيعات:"_s, rate), 1, Qt::AlignBottom);
    auto *redeem = new KvInput;
    redeem->setNumberFilter(true);
    redeem->setValue(model_.redeemValue);
    connect(redeem, &QLineEdit::textChanged, this, [this](const QString &t) { model_.redeemValue = t; });
    row->addWidget(new KvField(u"قيمة النقطة عند الاستبدال (ل.س):"_s, redeem), 1, Qt::AlignBottom);
    // A refused save shows the model's message and stops, leaving the typed values in place. After
    // a successful one the page is rendered again, because the tiles and the cash column are
    // computed from the model.
    auto *save = new KvButton(u"💾 حفظ الإعدادات"_s, [this] {
        const acc::OpResult<QString> saved = model_.saveSettings();
        if (!saved) {
            kvToast(this, saved.msg(), ToastKind::error);
            return;
        }
        kvToast(this, saved.value(), ToastKind::ok);
        render();
    });
    save->setColor(KvBtnColor::green);
    row->addWidget(save, 0, Qt::AlignBottom);
    settingsColumn->addLayout(row);
    auto *note = customers::plainLabel(
        u"تُكسَب النقاط تلقائيًا فقط لعميل مسجَّل عند إتمام فاتورة بيع (لا لبيع نقدي بلا عميل)."_s, 12);
    note->setStyleSheet(u"color: #777777;"_s);
    settingsColumn->addWidget(note);
    column->addWidget(new KvSection(settings, u"🎁 برنامج نقاط الولاء — إعدادات (تحكّم المالك)"_s));

    tiles_ = new StatTilesView(body);
    column->addWidget(tiles_);

    // Balances.
    const LoyaltyModel *m = &model_;
    // The row function reads the model through a pointer to the member, so it works with the
    // current settings and not with a copy taken at construction.
    balances_ = customers::searchedList(balancesController_, u"لا يوجد عملاء لديهم نقاط ولاء حاليًا"_s,
                                        u"🔍 بحث بالاسم أو الجوال..."_s,
                                        [m](const QString &q) { return m->balances(q); });
    balances_->setColumns({KvColumn{u"العميل"_s, 1, false, false, {}}, KvColumn{u"الجوال"_s, 1, true, false, 140},
                           KvColumn{u"رصيد النقاط"_s, 1, true, false, 110},
                           KvColumn{u"القيمة النقدية"_s, 1, true, false, 130}, KvColumn{u"إجراءات"_s, 1, false, false, 120}});
    // Buttons and dialog callbacks built below can run after the screen is gone. The QPointer
    // turns null then, and they test it before using the screen.
    const QPointer<LoyaltyScreen> self = this;
    balances_->setRowBuilder([self, m](const js::Value &item) {
        const acc::CustomerView c(item.toMap());
        const qint64 points = c.loyaltyPoints();
        KvGridRow r;
        // The name as stored, as this list has always shown it.
        r.append(KvGridCell(js::jsStr(c.raw(acc::CustomerView::kName))));
        r.append(KvGridCell(c.hasPhone() ? c.phone() : u"—"_s));
        KvGridCell::TextStyle bold;
        bold.bold = true;
        r.append(KvGridCell::text(QString::number(points), bold));
        // The cash value is points times the value of one point: 120 points at a unit value of 5
        // give 600, which money() then formats.
        r.append(KvGridCell(format::money(js::Value(double(points) * m->unitValue()))));
        const js::Value id = c.idValue();
        // The text passed with the cell contains the customer's id, so it differs from one
        // customer to the next. The id is captured by value, since the row item is not kept.
        r.append(KvGridCell::widget(u"redeem:"_s + js::jsStr(id), [self, m, id](QWidget *parent) -> QWidget * {
            auto *b = new KvButton(u"🎁 استبدال"_s, parent);
            b->setColor(KvBtnColor::ghost);
            b->setSmall(true);
            // The test of self also protects m, which points into the screen. The dialog receives
            // *m by value and so works on its own copy of the model, while the callback tests self
            // again because the screen may have closed in the meantime.
            b->setOnPressed([self, m, id] {
                if (self)
                    async::detach(RedeemPointsDialog::open(self, *m, id, [self] {
                        if (self)
                            self->render();
                    }));
            });
            return b;
        }));
        return r;
    });
    column->addWidget(new KvSection(new KvTableWrap(balances_), u"أرصدة نقاط العملاء"_s));

    // Log.
    log_ = customers::searchedList(logController_, u"لا يوجد نشاط مسجّل بعد"_s, u"🔍 بحث بالتفاصيل..."_s,
                                   [m](const QString &q) { return m->log(q); });
    log_->setColumns({KvColumn{u"الوقت"_s, 1, true, false, 140}, KvColumn{u"النوع"_s, 1, false, false, 140},
                      KvColumn{u"التفاصيل"_s, 1, false, false, {}}});
    log_->setRowBuilder([](const js::Value &item) {
        const acc::ActivityView e(item.toMap());
        const js::Value at = e.at();
        // The log lists only entries with an action.
        const QString action = e.action();
        // The colour is chosen from the action's wording: an action containing "استبدال"
        // (redemption) is orange, and any other, such as earning points, is green. Changing that
        // word where the log entries are written would turn redemptions green here.
        const KvBadgeKind kind = action.contains(u"استبدال"_s) ? KvBadgeKind::orange : KvBadgeKind::green;
        KvGridRow r;
        r.append(KvGridCell(js::shortDate(at) + u" "_s + js::shortTime(at)));
        r.append(KvGridCell::widget(u"action:"_s + action, [action, kind](QWidget *parent) -> QWidget * {
            return KvBadge::of(action, kind, parent);
        }));
        const QString details = e.details();
        r.append(KvGridCell(details.isEmpty() ? u"—"_s : details));
        return r;
    });
    column->addWidget(new KvSection(new KvTableWrap(log_), u"📜 سجل حركات النقاط (كسب واستبدال)"_s));
    column->addStretch(1);

    // The tiles receive a function and not ready figures, so they can compute them from the model
    // whenever they need them.
    tiles_->followBooks([this] { return model_.tiles(); });
}

// The tiles are updated at once, while the two list reloads are detached and may finish after this
// returns. The settings inputs are not touched, so text typed there but not yet saved survives a
// render.
void LoyaltyScreen::render()
{
    tiles_->setFigures(model_.tiles());
    async::detach(balancesController_.reload());
    async::detach(logController_.reload());
}

// The entry starts with the customer's whole balance, so confirming without typing redeems
// everything: a balance of 80 puts "80" in the field and previews that amount. The preview label
// is built from the same redeem_ record that save() later passes to the model.
RedeemPointsDialog::RedeemPointsDialog(KvDialogOverlay *dialog, LoyaltyModel model, LoyaltyModel::Redeem redeem)
    : QWidget(dialog), dialog_(dialog), model_(std::move(model)), redeem_(std::move(redeem))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(8));
    column->addWidget(customers::plainLabel(LoyaltyModel::redeemHeadline(redeem_), 13, this));
    entry_ = new KvInput(this);
    entry_->setNumberFilter(true);
    entry_->setValue(QString::number(redeem_.balance));
    column->addWidget(new KvFormRow(u"عدد النقاط المُستبدَلة:"_s, entry_, this));
    auto *preview = customers::plainLabel(LoyaltyModel::preview(redeem_, entry_->text()), 13, this);
    preview->setObjectName(u"redeemPreview"_s);
    preview->setStyleSheet(u"color: #43A047; font-weight: bold;"_s);
    column->addWidget(preview);
    connect(entry_, &QLineEdit::textChanged, this,
            [this, preview](const QString &t) { preview->setText(LoyaltyModel::preview(redeem_, t)); });
    // Submitting the field and pressing the footer's button take the same path through save().
    connect(entry_, &KvInput::submitted, this, [this] { save(); });
    column->addWidget(kvModalFooter(this, [this] { save(); }));
    dialog_->setInitialFocus(entry_);
}

// The typed text goes to the model unparsed, and the model decides whether it is acceptable. On
// refusal the dialog stays open with the entry intact, so the user can correct it. On success the
// toast comes first, and closeWith(true) then gives open() the result it is waiting for.
void RedeemPointsDialog::save()
{
    const acc::OpResult<QString> done = model_.redeem(redeem_, entry_->text());
    if (!done) {
        kvToast(this, done.msg(), ToastKind::error);
        return;
    }
    kvToast(this, done.value(), ToastKind::ok);
    dialog_->closeWith(true);
}

// The model, the id and the callback are taken by value because a coroutine keeps its own copies
// of them while it is suspended. References to the caller's objects could dangle before the dialog
// closes.
QCoro::Task<> RedeemPointsDialog::open(QWidget *context, LoyaltyModel model, js::Value customerId,
                                       std::function<void()> onDone)
{
    const acc::OpResult<LoyaltyModel::Redeem> r = model.openRedeem(customerId);
    if (!r) {
        // A refusal without a message ends quietly, with neither a toast nor a dialog.
        if (!r.msg().isEmpty())
            kvToast(context, r.msg(), ToastKind::error);
        co_return;
    }
    const LoyaltyModel::Redeem redeem = r.value();
    // The builder captures copies, so the dialog it creates depends on nothing that belongs to the
    // calling screen.
    KvModalBody body = [model, redeem](KvDialogOverlay *dialog) -> QWidget * {
        return new RedeemPointsDialog(dialog, model, redeem);
    };
    const std::optional<bool> done =
        co_await kvModal<bool>(context, body, LoyaltyModel::redeemTitle(redeem), QColor(0xFF43A047));
    // The optional is empty when the dialog ends without a result, so both it and its value are
    // tested. Only closeWith(true) from save() leads to onDone, and a cancelled dialog causes no
    // refresh.
    if (done && *done && onDone)
        onDone();
}

} // namespace vamlor::ui
