// The user environment on Windows against the real HKCU\Environment of the test's private
// Wine prefix (values under names of the test's own), the broadcast, and this process's
// environment block.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "os/windows/reg.h"
#include "os/windows/text.h"
#include "os/windows/user_environment.h"

namespace {

using namespace os::win;

constexpr const char* kPlain = "QV_TEST_OLLAMA_KEEP_ALIVE";
constexpr const char* kExpand = "QV_TEST_OLLAMA_MODELS";

class WinUserEnvironment : public ::testing::Test {
 protected:
  void TearDown() override {
    regDelete(HKEY_CURRENT_USER, "Environment", kPlain);
    regDelete(HKEY_CURRENT_USER, "Environment", kExpand);
  }
};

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
  RegKey key = regCreate(HKEY_CURRENT_USER, "Environment");
  ASSERT_TRUE(key);
  const std::wstring value = L"%SystemRoot%\\models";
  ASSERT_EQ(RegSetValueExW(key.get(), u16(kExpand).c_str(), 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  auto env = makeUserEnvironment();
  auto got = env->get(kExpand);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->find('%'), std::string::npos) << *got;
  EXPECT_NE(got->find("\\models"), std::string::npos) << *got;
  // A plain string value keeps its percent signs.
  env->write({{kPlain, std::string("%SystemRoot%")}});
  EXPECT_EQ(env->get(kPlain), "%SystemRoot%");
}

TEST(WinProcessEnvironment, ListsThisProcessesVariables) {
  SetEnvironmentVariableW(L"QV_TEST_MARK", L"\u00e9t\u00e9");
  auto env = makeUserEnvironment();
  bool mark = false, path = false;
  for (const auto& e : env->processEnvironment()) {
    mark |= e == "QV_TEST_MARK=\xc3\xa9t\xc3\xa9";
    path |= _strnicmp(e.c_str(), "PATH=", 5) == 0;
  }
  EXPECT_TRUE(mark);
  EXPECT_TRUE(path);
  SetEnvironmentVariableW(L"QV_TEST_MARK", nullptr);
  EXPECT_FALSE(env->home().empty());
}

}  // namespace
