/*
 * Checks that xftDpi reads Xft.dpi from X resource text: the exact key, a colon and a positive
 * number in range, rounded to the nearest whole value (143.6 gives 144), with the last readable
 * entry winning.
 */
#include "os/linux/parse/x_resources.h"

#include <gtest/gtest.h>

namespace {

using os::lnx::xftDpi;

TEST(X11Resources, XftDpiFromTheDesktopsResourceText) {
  // nullopt marks text with no usable entry: another key, a comment, a missing colon or value,
  // trailing units, or zero, negative or oversized numbers.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 120},
      {"Xft.dpi: 96.0\r\n", 96},
      {"Xft.dpi:\t143.6", 144},
      {"  Xft.dpi  :  192  \n", 192},
      {"Xft.dpi:\t144\nXft.dpi:\t168\n", 168},    // the later entry wins
      {"Xft.dpi:\t144\nXft.dpi:\tlarge\n", 144},  // a broken later entry changes nothing
      {"", std::nullopt},
      {"Xcursor.size:\t24\n", std::nullopt},
      {"Xft.dpix:\t144\n", std::nullopt},
      {"*.dpi:\t144\n", std::nullopt},
      {"! Xft.dpi:\t144\n", std::nullopt},  // a comment
      {"Xft.dpi:\t\n", std::nullopt},
      {"Xft.dpi:\t144px\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t1e9\n", std::nullopt},
      {"Xft.dpi:\t99999999\n", std::nullopt},
      {"Xft.dpi\t144\n", std::nullopt},
  };
  for (auto [text, want] : cases) EXPECT_EQ(xftDpi(text), want) << text;
}

}  // namespace
