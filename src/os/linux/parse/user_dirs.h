#pragma once
// $XDG_CONFIG_HOME/user-dirs.dirs: the user's named folders (Downloads, Pictures ...).
#include <string>
#include <string_view>

namespace os::lnx {

// The folder of key ("XDG_DOWNLOAD_DIR") in the file's text: "$HOME/..." or an absolute
// path, in double quotes, backslash escapes undone. Empty when the key is missing, the
// value has another form, or it names the home folder itself (the folder is turned off).
std::string userDirOf(std::string_view text, std::string_view key, std::string_view home);

}  // namespace os::lnx
