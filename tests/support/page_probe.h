#pragma once

// What a page test reads off the widgets: the texts of a grid's column, the
// open dialog (and its OK), a button by its text, the toasts shown; typing. Header-only, for the
// offscreen widget tests of the pages.

#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_toast.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QStringList>
#include <QWidget>

namespace vamlor::test {

// Types text one character at a time as keyboard input; Arabic letters
// included, which QTest's key table (ASCII only) does not know.
inline void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QCoreApplication::processEvents();
}

// The plain texts of one column of a grid, top to bottom.
inline QStringList columnTexts(const ui::KvGrid *grid, int column)
{
    QStringList out;
    for (const ui::KvGridRow &row : grid->rows())
        out << (column < row.size() ? row.at(column).plainText() : QString());
    return out;
}

// The topmost dialog still open on the window, or none.
inline ui::KvDialogOverlay *openDialog(const QWidget *window)
{
    ui::KvDialogOverlay *top = nullptr;
    for (ui::KvDialogOverlay *d : window->findChildren<ui::KvDialogOverlay *>())
        if (d->isVisible() && !d->isClosed())
            top = d;
    return top;
}

inline ui::KvDialogOverlay *waitForDialog(const QWidget *window)
{
    ui::KvDialogOverlay *d = nullptr;
    spinUntil([&] { return (d = openDialog(window)) != nullptr; });
    return d;
}

// Presses OK on the question the page asked (kvConfirm); false when no
// question opened.
inline bool confirmOpenDialog(const QWidget *window)
{
    ui::KvDialogOverlay *d = waitForDialog(window);
    auto *ok = d ? d->findChild<QAbstractButton *>(QStringLiteral("kvMessageOk")) : nullptr;
    if (!ok)
        return false;
    QTest::mouseClick(ok, Qt::LeftButton);
    return true;
}

// A visible button under root with exactly this text.
inline ui::KvButton *buttonNamed(const QWidget *root, const QString &text)
{
    for (ui::KvButton *b : root->findChildren<ui::KvButton *>())
        if (b->isVisibleTo(root) && b->text() == text)
            return b;
    return nullptr;
}

// The button with this text in a grid's cell, once the cell's widget is made.
inline ui::KvButton *cellButton(const ui::KvGrid *grid, int row, int column, const QString &text)
{
    if (!spinUntil([&] { return grid->cellWidget(row, column) != nullptr; }))
        return nullptr;
    return buttonNamed(grid->cellWidget(row, column), text);
}

// The messages of the toasts on the window, oldest first.
inline QStringList toastTexts(const QWidget *window)
{
    QStringList out;
    for (ui::KvToast *t : window->findChildren<ui::KvToast *>())
        out << t->message();
    return out;
}

// Waits for a toast with this message on the window.
inline bool waitForToast(const QWidget *window, const QString &message)
{
    return spinUntil([&] { return toastTexts(window).contains(message); }, 5000);
}

} // namespace vamlor::test
