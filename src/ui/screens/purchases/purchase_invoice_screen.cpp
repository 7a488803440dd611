/*
 * Lets the user enter a purchase invoice line by line and keeps the widgets in step with a
 * PurchaseInvoiceForm, which holds the data and decides whether an add or a save succeeds. Input
 * handlers write into the form, and the form's signals make the screen redraw its header, table
 * and totals from it. A separate entry line is typed in the bar above the table; when the form
 * replaces it, the item field is rebuilt and the bar is bound to the new line. A stored draft is
 * asked for once, at the end of construction.
 */
#include "ui/screens/purchases/purchase_invoice_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/views/invoice_line_data_view.h"
#include "models/purchases/supplier_choices.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/purchases/purchase_invoice_form.h"
#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/grid_column_width.h"
#include "ui/kit/kv_grid_style.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::InvoiceLine;
using models::PurchaseInvoiceForm;
using Field = InvoiceLine::Field;
namespace pw = purchasing;

namespace {

const QString kGiftTip = u"كمية إضافية مجانية من المورّد، مثال: 10+1 هدية"_s;

// An input of the line table bound to one text of one line.
KvGridCell invoiceLineInput(InvoiceLine *line, Field field, bool number, double width, const QString &hint = {},
                            const QString &tip = {})
{
    // The field number keeps one line's inputs apart and the address keeps the lines apart. The
    // row index is left out, so a line's key stays the same when rows above it are removed.
    const QString key = u"f%1:%2"_s.arg(int(field)).arg(quintptr(line));
    QPointer<InvoiceLine> target(line);
    // The first function makes the input without a text; the second fills it from the line. Both
    // hold the line through a QPointer, since a cell can still exist after its line is deleted.
    return KvGridCell::widget(
        key,
        [target, field, number, width, hint, tip](QWidget *parent) -> QWidget * {
            auto *input = new KvInput(parent);
            input->setNumberFilter(number);
            input->setHint(hint);
            input->setToolTip(tip);
            input->setFixedWidth(px(width));
            // textEdited comes from the user's typing and not from setText(), so filling the input
            // from the line does not write back into the line.
            QObject::connect(input, &QLineEdit::textEdited, input, [target, field](const QString &t) {
                if (target)
                    target->setText(field, t);
            });
            return input;
        },
        [target, field](QWidget *w) {
            // The cast is sound because the function above creates nothing but a KvInput for this
            // key.
            if (target)
                static_cast<KvInput *>(w)->setValue(target->text(field));
        });
}

// Works like invoiceLineInput(), but for the expiry, with a key prefix of its own so it cannot
// clash with the other cells of the line.
KvGridCell invoiceLineDate(InvoiceLine *line)
{
    QPointer<InvoiceLine> target(line);
    return KvGridCell::widget(
        u"e:%1"_s.arg(quintptr(line)),
        [target](QWidget *parent) -> QWidget * {
            auto *input = new KvDateInput(parent);
            input->setWidth(140);
            QObject::connect(input, &KvDateInput::changed, input, [target, input](const QString &day) {
                if (!target)
                    return;
                // The line gets the day first, then the input is set to show it.
                target->setText(Field::Expiry, day);
                input->setValue(day);
            });
            return input;
        },
        [target](QWidget *w) {
            if (target)
                static_cast<KvDateInput *>(w)->setValue(target->expiry());
        });
}

// A line's total in the grid's text size; its column is as wide as a total
// of eight figures and the currency need.
QFont lineTotalFont()
{
    return appFont(KvGridStyle().fontSize);
}

// Measures with the label's own font, so the column follows a change of text size. The sample is
// 99999999.99 as format::money() writes it; a larger total may need more room than this.
double lineTotalColumnUnits()
{
    return gridColumnUnits(QFontMetricsF(lineTotalFont()).horizontalAdvance(format::money(js::Value(99999999.99))),
                           110);
}

// The line's total, kept up to date by the line itself.
KvGridCell invoiceLineTotal(InvoiceLine *line)
{
    QPointer<InvoiceLine> target(line);
    // No fill function is given here, unlike the input cells: the label draws itself once and then
    // again on each textChanged of its line.
    return KvGridCell::widget(u"t:%1"_s.arg(quintptr(line)), [target](QWidget *parent) -> QWidget * {
        auto *label = new QLabel(parent);
        label->setFont(lineTotalFont());
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::LeftToRight);
        auto show = [label, target] {
            if (target)
                label->setText(format::money(js::Value(PurchaseInvoiceForm::lineValue(*target))));
        };
        show();
        // With the label as context, the connection ends when either the line or the label is
        // destroyed.
        if (target)
            QObject::connect(target.data(), &InvoiceLine::textChanged, label, show);
        return label;
    });
}

