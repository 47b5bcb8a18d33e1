#include "os/linux/parse/wm_class.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(WmClass, TheClassNameIsTheSecondPart) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"run_quorvane_page.html\0quorvane-plus\0"s, "quorvane-plus"},
      {"\0quorvane-plus\0"s, "quorvane-plus"},            // an empty instance name
      {"chromium\0quorvane-plus"s, "quorvane-plus"},      // the last NUL left out
      {"quorvane-plus\0"s, std::nullopt},                  // one part only
      {"quorvane-plus\0\0"s, std::nullopt},                // an empty class
      {"a\0b\0c\0"s, std::nullopt},                        // three parts
      {""s, std::nullopt},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(os::lnx::wmClassName(bytes), want) << bytes;
}

}  // namespace
