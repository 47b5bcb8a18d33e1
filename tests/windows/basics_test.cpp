// Random bytes, data folders and durable file writes on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "os/basics.h"
#include "os/windows/text.h"
#include "support.h"
#include "util/paths.h"

namespace {

TEST(SecureRandom, FillsBuffersOfAnySize) {
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_TRUE(os::secureRandom(a, sizeof(a)));
  ASSERT_TRUE(os::secureRandom(b, sizeof(b)));
  // Two 32-byte fills matching, or one coming back all zero, would mean the source is not
  // producing random output.
  EXPECT_NE(std::string(a, a + 32), std::string(b, b + 32));
  EXPECT_NE(std::string(a, a + 32), std::string(32, '\0'));
  std::vector<unsigned char> big(1 << 20);
  EXPECT_TRUE(os::secureRandom(big.data(), big.size()));
  // A zero-length request with no buffer must still report success.
  EXPECT_TRUE(os::secureRandom(nullptr, 0));
}

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
 public:
  EnvOverride(const wchar_t* name, const wchar_t* value) : name_(name) {
    // 32768 wide characters is the largest size Windows allows an environment variable, so any
    // existing value fits.
    wchar_t buf[32768];
    const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
    // A return of 0 means the variable is unset, so nothing is saved and the destructor deletes it
    // again.
    if (n > 0) old_ = std::wstring(buf, n);
    SetEnvironmentVariableW(name, value);
  }
  // Passing nullptr to SetEnvironmentVariableW removes the variable, so an unset variable ends the
  // test unset.
  ~EnvOverride() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  // Stored as a pointer, not a copy, so the name must outlive the override. String literals in
  // these tests do.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

TEST(DataFolders, FollowTheEnvironmentThenTheShell) {
  {
    EnvOverride roaming(L"APPDATA", L"C:\\roam \u00e9");
    EnvOverride local(L"LOCALAPPDATA", L"C:\\local");
    // The wide value with a non-ASCII letter must come back as its UTF-8 bytes.
    EXPECT_EQ(os::roamingDataBase(), "C:\\roam \xc3\xa9");
    EXPECT_EQ(os::localDataBase(), "C:\\local");
  }
  {
    EnvOverride roaming(L"APPDATA", L"C:\\roam");
    // With LOCALAPPDATA unset, the local base falls back to APPDATA.
    EnvOverride local(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(os::localDataBase(), "C:\\roam");
  }
  {
    EnvOverride roaming(L"APPDATA", nullptr);
    // With APPDATA unset, the path must come from the shell and must name a folder that exists.
    const std::string fromShell = os::roamingDataBase();
    EXPECT_FALSE(fromShell.empty());
    EXPECT_TRUE(wintest::fileExists(fromShell)) << fromShell;
  }
}

std::string readAll(const std::string& path) {
  std::string s;
  // readFile's result is ignored, so a file that cannot be read yields an empty string.
  util::readFile(path, s);
  return s;
}

TEST(WriteFileSynced, WritesReplacesAndRenames) {
  wintest::TempDir dir;
  // The non-ASCII file name checks that paths are passed through as UTF-8.
  const std::string target = dir.path() + "\\settings \xc3\xa9.json";
  const std::string tmp = target + ".tmp";
  // Longer old contents show that a later write replaces the whole file and does not just
  // overwrite its start.
  ASSERT_TRUE(os::writeFileSynced(target, "old contents, longer than the new"));
  // The embedded NUL, 9 bytes in all, checks that the data is written by length, not up to the
  // first zero byte.
  ASSERT_TRUE(os::writeFileSynced(tmp, std::string("new\0bytes", 9)));
  EXPECT_EQ(readAll(tmp), std::string("new\0bytes", 9));
  // replaceFile moves the temporary file over the target, so afterwards only the target remains.
  ASSERT_TRUE(os::replaceFile(tmp, target));
  EXPECT_EQ(readAll(target), std::string("new\0bytes", 9));
  EXPECT_FALSE(wintest::fileExists(tmp));
  ASSERT_TRUE(os::writeFileSynced(target, ""));
  EXPECT_EQ(readAll(target), "");
}

TEST(WriteFileSynced, FailsWhereNothingCanBeWritten) {
  wintest::TempDir dir;
  // Missing parent folders are not created, so the write fails.
  EXPECT_FALSE(os::writeFileSynced(dir.path() + "\\no\\such\\dir\\f", "x"));
  EXPECT_FALSE(os::replaceFile(dir.path() + "\\missing", dir.path() + "\\target"));
}

TEST(PlatformTexts, NameWindowsThings) {
  EXPECT_STREQ(os::platformName(), "windows");
  EXPECT_STREQ(os::terms().recycleBin, "Recycle Bin");
  EXPECT_STREQ(os::terms().firewall, "Windows Firewall");
}

}  // namespace
