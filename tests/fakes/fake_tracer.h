#pragma once
// A trace program that prints the test's lines in tracert's format, or hangs after them,
// and counts its starts and the programs still alive.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "os/tracer.h"

namespace fakes {

class FakeTracer final : public os::Tracer {
 public:
  std::vector<std::string> lines;
  bool hang = false;       // after the lines, print nothing more and never end
  std::string refuse;      // non-empty: start fails with this reason
  std::atomic<int> starts{0};
  std::atomic<int> alive{0};
  std::vector<std::string> targets;

  class Program final : public os::TraceProgram {
   public:
    Program(FakeTracer& t) : t_(t) { ++t_.alive; }
    ~Program() override { --t_.alive; }
    Read readLine(std::string& line, std::chrono::milliseconds) override {
      if (next_ < t_.lines.size()) {
        line = t_.lines[next_++];
        return Read::line;
      }
      return t_.hang ? Read::waiting : Read::end;
    }
    std::optional<os::RawHop> hopOf(std::string_view line) const override { return os::parseHop(line); }

   private:
    FakeTracer& t_;
    size_t next_ = 0;
  };

  std::unique_ptr<os::TraceProgram> start(const std::string& address, std::string& error) override {
    ++starts;
    targets.push_back(address);
    if (!refuse.empty()) {
      error = refuse;
      return nullptr;
    }
    return std::make_unique<Program>(*this);
  }
};

}  // namespace fakes
