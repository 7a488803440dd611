/*
 * Lets the user add or edit a customer, delete one, and record a payment against a debt. The
 * static open() functions put a widget into a modal overlay and await its result: CustomerDialog
 * closes with the saved record, CustomerPaymentDialog with true. A customer's texts, search
 * results and chosen codes live in a CustomerForm held by shared_ptr, so the coroutines that
 * search and save can finish after the widget is gone; they reach the widget through a QPointer
 * and check it after the wait. Widgets write into the form as they change, and showResults(),
 * showChips() and showSaving() draw from it.
 */
#include "ui/screens/customers/customer_dialog.h"

#include "acc/views/customer_view.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_payment_form.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"
#include "ui/screens/customers/customers_widgets.h"

#include <QDebug>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::CustomerForm;
using models::ToastKind;

namespace {

KvInput *formInput(const QString &text, QWidget *parent)
{
    auto *input = new KvInput(parent);
    input->setValue(text);
    return input;
}

// The footer helper returns only the whole footer, so the save button is found by its green
// colour. Null comes back if no button has it, and showSaving() allows for that.
KvButton *saveButtonOf(QWidget *footer)
{
    for (KvButton *b : footer->findChildren<KvButton *>())
        if (b->color() == KvBtnColor::green)
            return b;
    return nullptr;
}

// One substance search; only the answer of the newest search is shown. A
// failed search changes nothing.
QCoro::Task<> runAtcSearch(QPointer<CustomerDialog> body, std::shared_ptr<CustomerForm> form, int seq, QString text)
{
    try {
        QCoro::Task<js::Record> asking = api::MaterialsApi::instance().searchAtc(text);
        const js::Record answer = co_await asking;
        // The dialog can close during the wait. The form is kept alive by its shared_ptr, but
        // showResults() needs the widget, so nothing is applied once it is gone.
        if (!body)
            co_return;
        if (form->applyAnswer(seq, answer))
            body->showResults();
    } catch (...) {
        // The list keeps what it showed; the console tells why.
        qWarning().noquote() << "the substance search failed:" << async::describe(std::current_exception());
    }
}

QCoro::Task<> runCustomerSave(QPointer<CustomerDialog> body, QPointer<KvDialogOverlay> dialog,
                              std::shared_ptr<CustomerForm> form)
{
    try {
        // QCoro tasks start at once, so save() has run up to its first wait before showSaving()
        // reads the label, which lets the button show the state of the running save.
        QCoro::Task<CustomerForm::SaveResult> saving = form->save();
        if (body)
            body->showSaving();
        const CustomerForm::SaveResult result = co_await saving;
        // A save that ends after the dialog was closed is not undone; only its message and the
        // closing are skipped.
        if (!body || !dialog)
            co_return;
        switch (result.outcome) {
        case CustomerForm::Outcome::Saved:
            kvToast(body, result.message, ToastKind::ok);
            if (result.saved)
                dialog->closeWith(*result.saved);
            else
                dialog->dismiss();
            break;
        case CustomerForm::Outcome::Queued:
            // Sent later by the outbox: the dialog is done with this customer.
            kvToast(body, result.message, ToastKind::info);
            dialog->dismiss();
            break;
        case CustomerForm::Outcome::Refused:
            kvToast(body, result.message, ToastKind::error);
            // The dialog stays open for another try, so the label is read from the form again now
            // that the save has ended.
            body->showSaving();
            break;
        case CustomerForm::Outcome::Busy:
            break;
        }
    } catch (const std::exception &e) {
        qWarning("UNCAUGHT: %s", e.what());
    }
}

} // namespace

