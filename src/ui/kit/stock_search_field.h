#pragma once

#include "core/js/value.h"
#include "ui/kit/kv_suggest_item.h"

#include <QWidget>

#include <functional>

namespace vamlor::models {
class StockSearchModel;
}

namespace vamlor::ui {

class KvInput;
class KvSuggestAnchor;

// A text box that suggests the pharmacy's own stock items while the user
// types and hands the chosen record to its owner. The owner decides what a
// row shows (labelBuilder) and what a pick does; the field neither changes
// the text nor moves the focus. Enter picks the lit row, or the top one when
// none is lit.
class StockSearchField : public QWidget
{
    Q_OBJECT

public:
    using LabelBuilder = std::function<QList<KvTextSpan>(const js::Record &item)>;

    explicit StockSearchField(js::Value pharmacyId, QWidget *parent = nullptr);
    ~StockSearchField() override;

    void setLabelBuilder(LabelBuilder builder) { labelBuilder_ = std::move(builder); }
    void setOnPicked(std::function<void(const js::Record &)> f);
    // Called on every change of the text, before the search.
    void setOnChanged(std::function<void()> f);
    void setHint(const QString &hint);
    // In layout units.
    void setMinListWidth(double units);
    void setMaxListHeight(double units);
    void setMaxItems(int n);

    // The text is the owner's to read and write.
    KvInput *input() const { return input_; }
    KvSuggestAnchor *anchor() const { return anchor_; }
    models::StockSearchModel *model() const { return model_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    models::StockSearchModel *model_;
    KvInput *input_;
    KvSuggestAnchor *anchor_;
    LabelBuilder labelBuilder_;
};

} // namespace vamlor::ui
