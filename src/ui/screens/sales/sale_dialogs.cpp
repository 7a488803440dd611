/*
 * Opens sales, sales returns and customer payments as modal dialogs, and edits, deletes or prints
 * sales. The views share one flow: look the record up, copy it into a body builder, await kvModal,
 * then act on the index of the pressed button. documentBody lays out the read-only views, while
 * SaleEditBody holds the edit inputs and saves through SaleEditForm. The dialogs are coroutines,
 * so the calling widget is held in a QPointer and tested again after a wait before anything more
 * is shown on it.
 */
#include "ui/screens/sales/sale_dialogs.h"

#include "acc/views/return_view.h"
#include "core/async/detach.h"
#include "core/js/bidi_text.h"
#include "core/js/js_values.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sale_edit_form.h"
#include "models/sales/sales_list_model.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_form_row.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/table_print.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace vamlor::ui {

using models::SaleDocs;

namespace {

constexpr int kViewWidth = 640;
const QColor kOrange = QColor(0xFF, 0x98, 0x00);

QLabel *pairLabel(const QString &label, const QString &value, QWidget *parent)
{
    // Bold label, plain value; the value comes from the books, so both are
    // plain text pieces of one rich label with the value escaped.
    auto *l = new QLabel(parent);
    l->setTextFormat(Qt::RichText);
    // The value is isolated so that left-to-right text in it does not reorder the label and colon
    // beside it, and escaped last so that a less-than sign in a name shows as typed instead of
    // opening a tag.
    l->setText(u"<b>"_s + label.toHtmlEscaped() + u":</b> "_s + js::isolate(value).toHtmlEscaped());
    l->setFont(appFont(13));
    l->setWordWrap(true);
    return l;
}

// The line of a document view that shows one of its fields (its note, its
// reason) under the label; none when the document holds no such field.
std::optional<QPair<QString, QString>> fieldLine(const js::Record &document, QLatin1StringView key,
                                                 const QString &label)
{
    const js::Value v = document.value(key);
    // JavaScript truthiness decides: a missing field, null, an empty string or 0 gives no line, so
    // the view never shows a label with nothing after it.
    if (v.isUndefined() || !js::truthy(v))
        return std::nullopt;
    return QPair<QString, QString>(label, js::escStr(v));
}

// One button of a document view. Its place in the list is its meaning: without an action, a press
// closes the dialog with that place, and the opener compares the number it gets back. Inserting a
// button before another one therefore means changing those comparisons too.
struct DocButton
{
    QString label;
    KvBtnColor color;
    // Runs and leaves the view open; none closes the view with the index.
    std::function<void()> action = {};
    std::optional<QColor> fill = {};
};

// A read-only document view: pairs, lines, an optional note, then buttons.
QWidget *documentBody(KvDialogOverlay *dialog, const QList<QPair<QString, QString>> &pairs,
                      const std::optional<QList<QStringList>> &rows,
                      const std::optional<QPair<QString, QString>> &note, const QList<DocButton> &buttons)
{
    // The body is a child of the dialog and the buttons are children of the body, so the raw
    // dialog pointer that a button captures below stays valid for as long as the button can be
    // pressed.
    auto *body = new QWidget(dialog);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(px(16), px(16), px(16), px(12));
    column->setSpacing(px(10));
    column->addWidget(labelValueGrid(pairs, body));
    // Absent rows leave the table out, as for a payment; a list that is present but empty still
    // adds the table.
    if (rows)
        column->addWidget(documentItemsTable(*rows, body));
    if (note)
        column->addWidget(pairLabel(note->first, note->second, body));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        const DocButton &spec = buttons.at(i);
        auto *b = new KvButton(spec.label, body);
        b->setColor(spec.color);
        if (spec.fill)
            b->setBackground(spec.fill);
        // An action replaces closing: the dialog stays up and the index is never reported. In a
        // sale view, printing at index 1 works this way, so only 0 or 2 can come back from the
        // buttons.
        if (spec.action)
            b->setOnPressed(spec.action);
        else
            b->setOnPressed([dialog, i] { dialog->closeWith(i); });
        row->addWidget(b);
    }
    column->addLayout(row);
    return body;
}

