#pragma once

#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_native_select.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QList>

#include <functional>

namespace vamlor::ui {

// The own-listings form's select: the kit's native select in the rounded
// light grey box of the market's fields, as wide as its cell. A value that
// is not among the options shows the first option and stays as it is until
// the user picks.
class MktSelect : public KvNativeSelect
{
    Q_OBJECT

public:
    MktSelect(const QList<QPair<QString, QString>> &options, std::function<void(const QString &)> onChanged,
              QWidget *parent = nullptr);
};

// The own-listings form's date box: the kit's date field (dd/mm/yyyy, the
// date picker over 1900-2200, yyyy-mm-dd out, a dismissed picker changes
// nothing) in the rounded light grey box of the market's fields.
class MktDateInput : public KvDateInput
{
    Q_OBJECT

public:
    explicit MktDateInput(std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
};

// A text link: blue, underlined under the pointer, a hand cursor. A click,
// or Enter or Space while it has the focus, runs the action.
class MktLink : public QAbstractButton
{
    Q_OBJECT

public:
    MktLink(const QString &text, std::function<void()> onTap, double fontSizeUnits = 13, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

// Fields in rows of four where the width allows more than 800, else two;
// every cell of a row keeps the same width.
class MktGrid4 : public QWidget
{
public:
    explicit MktGrid4(QList<QWidget *> cells, QWidget *parent = nullptr);
    int perRow() const { return perRow_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int perRow);

    QList<QWidget *> cells_;
    QGridLayout *grid_;
    int perRow_ = 0;
};

} // namespace vamlor::ui
