// Windows: tracert.exe, started hidden with its output on a pipe read line by line.
#include "os/tracer.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "os/windows/error_text.h"
#include "os/windows/handle.h"
#include "os/windows/parse/command_line.h"
#include "os/windows/text.h"
#include "os/windows/tracer.h"
#include "util/strings.h"

namespace os::win {
namespace {

// Owns tracert's process and the read end of its pipe; readLine keeps any partial line in pending_
// between calls, and ended_ records that the pipe has no writers left.
class WinTraceProgram final : public TraceProgram {
 public:
  WinTraceProgram(UniqueHandle process, UniqueHandle readEnd)
      : process_(std::move(process)), read_(std::move(readEnd)) {}
  ~WinTraceProgram() override {
    // The read end closes first, then the child is terminated with exit code 1 and given up to
    // five seconds to end.
    read_.reset();
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 5000);
  }

  Read readLine(std::string& line, std::chrono::milliseconds wait) override {
    // The deadline bounds only the wait for new bytes; a line already buffered returns at once.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(wait.count());
    while (true) {
      size_t nl = pending_.find('\n');
      if (nl != std::string::npos) {
        // The line is cut to kTraceLineBytes, yet everything through its newline leaves the
        // buffer, and the carriage return of CRLF output is dropped.
        line = pending_.substr(0, std::min(nl, kTraceLineBytes));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending_.erase(0, nl + 1);
        return Read::line;
      }
      // After the end a last unterminated fragment comes back once as a line, and only then is end
      // reported.
      if (ended_) {
        if (pending_.empty()) return Read::end;
        line = pending_.substr(0, kTraceLineBytes);
        pending_.clear();
        return Read::line;
      }
      DWORD avail = 0;
      // PeekNamedPipe reports readable bytes without blocking, so the deadline can be checked
      // between 50 ms sleeps; a plain ReadFile would wait until data came.
      if (!PeekNamedPipe(read_.get(), nullptr, 0, nullptr, &avail, nullptr)) {
        ended_ = true;  // every writer is gone
        continue;
      }
      if (avail == 0) {
        if (GetTickCount64() >= deadline) return Read::waiting;
        Sleep(50);
        continue;
      }
      char buf[4096];
      DWORD got = 0;
      if (!ReadFile(read_.get(), buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr)) {
        ended_ = true;
        continue;
      }
      // Bytes arriving while pending_ already holds twice kTraceLineBytes are dropped, which
      // bounds the buffer.
      if (pending_.size() < kTraceLineBytes * 2) pending_.append(buf, got);
    }
  }

  std::optional<RawHop> hopOf(std::string_view line) const override { return parseHop(line); }

 private:
  UniqueHandle process_;
  UniqueHandle read_;
  std::string pending_;
  bool ended_ = false;
};

class WinTracer final : public Tracer {
 public:
  // The path is built from the system folder, not searched for; -d skips name look-ups, -h 24 caps
  // the hops and -w 600 waits 600 ms per reply.
  std::unique_ptr<TraceProgram> start(const std::string& address, std::string& error) override {
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
      error = systemErrorText(GetLastError());
      return nullptr;
    }
    const std::wstring exe = std::wstring(dir, n) + L"\\tracert.exe";
    std::wstring cmd = u16(quoteArg(narrow(exe)) + " -d -h 24 -w 600 " + quoteArg(address));

    HANDLE rd = nullptr, wr = nullptr;
    // The whole pipe is made inheritable, then the read end is made not inheritable so only the
    // write end can reach the child.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    if (!CreatePipe(&rd, &wr, &sa, 64 * 1024)) {
      error = systemErrorText(GetLastError());
      return nullptr;
    }
    UniqueHandle readEnd(rd), writeEnd(wr);
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    // Only the pipe's write end goes to the child.
    HANDLE inherit[1] = {writeEnd.get()};
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    std::vector<unsigned char> attrBuf(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
    const bool made = attrSize > 0 && InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
    const bool haveAttrs = made && UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                             inherit, sizeof(inherit), nullptr, nullptr);
    STARTUPINFOEXW si{};
    // Without the handle list the plain STARTUPINFOW size is used and the child inherits every
    // inheritable handle of this process.
    si.StartupInfo.cb = haveAttrs ? sizeof(si) : sizeof(STARTUPINFOW);
    si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdOutput = writeEnd.get();
    si.StartupInfo.hStdError = writeEnd.get();
    si.lpAttributeList = haveAttrs ? attrs : nullptr;
    PROCESS_INFORMATION pi{};
    const DWORD flags = CREATE_NO_WINDOW | (haveAttrs ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                       nullptr, &si.StartupInfo, &pi);
    // The error is read before the attribute list is deleted, since that call could change the
    // last error.
    const DWORD startErr = started ? 0 : GetLastError();
    if (made) DeleteProcThreadAttributeList(attrs);
    writeEnd.reset();  // the child's copy is its own; ours would keep the pipe open
    if (!started) {
      error = systemErrorText(startErr);
      return nullptr;
    }
    CloseHandle(pi.hThread);
    return std::make_unique<WinTraceProgram>(UniqueHandle(pi.hProcess), std::move(readEnd));
  }
};

}  // namespace

std::unique_ptr<Tracer> makeTracer() { return std::make_unique<WinTracer>(); }

}  // namespace os::win