// Makes a bold value label, stores it through the pointer and returns it too, so the constructor
// can place it in a row and keep it for refreshTotals() in one expression.
QLabel *invoiceStrip(QLabel **value)
{
    *value = new QLabel;
    (*value)->setTextFormat(Qt::PlainText);
    (*value)->setFont(appFont(15, QFont::Bold));
    return *value;
}

} // namespace

// form_ is built from pid_ and not from the parameter, which has been moved from by then. This
// relies on pid_ being declared before form_, because members are initialized in the order of
// declaration.
PurchaseInvoiceScreen::PurchaseInvoiceScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), pid_(std::move(pharmacyId)), form_(new PurchaseInvoiceForm(pid_, this))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(12));

    // Header.
    supplier_ = new KvSelect;
    invoiceNo_ = new KvInput;
    invoiceNo_->setHint(u"مثال: A-2026-01234"_s);
    date_ = new KvDateInput;
    method_ = new KvSelect;
    QList<KvOption> methods;
    for (const QString &m : PurchaseInvoiceForm::methods())
        methods.append({m, m});
    method_->setOptions(methods);
    auto *header = pw::row({pw::labeled(u"المورّد:"_s, supplier_), pw::labeled(u"رقم فاتورة المورّد:"_s, invoiceNo_),
                            pw::labeled(u"تاريخ الفاتورة:"_s, date_), pw::labeled(u"طريقة الدفع:"_s, method_)});
    // An equal stretch for each direct child shares the width evenly among the four labelled
    // fields. The cast expects pw::row() to have given the header a QHBoxLayout.
    for (QWidget *w : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        static_cast<QHBoxLayout *>(header->layout())->setStretchFactor(w, 1);
    column->addWidget(header);

    // These handlers carry the user's input into the form only; refreshHeader() carries the form's
    // values back to the widgets.
    connect(supplier_, &KvComboBox::picked, this, [this](const QVariant &v) { form_->setSupplierId(v.toString()); });
    connect(invoiceNo_, &QLineEdit::textEdited, this, [this](const QString &t) { form_->setInvoiceNo(t); });
    connect(date_, &KvDateInput::changed, this, [this](const QString &d) { form_->setDate(d); });
    connect(method_, &KvComboBox::picked, this, [this](const QVariant &v) { form_->setMethod(v.toString()); });

    // Entry bar.
    auto *entry = new QWidget;
    entry->setObjectName(u"purchaseEntryBar"_s);
    entry->setStyleSheet(u"#purchaseEntryBar { background: #eef5fc; border: 1px solid #cfe0f3; border-radius: 4px; }"_s);
    entryLayout_ = new QHBoxLayout(entry);
    entryLayout_->setContentsMargins(px(10), px(8), px(10), px(8));
    entryLayout_->setSpacing(px(8));
    // Stays in place for the life of the bar, while buildItemField() puts a new field into it for
    // each new entry line.
    itemHolder_ = new QWidget;
    auto *itemLayout = new QVBoxLayout(itemHolder_);
    itemLayout->setContentsMargins(0, 0, 0, 0);
    qty_ = pw::numberInput(u"1"_s);
    gift_ = pw::numberInput(u"0"_s);
    gift_->setToolTip(kGiftTip);
    price_ = pw::numberInput(u"0.00"_s);
    expiry_ = new KvDateInput;
    expiry_->setWidth(135.6);
    batch_ = new KvInput;
    batch_->setHint(u"LOT"_s);
    entryLayout_->addWidget(pw::labeled(u"الصنف (باركود أو اسم):"_s, itemHolder_), 3);
    entryLayout_->addWidget(pw::labeled(u"الكمية:"_s, qty_), 1);
    entryLayout_->addWidget(pw::labeled(u"هدية مجانية:"_s, gift_), 1);
    entryLayout_->addWidget(pw::labeled(u"سعر الشراء:"_s, price_), 1);
    entryLayout_->addWidget(pw::labeled(u"تاريخ الانتهاء:"_s, expiry_));
    entryLayout_->addWidget(pw::labeled(u"دفعة:"_s, batch_), 1);
    auto *add = pw::button(u"+ إضافة للفاتورة"_s, KvBtnColor::green, [this] { addEntry(); });
    entryLayout_->addWidget(add, 0, Qt::AlignBottom);
    column->addWidget(entry);

    // The handlers ask the form for its entry on each signal instead of keeping the pointer. They
    // are therefore connected once and still reach the right line after the entry has been
    // replaced.
    auto bindInput = [this](KvInput *input, Field field) {
        connect(input, &QLineEdit::textEdited, this, [this, field](const QString &t) { form_->entry()->setText(field, t); });
        // Enter adds the line; the input keeps the focus until the add moves it.
        connect(input, &KvInput::submitted, this, [this] { addEntry(); });
    };
    bindInput(qty_, Field::Qty);
    bindInput(gift_, Field::Gift);
    bindInput(price_, Field::Price);
    bindInput(batch_, Field::Batch);
    // Same path as the inputs above, but for the date widget, which has its own signal and has to
    // be told to show the chosen day.
    connect(expiry_, &KvDateInput::changed, this, [this](const QString &d) {
        form_->entry()->setText(Field::Expiry, d);
        expiry_->setValue(d);
    });

    // Table.
    table_ = new KvGrid;
    table_->setHeightMode(KvGrid::HeightMode::Unbounded);
    // refreshTable() fills these nine columns by position. Counted from 0, the gift column is 3,
    // which the header tip below uses, and the quantity is 2, which save() uses to find the cell
    // to focus. Moving a column means changing all of these.
    table_->setColumns({{u"#"_s, 1, true, false, 36},
                        {u"الصنف"_s, 1, false, false, std::nullopt},
                        {u"الكمية"_s, 1, false, false, 90},
                        {u"هدية مجانية"_s, 1, false, false, 90},
                        {u"سعر الشراء"_s, 1, false, false, 100},
                        {u"تاريخ الانتهاء"_s, 1, false, false, 151.6},
                        {u"دفعة"_s, 1, false, false, 80},
                        {u"الإجمالي"_s, 1, true, false, lineTotalColumnUnits()},
                        {QString(), 1, false, false, 42.4}});
    table_->setHeaderToolTip(3, kGiftTip);
    table_->setEmptyText(u"لم تُضَف أصناف بعد — امسح الباركود أو اكتب اسم الصنف في الحقل أعلاه"_s);
    column->addWidget(table_);

    // Totals and buttons.
    auto *strip = pw::row({pw::text(u"عدد الأصناف:"_s), invoiceStrip(&count_), pw::text(u"الض.مضافة:"_s),
                           invoiceStrip(&vat_), pw::text(u"الإجمالي:"_s), invoiceStrip(&total_)},
                          true);
    column->addWidget(strip);
    // The cancel handler may have to wait for an answer, so it is a coroutine and the click
    // detaches it.
    auto *cancel = pw::button(u"إلغاء"_s, KvBtnColor::ghost, [this] { async::detach(cancelInvoice()); });
    auto *saveButton = pw::button(u"💾 حفظ فاتورة الشراء"_s, KvBtnColor::green, [this] { save(); });
    auto *buttons = new QWidget;
    auto *buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addStretch(1);
    buttonsLayout->addWidget(cancel);
    buttonsLayout->addWidget(saveButton);
    column->addWidget(buttons);

    auto *section = new KvSection(body, u"➕ فاتورة شراء جديدة"_s);
    KvWorkspace::fill(this, section);

    // A typed text changes one line: its own total cell follows the line, so
    // only the totals are drawn again; the table is rebuilt when lines come
    // or go.
    connect(form_, &PurchaseInvoiceForm::changed, this, [this] {
        refreshHeader();
        refreshTotals();
    });
    connect(form_, &PurchaseInvoiceForm::linesChanged, this, [this] { refreshTable(); });
    // A new entry line needs both steps: a field built for it, and the bar's inputs filled from it
    // and connected to it.
    connect(form_, &PurchaseInvoiceForm::entryReplaced, this, [this] {
        buildItemField();
        bindEntry();
    });
    // The notifier is shared and can outlive the screen; passing this as context drops the
    // connection with the screen. Changes that do not touch the supplier choices are ignored.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this](const acc::BooksChange &change) {
                if (models::supplierChoicesChangedBy(change))
                    refreshSuppliers();
            });

    // The signals above report later changes only, so the first state is drawn by hand. The draft
    // comes last, when the widgets exist and the connections are in place.
    buildItemField();
    bindEntry();
    refreshSuppliers();
    refreshHeader();
    refreshTable();
    refreshTotals();
    async::detach(restoreDraft(this));
}

