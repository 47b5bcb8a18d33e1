#pragma once
// The output of Linux's route tracers, one line at a time.
//   traceroute -n: " 3  203.0.113.9  0.428 ms  0.391 ms *" or " 5  * * *"; a line may
//                  name several routers ("10.0.0.1  0.3 ms 10.0.0.2  0.4 ms"): the first
//                  that answered is the hop's.
//   tracepath -n:  " 3:  203.0.113.9   0.428ms", " 3?: no reply", " 1:  10.0.0.1  0.1ms pmtu 1500",
//                  and summary lines ("Resume: …") that are no hop. One hop spans
//                  several lines with the same number: the caller keeps the first answer.
// Times are rounded up to whole milliseconds (below 1 ms counts as 1).
#include <optional>
#include <string_view>

#include "os/trace_hop.h"

namespace os::lnx {

std::optional<RawHop> parseTracerouteLine(std::string_view line);
std::optional<RawHop> parseTracepathLine(std::string_view line);

}  // namespace os::lnx
