#pragma once
// One Performance Data Helper query shared by the machine's counters and the graphics
// counters: both add their counters once, and one collection per sample serves both.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace os::win {

// A counter handle; 0 when the counter was not added, and reading it yields nothing.
using pdhCounter = uintptr_t;

class PdhQuery {
 public:
  // The open query, or null when pdh.dll or its query cannot be had.
  static std::shared_ptr<PdhQuery> open();
  ~PdhQuery();
  PdhQuery(const PdhQuery&) = delete;
  PdhQuery& operator=(const PdhQuery&) = delete;

  // Adds a counter by its English path (the same on every display language); 0 when the
  // system has no such counter.
  pdhCounter add(std::string_view englishPath);

  // Collects the query unless a collection happened since this reader last used one, so
  // that two readers sampling in turn share one collection. `seen` is the reader's own
  // mark, 0 at first.
  void collectFor(uint64_t& seen);
  // How many collections were made so far.
  uint64_t collections();

  // The counter's value as a double (not capped at 100); none unless the data is valid.
  std::optional<double> value(pdhCounter c) const;
  // Every instance of a wildcard counter with its value; instances with the same name
  // are added together. Empty on any failure.
  std::map<std::string, double> values(pdhCounter c) const;

 private:
  struct Api;
  PdhQuery(const Api* api, void* handle) : api_(api), handle_(handle) {}

  const Api* api_;
  void* handle_;
  std::mutex mu_;
  uint64_t collections_ = 0;
};

}  // namespace os::win
