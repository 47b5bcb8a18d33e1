#pragma once
// The clean-up's replies. bin is the system's name for its Recycle Bin ("Trash" on Linux).
#include <cstdint>
#include <string>

namespace disk {

std::string removedTempText(int64_t files, int64_t bytes);
std::string binEmptiedText(const std::string& bin);
std::string binNotEmptiedText(const std::string& bin);
std::string movedInstallersText(int64_t count, const std::string& bin);
std::string installersNotMovedText();
std::string movedItemsText(int64_t count, int64_t bytes, const std::string& bin);
std::string itemsNotMovedText();
// system is the system's own name ("Windows").
std::string systemNeedsItText(const std::string& system);

}  // namespace disk
