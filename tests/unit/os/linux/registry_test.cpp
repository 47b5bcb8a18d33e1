/*
 * Checks FileRegistry, which keeps registry-style text and number values in one JSON file. Each
 * top-level member of the file is named by a root prefix and a key path and holds an object of
 * value names. The tests write with setString and read with getString and getNumber, and they
 * parse the file directly to check its layout and permissions and that no .tmp file is left. They
 * cover names that differ only in case, missing values and values of the wrong type, and corrupt
 * files. They also cover several objects or processes writing the same file in turn or at once,
 * where the test expects no value to be lost.
 */
#include "os/linux/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "linux_test_support.h"

namespace {

using linuxtest::readText;
using linuxtest::writeText;
using os::RegRoot;
using os::lnx::FileRegistry;

// The key path uses backslash separators; it is stored under "HKCU\\" or "HKLM\\" followed by this
// path.
constexpr const char* kKey = "Software\\Hollin\\Quorvane+";

class FileRegistryTest : public ::testing::Test {
 protected:
  linuxtest::TempFolder tmp;
  // Both folders above the file don't exist yet, so the first write must create them.
  std::string file = tmp / "config/Quorvane/registry.json";
};

TEST_F(FileRegistryTest, StoresTextUnderRootAndKeyAndReadsItBack) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "WidgetX", "120"));
  ASSERT_TRUE(reg.setString(RegRoot::LocalMachine, kKey, "WidgetX", "machine"));
  // The empty value name is a name of its own, stored as the "" member.
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "", "default value"));

  EXPECT_EQ(reg.getString(RegRoot::CurrentUser, kKey, "WidgetX"), "120");
  EXPECT_EQ(reg.getString(RegRoot::LocalMachine, kKey, "WidgetX"), "machine");
  EXPECT_EQ(reg.getString(RegRoot::CurrentUser, kKey, ""), "default value");

  auto doc = nlohmann::json::parse(readText(file));
  EXPECT_EQ(doc, nlohmann::json::parse(R"({
    "HKCU\\Software\\Hollin\\Quorvane+": {"": "default value", "WidgetX": "120"},
    "HKLM\\Software\\Hollin\\Quorvane+": {"WidgetX": "machine"}})"));
  EXPECT_EQ(linuxtest::modeOf(file), 0600u);
  EXPECT_EQ(linuxtest::modeOf(tmp / "config/Quorvane"), 0700u);
  // A leftover registry.json.tmp would mean a write did not finish cleanly.
  EXPECT_FALSE(linuxtest::exists(file + ".tmp"));
}

TEST_F(FileRegistryTest, KeyPathsAndValueNamesIgnoreCaseLikeTheRegistry) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "LastRunVersion", "3.70"));
  // The same key and name in other case: the write replaces the first value instead of adding a
  // second member.
  ASSERT_TRUE(
      reg.setString(RegRoot::CurrentUser, "software\\hollin\\QUORVANE+", "lastrunversion", "3.71"));
  EXPECT_EQ(reg.getString(RegRoot::CurrentUser, kKey, "LASTRUNVERSION"), "3.71");
  auto doc = nlohmann::json::parse(readText(file));
  // One key object holding one value shows that key and name were both matched without regard to
  // case.
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc.begin()->size(), 1u) << doc.dump();
}

TEST_F(FileRegistryTest, MissingFileKeyOrValueIsNone) {
  FileRegistry reg(file);
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, kKey, "WidgetX"));
  EXPECT_FALSE(reg.getNumber(RegRoot::CurrentUser, kKey, "WidgetX"));
  // remove returns nothing to check; the only effect tested is that no file appears.
  reg.remove(RegRoot::CurrentUser, kKey, "WidgetX");
  EXPECT_FALSE(linuxtest::exists(file)) << "removing from nothing must not create the file";

  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "A", "1"));
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, kKey, "B"));
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, "Software\\Other", "A"));
  // Roots are kept apart: a value under CurrentUser is not seen under LocalMachine.
  EXPECT_FALSE(reg.getString(RegRoot::LocalMachine, kKey, "A"));
}

TEST_F(FileRegistryTest, RemoveDeletesOnlyThatValue) {
  FileRegistry reg(file);
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "A", "1"));
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, kKey, "B", "2"));
  // Lower-case "a" removes the value stored as "A".
  reg.remove(RegRoot::CurrentUser, kKey, "a");
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, kKey, "A"));
  EXPECT_EQ(reg.getString(RegRoot::CurrentUser, kKey, "B"), "2");
  reg.remove(RegRoot::CurrentUser, kKey, "B");
  // Removing the last value removes its key as well, leaving an empty top-level object.
  EXPECT_EQ(nlohmann::json::parse(readText(file)), nlohmann::json::object());
}

