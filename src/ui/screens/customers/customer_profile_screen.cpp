/*
 * Builds the page of one customer and keeps it in step with the books. Fresh data enters through
 * render(): small books are reloaded on the spot, long ones go through readAway() on the pool, and
 * both ways end in showReading(), which copies the model's kept reading into the card and tiles
 * and refreshes the statement. The counter reading_ ties the two ways together, since each start
 * raises it and an away reading that returns to a different number is dropped. The picker has a
 * path of its own, syncPicker(), because its entries depend on the list of customers and not on
 * the statement.
 */
#include "ui/screens/customers/customer_profile_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/statement_line_view.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_options.h"
#include "models/customers/customer_payment_form.h"
#include "models/customers/customer_rows.h"
#include "models/customers/customers_list_model.h"
#include "models/kit/statement_cells.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_toast.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customers_widgets.h"
#include "ui/screens/sales/sale_dialogs.h"
#include "ui/screens/sales/sales_page_access.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CustomerProfileModel;
using models::KvColumn;
using models::ToastKind;

namespace {

// The document of a statement row in its read-only view; onChanged after an
// edit made from the view of a sale.
void openStatementDocument(QWidget *context, const js::Value &pid, const js::Record &row, const js::Value &customerId,
                           std::function<void()> onChanged)
{
    // The kind picks the viewer, and a kind other than these three opens nothing. onChanged goes
    // to the sale's viewer only, so looking at a return or a payment does not render the page
    // again from here.
    const acc::StatementLineView line(row);
    const QString kind = line.kind();
    const js::Value id = line.idValue();
    if (kind == u"sale")
        async::detach(viewSale(context, pid, id, salesEditDeleteShown(), std::move(onChanged)));
    else if (kind == u"salesReturn")
        async::detach(viewSalesReturn(context, pid, id, salesEditDeleteShown()));
    else if (kind == u"customerPayment")
        async::detach(viewCustomerPayment(context, pid, id, customerId));
}

// The field goes into the layout, while its input is handed out through out, so that showReading()
// can set the value later without searching for it inside the field.
KvField *readOnly(const QString &label, KvReadOnlyInput **out, bool bold = false)
{
    auto *input = new KvReadOnlyInput;
    input->setBold(bold);
    *out = input;
    return new KvField(label, input);
}

} // namespace

