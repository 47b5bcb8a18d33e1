#include "os/process_start.h"

namespace os {

std::optional<util::WallTime> processStartTime(int64_t createTime) {
  // 100-ns units from 1601-01-01; 11644473600 seconds lie between 1601 and 1970.
  constexpr int64_t kUnixEpoch = 116444736000000000;
  if (createTime <= kUnixEpoch) return std::nullopt;
  return util::fromUnixSeconds(0) + std::chrono::microseconds((createTime - kUnixEpoch) / 10);
}

}  // namespace os
