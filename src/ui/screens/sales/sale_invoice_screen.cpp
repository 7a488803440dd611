/*
 * Shows and edits a sale invoice held in a SaleInvoiceModel. The head fields write the customer,
 * day and method into the model, and each grid row edits one InvoiceLine directly. Every edit,
 * pick or change in the set of lines ends in recalc(), which rebuilds the rows and then the totals
 * from the model. Saving runs as a detached coroutine that reports through a toast and refreshes
 * the rows on success.
 */
#include "ui/screens/sales/sale_invoice_screen.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_table_total.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vamlor::ui {

using models::InvoiceLine;
using models::SaleInvoiceModel;
using Field = models::InvoiceLine::Field;

namespace {

// Joins the line's address in hexadecimal with the column part: a line at 0x1a2b gives "1a2b|qty"
// for its quantity. The key is the same on each rebuild while the line lives, and differs between
// lines and between columns.
QString keyOf(const InvoiceLine *line, const char *part)
{
    return QString::number(quintptr(line), 16) + u'|' + QLatin1StringView(part);
}

// A text input that writes into one field of the line and follows it.
KvInput *lineInput(InvoiceLine *line, Field field, QWidget *parent, std::function<void()> changed)
{
    auto *input = new KvInput(parent);
    input->setValue(line->text(field));
    input->setLayoutDirection(Qt::LeftToRight);
    // The first line has no input filter; added lines take numbers only.
    input->setNumberFilter(line->typed());
    // textEdited is emitted for the user's typing and not for QLineEdit::setText, so text set by
    // code does not return as an edit. The line is written before changed() runs, because the
    // totals are computed from the lines.
    QObject::connect(input, &QLineEdit::textEdited, input, [line, field, changed](const QString &text) {
        line->setText(field, text);
        changed();
    });
    // Carries changes made elsewhere, such as by picking an item, into the input. The signal
    // covers all fields of the line, so other fields are filtered out. Using the input as context
    // ends the connection when the input is destroyed.
    QObject::connect(line, &InvoiceLine::textChanged, input, [input, field](Field f, const QString &text) {
        if (f == field)
            input->setValue(text);
    });
    return input;
}

} // namespace

SaleInvoiceScreen::SaleInvoiceScreen(QWidget *parent)
    : QWidget(parent), model_(new SaleInvoiceModel(models::CurrentSession::currentAccPid(), this))
{
    setObjectName(u"SaleInvoiceScreen"_s);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(px(12), px(12), px(12), px(12));
    column->setSpacing(px(12));

    // Customer, day, method, warehouse.
    auto *head = new QHBoxLayout;
    head->setSpacing(px(12));
    customer_ = new KvSelect(body);
    QList<KvOption> customers;
    // The model's value, not the label, is what a pick sends back; the empty value set below is
    // the starting choice.
    for (const auto &[value, label] : model_->customerOptions())
        customers.append(KvOption{value, label});
    customer_->setOptions(customers);
    customer_->setCurrentValue(QString());
    connect(customer_, &KvSelect::picked, this,
            [this](const QVariant &v) { model_->setCustomer(v.toString()); });
    day_ = new KvDateInput(body);
    day_->setValue(model_->day());
    connect(day_, &KvDateInput::changed, this, [this](const QString &d) { model_->setDay(d); });
    method_ = new KvSelect(body);
    QList<KvOption> methods;
    for (const QString &m : SaleInvoiceModel::methodOptions())
        methods.append(KvOption{m, m});
    method_->setOptions(methods);
    method_->setCurrentValue(model_->method());
    connect(method_, &KvSelect::picked, this, [this](const QVariant &v) { model_->setMethod(v.toString()); });
    auto *store = new KvSelect(body);
    store->setOptions({KvOption{u"main"_s, u"المستودع الرئيسي"_s}});
    store->setCurrentValue(u"main"_s);
    for (auto [label, field] : {std::pair<QString, QWidget *>{u"العميل:"_s, customer_},
                                {u"تاريخ الفاتورة:"_s, day_},
                                {u"طريقة الدفع:"_s, method_},
                                {u"المستودع:"_s, store}})
        head->addWidget(new KvField(label, field, body), 1);
    column->addLayout(head);

    grid_ = new KvGrid(body);
    // The column order must match the order in which rebuildRows() appends cells: item, quantity,
    // price, discount, total, remove. The last column has no title since it holds only the remove
    // button.
    grid_->setColumns({{u"الصنف"_s, 4},
                       {u"الكمية"_s, 1},
                       {u"سعر الوحدة"_s, 1},
                       {u"خصم %"_s, 1},
                       {u"الإجمالي"_s, 2, true},
                       {QString(), 1, false, true, 40}});
    grid_->setEmptyText(u"لا توجد بيانات"_s);
    grid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    column->addWidget(grid_);

    auto *under = new QHBoxLayout;
    addLine_ = new KvButton(u"+ إضافة سطر"_s, body);
    addLine_->setColor(KvBtnColor::blue);
    addLine_->setSmall(true);
    addLine_->setOnPressed([this] {
        model_->addLine();
        kvToast(this, SaleInvoiceModel::addedLineMessage(), ToastKind::ok);
    });
    under->addWidget(addLine_);
    under->addStretch(1);
    totals_ = new KvTableTotal(body);
    under->addWidget(totals_);
    column->addLayout(under);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new KvButton(u"إلغاء"_s, body);
    cancel->setColor(KvBtnColor::ghost);
    cancel->setOnPressed([this] { model_->clear(); });
    actions->addWidget(cancel);
    save_ = new KvButton(u"💾 حفظ الفاتورة"_s, body);
    save_->setColor(KvBtnColor::green);
    save_->setOnPressed([this] { save(); });
    actions->addWidget(save_);
    column->addLayout(actions);
    column->addStretch(1);

    auto *section = new KvSection(body, u"➕ فاتورة مبيع"_s);
    KvWorkspace::fill(this, section);

    // Connected before the first recalc(), which fills the grid and totals with the lines the
    // model already has.
    connect(model_, &SaleInvoiceModel::linesChanged, this, &SaleInvoiceScreen::recalc);
    recalc();
}

