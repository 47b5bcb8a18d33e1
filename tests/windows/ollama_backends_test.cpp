// The user environment on Windows against the real HKCU\Environment of the test's private
// Wine prefix (values under names of the test's own), the broadcast, and this process's
// environment block.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "os/windows/factory.h"
#include "os/windows/ollama_programs.h"
#include "os/windows/reg.h"
#include "os/windows/text.h"
#include "os/windows/user_environment.h"

namespace {

using namespace os::win;

// Names of the test's own, so writing and deleting them under HKCU\Environment leaves any real
// setting alone; kPlain is used as a plain string value, kExpand as an expandable one.
constexpr const char* kPlain = "QV_TEST_OLLAMA_KEEP_ALIVE";
constexpr const char* kExpand = "QV_TEST_OLLAMA_MODELS";

// Either name may be left in the registry by a test, even one that stops at a failed assertion;
// TearDown deletes both after every test, so each test starts with neither.
class WinUserEnvironment : public ::testing::Test {
 protected:
  void TearDown() override {
    regDelete(HKEY_CURRENT_USER, "Environment", kPlain);
    regDelete(HKEY_CURRENT_USER, "Environment", kExpand);
  }
};

// A value of nullopt deletes the name. The registry is also read directly, so the test checks what
// is stored and not only what get reports.
TEST_F(WinUserEnvironment, ValuesAreWrittenReadAndDeletedInTheRegistry) {
  auto env = makeUserEnvironment();
  env->write({{kPlain, std::string("30m")}});
  EXPECT_EQ(regString(HKEY_CURRENT_USER, "Environment", kPlain), "30m");
  EXPECT_EQ(env->get(kPlain), "30m");
  env->write({{kPlain, std::nullopt}, {kExpand, std::nullopt}});  // a missing one is no error
  EXPECT_FALSE(regString(HKEY_CURRENT_USER, "Environment", kPlain));
  EXPECT_FALSE(env->get(kPlain));
  env->announce();  // returns: a hung window is given up on after 3 s
}

TEST_F(WinUserEnvironment, AnExpandableValueIsExpandedAsWindowsDoes) {
  // The expandable value is written with the raw API as REG_EXPAND_SZ, a kind that write is not
  // asked to produce in these tests.
  RegKey key = regCreate(HKEY_CURRENT_USER, "Environment");
  ASSERT_TRUE(key);
  const std::wstring value = L"%SystemRoot%\\models";
  // The byte count includes the terminating null: the 19 characters of value plus one, times 2
  // bytes per wchar_t, give 40.
  ASSERT_EQ(RegSetValueExW(key.get(), u16(kExpand).c_str(), 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  auto env = makeUserEnvironment();
  auto got = env->get(kExpand);
  ASSERT_TRUE(got);
  // The result is not compared exactly, because the SystemRoot folder differs between machines and
  // prefixes; no percent sign left and the suffix kept show that the expansion happened.
  EXPECT_EQ(got->find('%'), std::string::npos) << *got;
  EXPECT_NE(got->find("\\models"), std::string::npos) << *got;
  // A plain string value keeps its percent signs.
  env->write({{kPlain, std::string("%SystemRoot%")}});
  EXPECT_EQ(env->get(kPlain), "%SystemRoot%");
}

// A variable with non-ASCII characters, set through the wide API, must come back from
// processEnvironment as UTF-8, next to PATH.
TEST(WinProcessEnvironment, ListsThisProcessesVariables) {
  SetEnvironmentVariableW(L"QV_TEST_MARK", L"\u00e9t\u00e9");
  auto env = makeUserEnvironment();
  bool mark = false, path = false;
  for (const auto& e : env->processEnvironment()) {
    mark |= e == "QV_TEST_MARK=\xc3\xa9t\xc3\xa9";
    // _strnicmp because Windows environment names ignore case, so the entry may be spelled Path=
    // as well as PATH=.
    path |= _strnicmp(e.c_str(), "PATH=", 5) == 0;
  }
  EXPECT_TRUE(mark);
  EXPECT_TRUE(path);
  // Passing nullptr removes the variable again, so it does not reach later tests in this process.
  SetEnvironmentVariableW(L"QV_TEST_MARK", nullptr);
  EXPECT_FALSE(env->home().empty());
}

}  // namespace

namespace {

// Returns the whole file, or an empty string if it cannot be opened; it reads 64 KiB at a time
// until ReadFile fails or reports zero bytes at the end.
std::string readAll(const std::string& path) {
  std::string out;
  HANDLE h = CreateFileW(os::win::u16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
  CloseHandle(h);
  return out;
}

// A folder name unique to this process under the temp path, used as a private %LOCALAPPDATA%;
// GetTempPathW ends its result with a backslash, so the name is appended directly.
std::string tempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return os::win::narrow(std::wstring_view(buf, n)) + "qv-ollama-" + std::to_string(GetCurrentProcessId());
}

// Path of this test program; a buffer of 32768 wide characters covers the longest extended-length
// path.
std::string selfExe() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return os::win::narrow(std::wstring_view(buf, n));
}

// This test program, copied to %LOCALAPPDATA%\Programs\Ollama\ollama.exe, is run in its child
// modes; makeOllamaPrograms must find that file and report no tray app beside it.
TEST(WinOllamaPrograms, FindsTheProgramsStartsWithTheBlockAndEndsThem) {
  const std::string local = tempFolder();
  const std::string folder = local + "\\Programs\\Ollama";
  // Passes when the folder was just made or already exists from an earlier run that had the same
  // process id.
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, os::win::u16(folder).c_str(), nullptr) == ERROR_SUCCESS ||
                GetFileAttributesW(os::win::u16(folder).c_str()) != INVALID_FILE_ATTRIBUTES,
            true);
  const std::string server = folder + "\\ollama.exe";
  ASSERT_TRUE(CopyFileW(os::win::u16(selfExe()).c_str(), os::win::u16(server).c_str(), FALSE));
  wchar_t oldLocal[32768] = L"";
  GetEnvironmentVariableW(L"LOCALAPPDATA", oldLocal, 32768);
  // Set before makeOllamaPrograms runs, so its search for the programs looks only in the private
  // folder.
  SetEnvironmentVariableW(L"LOCALAPPDATA", os::win::u16(local).c_str());

