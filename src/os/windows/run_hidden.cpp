#include "os/windows/run_hidden.h"

#include <windows.h>

#include <mutex>

#include "os/windows/handle.h"
#include "os/windows/parse/command_line.h"
#include "os/windows/parse/program_search.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
#include "util/strings.h"

namespace os::win {

namespace {

// Handles are made inheritable only while this is held, so that a child started by
// one call never inherits the pipe of another call (which would keep that pipe open
// and that call waiting until our child ends).
std::mutex& inheritLock() {
  static std::mutex m;
  return m;
}

std::string exitText(DWORD code) {
  // Crashes end with an NTSTATUS, which reads better in hexadecimal.
  if (code >= 0xC0000000u) return util::format("exit status 0x%08lx", static_cast<unsigned long>(code));
  return util::format("exit status %lu", static_cast<unsigned long>(code));
}

std::string startError(const std::string& program, DWORD err) {
  return util::format("cannot start \"%s\" (error %lu)", program.c_str(), static_cast<unsigned long>(err));
}

}  // namespace

std::string findProgram(const std::string& program) {
  if (program.empty()) return {};
  if (hasFolder(program)) {
    if (isFile(program)) return program;
    // Like the system, a path without an extension may mean the .exe.
    const size_t slash = program.find_last_of("\\/:");
    const bool hasExtension = program.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
    if (!hasExtension && isFile(program + ".exe")) return program + ".exe";
    return {};
  }
  for (const std::string& c : programCandidates(program, envText(L"PATH")))
    if (isFile(c)) return c;
  return {};
}

RunResult runHidden(const std::string& program, const std::vector<std::string>& args) {
  RunResult r;
  if (isBatchFile(program)) {
    r.error = "batch files are not run: \"" + program + "\"";
    return r;
  }
  const std::string path = findProgram(program);
  if (path.empty()) {
    r.error = "program not found: \"" + program + "\"";
    return r;
  }

  std::string line = quoteArg(path);
  if (!args.empty()) {
    line += ' ';
    line += joinArgs(args);
  }
  std::wstring cmd = u16(line);
  const std::wstring app = u16(path);

  HANDLE rd = nullptr, wr = nullptr;
  if (!CreatePipe(&rd, &wr, nullptr, 64 * 1024)) {
    r.error = startError(program, GetLastError());
    return r;
  }
  UniqueHandle readEnd(rd), writeEnd(wr);
  UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  if (!nul) {
    r.error = startError(program, GetLastError());
    return r;
  }

  // Only these two handles go to the child, where the system honours the list.
  HANDLE inherit[2] = {nul.get(), writeEnd.get()};
  SIZE_T attrSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<unsigned char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  const bool attrsMade = attrSize > 0 && InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
  const bool haveAttrs = attrsMade && UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                                inherit, sizeof(inherit), nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = haveAttrs ? sizeof(si) : sizeof(STARTUPINFOW);
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.get();
  si.StartupInfo.hStdOutput = writeEnd.get();
  si.StartupInfo.hStdError = writeEnd.get();
  si.lpAttributeList = haveAttrs ? attrs : nullptr;

  PROCESS_INFORMATION pi{};
  BOOL started;
  DWORD startErr = 0;
  {
    std::lock_guard lock(inheritLock());
    SetHandleInformation(nul.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    const DWORD flags = CREATE_NO_WINDOW | (haveAttrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
    started = CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr,
                             nullptr, &si.StartupInfo, &pi);
    if (!started) startErr = GetLastError();
    // Our copies of the child's ends must go, or the pipe never reports its end.
    writeEnd.reset();
    nul.reset();
  }
  if (attrsMade) DeleteProcThreadAttributeList(attrs);
  if (!started) {
    r.error = startError(program, startErr);
    return r;
  }
  UniqueHandle process(pi.hProcess), thread(pi.hThread);

  // Read until every writer (the child and anything it started with our pipe) is gone;
  // reading as it goes keeps a child that prints a lot from blocking on a full pipe.
  char buf[16 * 1024];
  DWORD got = 0;
  // A zero-byte read is a zero-byte write by the child, not the end.
  while (ReadFile(readEnd.get(), buf, sizeof(buf), &got, nullptr)) r.output.append(buf, got);

  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    r.error = util::format("no exit status (error %lu)", static_cast<unsigned long>(GetLastError()));
  } else if (code != 0) {
    r.error = exitText(code);
  }
  return r;
}

}  // namespace os::win
