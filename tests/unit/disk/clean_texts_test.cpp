// The clean-up's replies: counts with their plurals and sizes in GB with one decimal.
#include <gtest/gtest.h>

#include "disk/clean_texts.h"

namespace {

// One gibibyte, the unit the texts print as GB.
constexpr int64_t GiB = int64_t(1) << 30;

TEST(CleanTexts, CountsAndSizes) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {disk::removedTempText(0, 0), "Removed 0 old temporary files (0.0 GB)."},
      {disk::removedTempText(1, GiB / 2), "Removed 1 old temporary file (0.5 GB)."},
      {disk::removedTempText(12, 3 * GiB + GiB / 4), "Removed 12 old temporary files (3.2 GB)."},
      {disk::movedInstallersText(0, "Recycle Bin"), "Moved 0 old installers to the Recycle Bin."},
      {disk::movedInstallersText(1, "Trash"), "Moved 1 old installer to the Trash."},
      {disk::movedItemsText(2, GiB + GiB / 2, "Recycle Bin"),
       "Moved 2 items (1.5 GB) to the Recycle Bin."},
      {disk::movedItemsText(1, 100, "Trash"), "Moved 1 item (0.0 GB) to the Trash."},
      {disk::binEmptiedText("Recycle Bin"), "Recycle Bin emptied."},
      {disk::binNotEmptiedText("Trash"), "The Trash couldn't be emptied."},
      {disk::installersNotMovedText(), "Some installers couldn't be moved."},
      {disk::itemsNotMovedText(), "Some items couldn't be moved \u2013 they may be in use."},
      {disk::systemNeedsItText("Windows"), "Windows needs this, so it can't be removed from here."},
  };
  // Each text is built when the table is, so the loop only compares.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
