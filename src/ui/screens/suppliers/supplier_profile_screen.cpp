/*
 * Shows one supplier's card, figures, payment form and account statement. The constructor builds
 * the widgets and ends with render, which fills the card and tiles from the model and runs again
 * after a payment or a change in the books that concerns the page. The form's handlers write each
 * edit into the model, so payNow works from the model and not from the fields. The statement is
 * loaded only when the supplier is found; otherwise an empty grid asks for a pick. Picking another
 * supplier goes through the router instead of changing this page in place.
 */
#include "ui/screens/suppliers/supplier_profile_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/statement_line_view.h"
#include "acc/views/supplier_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/kit/statement_cells.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::SupplierProfileModel;
namespace pw = purchasing;

namespace {

// Used by the statement list and by the empty grid, so the headings are the same with or without a
// supplier. The row builder fills the six columns in this order. The type column gets its width
// from the set of type labels, so that their badges fit.
QList<models::KvColumn> supplierStatementColumns()
{
    return {{u"التاريخ"_s, 1, true, false, 100},
            {u"النوع"_s, 1, false, false, KvBadge::columnUnits(models::StatementCells::supplierTypes(), 100)},
            {u"البيان"_s, 1, false, false, std::nullopt}, {u"مدين"_s, 1, true, false, 110},
            {u"دائن"_s, 1, true, false, 110}, {u"الرصيد"_s, 1, true, false, 110}};
}

} // namespace

