// The shell's list of paths for one file operation.
#include <gtest/gtest.h>

#include "os/windows/parse/double_null_list.h"

namespace {

TEST(DoubleNullList, EachPathEndsInZeroAndOneMoreEndsTheList) {
  EXPECT_EQ(os::win::doubleNullList({L"C:\\a", L"D:\\b"}), std::wstring(L"C:\\a\0D:\\b\0\0", 11));
  EXPECT_EQ(os::win::doubleNullList({}), L"");
  EXPECT_EQ(os::win::doubleNullList({L"C:\\a", std::wstring(L"C:\\b\0x", 6)}), L"");
  EXPECT_EQ(os::win::doubleNullList({L""}), L"");
}

}  // namespace
