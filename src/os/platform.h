#pragma once
// Everything the program asks of the operating system, built once by main and handed
// to the subsystems. Tests build fakes of the same interfaces instead.
#include <memory>

#include "os/instance.h"
#include "os/programs.h"
#include "os/registry.h"
#include "os/shell.h"
#include "os/system.h"

namespace os {

struct Platform {
  std::unique_ptr<Registry> registry;
  std::unique_ptr<Programs> programs;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<System> system;
  std::unique_ptr<Instance> instance;
};

// The real implementation of this build's operating system.
std::unique_ptr<Platform> makePlatform();

}  // namespace os