// pid_ is declared before model_ in the class, so it already holds the moved value when model_ is
// built from it; swapping the two members would hand the model an unset id. methods() must not be
// empty, because first() is called on it here.
CustomerProfileScreen::CustomerProfileScreen(js::Value pharmacyId, const QString &idText, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), model_(pid_, idText, false),
      method_(models::CustomerPaymentForm::methods().first())
{
    // Long books: the statement is read on the pool while the page is built,
    // unless it was read already and the books have not changed since.
    if (!CustomerProfileModel::quickToRead() && !model_.keepLastReading())
        async::detach(readAway());
    QVBoxLayout *column = customers::pageColumn(this);
    // pageColumn() returns the layout alone; the widget that carries it is needed as the parent of
    // the tiles.
    QWidget *body = column->parentWidget();

    // The card.
    auto *card = new QWidget;
    auto *grid = new QGridLayout(card);
    grid->setHorizontalSpacing(px(10));
    grid->setVerticalSpacing(px(8));
    // The round picture stands in a box as wide as the customer select.
    auto *avatarBox = new QWidget(card);
    auto *avatarRow = new QHBoxLayout(avatarBox);
    avatarRow->setContentsMargins(0, 0, 0, 0);
    auto *avatar = new QLabel(u"👤"_s, avatarBox);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(px(70), px(70));
    // The radius of 35 is half the side of 70, which turns the square label into a circle.
    avatar->setStyleSheet(u"background: #E3F2FD; border-radius: %1px;"_s.arg(px(35)));
    avatar->setFont(appFont(28));
    avatarRow->addWidget(avatar, 0, Qt::AlignCenter);
    grid->addWidget(avatarBox, 0, 0);
    grid->addWidget(readOnly(u"الاسم:"_s, &name_), 0, 1);
    grid->addWidget(readOnly(u"الجوال:"_s, &phone_), 0, 2);
    grid->addWidget(readOnly(u"البريد:"_s, &email_), 0, 3);
    picker_ = new KvSelect;
    // Kept so that syncPicker() can give the box the same width as the select, which stands below
    // it in the same grid column.
    avatarBox_ = avatarBox;
    grid->addWidget(new KvField(u"اختر عميلاً:"_s, picker_), 1, 0);
    grid->addWidget(readOnly(u"العنوان:"_s, &address_), 1, 1);
    grid->addWidget(readOnly(u"تاريخ التسجيل:"_s, &registered_), 1, 2);
    grid->addWidget(readOnly(u"الرصيد الحالي:"_s, &balance_, true), 1, 3);
    // A pick only navigates. The id is taken first, then the select is put back on this page's
    // customer, so that it keeps matching the card while the router opens the other profile. An
    // empty id goes nowhere.
    connect(picker_, &KvSelect::picked, this, [this](const QVariant &v) {
        const QString id = v.toString();
        picker_->setCurrentValue(model_.selectedValue());
        if (!id.isEmpty())
            Router::instance().go(models::CustomerRows::profileLocation(js::Value(id)));
    });
    column->addWidget(new KvSection(card, u"👤 كرت تعريف العميل"_s));

    tiles_ = new StatTilesView(body);
    column->addWidget(tiles_);

    // The payment form.
    auto *pay = new QWidget;
    auto *payRow = new QHBoxLayout(pay);
    payRow->setSpacing(px(8));
    payDate_ = new KvDateInput;
    payRow->addWidget(new KvField(u"التاريخ:"_s, payDate_), 1);
    amount_ = new KvInput;
    amount_->setValue(u"0.00"_s);
    payRow->addWidget(new KvField(u"المبلغ (ل.س):"_s, amount_), 1);
    auto *method = new KvSelect;
    QList<KvOption> methods;
    // The method's text serves as both value and label, so what is picked here is exactly what
    // pay() receives.
    for (const QString &m : models::CustomerPaymentForm::methods())
        methods.append({m, m});
    method->setOptions(methods);
    method->setCurrentValue(method_);
    // An invalid or empty pick leaves method_ as it was, and the select is set back to it, so the
    // form keeps a method to record with.
    connect(method, &KvSelect::picked, this, [this, method](const QVariant &v) {
        if (v.isValid() && !v.toString().isEmpty())
            method_ = v.toString();
        method->setCurrentValue(method_);
    });
    payRow->addWidget(new KvField(u"طريقة الاستلام:"_s, method), 1);
    payNote_ = new KvInput;
    payNote_->setHint(u"ملاحظات..."_s);
    // With a stretch of 2 against 1 the note gets twice the share of the date, the amount and the
    // method; the button's 0 leaves it at its own width.
    payRow->addWidget(new KvField(u"البيان:"_s, payNote_), 2);
    auto *record = new KvButton(u"💾 تسجيل"_s, [this] { recordPayment(); });
    record->setObjectName(u"recordPayment"_s);
    record->setColor(KvBtnColor::green);
    payRow->addWidget(record, 0, Qt::AlignBottom);
    connect(amount_, &KvInput::submitted, this, [this] { recordPayment(); });
    column->addWidget(new KvSection(pay, u"💵 تسجيل دفعة مستلمة"_s));

    // The statement.
    const CustomerProfileModel *m = &model_;
    // The controller asks this function for its pages and gets them from model_, so a refresh
    // shows whatever reading the model keeps at that moment. With an id the empty text starts as
    // the loading text, which showReading() must replace later.
    list_ = customers::searchedList(
        controller_, idText.isEmpty() ? CustomerProfileModel::emptyStatementText() : models::CustomersListModel::loadingText(),
        u"🔍 بحث بالبيان أو النوع..."_s,
        std::function<models::ListPage(const js::Record &)>(
            [m](const js::Record &params) { return m->statementPage(params); }));
    // Seven columns, in the order in which the row builder below appends its cells; a column added
    // or moved here needs the same change there.
    list_->setColumns({KvColumn{u"التاريخ"_s, 1, true, false, 100},
                       KvColumn{u"النوع"_s, 1, false, false,
                                KvBadge::columnUnits(models::StatementCells::customerTypes(), 100)},
                       KvColumn{u"البيان"_s, 1, false, false, {}}, KvColumn{u"مدين"_s, 1, true, false, 110},
                       KvColumn{u"دائن"_s, 1, true, false, 110}, KvColumn{u"الرصيد"_s, 1, true, false, 110},
                       KvColumn{u"تفاصيل"_s, 1, false, true, 120}});
    // The builder and the buttons it makes are kept by other objects, so they hold a guarded
    // pointer that turns null with the page instead of a plain this.
    const QPointer<CustomerProfileScreen> self = this;
    const js::Value pid = pid_;
    list_->setRowBuilder([self, pid](const js::Value &item) {
        const js::Record r = item.toMap();
        const acc::StatementLineView line(r);
        KvGridRow row;
        row.append(KvGridCell(js::shortDate(line.date())));
        const QString type = line.type();
        // A debit above 0 is blue; everything else is green, a line with neither debit nor credit
        // included.
        const KvBadgeKind kind = line.debit() > 0 ? KvBadgeKind::blue : KvBadgeKind::green;
        // The key is made of the type and the colour, the two things the badge is built from, so
        // lines that look alike share a key.
        row.append(KvGridCell::widget(u"type:"_s + type + QString::number(int(kind)),
                                      [type, kind](QWidget *parent) -> QWidget * {
                                          KvBadge *b = KvBadge::of(type, kind, parent);
                                          return b;
                                      }));
        row.append(KvGridCell(models::StatementCells::refAndNote(r)));
        row.append(KvGridCell(format::money(js::Value(line.debit()))));
        row.append(KvGridCell(format::money(js::Value(line.credit()))));
        row.append(KvGridCell(format::money(js::Value(line.balance()))));
        if (CustomerProfileModel::hasDetails(r)) {
            // Here the key carries the line's own id, because each button opens a different
            // document. The record is captured by value and stays with its button.
            row.append(KvGridCell::widget(u"details:"_s + line.id(),
                                          [self, pid, r](QWidget *parent) -> QWidget * {
                                              auto *b = new KvButton(u"عرض التفاصيل"_s, parent);
                                              b->setColor(KvBtnColor::ghost);
                                              b->setSmall(true);
                                              b->setOnPressed([self, pid, r] {
                                                  if (!self)
                                                      return;
                                                  // The customer's id is asked from the model at the
                                                  // press, not when the row is built.
                                                  openStatementDocument(self, pid, r, self->model().customerId(),
                                                                        [self] {
                                                                            // Tested a second time, since this runs after an
                                                                            // edit in the sale's view and the page may have been
                                                                            // closed by then.
                                                                            if (self)
                                                                                self->render();
                                                                        });
                                              });
                                              return b;
                                          }));
        } else {
            // The empty cell keeps the row at seven, so that lines without details still match the
            // columns.
            row.append(KvGridCell());
        }
        return row;
    });
    column->addWidget(new KvSection(new KvTableWrap(list_), u"📒 كشف الحساب الجاري"_s));
    column->addStretch(1);

    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                // Changes that concerns() turns down cause no new reading, which matters on long
                // books.
                if (models::CustomerRows::concerns(change))
                    render();
            });
    // A customer added, removed or renamed meanwhile.
    connect(&models::CustomerOptions::instance(), &models::CustomerOptions::dropped, this,
            &CustomerProfileScreen::syncPicker);
    // A reading the model already holds fills the page now, without waiting for the timers below.
    if (model_.isRead())
        showReading();
    // The page shows first, saying its statement is loading. The card's
    // picker of every customer (thousands) is labelled at the next turn of
    // the event loop (on the first opening only: the labels are kept) and
    // listed at the turn after, while long books are read on the pool; small
    // books are read at the turn after that: making the page, labelling and
    // listing the customers and reading the statement are four steps.
    QTimer::singleShot(0, this, [this] {
        (void)model_.selectOptions();
        QTimer::singleShot(0, this, [this] {
            syncPicker();
            QTimer::singleShot(0, this, [this] {
                // An away reading under way has raised reading_ above 0, and a finished one makes
                // isRead() true. Without both tests the page would start a second reading of the
                // same books.
                if (!model_.isRead() && reading_ == 0)
                    render();
            });
        });
    });
}

