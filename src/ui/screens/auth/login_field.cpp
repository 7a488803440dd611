/*
 * Stacks a label over a line edit and translates the options into the edit's echo mode, input
 * hints and direction. Typing is passed on as edited(), and Enter as submitted() if the options
 * ask for it. Text set by code emits neither, so an owner can write a stored value back without
 * starting a loop.
 */
#include "ui/screens/auth/login_field.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vamlor::ui {

LoginField::LoginField(const QString &label, const Options &options, QWidget *parent)
    : QWidget(parent), autofocus_(options.autofocus)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(6));

    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(appFont(13, QFont::DemiBold));
    label_->setStyleSheet(QStringLiteral("color: #666666;"));
    column->addWidget(label_);

    input_ = new QLineEdit(this);
    AppTheme::setRole(input_, AppTheme::Role::filled);
    input_->setFont(appFont(15));
    input_->setPlaceholderText(options.hint);
    if (options.obscured) {
        input_->setEchoMode(QLineEdit::Password);
        // U+2022, whatever the style's own password character is.
        input_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    }
    // The hints guide input methods such as an on-screen keyboard; they do not validate, so other
    // characters can still arrive.
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (options.keyboard) {
    case Keyboard::text:
        break;
    case Keyboard::phone:
        hints = Qt::ImhDialableCharactersOnly;
        break;
    case Keyboard::email:
        hints = Qt::ImhEmailCharactersOnly;
        break;
    case Keyboard::url:
        hints = Qt::ImhUrlCharactersOnly;
        break;
    }
    // Added to the keyboard's own hints, so an obscured field keeps both sets.
    if (options.obscured)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    input_->setInputMethodHints(hints);
    // Only the input is turned; the label keeps the page's direction.
    if (options.leftToRight)
        input_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(input_);

    // textEdited, unlike textChanged, stays silent when setText() is called.
    connect(input_, &QLineEdit::textEdited, this, &LoginField::edited);
    if (options.submits)
        connect(input_, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(input_->text()); });
}

QString LoginField::text() const
{
    return input_->text();
}

void LoginField::setText(const QString &text)
{
    if (input_->text() != text)
        input_->setText(text);
}

void LoginField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time its page returns; without the flag it would take the focus
    // from wherever the user left it.
    if (!autofocus_ || focusedOnce_)
        return;
    focusedOnce_ = true;
    // After the page is in place, so the focus is not taken back by its layout.
    const QPointer<QLineEdit> input(input_);
    // A zero delay waits for the event loop. With input_ as context, the call is dropped if the
    // input is destroyed first.
    QTimer::singleShot(0, input_, [input] {
        if (input)
            input->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace vamlor::ui
