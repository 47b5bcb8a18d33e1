#pragma once
// /proc/PID/fdinfo/FD of an open DRM device: the client's engine busy time and memory,
// in the kernel's common "drm-" keys.
#include <cstdint>
#include <string_view>

namespace os::lnx {

struct DrmEngine {
  std::string_view name;  // "gfx", "render", "video", ...
  uint64_t busyNs = 0;
  uint32_t capacity = 1;  // engines of this type the time is spread over
};

struct DrmClient {
  std::string_view driver;
  std::string_view pdev;  // PCI address of the device, "0000:03:00.0"
  bool hasClientId = false;
  uint64_t clientId = 0;
  static constexpr int kMaxEngines = 16;
  DrmEngine engines[kMaxEngines];
  int engineCount = 0;
  uint64_t dedicatedBytes = 0;  // resident in the device's own memory (vram, local)
  uint64_t sharedBytes = 0;     // resident in system memory mapped for the device (gtt, system)
};

// False when the text is not a DRM client's fdinfo (no "drm-client-id").
// Memory per region prefers drm-resident-, then the older drm-memory-, then drm-total-.
bool parseDrmFdinfo(std::string_view text, DrmClient& out);

// "12345 KiB" and the like as bytes; none for an unknown unit.
bool parseDrmSize(std::string_view text, uint64_t& bytes);

}  // namespace os::lnx