void CustomerProfileScreen::syncPicker()
{
    // The entries are kept across pages: a page that shows the same ones
    // leaves its picker as laid out.
    const QList<QPair<QString, QString>> entries = model_.selectOptions();
    // This compares whether both lists share the same data, not their contents, so it costs the
    // same for ten customers as for thousands. A list built anew counts as changed even when its
    // entries are equal.
    if (!entries.isSharedWith(pickerEntries_)) {
        pickerEntries_ = entries;
        QList<KvOption> options;
        options.reserve(entries.size());
        for (const auto &[value, label] : entries)
            options.append({value, label});
        picker_->setOptions(options);
        // As wide as its longest option: a width of its own spares the
        // select measuring every customer's label.
        const int w = std::max(px(70), int(QFontMetricsF(appFont(14)).horizontalAdvance(model_.longestOption())) +
                                           px(40));
        // w is the longest label plus px(40), but at least px(70): where px() leaves numbers
        // unchanged, a label 200 wide gives 240 and one 20 wide gives 70. It is in pixels, while
        // setWidth() takes units, hence the conversion.
        picker_->setWidth(unitsFromPx(w));
        // The box follows the select's width, which keeps the picture centred above it.
        avatarBox_->setFixedWidth(std::max(px(70), w));
    }
    // Done on both paths, and after setOptions(), so that the value is chosen among the new
    // entries.
    picker_->setCurrentValue(model_.selectedValue());
}

