/*
 * Reads a DRM client's fdinfo text line by line. Keys starting with "drm-" fill in the driver, PCI
 * address and client id, engine busy times and capacities go into a fixed table of engines, and
 * memory sizes are summed per class with a rank that prefers resident over memory over total
 * figures. The names in the result are views into the text, so the text must outlive the result.
 */
#include "os/linux/parse/drm_fdinfo.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {
namespace {

enum class Region { None, Dedicated, Shared };

// "vram0" and "local1" are device memory, "gtt" and "system0" are shared system memory; any other
// region is not counted.
Region regionOf(std::string_view name) {
  if (name.substr(0, 4) == "vram" || name.substr(0, 5) == "local") return Region::Dedicated;
  if (name == "gtt" || name.substr(0, 6) == "system") return Region::Shared;
  return Region::None;
}

// Finds the engine by name or appends a fresh one; returns null once all kMaxEngines slots are
// taken, so further engine names are dropped.
DrmEngine* engineNamed(DrmClient& c, std::string_view name) {
  for (int i = 0; i < c.engineCount; ++i)
    if (c.engines[i].name == name) return &c.engines[i];
  if (c.engineCount == DrmClient::kMaxEngines) return nullptr;
  DrmEngine& e = c.engines[c.engineCount++];
  e = DrmEngine{};
  e.name = name;
  return &e;
}

}  // namespace

bool parseDrmSize(std::string_view s, uint64_t& bytes) {
  uint64_t v = 0;
  if (!takeU64(s, v)) return false;
  std::string_view unit;
  uint64_t mul = 1;
  // A value with no unit word is plain bytes: "4096" gives 4096, "2 MiB" gives 2097152.
  if (takeWord(s, unit)) {
    if (unit == "KiB") mul = 1ull << 10;
    else if (unit == "MiB") mul = 1ull << 20;
    else if (unit == "GiB") mul = 1ull << 30;
    else return false;
  }
  bytes = v * mul;
  return true;
}

bool parseDrmFdinfo(std::string_view s, DrmClient& out) {
  // Resetting first keeps fields from an earlier parse out of this one.
  out = DrmClient{};
  // Per memory class: resident (2), legacy "memory" (1), total (0); the best seen wins.
  int dedicatedRank = -1, sharedRank = -1;
  std::string_view line;
  while (takeLine(s, line)) {
    std::string_view key, value;
    if (!util::startsWith(line, "drm-") || !splitKeyValue(line, key, value)) continue;
    key.remove_prefix(4);
    if (key == "driver") {
      out.driver = value;
      continue;
    }
    if (key == "pdev") {
      out.pdev = value;
      continue;
    }
    if (key == "client-id") {
      out.hasClientId = parseU64Text(value, out.clientId);
      continue;
    }
    // This test comes before the general "engine-" prefix, which would otherwise read
    // "engine-capacity-render" as an engine named "capacity-render". Capacities outside 1..1023
    // are ignored, leaving the default of 1.
    if (util::startsWith(key, "engine-capacity-")) {
      uint64_t n = 0;
      if (parseU64Text(value, n) && n > 0 && n < 1024) {
        if (DrmEngine* e = engineNamed(out, key.substr(16))) e->capacity = uint32_t(n);
      }
      continue;
    }
    if (util::startsWith(key, "engine-")) {
      std::string_view v = value;
      uint64_t ns = 0;
      std::string_view unit;
      // Only values in nanoseconds count, as in "drm-engine-gfx: 123456 ns".
      if (!takeU64(v, ns) || !takeWord(v, unit) || unit != "ns") continue;
      if (DrmEngine* e = engineNamed(out, key.substr(7))) e->busyNs = ns;
      continue;
    }
    int rank = -1;
    std::string_view region;
    if (util::startsWith(key, "resident-")) {
      rank = 2;
      region = key.substr(9);
    } else if (util::startsWith(key, "memory-")) {
      rank = 1;
      region = key.substr(7);
    } else if (util::startsWith(key, "total-")) {
      rank = 0;
      region = key.substr(6);
    } else continue;
    uint64_t bytes = 0;
    if (!parseDrmSize(value, bytes)) continue;
    Region r = regionOf(region);
    // A rank better than the one seen restarts the sum; regions of the same class and
    // rank (local0, local1) add up.
    if (r == Region::Dedicated) {
      // For example, "drm-total-vram0: 100 KiB" followed by "drm-resident-vram0: 60 KiB" leaves 60
      // KiB, and a later "drm-memory-vram0" line, of rank 1, is ignored.
      if (rank > dedicatedRank) {
        dedicatedRank = rank;
        out.dedicatedBytes = 0;
      }
      if (rank == dedicatedRank) out.dedicatedBytes += bytes;
    } else if (r == Region::Shared) {
      if (rank > sharedRank) {
        sharedRank = rank;
        out.sharedBytes = 0;
      }
      if (rank == sharedRank) out.sharedBytes += bytes;
    }
  }
  // Text without drm-client-id is not a client, whatever else was filled in.
  return out.hasClientId;
}

}  // namespace os::lnx
