#pragma once
#include <memory>
#include <string>

#include "os/tracer.h"

namespace os::lnx {

// traceroute from PATH, /usr/sbin or /sbin ("-n -m 24 -w 0.6 -q 3"), else tracepath
// ("-n -m 24"). searchPath empty: $PATH.
std::unique_ptr<Tracer> makeTracer(std::string searchPath = "");

}  // namespace os::lnx
