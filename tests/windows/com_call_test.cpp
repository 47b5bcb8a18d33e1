// Calling COM methods by their place in the method table.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "os/windows/com_call.h"

namespace {

using os::win::comCall;

// An object laid out as COM lays one out: a pointer to a table of methods that take
// the object first.
struct FakeObject {
  void** table;
  int calls = 0;
};

uintptr_t __stdcall addMethod(void* self, int a, long long b) {
  ++static_cast<FakeObject*>(self)->calls;
  return uintptr_t(a + b);
}
uintptr_t __stdcall echoSelf(void* self) { return reinterpret_cast<uintptr_t>(self); }

TEST(ComCall, CallsTheSlotWithTheObjectAndArguments) {
  void* table[] = {nullptr, nullptr, nullptr, reinterpret_cast<void*>(&echoSelf),
                   reinterpret_cast<void*>(&addMethod)};
  FakeObject obj{table};
  EXPECT_EQ(comCall(&obj, 3), reinterpret_cast<uintptr_t>(&obj));
  EXPECT_EQ(comCall(&obj, 4, 40, 2ll), 42u);
  EXPECT_EQ(obj.calls, 1);
}

TEST(ComCall, ANullObjectIsNotCalled) {
  EXPECT_EQ(comCall(nullptr, 2), os::win::kComNullObject);
}

TEST(ComCall, DrivesARealShellObject) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ASSERT_TRUE(SUCCEEDED(init));
  void* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &link), S_OK);

  EXPECT_EQ(uint32_t(comCall(link, 1)), 2u);  // AddRef
  EXPECT_EQ(uint32_t(comCall(link, 2)), 1u);  // Release
  // IShellLinkW: SetDescription is method 7, GetDescription method 6.
  EXPECT_EQ(HRESULT(comCall(link, 7, L"Quorvane+ test link")), S_OK);
  wchar_t buf[64] = {};
  EXPECT_EQ(HRESULT(comCall(link, 6, buf, 64)), S_OK);
  EXPECT_STREQ(buf, L"Quorvane+ test link");
  EXPECT_EQ(uint32_t(comCall(link, 2)), 0u);  // the last Release
  CoUninitialize();
}

}  // namespace
