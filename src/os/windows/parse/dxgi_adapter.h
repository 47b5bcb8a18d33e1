#pragma once
// DXGI_ADAPTER_DESC1 records (64-bit layout) turned into the adapter list: which
// adapters count, their vendor, LUID text and whether they are integrated.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

// sizeof(DXGI_ADAPTER_DESC1) on 64-bit Windows.
inline constexpr uint64_t kAdapterDesc1Size = 312;
inline constexpr uint32_t kMaxAdapters = 16;
inline constexpr uint32_t kAdapterFlagSoftware = 2;
inline constexpr uint32_t kVendorMicrosoftBasicRender = 0x1414;

// The fields of one description that the adapter list uses.
struct AdapterDesc {
  std::string description;   // up to the first zero of the 128 UTF-16 units
  uint32_t vendorId = 0;
  uint64_t dedicatedVideoMemory = 0;
  uint64_t sharedSystemMemory = 0;
  uint32_t luidLow = 0;
  uint32_t luidHigh = 0;
  uint32_t flags = 0;
};

// One listed adapter.
struct AdapterInfo {
  std::string Name;          // description, white space trimmed
  std::string Vendor;        // "AMD", "NVIDIA", "Qualcomm", "Intel" or empty
  std::string LUID;          // "luid_0x%08x_0x%08x", high part first
  uint64_t DedicatedBytes = 0;
  uint64_t SharedBytes = 0;
  bool Integrated = false;
};

// Reads a DXGI_ADAPTER_DESC1 as bytes (memcpy of the record GetDesc1 filled).
// None when fewer than kAdapterDesc1Size bytes are given.
std::optional<AdapterDesc> parseAdapterDesc1(ByteSpan bytes);

std::string vendorFromId(uint32_t vendorId);
std::string luidText(uint32_t high, uint32_t low);
// Below 1 GiB dedicated: integrated; Intel below 4 GiB without "arc" in its
// lower-cased description: integrated; everything else has its own memory.
bool isIntegratedAdapter(uint32_t vendorId, uint64_t dedicatedBytes, std::string_view description);

// The adapter as listed, or none when it is a software adapter or Microsoft's
// basic render driver.
std::optional<AdapterInfo> adapterFromDesc(const AdapterDesc& d);

// The adapter list from the descriptions in enumeration order (at most 16 are
// looked at; unreadable ones are skipped): software and basic render adapters
// are dropped and a LUID already listed is not listed again.
std::vector<AdapterInfo> adaptersFromDescs(const std::vector<std::vector<uint8_t>>& descs);

}  // namespace os::win
