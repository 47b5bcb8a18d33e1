/*
 * Keeps one rendered state text per key (at most kCapacity), serving it while the stamp matches
 * and it is younger than kMaxAge. Rendering runs unlocked, so two polls may render at once; the
 * store step then keeps whichever entry is newest for the key.
 */
#include "api/state_cache.h"

#include <algorithm>

namespace api {

uint64_t StateCache::changes() const { return requests_.load(); }

std::shared_ptr<const std::string> StateCache::text(const std::string& key,
                                                    const StateStamp& stamp, util::MonoTime now,
                                                    const std::function<std::string()>& make) {
  {
    std::lock_guard lock(mu_);
    // The check now >= made skips an entry stored by a thread with a later time than this
    // caller's.
    for (const Entry& e : entries_)
      if (e.key == key && e.stamp == stamp && now >= e.made && now - e.made < kMaxAge)
        return e.text;
  }
  auto made = std::make_shared<const std::string>(make());
  std::lock_guard lock(mu_);
  auto same = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.key == key; });
  if (same == entries_.end()) {
    if (entries_.size() < kCapacity) {
      entries_.push_back({});
      same = entries_.end() - 1;
    } else {
      // When the cache is full, the entry with the earliest made time is overwritten.
      same = std::min_element(entries_.begin(), entries_.end(),
                              [](const Entry& a, const Entry& b) { return a.made < b.made; });
    }
  } else if (same->made > now) {
    return made;  // a newer document was kept meanwhile: keep it
  }
  *same = Entry{key, stamp, now, made};
  return made;
}

}  // namespace api
