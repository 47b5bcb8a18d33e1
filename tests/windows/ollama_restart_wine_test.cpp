// Ollama's restart end to end: the client, WinHTTP, taskkill and CreateProcessW against a
// copy of this test program that plays ollama.exe in a private %LOCALAPPDATA%\Programs\Ollama.
// Started with the single argument "serve" and QV_FAKE_OLLAMA_PORT / QV_FAKE_OLLAMA_RECORD in
// its environment, the copy writes its command line and environment to the record file and
// answers as Ollama would on that loopback port until it is killed.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ollama.h"
#include "os/http_client.h"
#include "os/windows/factory.h"
#include "os/windows/ollama_programs.h"
#include "os/windows/text.h"
#include "os/windows/user_environment.h"
#include "util/clock.h"

namespace {

using namespace os::win;

// Read by the serve copy to learn its port and record file; they reach each started copy through
// its environment.
constexpr const wchar_t* kPortVar = L"QV_FAKE_OLLAMA_PORT";
constexpr const wchar_t* kRecordVar = L"QV_FAKE_OLLAMA_RECORD";

// Returns empty when the variable is unset or empty, or when it needs more than the buffer:
// GetEnvironmentVariableW then returns the size it needs, which is 32768 or more.
std::wstring variable(const wchar_t* name) {
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  return n && n < 32768 ? std::wstring(buf, n) : std::wstring();
}

bool writeWhole(const std::wstring& path, const std::string& text) {
  // Written beside it and moved into place, so a reader never sees half of it.
  const std::wstring temp = path + L".tmp";
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD n = 0;
  // A short write counts as failure even when WriteFile itself succeeded.
  const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr) && n == text.size();
  CloseHandle(h);
  // MOVEFILE_REPLACE_EXISTING lets the rename replace an earlier record at the same path.
  return ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The path comes from the request line, between the first and second spaces: for "GET /api/version
// HTTP/1.1" it is /api/version. Anything other than version, ps or tags gets a 404, and
// Connection: close with an exact Content-Length makes each connection carry exactly one answer.
std::string answerFor(const std::string& request) {
  const size_t space = request.find(' ');
  const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
  std::string status = "200 OK", body;
  if (path == "/api/version") body = R"({"version":"0.5.7"})";
  else if (path == "/api/ps" || path == "/api/tags") body = R"({"models":[]})";
  else {
    status = "404 Not Found";
    body = R"({"error":"not found"})";
  }
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The part of Ollama's server: records how it was started, then serves until killed (or,
// left behind by a failed test, for two minutes at most).
[[noreturn]] void serveAsOllama(int port, const std::wstring& record) {
  // The record has the command line on its first line, then one environment entry per line; the
  // test splits it in that order.
  std::string text = narrow(GetCommandLineW()) + "\n";
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings ended by an empty one; each step moves past
    // one string and its null.
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) text += narrow(e) + "\n";
    FreeEnvironmentStringsW(block);
  }
  // Exit codes 3 to 6 tell where a copy gave up: missing variables, no record, no Winsock, no
  // listening socket.
  if (!writeWhole(record, text)) ExitProcess(4);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) ExitProcess(5);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL on = TRUE;
  // SO_REUSEADDR lets the restarted copy bind the same port right after the first copy is killed.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(u_short(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0) ExitProcess(6);
  const ULONGLONG end = GetTickCount64() + 120000;
  while (GetTickCount64() < end) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // select waits at most 200 ms, so the deadline is checked about five times a second; Winsock
    // ignores the first argument.
    timeval wait{0, 200000};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) continue;
    SOCKET c = accept(s, nullptr, nullptr);
    if (c == INVALID_SOCKET) continue;
    std::string request;
    char buf[4096];
    int n = 0;
    // Reads until the blank line that ends the headers or until the peer closes; any body after
    // the headers is not read.
    while (request.find("\r\n\r\n") == std::string::npos && (n = recv(c, buf, sizeof buf, 0)) > 0)
      request.append(buf, size_t(n));
    const std::string answer = answerFor(request);
    send(c, answer.data(), int(answer.size()), 0);
    // shutdown sends the end of the stream after the answer, so the client has read the whole
    // response before the socket closes.
    shutdown(c, SD_SEND);
    closesocket(c);
  }
  ExitProcess(0);
}

