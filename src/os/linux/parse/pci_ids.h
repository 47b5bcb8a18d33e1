#pragma once
// The PCI id database (pci.ids): vendor lines at the start of a line, device lines after
// one tab, subsystem lines after two.
#include <cstdint>
#include <string>
#include <string_view>

namespace os::lnx {

struct PciNames {
  std::string vendor;
  std::string device;
};

PciNames lookupPciIds(std::string_view db, uint32_t vendorId, uint32_t deviceId);

}  // namespace os::lnx

namespace os::lnx {

// The name an adapter is shown under, from its pci.ids device name: the marketing name
// in brackets when there is one ("Navi 21 [Radeon RX 6800 XT]" → "AMD Radeon RX 6800 XT"),
// led by the vendor's short name unless it already starts with it.
std::string adapterName(std::string_view vendorShort, std::string_view device);

}  // namespace os::lnx
