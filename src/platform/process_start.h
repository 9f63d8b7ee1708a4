#pragma once
// What each program does first thing in main, before it opens anything.

namespace pw::platform {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null. A program started with
// standard output or error closed would otherwise hand those numbers to the next files it opens,
// and its messages would be written into them (into a package, say).
void OpenClosedStandardDescriptors();

// A write past the file-size limit (ulimit -f) then fails with EFBIG, which the program reports
// like any other write error, instead of killing the process without a word (SIGXFSZ).
void IgnoreFileSizeLimitSignal();

}  // namespace pw::platform
