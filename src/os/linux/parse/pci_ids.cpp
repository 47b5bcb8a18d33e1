/*
 * Looks up vendor and device names in pci.ids text by one forward scan, and builds an adapter's
 * shown name from a device name. A name that is not found stays empty, and the vendor can be set
 * while the device is not.
 */
#include "os/linux/parse/pci_ids.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {
namespace {

// "1002  Advanced Micro Devices" → id and name.
bool idLine(std::string_view line, uint32_t& id, std::string_view& name) {
  // A line shorter than four hex digits plus two characters cannot hold a name.
  if (line.size() < 6) return false;
  if (!parseHexText(line.substr(0, 4), id)) return false;
  name = line.substr(4);
  skipSpaces(name);
  while (!name.empty() && (name.back() == '\r' || isSpace(name.back()))) name.remove_suffix(1);
  return !name.empty();
}

}  // namespace

PciNames lookupPciIds(std::string_view db, uint32_t vendorId, uint32_t deviceId) {
  PciNames out;
  bool inVendor = false;
  std::string_view line, name;
  uint32_t id = 0;
  while (takeLine(db, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      if (inVendor) break;  // the next vendor: the device is not listed
      // The class list at the end ("C 03  Display controller") is not a vendor.
      if (line[0] == 'C' && line.size() > 1 && line[1] == ' ') break;
      if (idLine(line, id, name) && id == vendorId) {
        inVendor = true;
        out.vendor = std::string(name);
      }
      continue;
    }
    // A second tab marks a subsystem line, which is skipped.
    if (!inVendor || (line.size() > 1 && line[1] == '\t')) continue;
    if (idLine(line.substr(1), id, name) && id == deviceId) {
      out.device = std::string(name);
      break;
    }
  }
  return out;
}

}  // namespace os::lnx

namespace os::lnx {

std::string adapterName(std::string_view vendorShort, std::string_view device) {
  std::string_view name = device;
  size_t open = device.find('[');
  size_t close = device.rfind(']');
  // The bracketed text is used only when it is not empty; "Foo []" keeps the whole name.
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1)
    name = device.substr(open + 1, close - open - 1);
  // A plain prefix test: vendor "AMD" and name "AMD Radeon" give "AMD Radeon" unchanged.
  if (vendorShort.empty() || name.substr(0, vendorShort.size()) == vendorShort)
    return std::string(name);
  return std::string(vendorShort) + " " + std::string(name);
}

}  // namespace os::lnx