// Fills the fields from the form first and connects them afterwards, so the opening values are not
// written back. From then on each change updates form_, and save() needs to read only the form.
// The overlay is both the Qt parent and the object told which field gets the initial focus.
CustomerDialog::CustomerDialog(KvDialogOverlay *dialog, std::shared_ptr<CustomerForm> form)
    : QWidget(dialog), dialog_(dialog), form_(std::move(form))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(8));

    name_ = formInput(form_->name, this);
    phone_ = formInput(form_->phone, this);
    address_ = formInput(form_->address, this);
    email_ = formInput(form_->email, this);
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(new KvFormRow(u"الاسم:"_s, name_, this));
    column->addWidget(new KvFormRow(u"الجوال:"_s, phone_, this));
    column->addWidget(new KvFormRow(u"العنوان:"_s, address_, this));
    column->addWidget(new KvFormRow(u"البريد:"_s, email_, this));
    connect(name_, &QLineEdit::textChanged, this, [this](const QString &t) { form_->name = t; });
    connect(phone_, &QLineEdit::textChanged, this, [this](const QString &t) { form_->phone = t; });
    connect(address_, &QLineEdit::textChanged, this, [this](const QString &t) { form_->address = t; });
    connect(email_, &QLineEdit::textChanged, this, [this](const QString &t) { form_->email = t; });

    auto *allergies = new QWidget(this);
    auto *allergyColumn = new QVBoxLayout(allergies);
    allergyColumn->setContentsMargins(0, 0, 0, 0);
    allergyColumn->setSpacing(px(6));
    search_ = new KvInput(allergies);
    search_->setHint(u"ابحث عن مادة فعالة أو كود ATC..."_s);
    allergyColumn->addWidget(search_);
    results_ = new QWidget(allergies);
    results_->setObjectName(u"atcResults"_s);
    results_->setStyleSheet(u"#atcResults { border: 1px solid #dddddd; border-radius: 3px; }"_s);
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(px(4), px(4), px(4), px(4));
    resultsLayout_->setSpacing(0);
    results_->setMaximumHeight(px(160));
    results_->hide();
    allergyColumn->addWidget(results_);
    chips_ = new QWidget(allergies);
    new KvFlowLayout(chips_);
    allergyColumn->addWidget(chips_);
    auto *allergyRow = new KvFormRow(u"الحساسية الدوائية:"_s, allergies, this);
    allergyRow->setTopAlign(true);
    column->addWidget(allergyRow);
    // textEdited fires for the user's edits only, not for changes made by code. With textChanged,
    // the search_->clear() after a pick would start a search round of its own.
    connect(search_, &QLineEdit::textEdited, this, &CustomerDialog::onSearch);

    allergyNote_ = new KvTextArea(this);
    allergyNote_->setValue(form_->allergyNote);
    allergyNote_->setBoxHeight(60);
    note_ = new KvTextArea(this);
    note_->setValue(form_->note);
    note_->setBoxHeight(60);
    auto *allergyNoteRow = new KvFormRow(u"ملاحظات الحساسية:"_s, allergyNote_, this);
    allergyNoteRow->setTopAlign(true);
    column->addWidget(allergyNoteRow);
    auto *noteRow = new KvFormRow(u"ملاحظات عامة:"_s, note_, this);
    noteRow->setTopAlign(true);
    column->addWidget(noteRow);
    connect(allergyNote_, &QPlainTextEdit::textChanged, this,
            [this] { form_->allergyNote = allergyNote_->toPlainText(); });
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { form_->note = note_->toPlainText(); });

    QWidget *footer = kvModalFooter(this, [this] { save(); });
    save_ = saveButtonOf(footer);
    column->addWidget(footer);
    showChips();
    dialog_->setInitialFocus(name_);
}

// beginSearch() yields a number when a request is due; without one the list is drawn straight from
// the form. The number travels with the request so that applyAnswer() can tell an old answer: if
// search 2 has begun before search 1 answers, the answer to 1 is not drawn.
void CustomerDialog::onSearch(const QString &text)
{
    const std::optional<int> seq = form_->beginSearch(text);
    if (!seq) {
        showResults();
        return;
    }
    async::detach(runAtcSearch(this, form_, *seq, text.trimmed()));
}

