#pragma once
#include <memory>
#include <string>

#include "os/self_update.h"

namespace os::lnx {

std::unique_ptr<SelfUpdate> makeSelfUpdate();

// Whether path lies in a folder a package manager owns (/usr, /opt, /snap, /var).
bool inPackagedFolder(const std::string& path);

}  // namespace os::lnx
