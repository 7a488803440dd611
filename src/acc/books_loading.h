#pragma once

// Whether start-up is still reading the large collections, for the pages and
// the frame, which wait for it without reaching into the store.

#include "acc/op_result.h"

#include <QCoro/QCoroTask>

#include <QString>

namespace vamlor::acc {

bool booksLoading();
// The reading failed: the books stay loading until the program restarts, and
// every write is refused with booksReady()'s message.
bool booksUnread();
// Ends once every collection is in (at once when none is being read), or
// refused, with the message to show in place of the books, once their
// reading failed.
QCoro::Task<OpResult<>> booksReady();
QString booksLoadingText();

} // namespace vamlor::acc
