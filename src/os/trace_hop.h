#pragma once
// One line of a route-trace program's output read as a hop.
#include <optional>
#include <string>
#include <string_view>

namespace os {

struct RawHop {
  int n = 0;          // 1..64
  std::string ip;     // canonical; empty when the router didn't answer
  int ms = -1;        // the smallest time, whole milliseconds; -1 when none

  bool operator==(const RawHop&) const = default;
};

// tracert.exe's lines ("  3    12 ms    <1 ms    14 ms  203.0.113.9"), in any language:
// only the hop number, "ms", "*" and the last word are read.
std::optional<RawHop> parseHop(std::string_view line);

}  // namespace os
