/*
 * Checks ProcessDetails, a caching layer over a process source that answers paths, version
 * strings, icons and friendly names. Paths are cached under the pair of pid and creation time, so
 * a reused pid leads to a new lookup. Failed lookups are cached like successes. The FakeProcesses
 * call counters show when the source is really asked. friendlyNameFrom holds the naming rule that
 * friendlyName applies to a program's description and file name.
 */
#include "monitor/process_details.h"

#include <gtest/gtest.h>

#include "fakes/fake_processes.h"
#include "monitor/friendly_name.h"

namespace {

TEST(ProcessDetails, PathsAreCachedByPidAndCreationTimeFailuresToo) {
  fakes::FakeProcesses os;
  os.paths[{10, 5}] = "/usr/bin/app";
  monitor::ProcessDetails d(os);
  EXPECT_EQ(d.processPath(10, 5), "/usr/bin/app");
  EXPECT_EQ(d.processPath(10, 5), "/usr/bin/app");
  EXPECT_EQ(os.pathCalls, 1);
  EXPECT_EQ(d.processPath(10, 6), "") << "another process under the same pid";
  EXPECT_EQ(d.processPath(10, 6), "");
  EXPECT_EQ(os.pathCalls, 2) << "the failure is cached";
  // Each distinct creation time is its own key, so -1 costs another call.
  EXPECT_EQ(d.processPath(10, -1), "");
  EXPECT_EQ(os.pathCalls, 3);
}

TEST(ProcessDetails, PathCacheIsEmptiedOnlyAboveItsBound) {
  fakes::FakeProcesses os;
  monitor::ProcessDetails d(os);
  // Trace of the bound: 4000 entries are filled. 4001 is added because the size is not yet above
  // 4000, and a hit changes nothing. 4002 arrives at 4001 entries, so the cache is emptied and
  // then holds only 4002. Asking for 4002 again makes no call.
  for (uint32_t pid = 1; pid <= 4000; ++pid) d.processPath(pid, 1);
  EXPECT_EQ(d.cachedPaths(), 4000u);
  d.processPath(4001, 1);
  EXPECT_EQ(d.cachedPaths(), 4001u) << "at 4000 entries a new key is simply added";
  d.processPath(1, 1);
  EXPECT_EQ(d.cachedPaths(), 4001u) << "a hit adds nothing";
  d.processPath(4002, 1);
  EXPECT_EQ(d.cachedPaths(), 1u) << "above 4000 a new key empties it first";
  int calls = os.pathCalls;
  d.processPath(4002, 1);
  EXPECT_EQ(os.pathCalls, calls);
}

TEST(ProcessDetails, VersionStringsAndIconsAreCachedFailuresToo) {
  fakes::FakeProcesses os;
  // Version strings are keyed by path and field name; a miss such as CompanyName is cached like a
  // hit, and an empty path is answered without a call. Icons keep the same rules: /opt/a and
  // /opt/b cost one call each.
  os.versions["/opt/a|FileDescription"] = "Alpha Editor";
  os.icons["/opt/a"] = "\x89PNG...";
  monitor::ProcessDetails d(os);
  EXPECT_EQ(d.versionString("/opt/a", "FileDescription"), "Alpha Editor");
  EXPECT_EQ(d.versionString("/opt/a", "FileDescription"), "Alpha Editor");
  EXPECT_EQ(d.versionString("/opt/a", "CompanyName"), "");
  EXPECT_EQ(d.versionString("/opt/a", "CompanyName"), "");
  EXPECT_EQ(os.versionCalls, 2);
  EXPECT_EQ(d.versionString("", "FileDescription"), "");
  EXPECT_EQ(os.versionCalls, 2) << "an empty path is not asked about";

  EXPECT_EQ(d.iconPNG("/opt/a").value_or(""), "\x89PNG...");
  EXPECT_FALSE(d.iconPNG("/opt/b").has_value());
  EXPECT_FALSE(d.iconPNG("/opt/b").has_value());
  d.iconPNG("/opt/a");
  EXPECT_EQ(os.iconCalls, 2);
  EXPECT_FALSE(d.iconPNG("").has_value());
  EXPECT_EQ(os.iconCalls, 2);
}

TEST(ProcessDetails, FriendlyNameRule) {
  struct Case {
    const char* description;
    const char* file;
    bool strip;
    const char* expected;
  };
  // The description is used unless it is empty, is Application in any case, equals the file name
  // ignoring case, or is 60 bytes or more; 59 bytes are kept. Otherwise the file name is used with
  // its first letter raised. Stripping removes only the last extension, archive.tar.gz becoming
  // Archive.tar. It leaves a name that is only an extension, such as .exe, and a dot that sits in
  // a folder part, such as my.dir. Ünicode is returned unchanged.
  const Case cases[] = {
      {"Google Chrome", "chrome.exe", true, "Google Chrome"},
      {"", "chrome.exe", true, "Chrome"},
      {"Application", "chrome.exe", true, "Chrome"},
      {"APPLICATION", "chrome.exe", true, "Chrome"},
      {"chrome.EXE", "chrome.exe", true, "Chrome"},
      {"A description that is far too long to be a name, sixty bytes", "tool.exe", true, "Tool"},
      {"A description of exactly fifty-nine bytes, which is fine..", "tool.exe", true,
       "A description of exactly fifty-nine bytes, which is fine.."},
      {"", ".exe", true, ".exe"},
      {"", "archive.tar.gz", true, "Archive.tar"},
      {"", "C:\\my.dir\\app", true, "C:\\my.dir\\app"},
      {"", "C:\\my.dir\\app.exe", true, "C:\\my.dir\\app"},
      {"", "python3.11", false, "Python3.11"},
      {"", "firefox-esr", false, "Firefox-esr"},
      {"", "Ünicode", true, "Ünicode"},
      {"", "", true, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monitor::friendlyNameFrom(c.description, c.file, c.strip), c.expected)
        << c.description << " / " << c.file;
}

TEST(ProcessDetails, FriendlyNameUsesTheProgramsDescription) {
  fakes::FakeProcesses os;
  os.versions["/usr/lib/firefox-esr/firefox-esr|FileDescription"] = "Firefox ESR";
  monitor::ProcessDetails d(os);
  EXPECT_EQ(d.friendlyName("firefox-esr", "/usr/lib/firefox-esr/firefox-esr"), "Firefox ESR");
  // os.extensions decides whether the extension is stripped. With it off, python3.11 keeps .11.
  // With it on, ollama.exe becomes Ollama even with no path to take a description from.
  os.extensions = false;
  EXPECT_EQ(d.friendlyName("python3.11", "/usr/bin/python3.11"), "Python3.11");
  os.extensions = true;
  EXPECT_EQ(d.friendlyName("ollama.exe", ""), "Ollama");
}

}  // namespace