void CustomerProfileScreen::render()
{
    // Asked anew at each call, so a page follows the books when they grow from small to long.
    if (!CustomerProfileModel::quickToRead()) {
        async::detach(readAway());
        return;
    }
    // Raising the number also drops an away reading still under way, which began earlier and could
    // otherwise put older figures over these.
    ++reading_;
    model_.reload();
    showReading();
}

QCoro::Task<> CustomerProfileScreen::readAway()
{
    const QPointer<CustomerProfileScreen> self = this;
    // The number of this reading. If two changes start readings 1 and 2, only 2 still equals
    // reading_ afterwards, so 1 is dropped even when it ends last.
    const int asked = ++reading_;
    QCoro::Task<CustomerProfileModel::Reading> reading = CustomerProfileModel::readAway(pid_, model_.idText());
    CustomerProfileModel::Reading read = co_await reading;
    // self comes first: reading_ is a member of the page and must not be touched once the page is
    // gone.
    if (!self || asked != reading_)
        co_return;
    model_.keep(std::move(read));
    showReading();
}

void CustomerProfileScreen::showReading()
{
    // Replaces the loading text. An id that found its customer says there are no dealings; one
    // that found none gets the same text as a page opened without an id, whose text was right from
    // the start.
    if (!model_.idText().isEmpty())
        controller_.setEmptyText(model_.hasCustomer() ? u"لا معاملات"_s : CustomerProfileModel::emptyStatementText());
    name_->setValue(model_.name());
    phone_->setValue(model_.phone());
    email_->setValue(model_.email());
    address_->setValue(model_.address());
    registered_->setValue(model_.registeredOn());
    balance_->setValue(model_.balanceText());
    tiles_->setFigures(model_.tiles());
    // The statement keeps its rows, search, page and scroll.
    controller_.refreshSilently();
}

void CustomerProfileScreen::recordPayment()
{
    // The fields' texts go to the model as typed; this method does no checking of its own.
    const std::optional<acc::OpResult<js::Record>> paid =
        model_.pay(amount_->text(), method_, payNote_->text(), payDate_->value());
    // No result at all ends the call without a message, and the form stays as filled in.
    if (!paid)
        return;
    // After a refusal the fields keep their contents, so the user can correct them and try again.
    if (!paid->isOk()) {
        kvToast(this, paid->msg(), ToastKind::error);
        return;
    }
    kvToast(this, models::CustomerPaymentForm::paidMessage(), ToastKind::ok);
    // Only the amount goes back to its starting text; the date, method and note stay for a further
    // payment.
    amount_->setValue(u"0.00"_s);
    const QPointer<CustomerProfileScreen> self = this;
    // The figures are read again 800 ms after the message. The timer is bound to the page, so
    // closing the page in between cancels the call.
    QTimer::singleShot(800, this, [self] {
        if (self)
            self->render();
    });
}

} // namespace vamlor::ui
