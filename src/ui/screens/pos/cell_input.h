#pragma once

#include "ui/kit/kv_input.h"
#include "ui/kit/kv_text_area.h"

#include <functional>

class QFocusEvent;

namespace vamlor::ui {

// What the sale screen's in-place editors share: they commit on leaving
// (and a one-line editor on Enter), only when the text differs from the value
// they show, and take a new value from the page while they do not have the
// focus (a one-line editor also while it holds nothing typed): a half-typed
// entry is never replaced under the cashier's fingers.
class CellEditing
{
public:
    using Commit = std::function<void(const QString &text)>;

    const QString &value() const { return value_; }
    void setValue(const QString &value) { value_ = value; }
    void setOnCommit(Commit commit) { commit_ = std::move(commit); }
    void setOnFocus(std::function<void()> onFocus) { onFocus_ = std::move(onFocus); }
    // The editor goes away: nothing it holds is committed any more.
    void end();

    void focusIn(const QFocusEvent *event);
    // The editor lost the focus with typed text: committed now when it is
    // shown, or after the page's rebuild when it was hidden by it (its row
    // moved, its ticket changed: the commit finds its line by identity, or
    // drops the text).
    void focusOut(const QFocusEvent *event, const QWidget *editor, const QString &typed,
                  const std::function<void()> &commitNow);
    // Commits the typed text when it changed; the editor then shows the value
    // again (what the cart made of it) through show, when it still exists.
    void commitIfChanged(QWidget *editor, const QString &typed, const std::function<void(const QString &)> &show);

private:
    QString value_;
    Commit commit_;
    std::function<void()> onFocus_;
    bool ended_ = false;
};

// The one-line in-place editor of the sale screen's grids and of the invoice
// discount. Numeric editors accept 0-9 . and - and run left to right.
class CellInput : public KvInput
{
    Q_OBJECT
public:
    using Commit = CellEditing::Commit;
    explicit CellInput(QWidget *parent = nullptr);
    ~CellInput() override;

    void setCellValue(const QString &value);
    const QString &cellValue() const { return editing_.value(); }
    void setOnCommit(Commit commit) { editing_.setOnCommit(std::move(commit)); }
    void setNumeric(bool numeric);
    void setCellWidth(double units);
    // Called when the editor takes the focus (the grid selects its line).
    void setOnFocus(std::function<void()> onFocus) { editing_.setOnFocus(std::move(onFocus)); }
    // Fills the width the cell gives it.
    void setFillWidth();
    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void commitIfChanged();

    CellEditing editing_;
    int widthPx_ = 0;
};

// The multi-line in-place editor (a line's dosage): Enter starts a new line,
// leaving it commits, and it is as tall as its lines (one at least), so the
// grid row grows with what is typed.
class CellTextArea : public KvTextArea
{
    Q_OBJECT
public:
    using Commit = CellEditing::Commit;
    explicit CellTextArea(QWidget *parent = nullptr);
    ~CellTextArea() override;

    void setCellValue(const QString &value);
    const QString &cellValue() const { return editing_.value(); }
    void setOnCommit(Commit commit) { editing_.setOnCommit(std::move(commit)); }
    void setOnFocus(std::function<void()> onFocus) { editing_.setOnFocus(std::move(onFocus)); }
    // The lines the text takes now (wrapped ones counted), one at least.
    int lineCount() const;
    QSize sizeHint() const override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitLines();

    CellEditing editing_;
    int wantedHeight_ = 0;
};

} // namespace vamlor::ui