PurchaseInvoiceScreen::~PurchaseInvoiceScreen() = default;

// Works through self and not through this, because the screen may be closed while the form is
// still restoring. A count of 0 shows no message.
QCoro::Task<> PurchaseInvoiceScreen::restoreDraft(QPointer<PurchaseInvoiceScreen> self)
{
    if (!self)
        co_return;
    const int restored = co_await self->form_->restoreDraft();
    if (self && restored > 0)
        kvToast(self, PurchaseInvoiceForm::restoredToast(restored), ToastKind::ok);
}

// Replaces the item field with one tied to the form's current entry line. The constructor calls it
// for the first field, and entryReplaced for each later one.
void PurchaseInvoiceScreen::buildItemField()
{
    // The invoice is typed or scanned line by line: the item field has the
    // keyboard as the page opens (a barcode scanned then is the first
    // line's), and the new entry's field takes it over from the old one.
    const bool keyboard = !isVisible() || (itemField_ && itemField_->input()->hasFocus());
    // deleteLater() keeps the old field alive until control is back in the event loop, so a
    // handler of that field still running does not lose its object.
    if (itemField_)
        itemField_->deleteLater();
    itemField_ = new LineAutocompleteField(pid_, LineAutocompleteField::Mode::Purchase, form_->entry(), itemHolder_);
    itemField_->setHint(u"امسح الباركود أو اكتب اسم الصنف ثم Enter..."_s);
    itemField_->setSubmitOnEnter(true);
    // A pick leads on to the quantity with its text selected, so the next digits typed replace the
    // number there.
    itemField_->setOnPicked([this] { focusLater(qty_, true); });
    itemHolder_->layout()->addWidget(itemField_);
    // Each line's field is made after the page, which would put it last in
    // the Tab order: it stands between the payment and the quantity.
    QWidget::setTabOrder(method_, itemField_->input());
    if (keyboard)
        focusOnShow(itemField_->input());
}

