#pragma once

#include "acc/op_result.h"
#include "ui/kit/kv_dialogs.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::ui {

// A form modal whose save runs one operation that gives the text to show when
// it is done. The body's save ends with kvCloseWithDone(dialog, operation());
// kvDoneModal then shows that text on the page that opened it and calls
// onDone. A modal closed without saving does neither.
QCoro::Task<> kvDoneModal(QWidget *context, KvModalBody body, QString title, std::function<void()> onDone,
                          QColor color = QColor::fromRgba(kKvModalColor), int width = kKvModalWidth);

// A refusal is told inside the dialog, which stays open for a correction; a
// done operation closes it with its text.
void kvCloseWithDone(KvDialogOverlay *dialog, const acc::OpResult<QString> &done);

} // namespace vamlor::ui
