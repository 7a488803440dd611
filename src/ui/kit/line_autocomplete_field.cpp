/*
 * Joins an invoice line's name box to a suggestion list. Typed text goes to the line and then to
 * the model; the model's changed signal makes rebuild read the hits and replace the rows under the
 * input. Tapping a row hands its record back to the model. Focus, Enter and Escape are also passed
 * to the model, which decides whether the list is wanted, while its notices and failures appear as
 * toasts.
 */
#include "ui/kit/line_autocomplete_field.h"

#include "core/async/detach.h"
#include "models/kit/invoice_line.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::InvoiceLine;
using models::LineAutocompleteModel;

namespace {

// A forced line break inside one row's text.
const QString kBreak = QString(QChar::LineSeparator);

// Builds one row: title and tag share the first line, the subtitle starts the second and the
// specs, if there are any, the third. The breaks are inside the spans, so a hit without a tag or
// specs leaves no gap.
KvSuggestItem *hitRow(const LineAutocompleteModel::RowText &t)
{
    QList<KvTextSpan> spans{{t.title, std::nullopt, true, 12}};
    if (!t.tag.isEmpty())
        spans.append({t.tag, QColor::fromRgba(t.tagColor), false, 12});
    spans.append({kBreak + t.subtitle, std::nullopt, false, 10});
    if (!t.specs.isEmpty())
        spans.append({kBreak + t.specs, QColor(0xFF777777), false, 10});
    auto *row = new KvSuggestItem(spans);
    row->setFontSize(12);
    row->setPadding(8, 5);
    return row;
}

} // namespace

LineAutocompleteField::LineAutocompleteField(js::Value pharmacyId, Mode mode, InvoiceLine *line, QWidget *parent)
    : QWidget(parent)
{
    model_ = new LineAutocompleteModel(std::move(pharmacyId), mode, line, this);
    input_ = new KvInput;
    input_->setFontSize(14);
    input_->setHint(LineAutocompleteModel::defaultHint(mode));
    anchor_ = new KvSuggestAnchor(input_, this);
    AnchoredOverlay *box = anchor_->overlay();
    box->setMinWidth(300);
    box->setMaxHeight(200);
    box->setLeftAligned(true);
    box->setBorder(QColor(0xFFA0A0A0), 0);
    box->setShadow(true, QColor::fromRgba(0x26000000));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(anchor_);
    // Focus given to this widget lands in the input, which is why the event filter below sits on
    // input_ and not on the field itself.
    setFocusProxy(input_);

    input_->setValue(line->name());
    // Brings name changes made elsewhere into the box. QLineEdit emits textEdited for the user's
    // edits but not for setText, so text set by code does not start a search as typing does.
    connect(line, &InvoiceLine::textChanged, this, [this](InvoiceLine::Field field, const QString &text) {
        if (field == InvoiceLine::Field::Name)
            input_->setValue(text);
    });
    // The line gets the new name before the model handles the same text. The handler keeps the
    // bare line pointer, so the line has to outlive this field.
    connect(input_, &QLineEdit::textEdited, this, [this, line](const QString &text) {
        line->setText(InvoiceLine::Field::Name, text);
        model_->input(text);
    });
    connect(input_, &KvInput::submitted, this, [this](const QString &text) {
        // The search runs on after this handler returns; its outcome comes back through the
        // model's signals. The switch is read at each Enter, so it can be set after construction.
        if (submitOnEnter_)
            async::detach(model_->submit(text));
    });
    connect(model_, &LineAutocompleteModel::changed, this, &LineAutocompleteField::rebuild);
    connect(model_, &LineAutocompleteModel::notice, this,
            [this](const QString &text) { kvToast(this, text, ToastKind::ok); });
    connect(model_, &LineAutocompleteModel::failed, this,
            [this](const QString &text) { kvToast(this, text, ToastKind::error); });
    input_->installEventFilter(this);
}

LineAutocompleteField::~LineAutocompleteField() = default;

void LineAutocompleteField::setHint(const QString &hint)
{
    input_->setHint(hint);
}

void LineAutocompleteField::setOnPicked(std::function<void()> f)
{
    model_->setOnPicked(std::move(f));
}

void LineAutocompleteField::setOnTyped(std::function<void()> f)
{
    model_->setOnTyped(std::move(f));
}

bool LineAutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input_) {
        switch (event->type()) {
        // The model is only told of the focus; the event still goes on to the input, which needs
        // it for its caret.
        case QEvent::FocusIn:
            model_->setFocused(true);
            break;
        case QEvent::FocusOut:
            model_->setFocused(false);
            break;
        case QEvent::KeyPress:
            // Escape closes an open list; without one it goes on to the page
            // (a dialog closes).
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && model_->boxWanted()) {
                model_->dismiss();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Runs on each change of the model and makes all rows anew, stock hits first and catalogue hits
// after them. With no box wanted, the old rows are cleared.
void LineAutocompleteField::rebuild()
{
    if (!model_->boxWanted()) {
        anchor_->clearItems();
        return;
    }
    QList<QWidget *> rows;
    for (const js::Value &v : model_->stockHits()) {
        const js::Record item = v.toMap();
        KvSuggestItem *row = hitRow(model_->stockRow(item));
        // The record is captured by value, so a tap picks what the row shows even if the model's
        // hits have changed since.
        row->setOnTap([this, item] { model_->pickStock(item); });
        rows.append(row);
    }
    for (const js::Value &v : model_->catalogueHits()) {
        const js::Record material = v.toMap();
        KvSuggestItem *row = hitRow(model_->catalogueRow(material));
        row->setOnTap([this, material] { model_->pickCatalogue(material); });
        rows.append(row);
    }
    anchor_->setItems(rows);
}

} // namespace vamlor::ui
