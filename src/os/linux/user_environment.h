#pragma once
// The user environment on Linux: /etc/environment, then systemd's environment.d folders. The
// program's values live in one file of its own in the user's folder; reading takes every
// file into account.
#include <memory>
#include <string>
#include <vector>

#include "os/user_environment.h"

namespace os::lnx {

// The file the program writes its values to, inside userFolder.
inline constexpr const char* kOllamaEnvironmentFile = "50-quorvane-ollama.conf";

// userFolder is the user's environment.d folder ($XDG_CONFIG_HOME/environment.d); the
// system folders follow it in systemd's order of precedence. home is the user's home.
// etcEnvironment is the system-wide file a login reads first (/etc/environment); none when
// empty.
std::unique_ptr<UserEnvironment> makeUserEnvironment(std::string userFolder,
                                                     std::vector<std::string> systemFolders,
                                                     std::string home,
                                                     std::string etcEnvironment = {});
// The real one, from this process's XDG folders.
std::unique_ptr<UserEnvironment> makeUserEnvironment();

}  // namespace os::lnx