  auto runner = makePrograms();
  auto programs = makeOllamaPrograms(*runner);
  EXPECT_EQ(programs->serverPath(), server);
  EXPECT_EQ(programs->trayAppPath(), "");

  // Started with exactly the given environment (the later of two names wins, any case).
  const std::string out = local + "\\env.txt";
  ASSERT_TRUE(programs->start(server, {"--child-write-env", out},
                              {"SystemRoot=C:\\windows", "OLLAMA_HOST=a", "ollama_host=b",
                               "OLLAMA_KEEP_ALIVE=30m"},
                              false));
  // Polls for the .done marker every 10 ms, up to 6000 times (about 60 s), so the environment file
  // is read only after the child has finished writing it.
  for (int i = 0; i < 6000 && GetFileAttributesW(os::win::u16(out + ".done").c_str()) ==
                                   INVALID_FILE_ATTRIBUTES;
       ++i)
    Sleep(10);
  const std::string env = readAll(out);
  // Of the two spellings of one name, only the later one must appear; no QV_TEST variable of this
  // process may show up, because the child gets exactly the given block.
  EXPECT_NE(env.find("ollama_host=b\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("OLLAMA_HOST=a\n"), std::string::npos) << env;
  EXPECT_NE(env.find("OLLAMA_KEEP_ALIVE=30m\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("QV_TEST"), std::string::npos) << env;

  // A running ollama.exe is ended by the stop.
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // cmd.data() is passed because CreateProcessW may write into its command-line buffer.
  std::wstring cmd = L"\"" + os::win::u16(server) + L"\" --child-sleep 60000";
  ASSERT_TRUE(CreateProcessW(os::win::u16(server).c_str(), cmd.data(), nullptr, nullptr, FALSE,
                             CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // stopRunning must end a process that programs did not start itself; the process is then given
  // up to 30 s to exit.
  EXPECT_TRUE(programs->stopRunning());
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hProcess);

  // The old LOCALAPPDATA is put back before the files are removed, so later tests search the real
  // folder again.
  SetEnvironmentVariableW(L"LOCALAPPDATA", oldLocal);
  DeleteFileW(os::win::u16(out).c_str());
  DeleteFileW(os::win::u16(out + ".done").c_str());
  DeleteFileW(os::win::u16(server).c_str());
}

}  // namespace