void CustomerDialog::showResults()
{
    // A layout item taken out belongs to the caller, hence the delete. Its widget goes through
    // deleteLater() because this can run inside the click handler of one of these very buttons,
    // which must outlive the call.
    while (QLayoutItem *item = resultsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto &results = form_->results();
    // Three states: no value hides the box, an empty list shows a single line saying so, and
    // entries become buttons such as "Amoxicillin (J01CA04)".
    results_->setVisible(results.has_value());
    if (!results)
        return;
    if (results->isEmpty()) {
        resultsLayout_->addWidget(customers::plainLabel(u"لا نتائج"_s, 12, results_));
        return;
    }
    for (const CustomerForm::AtcResult &r : *results) {
        auto *row = new KvButton(r.name + u" ("_s + r.code + u")"_s, results_);
        row->setColor(KvBtnColor::ghost);
        row->setSmall(true);
        // r is captured by value, as the click comes long after the loop's reference has ended.
        // The form is changed first, since both redraws read from it.
        row->setOnPressed([this, r] {
            form_->pick(r);
            search_->clear();
            showResults();
            showChips();
        });
        resultsLayout_->addWidget(row);
    }
}

void CustomerDialog::showChips()
{
    QLayout *layout = chips_->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (form_->selected().isEmpty()) {
        layout->addWidget(customers::plainLabel(u"لا توجد حساسيات مسجَّلة"_s, 12, chips_));
        return;
    }
    for (const QString &code : form_->selected()) {
        auto *chip = new KvButton(form_->chipText(code) + u" ✕"_s, chips_);
        chip->setColor(KvBtnColor::gray);
        chip->setSmall(true);
        // code is copied because the click comes after the loop, and removeCode() alters the list
        // it was read from.
        chip->setOnPressed([this, code] {
            form_->removeCode(code);
            showChips();
        });
        layout->addWidget(chip);
    }
}

void CustomerDialog::showSaving()
{
    if (save_)
        save_->setText(form_->saveLabel());
}

void CustomerDialog::save()
{
    // A second click while a save runs, or after one was submitted, starts no other save.
    if (form_->isSaving() || form_->isSubmitted())
        return;
    if (form_->name.trimmed().isEmpty()) {
        kvToast(this, u"الاسم مطلوب"_s, ToastKind::error);
        return;
    }
    async::detach(runCustomerSave(this, dialog_, form_));
}

// The form is made before the overlay, because the title comes from it. The caller gets no value
// when the dialog closes without a saved record, which includes a save queued for later.
QCoro::Task<std::optional<js::Record>> CustomerDialog::open(QWidget *context, js::Value pharmacyId,
                                                            std::optional<js::Value> id)
{
    auto form = std::make_shared<CustomerForm>(pharmacyId, id);
    const QString title = form->title();
    KvModalBody body = [form](KvDialogOverlay *dialog) -> QWidget * { return new CustomerDialog(dialog, form); };
    const std::optional<js::Record> saved = co_await kvModal<js::Record>(context, body, title);
    co_return saved;
}

// Refuses by debt before asking, so no question is put for a customer whose deletion would be
// turned down. onDeleted runs after a successful delete even if context has been destroyed
// meanwhile, so it must guard whatever it captures.
QCoro::Task<> deleteCustomer(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDeleted)
{
    const QPointer<QWidget> guard = context;
    const double debt = CustomerForm::debtOf(pharmacyId, id);
    if (const std::optional<QString> refusal = CustomerForm::deleteRefusal(debt)) {
        kvToast(context, *refusal, ToastKind::error);
        co_return;
    }
    const bool yes = co_await kvConfirm(context, CustomerForm::deleteQuestion());
    if (!yes)
        co_return;
    const acc::OpResult<> deleted = CustomerForm::deleteCustomer(id);
    if (guard)
        kvToast(guard, deleted ? u"تم الحذف"_s : deleted.msg(), deleted ? ToastKind::ok : ToastKind::error);
    if (deleted && onDeleted)
        onDeleted();
}

// ---- payment dialog ---------------------------------------------------------------

CustomerPaymentDialog::CustomerPaymentDialog(KvDialogOverlay *dialog, js::Value pharmacyId, js::Record customer,
                                             double debt)
    : QWidget(dialog), dialog_(dialog), pharmacyId_(std::move(pharmacyId)), customer_(std::move(customer)),
      day_(js::dateISO()), method_(models::CustomerPaymentForm::methods().first())
{
    // day_ and method_ already have their starting values here; their widgets are set from them
    // and then write changes back. save() reads those two members, but takes the amount and the
    // note from their boxes.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(8));

    auto *owed = customers::plainLabel(u"الرصيد المستحق حاليًا على "_s + acc::CustomerView(customer_).name()
                                           + u": "_s + format::money(js::Value(debt)),
                                       13, this);
    column->addWidget(owed);

    auto *date = new KvDateInput(this);
    date->setValue(day_);
    connect(date, &KvDateInput::changed, this, [this](const QString &d) { day_ = d; });
    column->addWidget(new KvFormRow(u"التاريخ:"_s, date, this));

    amount_ = new KvInput(this);
    amount_->setNumberFilter(true);
    amount_->setValue(models::CustomerPaymentForm::initialAmount(debt));
    column->addWidget(new KvFormRow(u"المبلغ (ل.س):"_s, amount_, this));

    auto *method = new KvSelect(this);
    QList<KvOption> options;
    for (const QString &m : models::CustomerPaymentForm::methods())
        options.append({m, m});
    method->setOptions(options);
    method->setCurrentValue(method_);
    // An invalid or empty pick leaves method_ as it was, and the select is set back to it, so
    // method_ can't become empty this way.
    connect(method, &KvSelect::picked, this, [this, method](const QVariant &v) {
        if (v.isValid() && !v.toString().isEmpty())
            method_ = v.toString();
        method->setCurrentValue(method_);
    });
    column->addWidget(new KvFormRow(u"طريقة الاستلام:"_s, method, this));

    note_ = new KvInput(this);
    column->addWidget(new KvFormRow(u"ملاحظات:"_s, note_, this));
    column->addWidget(kvModalFooter(this, [this] { save(); }));
    connect(amount_, &KvInput::submitted, this, [this] { save(); });
    dialog_->setInitialFocus(amount_);
}

// The amount goes to pay() as the raw text of its box. A failed result leaves the dialog open with
// its entries intact.
void CustomerPaymentDialog::save()
{
    const acc::OpResult<js::Record> paid = models::CustomerPaymentForm::pay(
        pharmacyId_, acc::CustomerView(customer_).idValue(), amount_->text(), method_, note_->text().trimmed(), day_);
    if (!paid) {
        kvToast(this, paid.msg(), ToastKind::error);
        return;
    }
    kvToast(this, models::CustomerPaymentForm::paidMessage(), ToastKind::ok);
    // The bool must match the kvModal<bool> in open(), which calls onDone only for true.
    dialog_->closeWith(true);
}

// Looks the customer up by id at each opening; if none is found it returns without a dialog or a
// message. The debt is read once here, so the dialog shows and prefills from the figure of that
// moment.
QCoro::Task<> CustomerPaymentDialog::open(QWidget *context, js::Value pharmacyId, js::Value customerId,
                                          std::function<void()> onDone)
{
    const std::optional<js::Record> customer = CustomerForm::findCustomer(pharmacyId, customerId);
    if (!customer)
        co_return;
    const double debt = CustomerForm::debtOf(pharmacyId, acc::CustomerView(*customer).idValue());
    const js::Record c = *customer;
    KvModalBody body = [pharmacyId, c, debt](KvDialogOverlay *dialog) -> QWidget * {
        return new CustomerPaymentDialog(dialog, pharmacyId, c, debt);
    };
    const std::optional<bool> paid =
        co_await kvModal<bool>(context, body, models::CustomerPaymentForm::dialogTitle(c), QColor(0xFF1E88E5));
    if (paid && *paid && onDone)
        onDone();
}

} // namespace vamlor::ui