TEST_F(FileRegistryTest, ValuesOfTheWrongTypeAreNone) {
  // Written by hand to hold one value of each JSON type, plus a key whose member is a string
  // rather than an object.
  writeText(file, R"({
    "HKCU\\K": {"text": "123", "count": 42, "big": 4294967296, "negative": -1,
                "fraction": 1.5, "flag": true, "nested": {"a": "b"}, "nothing": null},
    "HKCU\\NotAKey": "just text"})");
  FileRegistry reg(file);
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<uint64_t> number;
  };
  // getString accepts only JSON strings, and getNumber only non-negative integers, including
  // 4294967296, one past the 32-bit range; every other type gives nothing to both.
  const Case cases[] = {
      {"text", "123", std::nullopt},  // numeric-looking text stays text
      {"count", std::nullopt, 42},
      {"big", std::nullopt, 4294967296ull},
      {"negative", std::nullopt, std::nullopt},
      {"fraction", std::nullopt, std::nullopt},
      {"flag", std::nullopt, std::nullopt},
      {"nested", std::nullopt, std::nullopt},
      {"nothing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reg.getString(RegRoot::CurrentUser, "K", c.name), c.text) << c.name;
    EXPECT_EQ(reg.getNumber(RegRoot::CurrentUser, "K", c.name), c.number) << c.name;
  }
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, "NotAKey", "x"));
  // A key that is not an object is replaced when a value is stored under it.
  ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, "NotAKey", "x", "y"));
  EXPECT_EQ(reg.getString(RegRoot::CurrentUser, "NotAKey", "x"), "y");
  // Replacing NotAKey left K's values in place.
  EXPECT_EQ(reg.getNumber(RegRoot::CurrentUser, "K", "count"), 42u) << "other values kept";
}

TEST_F(FileRegistryTest, CorruptFileCountsAsEmptyAndIsOverwrittenOnNextChange) {
  for (const char* bad :
       {"{not json", "", "[1,2,3]", "\"text\"", "{\"HKCU\\\\K\": {\"a\": \"\xff\"}"}) {
    writeText(file, bad);
    FileRegistry reg(file);
    EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, "K", "a")) << bad;
    ASSERT_TRUE(reg.setString(RegRoot::CurrentUser, "K", "b", "new")) << bad;
    EXPECT_EQ(nlohmann::json::parse(readText(file)),
              nlohmann::json::parse(R"({"HKCU\\K": {"b": "new"}})"))
        << bad;
  }
}

TEST_F(FileRegistryTest, TwoObjectsWritingInTurnLoseNothing) {
  // The test passes only if each change starts from the file as it is now, not from what that
  // object saw before, since a's second write must keep b's value.
  FileRegistry a(file), b(file);
  ASSERT_TRUE(a.setString(RegRoot::CurrentUser, kKey, "WidgetX", "1"));
  ASSERT_TRUE(b.setString(RegRoot::CurrentUser, kKey, "WidgetY", "2"));
  ASSERT_TRUE(a.setString(RegRoot::CurrentUser, kKey, "UpdateChecked", "3"));
  // Removing a value that isn't there must not drop the others.
  b.remove(RegRoot::CurrentUser, kKey, "Missing");
  FileRegistry c(file);
  EXPECT_EQ(c.getString(RegRoot::CurrentUser, kKey, "WidgetX"), "1");
  EXPECT_EQ(c.getString(RegRoot::CurrentUser, kKey, "WidgetY"), "2");
  EXPECT_EQ(c.getString(RegRoot::CurrentUser, kKey, "UpdateChecked"), "3");
}

TEST_F(FileRegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  // Two children write 40 names each at the same time; a change lost to a race leaves fewer than
  // 80 values.
  constexpr int kPerProcess = 40;
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = ::fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      FileRegistry reg(file);
      bool ok = true;
      for (int i = 0; i < kPerProcess; ++i)
        ok = reg.setString(RegRoot::CurrentUser, kKey,
                           "p" + std::to_string(k) + "_" + std::to_string(i), "v") &&
             ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto doc = nlohmann::json::parse(readText(file));
  // 2 * 40 = 80 values under the one key.
  EXPECT_EQ(doc["HKCU\\Software\\Hollin\\Quorvane+"].size(), size_t(2 * kPerProcess));
}

TEST_F(FileRegistryTest, FailsWhenTheFolderCannotBeMade) {
  // A plain file named blocker stands where the folder must go, so the folder can't be made.
  writeText(tmp / "blocker", "a file where the folder should be");
  FileRegistry reg(tmp / "blocker/registry.json");
  EXPECT_FALSE(reg.setString(RegRoot::CurrentUser, kKey, "A", "1"));
  // Nothing was written, so the read finds nothing.
  EXPECT_FALSE(reg.getString(RegRoot::CurrentUser, kKey, "A"));
}

}  // namespace
