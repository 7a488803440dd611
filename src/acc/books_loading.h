#pragma once

// Whether start-up is still reading the large collections, for the pages and
// the frame, which wait for it without reaching into the store.

#include <QCoro/QCoroTask>

#include <QString>

namespace vamlor::acc {

bool booksLoading();
// Ends once every collection is in (at once when none is being read).
QCoro::Task<> booksReady();
QString booksLoadingText();

} // namespace vamlor::acc
