/*
 * Tests api::StateCache, which keeps a state document per key together with a StateStamp and
 * remakes it only when the key, the stamp or the document's age says it may be stale, and then
 * tests the state route through api::handle. A stamp holds a shared tick snapshot, compared by
 * identity rather than value, plus one number that moves when settings are written and one that
 * moves on an action or POST. A kept document is reused for under 250 ms. Further tests show that
 * a slow, older document never replaces a newer one, that only eight keys are kept, and which
 * requests count as a change.
 */
#include "api/state_cache.h"

#include <gtest/gtest.h>

#include "settings/settings_store.h"
#include "unit/api/test_server.h"
#include "unit/app/settings_samples.h"
#include "api/router.h"
#include "api/state.h"

namespace {

using namespace std::chrono_literals;

struct Made {
  int count = 0;
  // Each call of the maker returns "doc N", where N is the running count, so the text shows which
  // call produced it.
  std::function<std::string()> make() {
    return [this] { return "doc " + std::to_string(++count); };
  }
};

TEST(StateCache, KeepsTheDocumentUntilSomethingItShowsMayHaveChanged) {
  const auto tick = std::make_shared<int>(1);
  // Same int value but a different pointer: the case with this stamp expects a remake, so the tick
  // is compared by identity.
  const auto nextTick = std::make_shared<int>(1);  // equal value, another snapshot
  const api::StateStamp base{tick, 5, 7};
  struct Case {
    const char* what;
    std::string key;
    api::StateStamp stamp;
    util::Millis later;
    bool madeAgain;
  };
  const Case cases[] = {
      {"the same tab, nothing changed", "boost|boost", base, 100ms, false},
      {"just short of the longest age", "boost|boost", base, 249ms, false},
      {"as old as the longest age", "boost|boost", base, 250ms, true},
      {"another tab", "disk|disk", base, 0ms, true},
      {"the same tab for another routines section", "boost|vram", base, 0ms, true},
      {"a new tick published", "boost|boost", {nextTick, 5, 7}, 0ms, true},
      {"the settings written", "boost|boost", {tick, 6, 7}, 0ms, true},
      {"an action or another POST", "boost|boost", {tick, 5, 8}, 0ms, true},
  };
  const util::MonoTime t0{};
  // Each case uses a fresh cache. The first call fills "boost|boost" with the base stamp at t0 + 1
  // s, and the second asks with the case's own key, stamp and delay: 249 ms is still a hit, 250 ms
  // is a miss.
  for (const Case& c : cases) {
    api::StateCache cache;
    Made made;
    EXPECT_EQ(*cache.text("boost|boost", base, t0 + 1s, made.make()), "doc 1") << c.what;
    const std::string second = *cache.text(c.key, c.stamp, t0 + 1s + c.later, made.make());
    EXPECT_EQ(second, c.madeAgain ? "doc 2" : "doc 1") << c.what;
    EXPECT_EQ(made.count, c.madeAgain ? 2 : 1) << c.what;
  }
}

TEST(StateCache, ASlowOlderDocumentDoesNotReplaceANewerOne) {
  api::StateCache cache;
  const util::MonoTime t0{};
  const auto tick = std::make_shared<int>(1);
  // Begun at t0 + 1 s with the old settings, finished after a newer one was kept.
  const std::string slow = *cache.text("boost|boost", {tick, 1, 0}, t0 + 1s, [&] {
    EXPECT_EQ(*cache.text("boost|boost", {tick, 2, 0}, t0 + 1100ms, [] { return "new"; }), "new");
    return std::string("old");
  });
  EXPECT_EQ(slow, "old");  // its own caller still gets what it made
  // "new" is still kept at 1200 ms: its settings number 2 beats the slow document's 1, and 200 ms
  // is under the age limit.
  EXPECT_EQ(*cache.text("boost|boost", {tick, 2, 0}, t0 + 1200ms, [] { return "again"; }), "new");
}

TEST(StateCache, ManyTabsKeepTheNewestEight) {
  api::StateCache cache;
  const util::MonoTime t0{};
  const api::StateStamp stamp{std::make_shared<int>(1), 0, 0};
  // Nine keys are made at t0 + 0 to 8 ms, and the ninth pushes out the oldest, tab0.
  for (int i = 0; i < 9; ++i)
    cache.text("tab" + std::to_string(i), stamp, t0 + util::Millis(i), [i] { return std::to_string(i); });
  int remade = 0;
  std::string remadeTab;
  // Asking oldest first would remake tab0 and push out a tab still to be asked, so the count would
  // cascade. Newest first, tab8 to tab1 are hits and only tab0 is remade.
  for (int i = 8; i >= 0; --i)  // newest first: a hit changes nothing kept
    cache.text("tab" + std::to_string(i), stamp, t0 + 10ms, [&] {
      ++remade;
      remadeTab = "tab" + std::to_string(i);
      return std::string();
    });
  EXPECT_EQ(remade, 1);
  EXPECT_EQ(remadeTab, "tab0");  // the oldest made room for tab8
}

// Through the router: what an action or a settings write changes is in the very next document.
struct StateRouteTest : ::testing::Test {
  settings_samples::TempFolder folder;
  app::SettingsStore store{folder.str()};
  StateRouteTest() { app::useSettingsStore(&store); }
  ~StateRouteTest() override { app::useSettingsStore(nullptr); }
  apitest::TestServer ts{47812};