// Fills the bar from the current entry line and then follows that line's changes. The connection
// belongs to this one line, so the method must run again for each new entry; running it twice for
// the same line would handle each change twice.
void PurchaseInvoiceScreen::bindEntry()
{
    InvoiceLine *entry = form_->entry();
    qty_->setValue(entry->qty());
    gift_->setValue(entry->gift());
    price_->setValue(entry->price());
    batch_->setValue(entry->batch());
    expiry_->setValue(entry->expiry());
    // A pick fills the entry line; its texts show in the inputs.
    connect(entry, &InvoiceLine::textChanged, qty_, [this](Field field, const QString &t) {
        // Fields without an input in the bar are skipped. Setting a value here does not come back
        // as textEdited, so the two directions do not loop.
        switch (field) {
        case Field::Qty: qty_->setValue(t); break;
        case Field::Gift: gift_->setValue(t); break;
        case Field::Price: price_->setValue(t); break;
        case Field::Batch: batch_->setValue(t); break;
        case Field::Expiry: expiry_->setValue(t); break;
        default: break;
        }
    });
}

// Rebuilds the choices for the pharmacy, with an empty id at the top standing for no supplier. The
// selection is set again afterwards through refreshHeader(), because the form's supplier may be
// missing from the new list.
void PurchaseInvoiceScreen::refreshSuppliers()
{
    QList<KvOption> options{{QString(), u"اختر مورّدًا..."_s}};
    for (const models::SupplierChoice &s : models::supplierChoices(pid_))
        options.append({s.id, s.name});
    supplier_->setOptions(options);
    refreshHeader();
}

