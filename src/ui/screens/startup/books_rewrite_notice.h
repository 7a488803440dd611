#pragma once

#include <QWidget>

class QLabel;

namespace vamlor::ui {

// The window start-up shows while an older books file is rewritten once in
// its new form, before the program's own window exists: seconds at a year
// of books, which would otherwise pass with nothing on the screen.
class BooksRewriteNotice : public QWidget
{
    Q_OBJECT

public:
    explicit BooksRewriteNotice(QWidget *parent = nullptr);

    static QString text();
    QLabel *label() const { return label_; }

protected:
    // Stays until the rewrite ends: closed, it would be the last window and
    // end the program part-way through.
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *label_;
};

} // namespace vamlor::ui
