#pragma once
// The LM Studio list as the VRAM view shows it: the last scan's result, refreshed in the
// background at most once a minute and only while asked for. A request never waits for a
// scan, and only one scan runs at a time.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ai/local_model.h"
#include "util/clock.h"

namespace ai {

class LmStudioCache {
 public:
  using Scan = std::function<std::vector<LocalModel>()>;
  LmStudioCache(util::Clock& clock, Scan scan);

  // The current list (empty until the first scan ended); starts a scan when the last one
  // started more than 60 s ago and none runs.
  std::vector<LocalModel> lmStudio();

 private:
  struct Shared {
    std::mutex mu;  // lmMu
    std::vector<LocalModel> models;
    bool scanning = false;
  };
  util::Clock& clock_;
  Scan scan_;
  std::shared_ptr<Shared> shared_;  // outlives a scan that ends after the cache
  std::optional<util::MonoTime> lmTime_;
};

}  // namespace ai