// Runs before the tests' main: a copy started as "ollama.exe serve" never reaches it.
const bool kPlaysOllama = [] {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Only exactly one argument, serve, makes this process run as the server.
  const bool serve = argv && argc == 2 && std::wstring(argv[1]) == L"serve";
  if (argv) LocalFree(argv);
  if (!serve) return false;
  const std::wstring port = variable(kPortVar), record = variable(kRecordVar);
  // A serve copy without both variables exits with code 3 instead of going on into the tests.
  if (port.empty() || record.empty()) ExitProcess(3);
  // serveAsOllama never returns, so the lambda needs no return after this call.
  serveAsOllama(_wtoi(port.c_str()), record);
}();

std::string readAll(const std::wstring& path) {
  std::string out;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

// Polls every 10 ms, up to 6000 times (about 60 s); because writeWhole moves a finished file into
// place, a file that is present is already complete.
bool waitForFile(const std::wstring& path) {
  for (int i = 0; i < 6000; ++i) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

// Binding to port 0 lets the system choose a free port, which getsockname reports; the socket is
// then closed so the serve copy can bind that port. Returns 0 on failure, which the test asserts
// against.
int freeLoopbackPort() {
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  closesocket(s);
  return port;
}

// Splits on newlines and drops any text after the last one; every line the record writes ends with
// a newline, so no line is lost.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

TEST(WinOllamaRestart, EndsTheRunningServerAndStartsServeWithTheBuiltEnvironment) {
  // A serve copy exits inside the static initializer, so in the process that runs the tests
  // kPlaysOllama can only be false.
  ASSERT_FALSE(kPlaysOllama);
  wchar_t temp[MAX_PATH + 1];
  DWORD tn = GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring local =
      std::wstring(temp, tn) + L"qv-ollama-restart-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring folder = local + L"\\Programs\\Ollama";
  // The result is not checked: a folder left by an earlier run with the same process id is fine,
  // and CopyFileW below fails if the folder is missing.
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring server = folder + L"\\ollama.exe";
  wchar_t self[32768];
  DWORD sn = GetModuleFileNameW(nullptr, self, 32768);
  ASSERT_TRUE(CopyFileW(std::wstring(self, sn).c_str(), server.c_str(), FALSE));

  const std::wstring oldLocal = variable(L"LOCALAPPDATA");
  const int port = freeLoopbackPort();
  ASSERT_GT(port, 0);
  const std::wstring first = local + L"\\first.txt", second = local + L"\\second.txt";
  SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str());
  SetEnvironmentVariableW(kPortVar, std::to_wstring(port).c_str());
  SetEnvironmentVariableW(kRecordVar, first.c_str());
  SetEnvironmentVariableW(L"OLLAMA_DEBUG", L"1");  // an inherited setting the restart drops

  // The Ollama that runs before the restart.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The quoted path plus serve gives argc 2 in the copy, which makes it run as the server.
  std::wstring cmd = L"\"" + server + L"\" serve";
  ASSERT_TRUE(CreateProcessW(server.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // The record variable is switched only after the first record exists, so by then the first copy
  // has already read it.
  ASSERT_TRUE(waitForFile(first));
  // The restarted server records to the second file.
  SetEnvironmentVariableW(kRecordVar, second.c_str());

  auto http = os::makeHttpClient();
  auto env = makeUserEnvironment();
  auto runner = makePrograms();
  auto programs = makeOllamaPrograms(*runner);
  // Pointed at the loopback port where the copy listens, so every request the client sends is
  // answered by answerFor.
  ai::Ollama o(*http, *env, *programs, util::systemClock(), "127.0.0.1:" + std::to_string(port));
  o.onLastModel = [](const std::string&) {};
  bool running = false;
  // Polls up to 100 times, 100 ms apart (about 10 s), until a snapshot reports the server running.
  for (int i = 0; i < 100 && !running; ++i) {
    o.poll();
    running = o.snapshot().Running;
    if (!running) Sleep(100);
  }
  ASSERT_TRUE(running) << "the first server never answered";
  EXPECT_EQ(o.snapshot().Version, "0.5.7");

  // These settings are expected to appear as the entries checked below, for example ContextLength
  // 8192 as OLLAMA_CONTEXT_LENGTH=8192 and OneModel as both OLLAMA_MAX_LOADED_MODELS=1 and
  // OLLAMA_NUM_PARALLEL=1.
  ai::OllamaSettings s;
  s.KeepAlive = "30m";
  s.FlashAttention = false;
  s.SmallerCache = true;
  s.OneModel = true;
  s.ContextLength = 8192;
  o.restart(s);

  // Waits up to 30 s for the first copy to exit; its handle is closed only afterwards.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0) << "the first server still runs";
  CloseHandle(pi.hProcess);
  ASSERT_TRUE(waitForFile(second)) << "no server was started";
  const std::vector<std::string> started = lines(readAll(second));
  ASSERT_FALSE(started.empty());
  int argc = 0;
  // The recorded command line is split the way Windows does it, so the quoting of the path is
  // checked along with the arguments.
  LPWSTR* argv = CommandLineToArgvW(u16(started[0]).c_str(), &argc);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(argc, 2) << started[0];
  if (argc == 2) {
    EXPECT_EQ(narrow(argv[1]), "serve");
    // Compared without regard to case, because Windows paths ignore case.
    EXPECT_EQ(_wcsicmp(argv[0], server.c_str()), 0) << started[0];
  }
  LocalFree(argv);
  const std::vector<std::string> envLines(started.begin() + 1, started.end());
  auto has = [&](const std::string& entry) {
    for (const auto& l : envLines)
      if (l == entry) return true;
    return false;
  };
  for (const char* entry : {"OLLAMA_KEEP_ALIVE=30m", "OLLAMA_FLASH_ATTENTION=1",
                            "OLLAMA_KV_CACHE_TYPE=q8_0", "OLLAMA_MAX_LOADED_MODELS=1",
                            "OLLAMA_NUM_PARALLEL=1", "OLLAMA_CONTEXT_LENGTH=8192"})
    EXPECT_TRUE(has(entry)) << entry;
  EXPECT_TRUE(has("QV_FAKE_OLLAMA_PORT=" + std::to_string(port)));
  // rfind at position 0 tests for a prefix; a result of 0 would mean OLLAMA_DEBUG was passed on
  // from this process.
  for (const auto& l : envLines) EXPECT_NE(l.rfind("OLLAMA_DEBUG=", 0), 0u) << l;
  // The restart waited for the new server and ends with it seen running.
  const ai::OllamaSnapshot after = o.snapshot();
  EXPECT_TRUE(after.Running);
  EXPECT_FALSE(after.Restarting);

  // Ends the restarted copy, which would otherwise serve until its two-minute deadline.
  programs->stopRunning();
  SetEnvironmentVariableW(L"LOCALAPPDATA", oldLocal.c_str());
  for (const wchar_t* name : {kPortVar, kRecordVar, L"OLLAMA_DEBUG"})
    SetEnvironmentVariableW(name, nullptr);
  // Retries for up to about 10 s, because the executable can still be in use while the ended copy
  // finishes exiting.
  for (int i = 0; i < 100 && !DeleteFileW(server.c_str()); ++i) Sleep(100);
  DeleteFileW(first.c_str());
  DeleteFileW(second.c_str());
}

}  // namespace