void PurchaseInvoiceScreen::refreshHeader()
{
    // A supplier deleted meanwhile shows as none chosen, as the save treats it.
    supplier_->setCurrentValue(form_->chosenSupplier() ? form_->supplierId() : QString());
    invoiceNo_->setValue(form_->invoiceNo());
    date_->setValue(form_->date());
    method_->setCurrentValue(form_->method());
}

// Builds a row for each line from scratch, so it runs when lines come or go. While a line is being
// typed in, its cells and refreshTotals() do the work.
void PurchaseInvoiceScreen::refreshTable()
{
    QList<KvGridRow> rows;
    const QList<InvoiceLine *> &lines = form_->lines();
    for (int i = 0; i < lines.size(); ++i) {
        InvoiceLine *line = lines[i];
        const QStringList details = acc::InvoiceLineDataView(line->data()).details();
        QList<KvGridCell::Run> name{{line->name(), QColor(0x22, 0x22, 0x22), true}};
        // The details go under the name as a second, grey run: two details A and B give a line
        // reading "A · B". Without details the cell has the name alone, with no blank line below
        // it.
        if (!details.isEmpty())
            name.append({u"\n"_s + details.join(u" · "_s), QColor(0x88, 0x88, 0x88), false});
        QPointer<PurchaseInvoiceForm> form(form_);
        KvGridCell remove = KvGridCell::widget(u"x:%1"_s.arg(quintptr(line)), [form, line](QWidget *parent) -> QWidget * {
            auto *b = new KvIconBtn(u"✕"_s, QColor(0xC0, 0x39, 0x2B), parent);
            QPointer<InvoiceLine> target(line);
            b->setOnTap([form, target] {
                // The index is looked up at the click, not stored when the row is built. A line
                // built at index 2 is at index 1 once the first line has gone, and a stored number
                // would then remove its neighbour.
                if (form && target)
                    form->removeLine(int(form->lines().indexOf(target.data())));
            });
            return b;
        });
        // The cells follow the column order set in the constructor; the number shown starts at 1
        // for index 0.
        rows.append({QString::number(i + 1), KvGridCell::runs(name),
                     invoiceLineInput(line, Field::Qty, true, 80),
                     invoiceLineInput(line, Field::Gift, true, 80, {}, u"كمية هدية مجانية (مثال: 10+1 هدية)"_s),
                     invoiceLineInput(line, Field::Price, true, 90), invoiceLineDate(line),
                     invoiceLineInput(line, Field::Batch, false, 72, u"LOT"_s),
                     invoiceLineTotal(line), remove});
    }
    table_->setRows(rows);
}

