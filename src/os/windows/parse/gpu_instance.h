#pragma once
// Instance names of the GPU performance counters, for example
//   pid_1234_luid_0x00000000_0x0000c3b2_phys_0_eng_0_engtype_3D   (GPU Engine)
//   pid_1234_luid_0x00000000_0x0000c3b2_phys_0                    (GPU Process Memory)
//   luid_0x00000000_0x0000c3b2_phys_0                             (GPU Adapter Memory)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os::win {

// The pid after a leading "pid_", up to the next '_' or the end: decimal digits
// only, fitting 32 bits. None for any other name.
std::optional<uint32_t> pidFromInstance(std::string_view name);

// From the first "luid_", the next 26 characters (fewer when the name ends
// sooner), lower-cased: "luid_0x00000000_0x0000c3b2". Empty when absent.
std::string luidFromInstance(std::string_view name);

// Everything after the first "engtype_", as written ("3D", "VideoDecode"). Empty
// when absent.
std::string engTypeFromInstance(std::string_view name);

// All parts of an engine instance name at once; parts that are absent or not
// decimal stay empty.
struct GpuInstance {
  std::optional<uint32_t> pid;
  std::string luid;
  std::optional<uint32_t> phys;
  std::optional<uint32_t> eng;
  std::string engType;
};
GpuInstance parseGpuInstance(std::string_view name);

}  // namespace os::win
