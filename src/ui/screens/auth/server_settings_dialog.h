#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QLineEdit;

namespace vamlor::ui {

class KvDialogOverlay;
class LoginError;

// The body of the server-address dialog: the address field, the note with
// the built-in endpoint, the refusal line and "إلغاء" / "حفظ". Save closes
// with the trimmed address (a QString), or with no value when the field is
// blank; a refused address keeps the dialog open with its message.
class ServerSettingsDialog : public QWidget
{
    Q_OBJECT

public:
    ServerSettingsDialog(KvDialogOverlay *dialog, const QString &url);

    // Opens the dialog over context's window; the saved address or none.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context, QString url);

    QLineEdit *field() const { return field_; }
    void save();

private:
    KvDialogOverlay *dialog_;
    QLineEdit *field_;
    LoginError *error_;
};

} // namespace vamlor::ui
