#pragma once
// The state document's text, made once and handed to every poll until something it shows
// may have changed. The page, the widget and the big window each poll it, and making it
// (building the tree, formatting, escaping) costs several times what serving the text does.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/clock.h"

namespace api {

// What a document was made from. Equal stamps mean nothing it shows has changed, except what
// the subsystems publish on their own threads, which kMaxAge bounds.
struct StateStamp {
  // The App's snapshot of the last tick, held so that a new one never gets its address.
  std::shared_ptr<const void> published;
  uint64_t settingsWrites = 0;      // the settings store's count of writes
  uint64_t requests = 0;            // the count of requests that may change something
  bool operator==(const StateStamp&) const = default;
};

class StateCache {
 public:
  // The longest a document is served after it was made.
  static constexpr util::Millis kMaxAge{250};

  // The text for key (the document's tab section): the kept one when it was made from the
  // same stamp less than kMaxAge ago, else a new one from make, kept for the next poll.
  // make runs outside the cache's lock.
  std::shared_ptr<const std::string> text(const std::string& key, const StateStamp& stamp,
                                          util::MonoTime now,
                                          const std::function<std::string()>& make);

  // Counts a request that may change what the document shows (an action, any POST).
  void changed() { ++requests_; }
  uint64_t changes() const;

 private:
  struct Entry {
    std::string key;
    StateStamp stamp;
    util::MonoTime made;
    std::shared_ptr<const std::string> text;
  };
  mutable std::mutex mu_;
  // One per tab section: the page's tabs are few, so this bounds nothing a user meets.
  static constexpr size_t kCapacity = 8;
  std::vector<Entry> entries_;  // under mu_; at most kCapacity, the oldest replaced first
  std::atomic<uint64_t> requests_{0};
};

}  // namespace api
