#pragma once

#include "acc/op_result.h"
#include "models/access/staff_access_snapshot.h"
#include "ui/kit/kv_button.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace vamlor::ui {

class KvInput;

// Small building blocks the purchasing and supplier pages share.
namespace purchasing {

// What the frame knows about who is at the controls (the owner outside a frame).
models::StaffAccessSnapshot accessOf(const QWidget *page);
// Whether an owner's page must refuse: a staff member is at the controls,
// access failed closed, or the page has gone.
bool staffAtControls(const QPointer<QWidget> &page);
// A row of widgets (right to left with the page), with a stretch at the end
// when asked.
QWidget *row(const QList<QWidget *> &widgets, bool stretchEnd = false, double gapUnits = 10);
// A label over its field, the field taking the width.
QWidget *labeled(const QString &label, QWidget *field, double widthUnits = 0);
KvButton *button(const QString &label, KvBtnColor color, std::function<void()> onPressed, bool small = false);
// An input limited to number characters.
KvInput *numberInput(const QString &text, double widthUnits = 0);
// A plain-text label (record data never becomes markup).
QWidget *text(const QString &text, bool bold = false, double sizeUnits = 14, const QString &color = {});
// The page's sections one under another, 14 units apart, in a workspace that
// fills screen.
void showSections(QWidget *screen, const QList<QWidget *> &sections);
// Tells the outcome of an operation on the page with a toast: its refusal, or
// done. False when the page has gone meanwhile or the operation was refused.
bool toastOutcome(const QPointer<QWidget> &page, const acc::OpResult<> &result, const QString &done);

} // namespace purchasing
} // namespace vamlor::ui
