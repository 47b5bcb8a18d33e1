#pragma once
// Every connection, /proc file and D-Bus socket is an open file; a desktop's soft limit
// (often 1,024) is far below what the system allows a user (the hard limit).

namespace os::lnx {

// Raises this process's soft limit on open files to its hard limit; true when the soft
// limit now equals the hard one.
bool raiseOpenFilesLimit();

}  // namespace os::lnx
