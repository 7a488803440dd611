#include "ui/screens/auth/login_error.h"

#include "core/js/bidi_text.h"

#include "ui/theme/ui_scale.h"

namespace vamlor::ui {

LoginError::LoginError(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setFont(appFont(14, QFont::DemiBold));
    setStyleSheet(QStringLiteral("color: #d32f2f;"));
    hide();
}

void LoginError::setMessage(const std::optional<QString> &message)
{
    if (message_ == message)
        return;
    message_ = message;
    // An address or figure inside the Arabic message keeps its own order.
    setText(js::isolateLatinRuns(message.value_or(QString())));
    setVisible(message.has_value());
}

} // namespace vamlor::ui
