/*
 * Finds the local model server's two programs, stops them, and starts one with a chosen
 * environment. Paths come from the per-user programs folder under LOCALAPPDATA, and the server is
 * also looked for through findProgram. Stopping goes through the Programs runner passed in at
 * construction, while starting calls CreateProcessW directly and does not wait for the new
 * process.
 */
#include "os/windows/ollama_programs.h"

#include <windows.h>

#include "os/windows/parse/command_line.h"
#include "os/windows/parse/environment_block.h"
#include "os/windows/run_hidden.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

std::string ollamaFolder() {
  wchar_t local[32768];
  // The buffer holds the largest value an environment variable may have. A result of 0 means the
  // variable is unset or empty. A result at or above the buffer size is the size still needed, so
  // neither case is used.
  DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local, 32768);
  if (n == 0 || n >= 32768) return {};
  return narrow(std::wstring_view(local, n)) + "\\Programs\\Ollama";
}

bool isFile(const std::string& path) {
  DWORD a = GetFileAttributesW(u16(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

class WinOllamaPrograms final : public OllamaPrograms {
 public:
  explicit WinOllamaPrograms(Programs& programs) : programs_(programs) {}

  std::string serverPath() override {
    const std::string folder = ollamaFolder();
    // The per-user install is tried first; only when its file is missing is the server looked for
    // through findProgram.
    if (!folder.empty() && isFile(folder + "\\ollama.exe")) return folder + "\\ollama.exe";
    return findProgram("ollama.exe");
  }

  std::string trayAppPath() override {
    const std::string folder = ollamaFolder();
    // The tray program has no fallback: if it is not in the per-user folder, the result is empty.
    if (!folder.empty() && isFile(folder + "\\ollama app.exe")) return folder + "\\ollama app.exe";
    return {};
  }

  bool stopRunning() override {
    // taskkill ends only the calling user's processes unless it runs elevated, which the
    // program never does for this. Its results say nothing useful and are ignored.
    programs_.runHidden("taskkill", {"/IM", "ollama app.exe", "/F"});
    programs_.runHidden("taskkill", {"/IM", "ollama.exe", "/F"});
    return true;
  }

  bool start(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, bool windowed) override {
    // The quoted path leads the command line as the program's own first argument. A writable wide
    // copy is kept because CreateProcessW may change the command-line buffer it is given.
    std::string line = quoteArg(path);
    if (!args.empty()) line += " " + joinArgs(args);
    std::wstring cmd = u16(line);
    const std::wstring app = u16(path);
    std::u16string block = environmentBlock(environment);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // The block is UTF-16, which this flag tells CreateProcessW.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    // Hidden start: SW_HIDE applies to a window the program shows, and CREATE_NO_WINDOW keeps a
    // console program from getting a console.
    if (!windowed) {
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = SW_HIDE;
      flags |= CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, flags, block.data(),
                        nullptr, &si, &pi))
      return false;
    // Nothing waits on the new process, so both handles are closed at once. The process keeps
    // running, and true means only that it started.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
  }

 private:
  Programs& programs_;
};

}  // namespace

std::unique_ptr<OllamaPrograms> makeOllamaPrograms(Programs& programs) {
  return std::make_unique<WinOllamaPrograms>(programs);
}

}  // namespace os::win
