/*
 * Builds a small start-up window holding the logo, a bold message, a line asking the user to wait
 * and a spinner, all inside an AuthShell. The message comes from the static text(), so it can be
 * read without a window, and label() gives access to the label showing it. The window ignores
 * close requests.
 */
#include "ui/screens/startup/books_rewrite_notice.h"

#include "ui/kit/vamlor_logo.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/busy_spinner.h"
#include "ui/theme/ui_scale.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

BooksRewriteNotice::BooksRewriteNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("booksRewriteNotice"));
    setWindowTitle(QStringLiteral("VAMLOR"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, px(8), 0, px(8));
    layout->setSpacing(px(20));
    layout->addWidget(new VamlorLogo(22), 0, Qt::AlignHCenter);
    label_ = new QLabel(text());
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(appFont(15, QFont::Bold));
    label_->setStyleSheet(QStringLiteral("color: #333333;"));
    layout->addWidget(label_);
    auto *wait = new QLabel(QStringLiteral("قد يستغرق ذلك بضع ثوانٍ، لا تغلق البرنامج."));
    wait->setWordWrap(true);
    wait->setAlignment(Qt::AlignCenter);
    wait->setFont(appFont(13));
    wait->setStyleSheet(QStringLiteral("color: #666666;"));
    layout->addWidget(wait);
    layout->addWidget(new BusySpinner(32), 0, Qt::AlignHCenter);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AuthShell(column, 420));
    resize(px(640), px(440));
}

void BooksRewriteNotice::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open and makes close() return false, so whoever
    // shows it must hide or delete it when the work ends.
    event->ignore();
}

QString BooksRewriteNotice::text()
{
    return QStringLiteral("جارٍ تحسين ملف الدفاتر، مرة واحدة...");
}

} // namespace vamlor::ui
