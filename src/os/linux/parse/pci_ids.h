#pragma once
// The PCI id database (pci.ids): vendor lines at the start of a line, device lines after
// one tab, subsystem lines after two.
#include <cstdint>
#include <string>
#include <string_view>

namespace os::linuxparse {

struct PciNames {
  std::string vendor;
  std::string device;
};

PciNames lookupPciIds(std::string_view db, uint32_t vendorId, uint32_t deviceId);

}  // namespace os::linuxparse
