/*
 * Lets the test executable act as a child process for other tests: runChildMode looks at the
 * environment and argv[1] and, when either selects a part, plays it and returns an exit code. Two
 * environment variables come first and do not need any switch: one makes a copy named
 * powershell.exe log its path and arguments, the other makes any copy do the same. After that,
 * argv[1] must start with "--child-", and each mode checks its own argument count. Results go out
 * as stdout text, marker files, or "LEN:TEXT" lines followed by a separate ".done" file.
 */
#include "child_modes.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "os/basics.h"
#include "os/windows/dpi.h"
#include "os/windows/factory.h"
#include "os/windows/instance.h"
#include "os/windows/late_bound.h"
#include "os/windows/process_control.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "support.h"

namespace wintest {

namespace {

void writeTo(DWORD which, std::string_view text) {
  DWORD wrote = 0;
  // Writes directly to the standard handle with no C runtime buffering, so output order between
  // stdout and stderr is kept as written.
  WriteFile(GetStdHandle(which), text.data(), DWORD(text.size()), &wrote, nullptr);
}

void out(std::string_view text) { writeTo(STD_OUTPUT_HANDLE, text); }

void echo(const std::vector<std::string>& args, size_t from) {
  // Each argument is written with its length first, so arguments that are empty or hold spaces or
  // line ends still read back exactly.
  for (size_t i = from; i < args.size(); ++i)
    out(std::to_string(args[i].size()) + ":" + args[i] + "\n");
}

void writeFile(const std::string& path, std::string_view text) {
  // CREATE_ALWAYS truncates any existing file, and sharing mode 0 keeps others from opening it
  // until it is closed.
  HANDLE h =
      CreateFileW(os::win::u16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A file that cannot be created is skipped silently; the caller sees only that no file appears.
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(h, text.data(), DWORD(text.size()), &wrote, nullptr);
  CloseHandle(h);
}

void touch(const std::string& path) { writeFile(path, ""); }

}  // namespace

std::optional<int> runChildMode(int argc, char** argv) {
  // A copy put in place of PowerShell records its path and arguments (the same form as
  // --child-write-args) to the file $QUORVANE_TEST_POWERSHELL_LOG.
  if (const char* log = std::getenv("QUORVANE_TEST_POWERSHELL_LOG");
      log && *log && wintest::selfPath().size() >= 14 &&
      _stricmp(wintest::selfPath().c_str() + wintest::selfPath().size() - 14, "powershell.exe") == 0) {
    const auto args = os::commandLineArgs(argc, argv);
    std::string text = wintest::selfPath() + "\n";
    for (const auto& a : args) text += std::to_string(a.size()) + ":" + a + "\n";
    writeFile(log, text);
    // The ".done" file is written after the log, so a test that waits for it knows the log is
    // complete.
    writeFile(std::string(log) + ".done", "done");
    return 0;
  }
  // A copy an update test put in place and restarted records its path and arguments
  // (the same form) to $QUORVANE_TEST_RESTART_LOG and ends.
  if (const char* log = std::getenv("QUORVANE_TEST_RESTART_LOG"); log && *log) {
    const auto args = os::commandLineArgs(argc, argv);
    std::string text = wintest::selfPath() + "\n";
    for (const auto& a : args) text += std::to_string(a.size()) + ":" + a + "\n";
    writeFile(log, text);
    writeFile(std::string(log) + ".done", "done");
    return 0;
  }
  // Without a first argument, or when it lacks the "--child-" prefix, std::nullopt tells the
  // caller to run the tests instead.
  if (argc < 2) return std::nullopt;
  const std::string mode = argv[1];
  if (mode.rfind("--child-", 0) != 0) return std::nullopt;

  if (mode == "--child-chatter" && argc >= 4) {
    const int n = std::atoi(argv[2]);
    // Even-numbered lines go to stdout and odd ones to stderr. For example, N=3 writes "out 0",
    // "err 1" and "out 2".
    for (int i = 0; i < n; ++i)
      writeTo(i % 2 == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
              (i % 2 == 0 ? "out " : "err ") + std::to_string(i) + "\n");
    return std::atoi(argv[3]);
  }
  if (mode == "--child-exit" && argc >= 3) return std::atoi(argv[2]);
  if (mode == "--child-sleep" && argc >= 3) {
    // A negative or non-numeric MS turns into a DWORD without any check.
    Sleep(DWORD(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "--child-touch" && argc >= 3) {
    touch(argv[2]);
    return 0;
  }
  if (mode == "--child-echo-args") {
    // Starting at index 1 skips the mode switch in the wide argument list, whose index 1 is the
    // first argument after the switch.
    echo(os::commandLineArgs(argc, argv), 1);
    return 0;
  }
  if (mode == "--child-write-args" && argc >= 3) {
    const auto args = os::commandLineArgs(argc, argv);
    std::string text;
    for (size_t i = 2; i < args.size(); ++i)
      text += std::to_string(args[i].size()) + ":" + args[i] + "\n";
    // In the wide list, args[1] is the FILE argument, and the text starts from args[2].
    writeFile(args[1], text);
    writeFile(args[1] + ".done", "done");
    return 0;
  }
  if (mode == "--child-write-env" && argc >= 3) {
    // This process's whole environment block, one entry a line.
    const auto args = os::commandLineArgs(argc, argv);
    std::string text;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a series of NUL-ended entries followed by an empty one; each step moves past
    // one entry and its terminator.
    for (const wchar_t* e = block; e && *e; e += wcslen(e) + 1) text += os::win::utf16At(e) + "\n";
    if (block) FreeEnvironmentStringsW(block);
    writeFile(args[1], text);
    writeFile(args[1] + ".done", "done");
    return 0;
  }
  if (mode == "--child-echo-crt-args") {
    // argv[0] is the program and argv[1] the switch, so the runtime's arguments are echoed from
    // index 2.
    echo(std::vector<std::string>(argv, argv + argc), 2);
    return 0;
  }
  if (mode == "--child-exe-path") {
    out(os::win::exePath());
    return 0;
  }
  if (mode == "--child-module-path") {
    out(selfPath());
    return 0;
  }
  if (mode == "--child-dpi") {
    // Awareness can be set once per process, before anything fixes it: hence a child.
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    const auto getContext =
        os::win::lateBound<GetContext>(L"user32.dll", "GetThreadDpiAwarenessContext");
    const auto getAwareness =
        os::win::lateBound<GetAwareness>(L"user32.dll", "GetAwarenessFromDpiAwarenessContext");
    auto awareness = [&] {
      return getContext && getAwareness ? std::to_string(getAwareness(getContext())) : "?";
    };
    const std::string before = awareness();
    // Clearing the error first means the code printed reflects only what enablePerMonitorDpi left
    // behind.
    SetLastError(0);
    const bool set = os::win::enablePerMonitorDpi();
    const DWORD err = GetLastError();
    // Prints the awareness before and after, whether the call took effect, and the last error, all
    // on one line.
    out(before + (set ? " set " : " unset ") + awareness() + " " + std::to_string(err));
    return 0;
  }
  if (mode == "--child-try-lock") {
    out(os::win::makeInstance()->tryLock() ? "locked" : "busy");
    return 0;
  }
  if ((mode == "--child-try-lock-in" || mode == "--child-hold-lock") && argc >= 4) {
    os::win::InstanceOptions options;
    options.settingsFolder = argv[2];
    options.mutexName = os::win::u16(argv[3]);
    auto instance = os::win::makeInstance(options);
    const bool locked = instance->tryLock();
    if (mode == "--child-try-lock-in") {
      out(locked ? "locked" : "busy");
      return 0;
    }
    // Exit code 2 tells the test another process holds the lock.
    if (!locked) return 2;
    // The held marker is written only once the lock is taken, so the test can wait for it before
    // checking contention.
    touch(options.settingsFolder + "\\held");
    // Waits to be killed; reaching exit code 3 means no one ended it within 60 seconds.
    Sleep(60000);
    return 3;
  }
  if (mode == "--child-send-show") {
    out(os::win::makeInstance()->sendShow() ? "sent" : "none");
    return 0;
  }
  if (mode == "--child-boost" && argc >= 5) {
    const std::string folder = argv[2];
    os::win::WindowsProcessControl control(folder);
    const uint32_t target = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const uint32_t held = uint32_t(std::strtoul(argv[4], nullptr, 10));
    // The boost and the hold are made in order, and each failure has its own code, 2 or 3, so the
    // test can tell which one failed.
    if (!control.setPriority(target, os::kPriorityHigh, os::Efficiency::Off)) return 2;
    if (!control.setPriority(held, os::kPriorityBelowNormal, os::Efficiency::On)) return 3;
    // The marker tells the test that both changes, and so their record, are in place before it
    // kills this process.
    touch(folder + "\\boosted");
    Sleep(60000);
    return 4;
  }
  if (mode == "--child-serve" && argc >= 3) {
    const std::string marker = argv[2];
    auto instance = os::win::makeInstance();
    os::ControlHandlers h;
    // The handlers copy the marker path, since they may run after this block's locals are gone.
    h.endSession = [marker] { touch(marker); };
    h.show = [marker] { touch(marker + ".show"); };
    // Exit code 2 means the control window could not be served. Otherwise the process waits, and 3
    // means the 60 seconds ran out.
    if (!instance->serveControl(h)) return 2;
    Sleep(60000);
    return 3;
  }
  out("unknown child mode " + mode);
  // 99 marks a "--child-" switch that no mode matches or that has too few arguments.
  return 99;
}

}  // namespace wintest
