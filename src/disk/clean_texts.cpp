/*
 * Builds the sentences the clean-up reports after each action from the counts, byte sizes and
 * system names passed in, with util::format filling the numbers and util::plural the plural
 * endings.
 */
#include "disk/clean_texts.h"

#include "util/strings.h"

namespace disk {

namespace {
// Converts bytes to binary gigabytes by dividing by 2^30, so 1610612736 bytes gives 1.5, shown as
// "1.5 GB".
double gib(int64_t bytes) { return double(bytes) / double(1LL << 30); }
}  // namespace

std::string removedTempText(int64_t files, int64_t bytes) {
  // The count is cast to long long so that it matches %lld.
  return util::format("Removed %lld old temporary file%s (%.1f GB).", (long long)files,
                      util::plural(files), gib(bytes));
}

std::string binEmptiedText(const std::string& bin) { return bin + " emptied."; }

std::string binNotEmptiedText(const std::string& bin) {
  return "The " + bin + " couldn't be emptied.";
}

std::string movedInstallersText(int64_t count, const std::string& bin) {
  return util::format("Moved %lld old installer%s to the %s.", (long long)count,
                      util::plural(count), bin.c_str());
}

std::string installersNotMovedText() { return "Some installers couldn't be moved."; }

std::string movedItemsText(int64_t count, int64_t bytes, const std::string& bin) {
  return util::format("Moved %lld item%s (%.1f GB) to the %s.", (long long)count,
                      util::plural(count), gib(bytes), bin.c_str());
}

std::string itemsNotMovedText() { return "Some items couldn't be moved \u2013 they may be in use."; }

std::string systemNeedsItText(const std::string& system) {
  return system + " needs this, so it can't be removed from here.";
}

}  // namespace disk
