#pragma once
// A folder that only this user may use, and files in it that only this user may read:
// the runtime folder that holds the lock, the control socket and the page addresses.
#include <string>

#include "os/linux/fd.h"

namespace os::lnx {

// Opens dir (an absolute path), making it with mode 0700 when it is missing. Invalid
// when it can't be used safely: it is a symbolic link, is not owned by this user, or
// others may write in it. Read rights of others are taken away.
UniqueFd openPrivateFolder(const std::string& dir);

// Writes text to the file name inside the folder with mode 0600, replacing an older one
// in one step, so that a reader sees either the old or the new text in full.
bool writePrivateFile(int dirFd, const std::string& name, const std::string& text);

}  // namespace os::lnx
