#pragma once

#include "ui/kit/kv_input.h"

#include <functional>

namespace vamlor::ui {

// The in-place editor of the sale screen's grids and of the invoice
// discount: it commits on Enter and when it loses the focus, only when the
// text differs from the value it shows, and it takes a new value from the
// page only while it does not have the focus (a half-typed number is never
// replaced under the cashier's fingers). Numeric editors accept 0-9 . and -
// and run left to right.
class CellInput : public KvInput
{
    Q_OBJECT
public:
    using Commit = std::function<void(const QString &text)>;
    explicit CellInput(QWidget *parent = nullptr);
    ~CellInput() override;

    void setCellValue(const QString &value);
    const QString &cellValue() const { return value_; }
    void setOnCommit(Commit commit) { commit_ = std::move(commit); }
    void setNumeric(bool numeric);
    void setCellWidth(double units);
    // Called when the editor takes the focus (the grid selects its line).
    void setOnFocus(std::function<void()> onFocus) { onFocus_ = std::move(onFocus); }
    // Fills the width the cell gives it.
    void setFillWidth();
    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void commitIfChanged();

    QString value_;
    Commit commit_;
    std::function<void()> onFocus_;
    bool dying_ = false;
    int widthPx_ = 0;
};

} // namespace vamlor::ui
