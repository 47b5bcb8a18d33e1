// Where a program named without a folder is looked for.
#include "os/windows/parse/program_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using os::win::programCandidates;

// The expected list sets the order: folders follow PATH order, and within each folder .com is
// tried before .exe. A folder that already ends in a backslash does not get a second one.
TEST(ProgramSearch, TriesComThenExeInEachAbsolutePathFolder) {
  const std::string path = "C:\\Windows\\system32;C:\\Windows\\";
  EXPECT_EQ(programCandidates("powercfg", path),
            (std::vector<std::string>{"C:\\Windows\\system32\\powercfg.com",
                                      "C:\\Windows\\system32\\powercfg.exe",
                                      "C:\\Windows\\powercfg.com", "C:\\Windows\\powercfg.exe"}));
}

// A name that already ends in .exe or .com, in any letter case, gives one candidate per folder
// with the name unchanged.
TEST(ProgramSearch, ANameWithItsExtensionIsTriedAsIs) {
  EXPECT_EQ(programCandidates("netsh.exe", "C:\\W"), std::vector<std::string>{"C:\\W\\netsh.exe"});
  EXPECT_EQ(programCandidates("TRACERT.EXE", "C:\\W"),
            std::vector<std::string>{"C:\\W\\TRACERT.EXE"});
  EXPECT_EQ(programCandidates("more.com", "C:\\W"), std::vector<std::string>{"C:\\W\\more.com"});
  // Any other extension is part of the name, so both program extensions are added.
  EXPECT_EQ(programCandidates("my.tool", "C:\\W"),
            (std::vector<std::string>{"C:\\W\\my.tool.com", "C:\\W\\my.tool.exe"}));
}

// Only three entries survive. ".", the empty entry, "bin" and the backslash-rooted entry have
// neither a drive nor a server prefix. The quoted entry loses its quotes but keeps its inner
// semicolon as part of the folder. "D:/fwd" keeps its forward slash and is joined to the name with
// a backslash.
TEST(ProgramSearch, SkipsRelativeAndEmptyFoldersAndUnquotes) {
  const std::string path =
      ".;;bin;\\rooted-but-not-absolute;\"C:\\Program Files\\A;B\";\\\\server\\tools;D:/fwd";
  EXPECT_EQ(programCandidates("x.exe", path),
            (std::vector<std::string>{"C:\\Program Files\\A;B\\x.exe", "\\\\server\\tools\\x.exe",
                                      "D:/fwd\\x.exe"}));
}

// An empty name or an empty PATH gives no candidates.
TEST(ProgramSearch, NothingForAnEmptyNameOrPath) {
  EXPECT_TRUE(programCandidates("", "C:\\W").empty());
  EXPECT_TRUE(programCandidates("tool", "").empty());
}

// A batch file is recognised by a .bat or .cmd extension in either case, so a bare "bat" is not
// one. A slash of either kind or a drive prefix counts as a folder.
TEST(ProgramSearch, RecognisesBatchFilesAndFolders) {
  EXPECT_TRUE(os::win::isBatchFile("setup.bat"));
  EXPECT_TRUE(os::win::isBatchFile("C:\\x\\RUN.CMD"));
  EXPECT_FALSE(os::win::isBatchFile("tool.exe"));
  EXPECT_FALSE(os::win::isBatchFile("bat"));
  EXPECT_TRUE(os::win::hasFolder("C:\\Windows\\explorer.exe"));
  EXPECT_TRUE(os::win::hasFolder("sub/tool"));
  EXPECT_TRUE(os::win::hasFolder("C:tool.exe"));
  EXPECT_FALSE(os::win::hasFolder("tool.exe"));
}

}  // namespace