// The sale edit form.
class SaleEditBody : public QWidget
{
public:
    // Fills the inputs from form_, which wraps the record as it was when the dialog opened. Typing
    // changes only the inputs; nothing goes back into form_, and submit() reads the inputs when
    // the footer calls it.
    SaleEditBody(KvDialogOverlay *dialog, js::Value pid, js::Record sale, std::function<void()> onChanged)
        : QWidget(dialog), dialog_(dialog), form_(std::move(pid), std::move(sale)),
          onChanged_(std::move(onChanged))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(px(16), px(16), px(16), px(12));
        column->setSpacing(px(8));
        name_ = new KvInput(this);
        name_->setValue(form_.name());
        column->addWidget(new KvFormRow(u"اسم العميل:"_s, name_, this));
        method_ = new KvSelect(this);
        QList<KvOption> options;
        // The method text is both the stored value and the visible label, so submit() can take
        // currentData() as the method itself.
        for (const QString &m : form_.methodOptions())
            options.append(KvOption{m, m});
        method_->setOptions(options);
        method_->setCurrentValue(form_.method());
        column->addWidget(new KvFormRow(u"طريقة الدفع:"_s, method_, this));
        total_ = new KvInput(this);
        total_->setNumberFilter(true);
        total_->setValue(form_.total());
        column->addWidget(new KvFormRow(u"الإجمالي (ل.س):"_s, total_, this));
        paid_ = new KvInput(this);
        paid_->setNumberFilter(true);
        paid_->setValue(form_.paid());
        column->addWidget(new KvFormRow(u"المدفوع (ل.س):"_s, paid_, this));
        note_ = new KvTextArea(this);
        note_->setBoxHeight(60);
        note_->setValue(form_.note());
        column->addWidget(new KvFormRow(u"ملاحظات:"_s, note_, this));
        auto *hint = new KvPlainLabel(models::SaleEditForm::hint(),
                                      u"color:#666666; background:#F5F5F5; padding:6px; border-radius:4px;"_s, this);
        hint->setFont(appFont(12));
        column->addWidget(hint);
        column->addWidget(kvModalFooter(this, [this] { async::detach(submit()); }));
        dialog->setInitialFocus(name_);
    }

    KvInput *nameField() const { return name_; }

private:
    QCoro::Task<> submit()
    {
        // A second press while a save is still awaited returns here, so one form cannot start two
        // saves at once.
        if (busy_)
            co_return;
        busy_ = true;
        // The task is detached, so the dialog may be destroyed during the await; no member may be
        // touched afterwards until this pointer has been tested.
        const QPointer<SaleEditBody> self(this);
        // The texts are read once, before the wait, so typing during the save does not alter what
        // is being saved.
        const models::SaleEditForm::Input input{name_->text(), method_->currentData().toString(),
                                                total_->text(), paid_->text(), note_->toPlainText()};
        // Saving runs on a copy kept in the coroutine frame, because form_ would go away with the
        // widget while save() is still running.
        const models::SaleEditForm form = form_;
        const acc::OpResult<js::Record> result = co_await form.save(input);
        if (!self)
            co_return;
        busy_ = false;
        // A failed save leaves the dialog open with the typed texts, and busy_ is already cleared,
        // so the user can correct them and press again.
        if (!result) {
            kvToast(this, result.msg(), ToastKind::error);
            co_return;
        }
        kvToast(this, models::SaleEditForm::savedMessage(), ToastKind::ok);
        // The callback is copied out before closing, since closing may destroy this body and
        // onChanged_ with it. It runs last, after the dialog has been told to close with true.
        const std::function<void()> onChanged = onChanged_;
        dialog_->closeWith(true);
        if (onChanged)
            onChanged();
    }

    KvDialogOverlay *dialog_;
    models::SaleEditForm form_;
    std::function<void()> onChanged_;
    KvInput *name_ = nullptr;
    KvSelect *method_ = nullptr;
    KvInput *total_ = nullptr;
    KvInput *paid_ = nullptr;
    KvTextArea *note_ = nullptr;
    bool busy_ = false;
};

} // namespace

