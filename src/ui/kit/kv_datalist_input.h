#pragma once

#include "models/kit/kv_datalist_model.h"

#include <QWidget>

namespace vamlor::ui {

class AnchoredOverlay;
class KvInput;

// A text input that offers the matching values of a fixed list under it, as
// a browser's datalist does. The list follows every edit and every click on
// the input, hides when nothing matches or the input loses the focus, and
// clicking a row puts its text into the input. picked() reports the text when
// it is committed (Enter, a row click, the focus leaving) and differs from
// the text committed last, so focusing and leaving without a change reports
// nothing and a row pick is not reported again when the focus then leaves.
class KvDatalistInput : public QWidget
{
    Q_OBJECT

public:
    explicit KvDatalistInput(QWidget *parent = nullptr);

    // The input holding the text; pages read and set its text directly.
    KvInput *input() const { return input_; }

    void setOptions(const QStringList &options);
    void setHint(const QString &hint);

    // The rows offered now (empty when the list is hidden).
    QStringList shownOptions() const;
    bool isListShowing() const;

signals:
    void picked(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void hideList();
    void commit();
    void pick(const QString &option);

    KvInput *input_;
    AnchoredOverlay *overlay_;
    models::KvDatalistModel model_;
    QStringList shown_;
};

} // namespace vamlor::ui