SupplierProfileScreen::SupplierProfileScreen(js::Value pharmacyId, const QString &supplierId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId), supplierId),
      statement_(new models::KvListToolbarController(this))
{
    // Card.
    avatar_ = pw::text(u"🏢"_s, false, 30);
    // The cast relies on pw::text handing back a QLabel.
    static_cast<QLabel *>(avatar_)->setAlignment(Qt::AlignCenter);
    avatar_->setStyleSheet(u"background: #dbeafe; border-radius: 8px;"_s);
    avatar_->setFixedHeight(px(70));
    name_ = new KvReadOnlyInput;
    contact_ = new KvReadOnlyInput;
    mobile_ = new KvReadOnlyInput;
    phone_ = new KvReadOnlyInput;
    address_ = new KvReadOnlyInput;
    owed_ = new KvReadOnlyInput;
    owed_->setBold(true);
    select_ = new KvSelect;
    QList<KvOption> options;
    const auto labels = model_.selectOptions();
    for (const auto &[value, label] : labels)
        options.append({value, label});
    select_->setOptions(options);
    // An id that matches no supplier leaves the select without a choice, in keeping with the empty
    // grid below.
    select_->setCurrentValue(model_.supplier() ? supplierId : QString());
    // The select and the avatar share the width of the longest label.
    const QFont font(u"Vazirmatn"_s, 14);
    // Measures the longest label as it will be drawn, right to left. No line width is set, so the
    // whole label lies on one line and its natural width is the full width.
    QTextLayout layout(SupplierProfileModel::longestLabel(labels), font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // At a scale of 1, a label 150.3 wide gives 151 + 40 = 191, while one 20 wide gives 60 and is
    // raised to 70. An invalid line, as from an empty list, counts as 0.
    const int width = std::max(px(70), int(std::ceil(line.isValid() ? line.naturalTextWidth() : 0)) + px(40));
    select_->setFixedWidth(width);
    avatar_->setFixedWidth(width);
    connect(select_, &KvComboBox::picked, this, [](const QVariant &v) {
        // An empty pick is ignored. The id is percent-encoded because it goes into a query: an id
        // such as a&b becomes a%26b and is not split in two.
        if (!v.toString().isEmpty())
            Router::instance().go(u"/app/supplier-profile?id="_s + QString::fromUtf8(QUrl::toPercentEncoding(v.toString())));
    });
    auto *card = new QWidget;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->addWidget(pw::row({avatar_, pw::labeled(u"اسم الشركة:"_s, name_), pw::labeled(u"جهة الاتصال:"_s, contact_),
                                   pw::labeled(u"الجوال:"_s, mobile_)}));
    cardLayout->addWidget(pw::row({pw::labeled(u"اختر مورّدًا:"_s, select_), pw::labeled(u"هاتف الشركة:"_s, phone_),
                                   pw::labeled(u"العنوان:"_s, address_), pw::labeled(u"المستحق للمورّد:"_s, owed_)}));

    // Figures.
    auto *stats = new KvStats;
    // render fills these by index, so their order must stay purchases, total, owed and last
    // purchase.
    tiles_ = {new KvStat(QColor(0x2A75C6), u"📥"_s, u"فواتير الشراء"_s, u"—"_s),
              new KvStat(QColor(0x27AE60), u"💰"_s, u"إجمالي التعامل (ل.س)"_s, u"—"_s),
              new KvStat(QColor(0xC0392B), u"💳"_s, u"المستحق للمورّد (ل.س)"_s, u"—"_s),
              new KvStat(QColor(0x8E44AD), u"⏱"_s, u"آخر شراء"_s, u"—"_s)};
    stats->setTiles({tiles_[0], tiles_[1], tiles_[2], tiles_[3]});

    // Payment.
    date_ = new KvDateInput;
    amount_ = pw::numberInput(model_.amountText);
    method_ = new KvSelect;
    QList<KvOption> methods;
    for (const QString &m : SupplierProfileModel::payMethods())
        methods.append({m, m});
    method_->setOptions(methods);
    method_->setCurrentValue(model_.payMethod);
    note_ = new KvInput;
    note_->setHint(u"رقم شيك أو مرجع..."_s);
    pay_ = pw::button(u"💾 تسجيل السداد"_s, KvBtnColor::green, [this] { async::detach(payNow()); });
    auto *payRow = new QWidget;
    auto *payLayout = new QHBoxLayout(payRow);
    payLayout->setContentsMargins(0, 0, 0, 0);
    payLayout->addWidget(pw::labeled(u"التاريخ:"_s, date_), 1);
    payLayout->addWidget(pw::labeled(u"المبلغ (ل.س):"_s, amount_), 1);
    payLayout->addWidget(pw::labeled(u"طريقة السداد:"_s, method_), 1);
    payLayout->addWidget(pw::labeled(u"البيان:"_s, note_), 2);
    payLayout->addWidget(pay_, 0, Qt::AlignBottom);
    connect(date_, &KvDateInput::changed, this, [this](const QString &d) {
        model_.payDate = d;
        // The field shows the value the page gives it, so a pick is stored in the model and then
        // set back; the payment method below works the same way.
        date_->setValue(d);
    });
    // textEdited fires for the user's typing but not for text set by code. That is why payNow has
    // to reset both the model's amount and the field.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString &t) { model_.amountText = t; });
    connect(amount_, &KvInput::submitted, this, [this] { async::detach(payNow()); });
    connect(method_, &KvComboBox::picked, this, [this](const QVariant &v) {
        model_.payMethod = v.toString();
        method_->setCurrentValue(v);
    });
    connect(note_, &QLineEdit::textEdited, this, [this](const QString &t) { model_.note = t; });

    // Statement.
    search_ = new KvInput;
    search_->setHint(u"🔍 بحث بالبيان أو النوع..."_s);
    search_->setMaximumWidth(px(280));
    auto *statementBody = new QWidget;
    auto *statementLayout = new QVBoxLayout(statementBody);
    statementLayout->setContentsMargins(0, 0, 0, 0);
    // Without a supplier the controller gets no page source and no list, which is why payNow asks
    // isAttached before it reloads the statement.
    if (model_.supplier()) {
        statement_->setPageSource([this](const js::Record &params) { return model_.fetchStatement(params); });
        statement_->setEmptyText(u"لا معاملات"_s);
        statement_->followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
        list_ = new KvListToolbar(statement_);
        list_->setColumns(supplierStatementColumns());
        list_->setRowBuilder([](const js::Value &item) -> KvGridRow {
            const js::Record r = item.toMap();
            const acc::StatementLineView line(r);
            // The side of the entry picks the colour: a debit of 500 gives a green badge, a debit
            // of 0 a blue one. The key carries d or c next to the type, as one type may occur on
            // both sides.
            const bool debit = line.debit() > 0;
            const QString type = line.type();
            KvGridCell badge = KvGridCell::widget(u"t:"_s + type + (debit ? u"d"_s : u"c"_s),
                                                  [type, debit](QWidget *parent) -> QWidget * {
                return KvBadge::of(type, debit ? KvBadgeKind::green : KvBadgeKind::blue, parent);
            });
            return {js::shortDate(line.date()), badge, models::StatementCells::refAndNote(r),
                    format::money(line.debit()), format::money(line.credit()), format::money(line.balance())};
        });
        list_->setToolbar(search_);
        list_->setSearchController(search_);
        list_->setHeightMode(KvGrid::HeightMode::Unbounded);
        statementLayout->addWidget(list_);
    } else {
        auto *empty = new KvGrid;
        empty->setHeightMode(KvGrid::HeightMode::Unbounded);
        empty->setColumns(supplierStatementColumns());
        empty->setEmptyText(u"اختر مورّدًا من القائمة أعلاه لعرض ملفه"_s);
        statementLayout->addWidget(search_);
        statementLayout->addWidget(empty);
    }

    pw::showSections(this, {new KvSection(card, u"🚚 كرت تعريف المورّد"_s), stats,
                            new KvSection(payRow, u"💵 تسجيل دفعة سداد للمورّد"_s),
                            new KvSection(statementBody, u"📒 كشف الحساب الجاري"_s)});

    // Only the card and tiles are filled again here; the statement has its own refresh through
    // followRefresh. With the page as context, the connection ends when the page does.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (SupplierProfileModel::concerns(change))
                    render();
            });
    render();
}

