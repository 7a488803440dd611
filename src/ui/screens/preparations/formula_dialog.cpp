/*
 * Shows a modal form over a FormulaForm and resolves to whether the formula was stored. The form
 * object is the single copy of the data: fields are filled from it once, and each edit is written
 * straight back, so saving reads the form and not the widgets. The ingredient rows are the
 * exception to the fixed layout; they are torn down and built again whenever a row is added or
 * removed. Saving validates first, marks the bad rows, then writes, and closes the dialog only
 * after the write succeeded.
 */
#include "ui/screens/preparations/formula_dialog.h"

#include "acc/views/stock_item_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/preparations/formula_form.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_field.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_text_area.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/stock_search_field.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::FormulaForm;

namespace {

// Shared by the dialog coroutine and the widgets' handlers. The coroutine and the body function
// hold it strongly; handlers hold a weak pointer and do nothing once it is gone. rebuildRows must
// capture it weakly too, since a strong pointer stored inside the state would keep the state alive
// forever. rowsBox is a QPointer because the dialog owns the widget and may delete it first.
struct DialogState
{
    FormulaForm form;
    js::Value pid;
    QPointer<QWidget> rowsBox;
    std::function<void()> rebuildRows;
};

// Reports edits through textEdited, which Qt emits for the user's typing and not for text set by
// code, so filling the field does not call onEdit. The connection ends with the field.
KvInput *textField(const QString &value, std::function<void(const QString &)> onEdit, bool numeric = false,
                   const QString &hint = {})
{
    auto *in = new KvInput;
    in->setNumberFilter(numeric);
    in->setValue(value);
    in->setHint(hint);
    QObject::connect(in, &QLineEdit::textEdited, in, [onEdit](const QString &t) { onEdit(t); });
    return in;
}

// Adds the colon, so callers pass the caption without one.
QWidget *labelled(const QString &label, QWidget *field)
{
    return new KvField(label + u':', field);
}

// Rebuilds the whole list from form.rows. Handlers remember their row by index, so this has to run
// after a change in the number of rows; otherwise the widgets below the change would edit the
// wrong row. Does nothing when the box is gone.
void buildRows(const std::shared_ptr<DialogState> &state)
{
    QWidget *box = state->rowsBox;
    if (!box)
        return;
    // The cast relies on openFormulaDialog giving the box a QVBoxLayout before the first call.
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (int i = 0; i < state->form.rows.size(); ++i) {
        const FormulaForm::IngredientRow &r = state->form.rows.at(i);
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("ingredientRow"));
        // The background lets the save handler tint the row through a style sheet.
        line->setAttribute(Qt::WA_StyledBackground);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(6));
        auto *search = new StockSearchField(state->pid);
        search->setHint(QStringLiteral("ابحث عن مادة أولية من المخزون..."));
        search->setFixedWidth(px(260));
        search->setMinListWidth(180);
        search->setMaxItems(10);
        search->input()->setValue(r.name);
        // The name ends in a line break, which puts the available quantity on a second line of the
        // suggestion.
        search->setLabelBuilder([](const js::Record &item) {
            return QList<KvTextSpan>{
                {acc::StockItemView(item).name() + u'\n', std::nullopt, true},
                {QStringLiteral("متوفر: ") + js::fmt(js::Value(acc::StockItemView(item).looseAvailableUnits())),
                 QColor(0xFF666666), false, 10}};
        });
        std::weak_ptr<DialogState> weak = state;
        QPointer<StockSearchField> field = search;
        search->setOnPicked([weak, i, field](const js::Record &item) {
            if (auto s = weak.lock()) {
                // Picking lets the form update the row first; the field then shows the name the
                // form holds. The field is tracked by a QPointer because a rebuild may have
                // removed it.
                s->form.pickRow(i, item);
                if (field)
                    field->input()->setValue(s->form.rows.at(i).name);
            }
        });
        QObject::connect(search->input(), &QLineEdit::textEdited, search, [weak, i](const QString &t) {
            if (auto s = weak.lock())
                s->form.editRowName(i, t);
        });
        h->addWidget(search);
        // The bounds check covers a handler that fires for a row the form no longer has, as the
        // old widgets live on until the event loop deletes them.
        h->addWidget(textField(
            r.qty, [weak, i](const QString &t) { if (auto s = weak.lock(); s && i < s->form.rows.size()) s->form.rows[i].qty = t; },
            true, QStringLiteral("الكمية لكل دفعة")), 1);
        h->addWidget(textField(
            r.unit, [weak, i](const QString &t) { if (auto s = weak.lock(); s && i < s->form.rows.size()) s->form.rows[i].unit = t; },
            false, QStringLiteral("الوحدة (غرام/مل...)")), 1);
        auto *remove = new KvIconBtn(QStringLiteral("✕"), QColor(0xFFC62828));
        remove->setToolTip(QStringLiteral("حذف المكوّن"));
        remove->setOnTap([weak, i] {
            if (auto s = weak.lock()) {
                s->form.removeRow(i);
                // Queued, so this tap handler returns before its own button is scheduled for
                // deletion. The rebuild is needed for the later rows: with three rows, removing
                // row 1 moves row 2 to index 1, while its handlers still hold 2. With rowsBox as
                // the receiver, the call is dropped if the box is destroyed first.
                QMetaObject::invokeMethod(s->rowsBox, [weak] { if (auto s2 = weak.lock()) s2->rebuildRows(); }, Qt::QueuedConnection);
            }
        });
        h->addWidget(remove);
        layout->addWidget(line);
    }
}

} // namespace