  util::json state() {
    auto r = api::handle(ts.server, {"GET", "/api/state", "127.0.0.1:47812", apitest::kToken, ""});
    return util::json::parse(r.body);
  }
};

TEST_F(StateRouteTest, AChangeShowsInTheNextDocument) {
  ASSERT_EQ(state()["matchWallpaper"], true);
  const auto r = api::handle(ts.server, {"POST", "/api/action", "127.0.0.1:47812", apitest::kToken,
                                         R"({"action":"setting.set","key":"matchWallpaper","value":false})"});
  ASSERT_NE(r.body.find("\"ok\":true"), std::string::npos) << r.body;
  EXPECT_EQ(state()["matchWallpaper"], false) << "an action";

  ASSERT_EQ(state()["widgetOn"], false);
  // A write straight through the store, with no action involved, must still reach the next GET.
  store.locked([](app::Settings& s) { s.WidgetOn = true; });
  EXPECT_EQ(state()["widgetOn"], true) << "a settings write";
}

TEST_F(StateRouteTest, TheDiskTabIsMadeForEveryRequestAndOtherTabsByTheirSection) {
  // The empty key means the disk tab is never cached. Other tabs key as section|routines section,
  // so "DISK" becomes boost|disk because only the routines side ignores case.
  EXPECT_EQ(api::stateKey(ts.server, "disk"), "");
  EXPECT_EQ(api::stateKey(ts.server, "vram"), "vram|vram");
  EXPECT_EQ(api::stateKey(ts.server, "anything"), "boost|boost");
  EXPECT_EQ(api::stateKey(ts.server, "DISK"), "boost|disk");
}

TEST_F(StateRouteTest, EveryPostToTheApiAndNoGetCountsAsAChange) {
  const uint64_t before = ts.server.stateCache.changes();
  // Neither GET moves the change counter, but each POST below adds one even with an empty body.
  state();
  api::handle(ts.server, {"GET", "/api/netapp?key=x", "127.0.0.1:47812", apitest::kToken, ""});
  EXPECT_EQ(ts.server.stateCache.changes(), before);
  for (const char* target : {"/api/action", "/api/netapp"})
    api::handle(ts.server, {"POST", target, "127.0.0.1:47812", apitest::kToken, "{}"});
  EXPECT_EQ(ts.server.stateCache.changes(), before + 2);
}

}  // namespace
