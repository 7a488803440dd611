#pragma once

namespace vamlor::platform {

// Makes local-time conversions cheap for the rest of the process. With TZ
// unset, the C library looks at /etc/localtime again at every conversion (a
// file system call each time), and the reports, the day lists and the
// journal convert a date per record. Naming the same file in TZ keeps the
// zone the machine has and lets the library read it once. A zone the user
// set in TZ is left alone; a change of the machine's zone then shows at the
// program's next start. Call it first thing in main, before threads start;
// calling it again does nothing.
void pinLocalZone();

} // namespace vamlor::platform