// The arguments are taken by value because the coroutine suspends while the dialog is open and the
// caller's objects may be gone by then. An empty formula starts a new one.
QCoro::Task<bool> openFormulaDialog(QWidget *context, js::Value pharmacyId, std::optional<js::Record> formula)
{
    auto state = std::make_shared<DialogState>();
    state->form = FormulaForm::fromFormula(formula);
    state->pid = pharmacyId;
    const bool isNew = state->form.isNew();
    KvModalBody body = [state](KvDialogOverlay *dialog) {
        // Used only to fill the widgets while the body is being built; the handlers reach the form
        // through the weak pointer.
        FormulaForm &f = state->form;
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("formulaForm"));
        auto *v = new QVBoxLayout(box);
        v->setSpacing(px(8));
        std::weak_ptr<DialogState> weak = state;
        // Makes an edit handler for one text member: set(&FormulaForm::name) returns a function
        // that stores the typed text in form.name.
        auto set = [weak](QString FormulaForm::*member) {
            return [weak, member](const QString &t) {
                if (auto s = weak.lock())
                    s->form.*member = t;
            };
        };

        auto *first = new QHBoxLayout;
        first->addWidget(labelled(QStringLiteral("اسم التركيبة"), textField(f.name, set(&FormulaForm::name))), 2);
        auto *formSelect = new KvSelect;
        QList<KvOption> options;
        for (const QString &form : FormulaForm::forms())
            options.append({form, form});
        formSelect->setOptions(options);
        formSelect->setCurrentValue(f.form);
        QObject::connect(formSelect, &KvComboBox::picked, formSelect, [weak, formSelect](const QVariant &value) {
            if (auto s = weak.lock()) {
                s->form.form = value.toString();
                formSelect->setCurrentValue(value);
            }
        });
        first->addWidget(labelled(QStringLiteral("الشكل الصيدلاني"), formSelect), 1);
        v->addLayout(first);

        auto *quantities = new QHBoxLayout;
        quantities->addWidget(labelled(QStringLiteral("الكمية الناتجة القياسية"), textField(f.yieldQty, set(&FormulaForm::yieldQty), true)));
        quantities->addWidget(labelled(QStringLiteral("وحدة القياس (غرام/مل/كبسولة...)"), textField(f.yieldUnit, set(&FormulaForm::yieldUnit))));
        quantities->addWidget(labelled(QStringLiteral("مدة الصلاحية بعد التحضير (أيام)"), textField(f.shelf, set(&FormulaForm::shelf), true)));
        v->addLayout(quantities);

        auto *ingLabel = new QLabel(QStringLiteral("المكوّنات:"));
        ingLabel->setStyleSheet(QStringLiteral("font-weight:bold;"));
        v->addWidget(ingLabel);
        auto *rows = new QWidget;
        rows->setObjectName(QStringLiteral("ingredientRows"));
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(px(4));
        // rowsBox has to be set before buildRows, which returns early without it.
        state->rowsBox = rows;
        state->rebuildRows = [weak] {
            if (auto s = weak.lock())
                buildRows(s);
        };
        buildRows(state);
        v->addWidget(rows);
        auto *addRow = new KvButton(QStringLiteral("+ إضافة مكوّن"));
        addRow->setColor(KvBtnColor::blue);
        addRow->setSmall(true);
        // Rebuilding directly is fine here, unlike in a row's remove button, because this button
        // sits outside the rows box and survives the rebuild.
        addRow->setOnPressed([weak] {
            if (auto s = weak.lock()) {
                s->form.addRow();
                s->rebuildRows();
            }
        });
        auto *addLine = new QHBoxLayout;
        addLine->addWidget(addRow);
        addLine->addStretch(1);
        v->addLayout(addLine);

        auto *steps = new KvTextArea;
        steps->setValue(f.instructions);
        steps->setBoxHeight(60);
        steps->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // textChanged also fires for text set by code, so it is connected after the initial fill.
        QObject::connect(steps, &QPlainTextEdit::textChanged, steps, [weak, steps] {
            if (auto s = weak.lock())
                s->form.instructions = steps->toPlainText();
        });
        v->addWidget(labelled(QStringLiteral("طريقة التحضير (خطوات، اختياري)"), steps));

        auto *costs = new QHBoxLayout;
        costs->addWidget(labelled(QStringLiteral("تكلفة عمل تقديرية / دفعة قياسية"), textField(f.labor, set(&FormulaForm::labor), true)));
        costs->addWidget(labelled(QStringLiteral("نسبة تكاليف إضافية %"), textField(f.overhead, set(&FormulaForm::overhead), true)));
        costs->addWidget(labelled(QStringLiteral("نسبة ربح مقترحة %"), textField(f.markup, set(&FormulaForm::markup), true)));
        v->addLayout(costs);

        auto *notes = new KvTextArea;
        notes->setValue(f.notes);
        notes->setBoxHeight(60);
        notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        QObject::connect(notes, &QPlainTextEdit::textChanged, notes, [weak, notes] {
            if (auto s = weak.lock())
                s->form.notes = notes->toPlainText();
        });
        v->addWidget(labelled(QStringLiteral("ملاحظات (اختياري)"), notes));

        QPointer<KvDialogOverlay> dlg = dialog;
        v->addWidget(kvModalFooter(box, [weak, dlg] {
            auto s = weak.lock();
            if (!s || !dlg)
                return;
            // Checks the form and prepares the record; nothing is stored until write() below.
            const auto result = s->form.save(s->pid);
            // The rows that cannot be stored are marked where they stand.
            if (s->rowsBox) {
                // Direct children come back in the order they were added, so the position in the
                // list equals the row's index in the form. Rows that are fine get an empty style,
                // which clears the mark of an earlier attempt; that is why this runs before the
                // check for a refusal.
                const auto lines = s->rowsBox->findChildren<QWidget *>(QStringLiteral("ingredientRow"), Qt::FindDirectChildrenOnly);
                for (int i = 0; i < lines.size(); ++i)
                    lines.at(i)->setStyleSheet(result.badRows.contains(i)
                                                   ? QStringLiteral("#ingredientRow{background:#FFEBEE;border:1px solid #E53935;}")
                                                   : QString());
            }
            if (!result.ok()) {
                kvToast(dlg, *result.refusal, models::ToastKind::error);
                return;
            }
            // A failed write leaves the dialog open with the user's entries, so saving can be
            // tried again.
            if (const acc::OpResult<> written = s->form.write(result.record); !written) {
                kvToast(dlg, written.msg(), models::ToastKind::error);
                return;
            }
            kvToast(dlg, FormulaForm::savedText(), models::ToastKind::ok);
            // The any has to hold a bool, the type that kvModal<bool> hands back.
            dlg->closeWith(std::any(true));
        }));
        return box;
    };
    auto modal = kvModal<bool>(context, body, FormulaForm::dialogTitle(isNew), QColor::fromRgba(kKvModalColor), 640);
    const std::optional<bool> saved = co_await std::move(modal);
    // Closing the dialog without a result counts as not saved.
    co_return saved.value_or(false);
}

} // namespace vamlor::ui