void SupplierProfileScreen::render()
{
    const std::optional<js::Record> found = model_.supplier();
    // When the supplier is not found, an empty record stands in, so the fields are still set and
    // nothing of an earlier state stays in them.
    const acc::SupplierView s(found.value_or(js::Record()));
    name_->setValue(s.name());
    contact_->setValue(s.givenContactPerson());
    mobile_->setValue(s.givenPhone());
    phone_->setValue(s.givenPhone());
    address_->setValue(s.givenAddress());
    const SupplierProfileModel::Figures f = model_.figures();
    bool green = false;
    // owedText also reports, through the flag, which colour suits the amount. The colour is
    // applied only for known figures; until then the field keeps the one it has.
    owed_->setValue(SupplierProfileModel::owedText(f, &green));
    if (f.known)
        owed_->setTextColor(green ? QColor(0x27AE60) : QColor(0xC0392B));
    tiles_[0]->setValue(f.known ? QString::number(f.purchases) : u"—"_s);
    tiles_[1]->setValue(f.known ? js::fmt(js::Value(f.total)) : u"—"_s);
    tiles_[2]->setValue(SupplierProfileModel::owedTileText(f));
    // A supplier with known figures but no purchases shows 0 in the first tile and a dash here, as
    // there is no last date to show.
    tiles_[3]->setValue(f.known && f.purchases > 0 ? js::shortDate(f.lastPurchaseDate) : u"—"_s);
    pay_->setEnabled(f.known);
}

// Checks the payment, asks for confirmation if the check calls for it, pays, and then clears the
// amount. A refusal stops it with a message before anything is recorded.
QCoro::Task<> SupplierProfileScreen::payNow()
{
    QPointer<SupplierProfileScreen> self(this);
    const SupplierProfileModel::PayCheck check = model_.checkPayment();
    if (check.refusal) {
        kvToast(this, *check.refusal, ToastKind::error);
        co_return;
    }
    if (check.confirm) {
        const bool yes = co_await kvConfirm(this, *check.confirm);
        // The page may have been closed while the question was open, so that is tested along with
        // the answer, and later steps go through self.
        if (!self || !yes)
            co_return;
    }
    // Pays the amount that was checked and confirmed, not whatever the field holds by now.
    const acc::OpResult<> r = co_await self->model_.pay(pw::accessOf(self), check.amount);
    if (!pw::toastOutcome(self.data(), r, u"تم تسجيل السداد"_s))
        co_return;
    // Reached only when the outcome was a success, so a failed payment leaves the typed amount in
    // place for another try. The date, method and note stay as they are.
    self->model_.amountText = u"0.00"_s;
    self->amount_->setValue(self->model_.amountText);
    // The card and the statement are read again 800 ms after the payment. The page may close in
    // that time, so the callback tests self before it touches anything.
    QTimer::singleShot(800, self, [self] {
        if (!self)
            return;
        self->render();
        if (self->statement_->isAttached())
            async::detach(self->statement_->reload());
    });
}

} // namespace vamlor::ui
