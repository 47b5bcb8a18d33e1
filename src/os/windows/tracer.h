#pragma once
#include <memory>

#include "os/tracer.h"

namespace os::win {

// tracert.exe from the system folder ("-d -h 24 -w 600"), hidden, read through a pipe.
std::unique_ptr<Tracer> makeTracer();

}  // namespace os::win
