#pragma once
// Shared by the Windows tests: this test program's own path, child copies of it that
// play a part (see child_modes.cpp), and waiting for something another thread or
// process does.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "os/programs.h"
#include "os/windows/handle.h"

namespace wintest {

// The test executable, as GetModuleFileNameW names it (not through our own helpers).
std::string selfPath();

// Quorvane+.exe, built next to the test executable.
std::string programPath();

// Runs this executable hidden with these arguments and waits for it. Wine now and then
// fails to start a process with an internal error (1359) when many have just come and
// gone; that start is tried once more, so the tests judge the program, not Wine.
os::RunResult runSelf(const std::vector<std::string>& args);

// Starts this executable with the given argument text (written out by the caller, so
// that no quoting of ours is involved), without waiting.
struct Child {
  os::win::UniqueHandle process;
  DWORD pid = 0;
};
Child startSelf(const std::wstring& argumentText);

// Polls until the condition holds or the time is up; the result of the last check.
// A guard against hanging, not a measurement: the limits are generous.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// Exit code of a finished process, or ~0 when it didn't finish within the limit.
DWORD waitExit(HANDLE process, DWORD limitMs = 20000);

// A fresh scratch folder under the temporary folder, removed with its files on exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool fileExists(const std::string& path);

}  // namespace wintest
