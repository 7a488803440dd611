#pragma once

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

namespace vamlor::ui {

// One choice of a select: the value the page gets back and the label shown.
struct KvOption
{
    QVariant value;
    QString label;

    bool operator==(const KvOption &other) const = default;
};

// What the kit's selects share: the page owns the value; the select shows the
// option of that value and reports a pick from its open list through
// picked() (also when the option picked is the one already shown), without
// changing what it shows until the page sets the value. The wheel and the
// arrow keys do not change a closed select (a mouse passing over a form must
// not change its values); the arrow keys open the list.
class KvComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KvComboBox(QWidget *parent = nullptr);

    // Replaces the options when they differ.
    void setOptions(const QList<KvOption> &options);
    const QList<KvOption> &options() const { return options_; }

    // Sets the value the select shows; does nothing when unchanged.
    void setCurrentValue(const QVariant &value);
    const QVariant &currentValue() const { return value_; }

signals:
    // The value of the option the user picked in the open list.
    void picked(const QVariant &value);

protected:
    // The option shown for the current value, or -1 for none.
    virtual int shownIndex() const;
    void syncShown();

    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onActivated(int index);

    QList<KvOption> options_;
    QVariant value_;
};

} // namespace vamlor::ui