void SaleInvoiceScreen::rebuildRows()
{
    QList<KvGridRow> rows;
    const QPointer<SaleInvoiceScreen> self(this);
    // The cells keep this callback and may run it later, so it holds a guarded pointer and does
    // nothing once the screen is gone.
    const auto changed = [self] {
        if (self)
            self->recalc();
    };
    const js::Value pid = model_->pharmacyId();
    for (InvoiceLine *line : model_->lines()) {
        KvGridRow row;
        // Widget cells carry a key and a factory instead of a finished widget; the grid supplies
        // the parent when it calls the factory. The factories therefore capture their values by
        // copy, as the locals here are gone by then.
        row.append(
            KvGridCell::widget(keyOf(line, "item"), [line, pid, changed](QWidget *parent) -> QWidget * {
                auto *field = new LineAutocompleteField(pid, LineAutocompleteField::Mode::Sale, line, parent);
                field->setHint(u"ابحث عن صنف..."_s);
            // The whole column, so that the suggestions under it have room.
            field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                field->setOnPicked(changed);
                return field;
            }));
        row.append(KvGridCell::widget(keyOf(line, "qty"), [line, changed](QWidget *parent) -> QWidget * {
            return lineInput(line, Field::Qty, parent, changed);
        }));
        row.append(KvGridCell::widget(keyOf(line, "price"), [line, changed](QWidget *parent) -> QWidget * {
            return lineInput(line, Field::Price, parent, changed);
        }));
        row.append(KvGridCell::widget(keyOf(line, "discount"), [line, changed](QWidget *parent) -> QWidget * {
            return lineInput(line, Field::Discount, parent, changed);
        }));
        // The line total is plain text computed now, not a widget that follows the line, so it
        // changes only when the rows are rebuilt.
        row.append(SaleInvoiceModel::lineTotalText(*line));
        SaleInvoiceModel *model = model_;
        row.append(KvGridCell::widget(keyOf(line, "remove"), [line, model](QWidget *parent) -> QWidget * {
            // The first line stays: its button is dark and does nothing.
            auto *b = new KvIconBtn(u"✕"_s, line->typed() ? QColor(0xFFD32F2F) : QColor(0xFF424242), parent);
            // The tap handler can outlast this call, so the model is reached through a guarded
            // pointer. It calls removeLine() for every line, including the first; the colour alone
            // does not block the tap.
            const QPointer<SaleInvoiceModel> m(model);
            b->setOnTap([m, line] {
                if (m)
                    m->removeLine(line);
            });
            return b;
        }));
        rows.append(row);
    }
    grid_->setRows(rows);
}

// Runs after each edit as well as after lines are added or removed. The amounts are formatted to
// two decimals, so 1234.5 shows as 1234.50.
void SaleInvoiceScreen::recalc()
{
    rebuildRows();
    const SaleInvoiceModel::Totals t = model_->totals();
    totals_->setItems({{u"الخصم:"_s, js::toFixed(2, t.discount)},
                       {u"الض.مضافة:"_s, js::toFixed(2, t.vat)},
                       {u"الإجمالي:"_s, js::toFixed(2, t.net) + u" ل.س"_s}});
}

void SaleInvoiceScreen::save()
{
    // A button handler cannot await, so the task is detached and runSave() has to guard its own
    // lifetime.
    async::detach(runSave());
}

QCoro::Task<> SaleInvoiceScreen::runSave()
{
    const QPointer<SaleInvoiceScreen> self(this);
    const QPointer<SaleInvoiceModel> model(model_);
    const acc::OpResult<QString> result = co_await model->save();
    // The screen may have been closed during the save; the toast and the refresh both need it, so
    // the outcome is then dropped.
    if (!self)
        co_return;
    if (!result) {
        // A failure may come without a message; nothing is shown then, and the rows stay as they
        // are.
        if (!result.msg().isEmpty())
            kvToast(this, result.msg(), ToastKind::error);
        co_return;
    }
    kvToast(this, result.value(), ToastKind::ok);
    // The rows and totals are read again after saving, so the screen matches whatever state the
    // model is now in.
    recalc();
}

} // namespace vamlor::ui