// Fills the grid row by row from the list index: pair 3 lands in row 1, column 1. With five pairs
// the last one stands alone in row 2, column 0. Equal stretch keeps both columns sharing the
// width.
QWidget *labelValueGrid(const QList<QPair<QString, QString>> &pairs, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(px(12));
    layout->setVerticalSpacing(px(6));
    for (int i = 0; i < pairs.size(); ++i)
        layout->addWidget(pairLabel(pairs.at(i).first, pairs.at(i).second, grid), i / 2, i % 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

KvGrid *documentItemsTable(const QList<QStringList> &rows, QWidget *parent)
{
    auto *grid = new KvGrid(parent);
    const QStringList header = SaleDocs::itemHeader();
    grid->setColumns(
        {{header.at(0), 3}, {header.at(1), 1, true}, {header.at(2), 2, true}, {header.at(3), 2, true}});
    QList<KvGridRow> out;
    // Each row must hold at least four texts in the order of the header, because at() does not
    // accept an index past the end.
    for (const QStringList &r : rows)
        out.append(KvGridRow{r.at(0), r.at(1), r.at(2), r.at(3)});
    grid->setRows(out);
    grid->setHeightMode(KvGrid::HeightMode::Unbounded);
    // Eight flex units fit the 640-wide view without a sideways scroll.
    grid->setFlexWidth(60);
    return grid;
}

// Takes the record by value so that it lives in the coroutine frame; the print button detaches
// this task and does not wait for it.
QCoro::Task<> printSale(js::Record sale)
{
    TablePrint doc;
    doc.title = SaleDocs::saleTitle(sale);
    doc.pairs = SaleDocs::salePairs(sale);
    const QStringList header = SaleDocs::itemHeader();
    doc.columns = {
        {header.at(0), 3}, {header.at(1), 1, true}, {header.at(2), 2, true}, {header.at(3), 2, true}};
    doc.rows = SaleDocs::itemRows(sale);
    if (const auto note = fieldLine(sale, "note"_L1, u"ملاحظات"_s))
        doc.notes = {*note};
    co_await printTable(std::move(doc));
}

QCoro::Task<> viewSale(QWidget *context, js::Value pharmacyId, js::Value saleId, bool mayEdit,
                       std::function<void()> onChanged)
{
    const QPointer<QWidget> ctx(context);
    const std::optional<js::Record> sale = SaleDocs::findSale(pharmacyId, saleId);
    if (!sale || !ctx)
        co_return;
    const std::optional<QPair<QString, QString>> note = fieldLine(*sale, "note"_L1, u"ملاحظات"_s);
    const js::Record record = *sale;
    // Printing leaves the view open.
    QList<DocButton> buttons{
        {u"إغلاق"_s, KvBtnColor::ghost},
        {u"🖨 طباعة"_s, KvBtnColor::blue, [record] { async::detach(printSale(record)); }}};
    // The edit button is appended last so that it gets index 2, the number tested after the modal
    // returns. Without permission it is absent and 2 cannot come back.
    if (mayEdit)
        buttons.append({u"تعديل"_s, KvBtnColor::primary, {}, kOrange});
    KvModalBody body = [record, note, buttons](KvDialogOverlay *dialog) -> QWidget * {
        return documentBody(dialog, SaleDocs::salePairs(record), SaleDocs::itemRows(record), note, buttons);
    };
    const std::optional<int> chosen =
        co_await kvModal<int>(ctx, body, SaleDocs::saleTitle(*sale), QColor(0xFF2A75C6), kViewWidth);
    // Editing starts only after the view has closed, and gets the id instead of the shown record,
    // so editSale() looks the sale up afresh.
    if (chosen == 2 && ctx)
        co_await editSale(ctx, pharmacyId, saleId, onChanged);
}

QCoro::Task<bool> editSale(QWidget *context, js::Value pharmacyId, js::Value saleId,
                           std::function<void()> onChanged)
{
    const QPointer<QWidget> ctx(context);
    const std::optional<js::Record> sale = SaleDocs::findSale(pharmacyId, saleId);
    if (!sale || !ctx)
        co_return false;
    const js::Record record = *sale;
    KvModalBody body = [pharmacyId, record, onChanged](KvDialogOverlay *dialog) -> QWidget * {
        return new SaleEditBody(dialog, pharmacyId, record, onChanged);
    };
    // This second form only supplies the dialog title; the body builds its own from the same
    // record and does the saving.
    const models::SaleEditForm form(pharmacyId, record);
    const std::optional<bool> saved = co_await kvModal<bool>(ctx, body, form.title(), kOrange);
    // Closing without a result counts as not saved.
    co_return saved.value_or(false);
}

QCoro::Task<bool> deleteSale(QWidget *context, js::Value pharmacyId, js::Value saleId,
                             std::function<void()> onDone)
{
    const QPointer<QWidget> ctx(context);
    const bool yes = co_await kvConfirm(ctx, models::SalesListModel::deleteQuestion());
    if (!yes || !ctx)
        co_return false;
    const models::SalesListModel model(pharmacyId);
    const acc::OpResult<> result = co_await model.deleteSale(saleId);
    // With the caller gone there is nowhere to show a toast, and onDone is skipped because it may
    // refer to that widget; the result of the deletion is still returned.
    if (!ctx)
        co_return result.isOk();
    if (!result) {
        kvToast(ctx, result.msg(), ToastKind::error);
        co_return false;
    }
    kvToast(ctx, models::SalesListModel::deletedMessage(), ToastKind::ok);
    if (onDone)
        onDone();
    co_return true;
}

QCoro::Task<> viewSalesReturn(QWidget *context, js::Value pharmacyId, js::Value returnId, bool mayEdit)
{
    const QPointer<QWidget> ctx(context);
    const std::optional<js::Record> ret =
        SaleDocs::findReturn(pharmacyId, returnId);
    if (!ret || !ctx)
        co_return;
    const std::optional<QPair<QString, QString>> reason = fieldLine(*ret, "reason"_L1, u"السبب"_s);
    const acc::ReturnView returned(*ret);
    const js::Value saleId = returned.saleIdValue();
    const bool hasSale = returned.hasSale();
    QList<DocButton> buttons{{u"إغلاق"_s, KvBtnColor::ghost}};
    // Offered only for a return linked to a sale. It takes index 1 after the close button, which
    // is what the test below relies on.
    if (hasSale)
        buttons.append({u"عرض فاتورة البيع الأصلية"_s, KvBtnColor::blue});
    const js::Record record = *ret;
    KvModalBody body = [record, reason, buttons](KvDialogOverlay *dialog) -> QWidget * {
        return documentBody(dialog, SaleDocs::returnPairs(record), SaleDocs::itemRows(record), reason,
                            buttons);
    };
    const std::optional<int> chosen =
        co_await kvModal<int>(ctx, body, SaleDocs::returnTitle(record), QColor(0xFF2A75C6), kViewWidth);
    // The linked id is turned into text before the lookup. No onChanged is passed, so an edit made
    // from here notifies nobody.
    if (chosen == 1 && ctx)
        co_await viewSale(ctx, pharmacyId, js::Value(js::jsStr(saleId)), mayEdit);
}

QCoro::Task<> viewCustomerPayment(QWidget *context, js::Value pharmacyId, js::Value paymentId,
                                  js::Value customerId)
{
    const QPointer<QWidget> ctx(context);
    const std::optional<js::Record> payment =
        SaleDocs::findPayment(pharmacyId, paymentId, customerId);
    if (!payment || !ctx)
        co_return;
    const std::optional<QPair<QString, QString>> note = fieldLine(*payment, "note"_L1, u"ملاحظات"_s);
    const js::Record record = *payment;
    // A payment has no item lines, hence the absent rows. Its only button closes the view, so the
    // index that kvModal returns is ignored.
    KvModalBody body = [record, note](KvDialogOverlay *dialog) -> QWidget * {
        return documentBody(dialog, SaleDocs::paymentPairs(record), std::nullopt, note,
                            {{u"إغلاق"_s, KvBtnColor::ghost}});
    };
    co_await kvModal<int>(ctx, body, u"تفاصيل الدفعة"_s, QColor(0xFF2A75C6), 420);
}

} // namespace vamlor::ui
