/*
 * Shows why the books did not open and offers two ways on: a download or another try. Labels that
 * can change are filled from the model by refresh(), and both buttons run act(), which marks the
 * model busy, awaits the resume function and then either shows the new facts or opens the splash
 * location. The page can be deleted while act() waits, so the coroutine holds a QPointer to it and
 * checks that before touching a member again.
 */
#include "ui/screens/startup/books_unavailable_screen.h"

#include "core/async/detach.h"
#include "models/auth/auth_locations.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::BooksUnavailableModel;

namespace {

// Every text here may carry a path or an error from the system: plain text.
QLabel *textLabel(const QString &text, double size, int weight = QFont::Normal, const char *colour = "#333333")
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(appFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton *actionButton(const QString &label, AppTheme::Role role)
{
    auto *button = new QPushButton(label);
    AppTheme::setRole(button, role);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; padding: 0 %2px; }").arg(px(44)).arg(px(16)));
    return button;
}

} // namespace

// The parameters are moved into the members first, so the body reads model_ and not the emptied
// model.
BooksUnavailableScreen::BooksUnavailableScreen(BooksUnavailableModel model, Resume resume, AuthNavigate navigate,
                                               QWidget *parent)
    : QWidget(parent), model_(std::move(model)), resume_(std::move(resume)), navigate_(std::move(navigate))
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(12));

    title_ = textLabel({}, 20, QFont::Bold, "#b3261e");
    what_ = textLabel({}, 15);
    file_ = textLabel({}, 13, QFont::Normal, "#666666");
    detail_ = textLabel({}, 12, QFont::Normal, "#888888");
    layout->addWidget(title_);
    layout->addWidget(what_);
    layout->addWidget(textLabel(model_.safetyNote(), 14, QFont::Normal, "#1b5e20"));
    layout->addWidget(file_);
    layout->addWidget(detail_);

    layout->addSpacing(px(8));
    layout->addWidget(textLabel(BooksUnavailableModel::downloadTitle(), 16, QFont::Bold));
    layout->addWidget(textLabel(model_.downloadNote(), 14));
    download_ = actionButton(BooksUnavailableModel::downloadLabel(), AppTheme::Role::elevated);
    layout->addWidget(download_);

    layout->addSpacing(px(8));
    layout->addWidget(textLabel(BooksUnavailableModel::backupTitle(), 16, QFont::Bold));
    backupNote_ = textLabel({}, 14);
    layout->addWidget(backupNote_);

    layout->addSpacing(px(8));
    layout->addWidget(textLabel(BooksUnavailableModel::retryNote(), 14));
    retry_ = actionButton(BooksUnavailableModel::retryLabel(), AppTheme::Role::outlined);
    layout->addWidget(retry_);

    status_ = textLabel({}, 14, QFont::Bold, "#b3261e");
    layout->addWidget(status_);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AuthShell(column, 640));

    // act() is static and gets this pointer by value, so its copy lives in the coroutine frame and
    // turns null if the page is deleted.
    const QPointer<BooksUnavailableScreen> self(this);
    connect(download_, &QPushButton::clicked, this,
            [self] { async::detach(act(self, BooksUnavailableModel::Action::Download)); });
    connect(retry_, &QPushButton::clicked, this,
            [self] { async::detach(act(self, BooksUnavailableModel::Action::Retry)); });
    // Runs last because setVisible(true) on a label without a parent would open it as a window of
    // its own, and by now the layouts have given the labels one.
    refresh();
}

void BooksUnavailableScreen::refresh()
{
    // An unchanged text is not set again, which leaves a selection the user has made in the label
    // alone. An empty text hides the label, and a hidden widget takes no room in the layout.
    const auto set = [](QLabel *label, const QString &text) {
        if (label->text() != text)
            label->setText(text);
        label->setVisible(!text.isEmpty());
    };
    set(title_, model_.title());
    set(what_, model_.whatHappened());
    set(file_, model_.fileLine());
    set(detail_, model_.detailLine());
    set(backupNote_, model_.backupNote());
    set(status_, model_.status());
    download_->setEnabled(!model_.busy());
    retry_->setEnabled(!model_.busy());
}

QCoro::Task<> BooksUnavailableScreen::act(QPointer<BooksUnavailableScreen> self,
                                          BooksUnavailableModel::Action action)
{
    // An empty std::function would throw when called, and a busy model means an earlier click is
    // still being worked on.
    if (!self || self->model_.busy() || !self->resume_)
        co_return;
    self->model_.setBusy(true);
    self->refresh();
    // A copy, so the function object survives the wait even if the page and its resume_ do not.
    const Resume resume = self->resume_;
    const std::optional<BooksUnavailableModel::Facts> still =
        co_await resume(BooksUnavailableModel::setsFileAsideFirst(action));
    if (!self)
        co_return;
    if (still) {
        self->model_.actionFailed(*still);
        self->refresh();
        co_return;
    }
    // The books are open and start-up went on: the usual first page.
    openLocation(self->navigate_, models::AuthLocations::splash());
}

} // namespace vamlor::ui
