#pragma once

#include <QString>

#include <functional>

class QThreadPool;

namespace vamlor::async {

// The threads the program's own work runs on (offThread, parallelFor, the
// pages' computations), apart from Qt's global pool. Qt's painting waits on
// its global pool (a scaled image, a drop shadow): were the books' lookups
// built there, every paint during a build would wait for them. Sized below
// the processors the process may use, at least one thread, so that the
// interface thread keeps one of them however much work is queued.
QThreadPool &workPool();

// One thread for work done ahead of need (figures read before anyone asks for
// them): a reading of a year of books takes seconds on a two-core PC, and on
// workPool's one thread there every page opened meanwhile would wait for it.
QThreadPool &aheadPool();

// The threads workPool holds for `processors` usable processors.
int workThreadsFor(int processors);

// How many threads may help a task of workPool that spreads its work (a
// parallelFor, the books parsed as they are read, a lookup built in slices):
// the pool's threads less the one the task runs on, none on two processors.
// The task and its helpers then never take the processor the pool leaves to
// the interface, whichever pool the helpers come from.
int helperThreads();

// A pool of the program's own (workPool, start-up's parsing, a lookup's
// slices) of at most `threads` threads, which run below the interface
// thread's priority where the system honours Qt's thread priorities.
QThreadPool *newWorkerPool(const QString &name, int threads);

// Hands work to one of the program's pools, to run below the interface
// thread's priority: on a processor the program's own work shares with the
// interface (two cores, one for the interface and one for the pool, while
// Qt's and the system's threads want them too), a key typed at the counter
// goes first. Linux, which ignores Qt's thread priorities, gets the thread's
// nice value raised instead.
void startBelowInterface(QThreadPool &pool, std::function<void()> work, int priority = 0);

} // namespace vamlor::async
