/*
 * Checks three thermal helpers with table-driven cases. hottestZone takes the hottest reading
 * strictly between 5 and 130 degrees, and uses the fallback list only when the first list has
 * none. isThrottling is expected to report throttling for a limit of 65 or 69.99 on mains, but not
 * at 0, -5, 70 or 100, with no limit, or on battery. A Thermal value converts to a JSON object
 * with three named keys.
 */
#include "monitor/thermal.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ZoneCase {
  const char* what;
  std::vector<double> first, fallback;
  // Empty means neither list holds a plausible reading.
  std::optional<double> expected;
};

TEST(Thermal, HottestPlausibleZoneWins) {
  const ZoneCase cases[] = {
      {"hottest of two", {40, 71}, {}, 71},
      {"0 K and 500 K are not temperatures", {-273.15, 226.85}, {}, std::nullopt},
      {"the window is open at both ends", {5, 130}, {}, std::nullopt},
      {"just inside the window", {5.01, 129.9}, {}, 129.9},
      {"implausible zones beside a real one", {-273.15, 45, 226.85}, {}, 45},
      {"fallback only when the first list has nothing plausible", {}, {45}, 45},
      {"first list wins over a hotter fallback", {40}, {90}, 40},
      {"implausible first list falls back", {300}, {50, 60}, 60},
      {"nothing at all", {}, {}, std::nullopt},
  };
  for (const ZoneCase& c : cases) {
    auto t = monitor::hottestZone(c.first, c.fallback);
    // Presence is compared first so that the value check below never dereferences an empty
    // optional.
    ASSERT_EQ(t.has_value(), c.expected.has_value()) << c.what;
    if (t) {
      EXPECT_DOUBLE_EQ(*t, *c.expected) << c.what;
    }
  }
}

TEST(Thermal, ThrottlingOnlyOnMainsBelowSeventyPercent) {
  struct Case {
    std::optional<double> limit;
    bool onBattery;
    bool expected;
  };
  const Case cases[] = {
      {65, false, true},  {65, true, false}, {70, false, false}, {69.99, false, true},
      {0, false, false},  {-5, false, false}, {100, false, false}, {std::nullopt, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(monitor::isThrottling(c.limit, c.onBattery), c.expected)
        << (c.limit ? *c.limit : -1) << " battery " << c.onBattery;
}

TEST(Thermal, JsonKeys) {
  util::json j = monitor::Thermal{45.5, true, false};
  EXPECT_EQ(j, (util::json{{"tempC", 45.5}, {"hasTemp", true}, {"throttling", false}}));
}

}  // namespace
