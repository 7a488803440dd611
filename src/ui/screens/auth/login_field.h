#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vamlor::ui {

// A labelled one-line field of the sign-in pages: the label above the input.
class LoginField : public QWidget
{
    Q_OBJECT

public:
    enum class Keyboard { text, phone, email, url };

    struct Options
    {
        bool obscured = false;       // every character shows as "•"
        Keyboard keyboard = Keyboard::text;
        QString hint;                // shown while the field is empty
        bool submits = false;        // Enter emits submitted()
        bool autofocus = false;      // takes the focus when first shown
        bool leftToRight = false;    // addresses and Latin identifiers
    };

    LoginField(const QString &label, const Options &options, QWidget *parent = nullptr);

    QString text() const;
    // Does nothing when the text is unchanged (keeps caret and selection).
    void setText(const QString &text);
    QLineEdit *input() const { return input_; }
    QLabel *label() const { return label_; }

Q_SIGNALS:
    // The user changed the text.
    void edited(const QString &text);
    void submitted(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *label_;
    QLineEdit *input_;
    bool autofocus_;
    bool focusedOnce_ = false;
};

} // namespace vamlor::ui
