// Power requests and the power settings' undo on the real system calls.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "os/windows/parse/gpu_preference.h"
#include "os/windows/power.h"

namespace {

using os::win::WindowsPower;

// Fake for the program runner that records each runHidden call as the program followed by its
// space-joined arguments. Every call reports an empty output with the error "exit status 1", the
// elevated runs report false, and startDetached returns a non-empty string.
class RecordingPrograms : public os::Programs {
 public:
  // One entry per runHidden call, in call order, for example "powercfg /setactive
  // 381b4222-f694-41f0-9685-ff5bb260df2e".
  std::vector<std::string> calls;
  os::RunResult runHidden(const std::string& program, const std::vector<std::string>& args) override {
    std::string line = program;
    for (const auto& a : args) line += " " + a;
    calls.push_back(line);
    return {"", "exit status 1"};
  }
  bool runElevated(const std::string&, const std::vector<std::string>&) override { return false; }
  bool runElevatedNoWait(const std::string&, const std::vector<std::string>&) override { return false; }
  std::string startDetached(const std::string&, const std::vector<std::string>&) override {
    return "not started here";
  }
};

// Fake registry that ignores the root and keys each value by path + "|" + name. getNumber has no
// numbers to give and always answers nothing.
class MapRegistry : public os::Registry {
 public:
  std::map<std::string, std::string> values;
  std::optional<std::string> getString(os::RegRoot, const std::string& path, const std::string& name) override {
    auto it = values.find(path + "|" + name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::optional<uint64_t> getNumber(os::RegRoot, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool setString(os::RegRoot, const std::string& path, const std::string& name, const std::string& v) override {
    values[path + "|" + name] = v;
    return true;
  }
  void remove(os::RegRoot, const std::string& path, const std::string& name) override {
    values.erase(path + "|" + name);
  }
};

// GetHandleInformation succeeds only for a handle that is valid in this process, so a nonzero
// result means the handle is still open.
bool handleIsOpen(uint64_t h) {
  DWORD flags = 0;
  return ::GetHandleInformation(reinterpret_cast<HANDLE>(uintptr_t(h)), &flags) != 0;
}

TEST(PowerRequests, CreatedOnceAndClosedOnce) {
  RecordingPrograms programs;
  MapRegistry registry;
  WindowsPower power(programs, registry);
  auto request = power.keepAwake("Quorvane+ is boosting an app");
  // Wine 8 answers every PowerCreateRequest with an invalid handle: that is no request.
  REASON_CONTEXT probe{0, 1, {}};
  wchar_t why[] = L"probe";
  probe.Reason.SimpleReasonString = why;
  // A request made directly, without WindowsPower, tells a system without power requests apart
  // from a failure inside keepAwake.
  HANDLE h = ::PowerCreateRequest(&probe);
  // On such a system keepAwake must hand out no handle at all, and the rest of the test cannot
  // run.
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
    EXPECT_FALSE(request);
    GTEST_SKIP() << "this system has no power requests (PowerCreateRequest not implemented)";
  }
  // The probe's own handle is closed here so that it does not keep a second request alive during
  // the checks below.
  if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  ASSERT_TRUE(request);
  EXPECT_TRUE(handleIsOpen(*request));

  // A handle it did not hand out is never closed.
  HANDLE other = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The event handle never came from keepAwake, so allowSleep must leave it open even though it is
  // a real, valid handle.
  power.allowSleep(uint64_t(uintptr_t(other)));
  EXPECT_TRUE(handleIsOpen(uint64_t(uintptr_t(other))));
  ::CloseHandle(other);

  // The handle keepAwake returned is closed by allowSleep. After that the value no longer counts
  // as handed out, so the repeated call takes the same path as a foreign handle.
  power.allowSleep(*request);
  EXPECT_FALSE(handleIsOpen(*request));
  power.allowSleep(*request);  // the second time nothing happens
}

// Neither argument of the first call is a bare GUID: one is plain text, and the other has " &
// calc" appended, so nothing may reach powercfg. In the second call the empty argument is skipped,
// and the upper-case GUID is passed on in lower case.
TEST(PowerSettings, OnlyGuidsArePassedToPowercfgAfterACrash) {
  RecordingPrograms programs;
  MapRegistry registry;
  WindowsPower power(programs, registry);
  power.restoreAfterCrash("not-a-guid", "381b4222-f694-41f0-9685-ff5bb260df2e & calc");
  EXPECT_TRUE(programs.calls.empty());
  power.restoreAfterCrash("", "381B4222-F694-41F0-9685-FF5BB260DF2E");
  EXPECT_EQ(programs.calls,
            std::vector<std::string>{"powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e"});
}

// The value name is the program's path under kGpuPreferencesKey, so the map key joins the two with
// "|" as MapRegistry does. The first call writes the value and returns true; the second finds it
// already set and returns false.
TEST(PowerSettings, GraphicsPreferenceGoesToTheUsersDirectXKey) {
  RecordingPrograms programs;
  MapRegistry registry;
  WindowsPower power(programs, registry);
  EXPECT_TRUE(power.preferHighPerformanceGPU("C:\\Games\\game.exe"));
  EXPECT_EQ(registry.values[std::string(os::win::kGpuPreferencesKey) + "|C:\\Games\\game.exe"],
            "GpuPreference=2;");
  EXPECT_FALSE(power.preferHighPerformanceGPU("C:\\Games\\game.exe")) << "already chosen";
}

}  // namespace
