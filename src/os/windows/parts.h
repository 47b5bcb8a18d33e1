#pragma once
// The Windows implementations of the os interfaces, one by one (makePlatform builds
// them all; tests may build a single one, or two of the same).
#include <memory>

#include "os/instance.h"
#include "os/programs.h"
#include "os/registry.h"
#include "os/shell.h"
#include "os/system.h"

namespace os::win {

std::unique_ptr<Registry> makeRegistry();
std::unique_ptr<Programs> makePrograms();
std::unique_ptr<Shell> makeShell();
std::unique_ptr<System> makeSystem();
std::unique_ptr<Instance> makeInstance();

}  // namespace os::win
