#pragma once

class QThreadPool;

namespace vamlor::async {

// The threads the program's own work runs on (offThread, parallelFor, the
// pages' computations), apart from Qt's global pool. Qt's painting waits on
// its global pool (a scaled image, a drop shadow): were the books' lookups
// built there, every paint during a build would wait for them. Sized below
// the processors the process may use, at least one thread, so that the
// interface thread keeps one of them however much work is queued.
QThreadPool &workPool();

// The threads workPool holds for `processors` usable processors.
int workThreadsFor(int processors);

// How many threads may help a task of workPool that spreads its work (a
// parallelFor, the books parsed as they are read, a lookup built in slices):
// the pool's threads less the one the task runs on, none on two processors.
// The task and its helpers then never take the processor the pool leaves to
// the interface, whichever pool the helpers come from.
int helperThreads();

} // namespace vamlor::async
