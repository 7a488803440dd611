#pragma once

#include "core/js/value.h"
#include "models/kit/line_autocomplete_model.h"

#include <QWidget>

#include <functional>

namespace vamlor::models {
class InvoiceLine;
}

namespace vamlor::ui {

class KvInput;
class KvSuggestAnchor;

// The item box of an editable invoice line: the line's name text in a
// KvInput, with the pharmacy's stock and the shared catalogue suggested under
// it as the user types. A pick fills the line (name, price, item data); with
// Enter on, Enter settles the line by itself. The rules are the model's
// (LineAutocompleteModel); this widget shows them and forwards input.
class LineAutocompleteField : public QWidget
{
    Q_OBJECT

public:
    using Mode = models::LineAutocompleteModel::Mode;

    // The line is the page's and must outlive the field.
    LineAutocompleteField(js::Value pharmacyId, Mode mode, models::InvoiceLine *line, QWidget *parent = nullptr);
    ~LineAutocompleteField() override;

    // Enter runs the line's own search (the purchase invoice); otherwise
    // Enter goes on to the page.
    void setSubmitOnEnter(bool on) { submitOnEnter_ = on; }
    void setHint(const QString &hint);
    void setOnPicked(std::function<void()> f);
    void setOnTyped(std::function<void()> f);

    KvInput *input() const { return input_; }
    KvSuggestAnchor *anchor() const { return anchor_; }
    models::LineAutocompleteModel *model() const { return model_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    models::LineAutocompleteModel *model_;
    KvInput *input_;
    KvSuggestAnchor *anchor_;
    bool submitOnEnter_ = false;
};

} // namespace vamlor::ui
