/*
 * Ties a search model to a text box and its suggestion list. The user's edits go to the model, and
 * each changed() from the model rebuilds the rows or clears them. A tap on a row and Enter on the
 * top suggestion both end in the model's pick(). The event filter on the input reports lost focus
 * and catches that Enter before the input handles it.
 */
#include "ui/kit/stock_search_field.h"

#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/stock_search_model.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_anchor.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace vamlor::ui {

StockSearchField::StockSearchField(js::Value pharmacyId, QWidget *parent) : QWidget(parent)
{
    model_ = new models::StockSearchModel(std::move(pharmacyId), this);
    input_ = new KvInput;
    input_->setFontSize(14);
    input_->setHint(QStringLiteral("ابحث عن مادة أولية من المخزون..."));
    anchor_ = new KvSuggestAnchor(input_, this);
    AnchoredOverlay *box = anchor_->overlay();
    box->setMinWidth(260);
    box->setMaxHeight(180);
    box->setLeftAligned(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(anchor_);
    setFocusProxy(input_);
    // rebuild() calls the builder without checking it, so it must not be empty. Until the owner
    // sets another, a row shows just the item's name.
    labelBuilder_ = [](const js::Record &item) {
        return QList<KvTextSpan>{{acc::StockItemView(item).name(), std::nullopt, true}};
    };
    // textEdited fires for the user's typing but not for setText(), so text the owner writes does
    // not reach the model through here.
    connect(input_, &QLineEdit::textEdited, model_, &models::StockSearchModel::input);
    connect(model_, &models::StockSearchModel::changed, this, &StockSearchField::rebuild);
    // Qt asks the filter installed last first, so this one sees a key before filters put on the
    // input earlier and has to leave a lit row's Enter alone.
    input_->installEventFilter(this);
}

StockSearchField::~StockSearchField() = default;

void StockSearchField::setOnPicked(std::function<void(const js::Record &)> f)
{
    model_->setOnPicked(std::move(f));
}

void StockSearchField::setOnChanged(std::function<void()> f)
{
    model_->setOnChanged(std::move(f));
}

void StockSearchField::setHint(const QString &hint)
{
    input_->setHint(hint);
}

void StockSearchField::setMinListWidth(double units)
{
    anchor_->overlay()->setMinWidth(units);
}

void StockSearchField::setMaxListHeight(double units)
{
    anchor_->overlay()->setMaxHeight(units);
}

void StockSearchField::setMaxItems(int n)
{
    model_->setMaxItems(n);
}

bool StockSearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input_ && event->type() == QEvent::FocusOut)
        model_->setFocused(false);
    // Enter with the list showing and no row lit picks the top suggestion, as
    // a scan does at the counter (a lit row is the anchor's to run).
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The Enter key of the number pad arrives with KeypadModifier set, so it counts as plain;
        // Enter with Shift, Ctrl or Alt passes through.
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        if (enter && plain && anchor_->isListShowing() && anchor_->highlightedIndex() < 0 &&
            !model_->suggestions().isEmpty()) {
            model_->pick(model_->suggestions().first().toMap());
            // Consumes the key, so the input does not act on the same Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StockSearchField::rebuild()
{
    if (!model_->listWanted()) {
        anchor_->clearItems();
        return;
    }
    QList<QWidget *> rows;
    for (const js::Value &v : model_->suggestions()) {
        const js::Record item = v.toMap();
        auto *row = new KvSuggestItem(labelBuilder_(item));
        row->setFontSize(12);
        row->setPadding(8, 5);
        // The record is captured by value, so the row does not depend on the model's list staying
        // as it was.
        row->setOnTap([this, item] { model_->pick(item); });
        rows.append(row);
    }
    anchor_->setItems(rows);
}

} // namespace vamlor::ui
