/*
 * Drives extractProgram over ZIP files that makeZip writes byte by byte into a per-test folder.
 * The tests check which entry it picks, and which result it gives for unreadable, missing,
 * wrong-sized or damaged programs or when the sink refuses. The fixture's extract writes
 * release.zip and collects the sink's bytes into a string, so each test compares bytes directly.
 */
#include "shell/update_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "unit/shell/update_test_support.h"

namespace {

namespace fs = std::filesystem;
using shell::ArchiveResult;
using updtest::ZipEntry;

class UpdateArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random seed and test name keep concurrent runs and tests out of each other's folders,
    // and removing first clears whatever an earlier run left behind.
    dir_ =
        fs::temp_directory_path() /
        ("quorvane-archive-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the archive and extracts "quorvane" from it into out.
  ArchiveResult extract(const std::string& zip, std::string& out) {
    const fs::path p = dir_ / "release.zip";
    std::ofstream(p, std::ios::binary) << zip;
    out.clear();
    // The sink accepts every chunk, so any result other than ok comes from the archive itself and
    // not from writing.
    return shell::extractProgram(p.string(), "quorvane", [&out](const char* d, size_t n) {
      out.append(d, n);
      return true;
    });
  }

  fs::path dir_;
};

TEST_F(UpdateArchive, TakesTheLastEntryNamedLikeTheProgramInAnyFolderAndCase) {
  const std::string first = updtest::programBytes("first");
  const std::string last = updtest::programBytes("last");
  std::string out;
  // Two entries match here: the deflated bin/quorvane and the stored other/QuorVane. The later one
  // wins even though its case differs, while readme.txt and quorvane.sig do not match.
  ASSERT_EQ(extract(updtest::makeZip({{"readme.txt", "hello"},
                                      {"bin/quorvane", first},
                                      {"other/QuorVane", last, false},
                                      {"quorvane.sig", "x"}}),
                    out),
            ArchiveResult::ok);
  EXPECT_EQ(out, last);
  // The name only picks the bytes: "../" in it writes nothing anywhere.
  ASSERT_EQ(extract(updtest::makeZip({{"../../quorvane", first}}), out), ArchiveResult::ok);
  EXPECT_EQ(out, first);
  // The parent of the test folder must not gain a file named after the entry.
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "quorvane"));
  // A backslash counts as a folder separator too, here in a stored entry.
  ASSERT_EQ(extract(updtest::makeZip({{"dir\\quorvane", first, false}}), out), ArchiveResult::ok);
  EXPECT_EQ(out, first);
}

TEST_F(UpdateArchive, RefusesWhatIsNotAWholeProgram) {
  const std::string program = updtest::programBytes("p");
  const std::string zeros101(101u << 20, '\0');
  struct Case {
    const char* what;
    std::string zip;
    ArchiveResult result;
  } cases[] = {
      {"not a zip", std::string(4096, 'z'), ArchiveResult::unreadable},
      {"empty file", "", ArchiveResult::unreadable},
      {"cut in half",
       [&program] {
         // Half of a valid archive loses the central directory, which makeZip writes after all the
         // data.
         const std::string zip = updtest::makeZip({{"quorvane", program}});
         return zip.substr(0, zip.size() / 2);
       }(),
       ArchiveResult::unreadable},
      {"no program", updtest::makeZip({{"quorvane.exe", program}, {"quorvane/", ""}}),
       ArchiveResult::noProgram},
      {"only ../ names", updtest::makeZip({{"../evil", program}, {"../../x/quorvane.sh", "x"}}),
       ArchiveResult::noProgram},
      {"under 1 MiB", updtest::makeZip({{"quorvane", std::string((1u << 20) - 1, 'x')}}),
       ArchiveResult::wrongSize},
      {"over 100 MiB", updtest::makeZip({{"quorvane", zeros101}}), ArchiveResult::wrongSize},
      {"bad CRC", updtest::makeZip({{"quorvane", program, true, true}}), ArchiveResult::damaged},
      {"bad CRC, stored", updtest::makeZip({{"quorvane", program, false, true}}),
       ArchiveResult::damaged},
      {"longer than its header says",
       updtest::makeZip(
           {{"quorvane", program, true, false, static_cast<int64_t>(program.size() - 10)}}),
       ArchiveResult::damaged},
      {"header says over 100 MiB",
       updtest::makeZip({{"quorvane", program, true, false, (100ll << 20) + 1}}),
       ArchiveResult::wrongSize},
  };
  // As the table pins it, a program under 1 MiB or over 100 MiB is wrongSize, whether the excess
  // is in the data or only in the header's size. A CRC mismatch, or data longer than the header
  // says, is damaged.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(extract(c.zip, out), c.result) << c.what;
  }
}

TEST_F(UpdateArchive, StopsWhenTheWriterRefuses) {
  const fs::path p = dir_ / "release.zip";
  std::ofstream(p, std::ios::binary)
      << updtest::makeZip({{"quorvane", updtest::programBytes("p")}});
  // ++calls < 2 accepts the first chunk and refuses the second, so calls == 2 shows that
  // extraction stopped at that refusal.
  int calls = 0;
  EXPECT_EQ(shell::extractProgram(p.string(), "quorvane",
                                  [&calls](const char*, size_t) { return ++calls < 2; }),
            ArchiveResult::writeFailed);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(shell::extractProgram((dir_ / "missing.zip").string(), "quorvane",
                                  [](const char*, size_t) { return true; }),
            ArchiveResult::unreadable);
}

}  // namespace
