// The command line that shows an item in File Explorer.
#include "os/windows/parse/reveal_command.h"

#include <gtest/gtest.h>

namespace {

TEST(RevealCommandLine, SelectsThePathQuotedAsIs) {
  EXPECT_EQ(os::win::revealCommandLine("C:\\Users\\me\\My Files\\a,b.txt"),
            "explorer.exe /select,\"C:\\Users\\me\\My Files\\a,b.txt\"");
  // A trailing backslash stays single: Explorer reads its command line itself.
  EXPECT_EQ(os::win::revealCommandLine("D:\\"), "explorer.exe /select,\"D:\\\"");
}

TEST(RevealCommandLine, RefusesWhatNoFileNameHolds) {
  EXPECT_EQ(os::win::revealCommandLine(""), "");
  EXPECT_EQ(os::win::revealCommandLine("C:\\x\",/root,C:\\Windows"), "");
  EXPECT_EQ(os::win::revealCommandLine("C:\\x\ny"), "");
  EXPECT_EQ(os::win::revealCommandLine("C:\\x\ty"), "");
}

}  // namespace
