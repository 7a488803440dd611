#pragma once

#include "models/startup/books_unavailable_model.h"
#include "ui/screens/auth/auth_navigate.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vamlor::ui {

// The page start-up opens instead of the splash page when this computer's
// books cannot be opened or are missing (BooksUnavailableModel has the rules
// and the words). Its two buttons hand the choice back to start-up.
class BooksUnavailableScreen : public QWidget
{
    Q_OBJECT

public:
    // Opens the books again, first moving the file aside when asked; gives
    // none when the books are open and start-up went on, else the new facts.
    // Must be a named function (its coroutine outlives the call).
    using Resume = std::function<QCoro::Task<std::optional<models::BooksUnavailableModel::Facts>>(bool setAside)>;

    BooksUnavailableScreen(models::BooksUnavailableModel model, Resume resume, AuthNavigate navigate,
                           QWidget *parent = nullptr);

    const models::BooksUnavailableModel &model() const { return model_; }
    QPushButton *downloadButton() const { return download_; }
    QPushButton *retryButton() const { return retry_; }

private:
    static QCoro::Task<> act(QPointer<BooksUnavailableScreen> self, models::BooksUnavailableModel::Action action);
    void refresh();

    models::BooksUnavailableModel model_;
    Resume resume_;
    AuthNavigate navigate_;
    QLabel *title_;
    QLabel *what_;
    QLabel *file_;
    QLabel *detail_;
    QLabel *backupNote_;
    QLabel *status_;
    QPushButton *download_;
    QPushButton *retry_;
};

} // namespace vamlor::ui
