#pragma once
// The system's route-trace program, started for one address and read line by line.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/trace_hop.h"

namespace os {

inline constexpr size_t kTraceLineBytes = 65536;

class TraceProgram {
 public:
  // Ends the program if it still runs, and reaps it.
  virtual ~TraceProgram() = default;
  enum class Read { line, end, waiting };
  // The next line (cut at kTraceLineBytes), the end of the output, or nothing within wait.
  virtual Read readLine(std::string& line, std::chrono::milliseconds wait) = 0;
  // The line as a hop, in this program's format; none for headers and notes.
  virtual std::optional<RawHop> hopOf(std::string_view line) const = 0;
};

class Tracer {
 public:
  virtual ~Tracer() = default;
  // Starts a trace of the address (canonical text); null with the system's reason in error
  // when it could not start.
  virtual std::unique_ptr<TraceProgram> start(const std::string& address, std::string& error) = 0;
};

}  // namespace os