// Takes count, tax and total from one totals() result, so the three labels agree with each other.
// Only the total is written as money; the tax goes through js::fmt().
void PurchaseInvoiceScreen::refreshTotals()
{
    const PurchaseInvoiceForm::Totals t = form_->totals();
    count_->setText(QString::number(t.count));
    vat_->setText(js::fmt(js::Value(t.vat)));
    total_->setText(format::money(js::Value(t.total)));
}

// Joins what the labels show, not what the form holds, in the order count, tax, total with a bar
// between them. It is therefore as recent as the last refreshTotals().
QString PurchaseInvoiceScreen::totalsText() const
{
    return count_->text() + u'|' + vat_->text() + u'|' + total_->text();
}

// Moves the focus after the current event has been handled, so it is not taken back by whatever
// that event still does to the focus. The widget may be deleted in between, hence the QPointer.
// Text is selected only if the widget is a QLineEdit and selectAll is set.
void PurchaseInvoiceScreen::focusLater(QWidget *widget, bool selectAll)
{
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, this, [target, selectAll] {
        if (!target)
            return;
        target->setFocus(Qt::OtherFocusReason);
        if (auto *input = qobject_cast<QLineEdit *>(target.data()); input && selectAll)
            input->selectAll();
    });
}

// Called by the add button and by Enter in the bar's inputs. The form checks the entry and names
// the input at fault; on a refusal the message is shown, the focus goes there and the typed values
// are left alone.
void PurchaseInvoiceScreen::addEntry()
{
    const PurchaseInvoiceForm::Outcome out = form_->addEntry();
    if (!out.ok) {
        kvToast(this, out.message, ToastKind::error);
        if (out.focus == PurchaseInvoiceForm::Focus::Item && itemField_)
            itemField_->input()->setFocus();
        else if (out.focus == PurchaseInvoiceForm::Focus::Qty)
            qty_->setFocus();
        return;
    }
    // A successful add may have nothing to say, and then no toast appears.
    if (!out.message.isEmpty())
        kvToast(this, out.message, ToastKind::ok);
    // The new entry's field exists after this turn.
    QTimer::singleShot(0, this, [this] {
        if (itemField_)
            itemField_->input()->setFocus();
    });
}

// Asks only if the form says that clearing needs it; otherwise it clears at once without
// suspending. After the question the screen may be gone, so self is tested before form_ is
// touched. A no leaves the invoice as it was.
QCoro::Task<> PurchaseInvoiceScreen::cancelInvoice()
{
    QPointer<PurchaseInvoiceScreen> self(this);
    if (form_->clearNeedsConfirm()) {
        const bool yes = co_await kvConfirm(this, PurchaseInvoiceForm::clearConfirmText());
        if (!self || !yes)
            co_return;
    }
    form_->clear();
}

// Shows the form's message for success and failure alike. After a success nothing is reset here;
// the widgets follow through the form's signals. After a failure the focus goes to the place the
// form names.
void PurchaseInvoiceScreen::save()
{
    const PurchaseInvoiceForm::Outcome out = form_->save();
    kvToast(this, out.message, out.ok ? ToastKind::ok : ToastKind::error);
    if (!out.ok) {
        if (out.focus == PurchaseInvoiceForm::Focus::Qty)
            qty_->setFocus();
        else if (out.focus == PurchaseInvoiceForm::Focus::Item && itemField_)
            itemField_->input()->setFocus();
        else if (out.focus == PurchaseInvoiceForm::Focus::Line && out.line >= 0) {
            // The row is scrolled into view before its cell is asked for and focused. Column 2 is
            // the quantity, and the focus is left alone if the grid has no widget there. The test
            // for a line of 0 or more keeps a negative index from reaching the grid.
            table_->scrollToRow(out.line);
            if (QWidget *cell = table_->cellWidget(out.line, 2))
                cell->setFocus();
        }
    }
}

} // namespace vamlor::ui
