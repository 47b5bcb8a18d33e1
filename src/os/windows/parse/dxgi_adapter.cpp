/*
 * Reads adapter descriptions from raw bytes at fixed offsets and turns them into the listed
 * adapters. Each record is parsed, software adapters are dropped, the vendor is named, the LUID is
 * formatted and the adapter is judged integrated or not. Only the first adapter with each LUID is
 * kept. The code works on byte copies of the records, so the graphics API is not needed here.
 */
#include "os/windows/parse/dxgi_adapter.h"

#include <cstdio>

#include "os/windows/parse/utf16_text.h"
#include "util/strings.h"

namespace os::win {
namespace {

// Byte offsets inside DXGI_ADAPTER_DESC1.
constexpr uint64_t kDescription = 0;        // WCHAR[128]
constexpr uint64_t kDescriptionUnits = 128;
constexpr uint64_t kVendorId = 256;
constexpr uint64_t kDedicatedVideoMemory = 272;
constexpr uint64_t kSharedSystemMemory = 288;
constexpr uint64_t kLuidLow = 296;
constexpr uint64_t kLuidHigh = 300;
constexpr uint64_t kFlags = 304;

constexpr uint64_t kGiB = 1ull << 30;

}  // namespace

std::optional<AdapterDesc> parseAdapterDesc1(ByteSpan bytes) {
  // A short buffer is rejected whole, so every read below lies inside it, including the last one,
  // at offset 304 for 4 bytes.
  if (bytes.size() < kAdapterDesc1Size) return std::nullopt;
  AdapterDesc d;
  d.description = utf16ToUtf8(bytes, kDescription, kDescriptionUnits, true);
  d.vendorId = u32At(bytes, kVendorId);
  d.dedicatedVideoMemory = u64At(bytes, kDedicatedVideoMemory);
  d.sharedSystemMemory = u64At(bytes, kSharedSystemMemory);
  d.luidLow = u32At(bytes, kLuidLow);
  d.luidHigh = u32At(bytes, kLuidHigh);
  d.flags = u32At(bytes, kFlags);
  return d;
}

std::string vendorFromId(uint32_t vendorId) {
  switch (vendorId) {
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x5143: return "Qualcomm";
    case 0x8086: return "Intel";
    default: return {};
  }
}

std::string luidText(uint32_t high, uint32_t low) {
  char text[32];
  // Eight zero-padded hex digits each, high part first: high 0 and low 0xc3b2 give
  // "luid_0x00000000_0x0000c3b2".
  std::snprintf(text, sizeof text, "luid_0x%08x_0x%08x", unsigned(high), unsigned(low));
  return text;
}

bool isIntegratedAdapter(uint32_t vendorId, uint64_t dedicatedBytes, std::string_view description) {
  if (dedicatedBytes < kGiB) return true;
  // Vendor 0x8086 with 2 GiB dedicated and "UHD Graphics" in its description counts as integrated.
  // The same vendor and size with "Arc" in the description does not, since the test is
  // case-insensitive.
  if (vendorId != 0x8086 || dedicatedBytes >= 4 * kGiB) return false;
  std::string lower(description);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower.find("arc") == std::string::npos;
}

std::optional<AdapterInfo> adapterFromDesc(const AdapterDesc& d) {
  if ((d.flags & kAdapterFlagSoftware) != 0 || d.vendorId == kVendorMicrosoftBasicRender) return std::nullopt;
  AdapterInfo a;
  a.Name = util::trim(d.description);
  a.Vendor = vendorFromId(d.vendorId);
  a.LUID = luidText(d.luidHigh, d.luidLow);
  a.DedicatedBytes = d.dedicatedVideoMemory;
  a.SharedBytes = d.sharedSystemMemory;
  a.Integrated = isIntegratedAdapter(d.vendorId, d.dedicatedVideoMemory, d.description);
  return a;
}

std::vector<AdapterInfo> adaptersFromDescs(const std::vector<std::vector<uint8_t>>& descs) {
  std::vector<AdapterInfo> out;
  // The cap of 16 counts every description looked at, including the unreadable and dropped ones.
  for (size_t i = 0; i < descs.size() && i < kMaxAdapters; ++i) {
    auto d = parseAdapterDesc1(descs[i]);
    if (!d) continue;
    auto a = adapterFromDesc(*d);
    if (!a) continue;
    bool seen = false;
    // The first adapter with a given LUID wins, and any later one with the same LUID is left out.
    for (const auto& prior : out) seen = seen || prior.LUID == a->LUID;
    if (!seen) out.push_back(std::move(*a));
  }
  return out;
}

}  // namespace os::win
