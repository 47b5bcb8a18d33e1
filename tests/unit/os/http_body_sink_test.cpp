// The HTTP client's body sink: the cap, and a file that appears only when complete.
#include <gtest/gtest.h>

#include <filesystem>

#include "os/http_body_sink.h"
#include "unit/os/scratch_folder.h"

namespace {

using Put = os::HttpBodySink::Put;

class HttpBodySinkTest : public testing::Test {
 protected:
  std::vector<std::string> files() const { return dir.files(); }

  ostest::ScratchFolder dir;
  const std::string target = dir / "file.bin";
  std::string memory;
};

TEST_F(HttpBodySinkTest, MemoryKeepsUpToTheCap) {
  os::HttpBodySink sink(memory, "", 6);
  EXPECT_EQ(sink.put("abc", 3), Put::ok);
  EXPECT_EQ(sink.put("def", 3), Put::ok);
  EXPECT_EQ(memory, "abcdef");
  EXPECT_EQ(sink.put("g", 1), Put::tooLarge);
  EXPECT_EQ(memory, "");  // nothing half-kept
  EXPECT_TRUE(files().empty());
}

TEST_F(HttpBodySinkTest, FileAppearsOnlyOnCommit) {
  {
    os::HttpBodySink sink(memory, target, 100);
    EXPECT_EQ(sink.put("part one ", 9), Put::ok);
    EXPECT_EQ(sink.put("and two", 7), Put::ok);
    // Meanwhile only a temporary file beside the destination exists.
    ASSERT_EQ(files().size(), 1u);
    EXPECT_NE(files()[0], "file.bin");
    EXPECT_EQ(files()[0].rfind("file.bin.", 0), 0u) << files()[0];
    EXPECT_TRUE(sink.commit());
  }
  EXPECT_EQ(files(), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(ostest::readFile(target), "part one and two");
  EXPECT_EQ(memory, "");
}

TEST_F(HttpBodySinkTest, NothingIsLeftWhenAbandonedOrCapped) {
  {
    os::HttpBodySink sink(memory, target, 100);
    EXPECT_EQ(sink.put("some", 4), Put::ok);
    EXPECT_EQ(files().size(), 1u);
  }  // the request failed: never committed
  EXPECT_TRUE(files().empty());
  {
    os::HttpBodySink sink(memory, target, 5);
    EXPECT_EQ(sink.put("1234", 4), Put::ok);
    EXPECT_EQ(sink.put("56", 2), Put::tooLarge);
    EXPECT_TRUE(files().empty());
  }
  EXPECT_TRUE(files().empty());
}

TEST_F(HttpBodySinkTest, EmptyBodyCommitsAnEmptyFileOverTheOldOne) {
  ostest::writeFile(target, "old");
  os::HttpBodySink sink(memory, target, 10);
  EXPECT_TRUE(sink.commit());
  EXPECT_EQ(files(), std::vector<std::string>{"file.bin"});
  EXPECT_EQ(ostest::readFile(target), "");
}

TEST_F(HttpBodySinkTest, DestinationInAMissingFolderFailsToWrite) {
  os::HttpBodySink sink(memory, dir / "missing/file.bin", 10);
  EXPECT_EQ(sink.put("x", 1), Put::writeFailed);
  EXPECT_FALSE(sink.commit());
}

// What a killed download left: found by the exact name a sink gives, nothing else.
TEST_F(HttpBodySinkTest, LeftoversAreTheSinksOwnTemporaryNamesOnly) {
  std::string left;
  {
    os::HttpBodySink sink(memory, target, 100);
    ASSERT_EQ(sink.put("half", 4), Put::ok);
    left = dir / files().at(0);
    std::filesystem::copy_file(left, left + ".kept");  // outlives the sink, as after a kill
  }
  std::filesystem::rename(left + ".kept", left);
  const char* others[] = {"file.bin", "file.bin.part-0123456789a", "file.bin.part-0123456789abc",
                          "file.bin.part-0123456789AB", "file.bin.part-0123456789ag",
                          "other.bin.part-0123456789ab", "xfile.bin.part-0123456789ab"};
  for (const char* name : others) ostest::writeFile(dir / name, "keep");
  std::filesystem::create_directory(dir / "file.bin.part-aaaaaaaaaaaa");
  // A link of that name, where the system lets a test make one (not under Wine).
  std::error_code noLinks;
  std::filesystem::create_symlink(dir / "file.bin", dir / "file.bin.part-bbbbbbbbbbbb", noLinks);

  EXPECT_EQ(os::leftoverTempFilesOf(target), std::vector<std::string>{left});
  EXPECT_TRUE(os::leftoverTempFilesOf(dir / "missing/file.bin").empty());
}

}  // namespace
