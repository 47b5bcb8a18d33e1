/*
 * Pulls the pid, LUID text, physical adapter number, engine number and engine type out of
 * performance-counter instance names by searching for tags in the text. Each part is found on its
 * own, so a missing part leaves only its own field empty.
 */
#include "os/windows/parse/gpu_instance.h"

namespace os::win {
namespace {

// "luid_0x" (7) + 8 hex digits + "_0x" (3) + 8 hex digits = 26 characters.
constexpr size_t kLuidTextLength = 26;  // luid_0x + 8 hex + _0x + 8 hex

// The decimal number in s, which must be all digits, non-empty and fit 32 bits.
std::optional<uint32_t> decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    // The check runs after each digit, so v never exceeds about ten times UINT32_MAX and cannot
    // wrap. "4294967296" is rejected.
    if (v > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(v);
}

// The number that follows tag (e.g. "_phys_") up to the next '_' or the end.
std::optional<uint32_t> numberAfter(std::string_view name, std::string_view tag) {
  size_t at = name.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(at + tag.size());
  // "_phys_0_eng_0" gives 0. A tag at the very end leaves nothing to read, which gives none.
  return decimal(rest.substr(0, rest.find('_')));
}

}  // namespace

std::optional<uint32_t> pidFromInstance(std::string_view name) {
  constexpr std::string_view prefix = "pid_";
  // "pid_" counts only at the very start of the name.
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  return decimal(rest.substr(0, rest.find('_')));
}

std::string luidFromInstance(std::string_view name) {
  size_t at = name.find("luid_");
  if (at == std::string_view::npos) return {};
  std::string out(name.substr(at, kLuidTextLength));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string engTypeFromInstance(std::string_view name) {
  constexpr std::string_view tag = "engtype_";
  size_t at = name.find(tag);
  if (at == std::string_view::npos) return {};
  // A name ending in "engtype_" gives an empty type.
  return std::string(name.substr(at + tag.size()));
}

GpuInstance parseGpuInstance(std::string_view name) {
  GpuInstance g;
  g.pid = pidFromInstance(name);
  g.luid = luidFromInstance(name);
  g.phys = numberAfter(name, "_phys_");
  // On a memory counter's name there is no "_eng_", so eng and engType stay empty.
  g.eng = numberAfter(name, "_eng_");
  g.engType = engTypeFromInstance(name);
  return g;
}

}  // namespace os::win
