// The disk subsystem through the router and the action table: /api/diskmap before and
// after a scan, a refused scan, and the disk section of the state document.
#include <gtest/gtest.h>

#include "api/disk_actions.h"
#include "api/router.h"
#include "fakes/fake_folders.h"
#include "fakes/manual_clock.h"
#include "unit/api/test_server.h"

namespace {

using util::json;

// Two files under /data, 300 bytes inside folder a and 20 beside it, so a finished scan of /data
// totals 320.
struct DiskRoutes : ::testing::Test {
  apitest::TestServer ts{47813};
  util::Subsystems mine;
  fakes::FakeFolders fs;
  fakes::ManualClock clock;
  std::shared_ptr<api::DiskRecords> records = std::make_shared<api::DiskRecords>();

  DiskRoutes() {
    fs.addFile("/data/a/x.bin", 300);
    fs.addFile("/data/b.bin", 20);
    records->scan = std::make_unique<disk::DiskScanner>(fs, clock);
    ts.server.subsystems = &mine;
    mine.add(api::diskRegistration(ts.server, records));
  }
  // Sends a GET through the router with the test host and token, and expects status 200 and a JSON
  // body.
  json get(const std::string& target) {
    api::HttpReply r =
        api::handle(ts.server, {"GET", target, "127.0.0.1:47813", apitest::kToken, ""});
    EXPECT_EQ(r.status, 200);
    return json::parse(r.body);
  }
  json act(const json& body) {
    const util::ActionHandler* h = mine.action(body["action"]);
    EXPECT_NE(h, nullptr);
    util::ActionResult a = (*h)(body);
    return {{"ok", a.ok}, {"message", a.message}};
  }
};

TEST_F(DiskRoutes, TheMapIsNullUntilAScanEndsThenTwoLevelsOfAnyFolder) {
  EXPECT_TRUE(get("/api/diskmap?path=/data").is_null());
  EXPECT_EQ(act({{"action", "disk.scan"}, {"path", "/data"}}), (json{{"ok", true}, {"message", ""}}));
  // disk.scan only starts the scan; the map is read once the scanner is idle, after at most 60
  // seconds of waiting.
  ASSERT_TRUE(records->scan->waitIdle(std::chrono::seconds(60)));

  // Without a path the map starts at the scan root and goes two levels down, so the file inside a
  // carries no children key.
  json root = get("/api/diskmap");
  EXPECT_EQ(root["path"], "/data");
  EXPECT_EQ(root["size"], 320);
  EXPECT_EQ(root["children"][0]["name"], "a");
  EXPECT_EQ(root["children"][0]["children"][0]["path"], "/data/a/x.bin");
  EXPECT_FALSE(root["children"][0]["children"][0].contains("children"));
  EXPECT_FALSE(root["children"][1].contains("other"));
  // The path query is URL-decoded, and a path outside the scanned tree answers null.
  EXPECT_EQ(get("/api/diskmap?path=%2Fdata%2Fa")["size"], 300);
  EXPECT_TRUE(get("/api/diskmap?path=/elsewhere").is_null());

  json section = ts.server.subsystems->sectionForTab("disk")->build();
  EXPECT_EQ(section["scan"]["root"], "/data");
  EXPECT_EQ(section["scan"]["files"], 2);
  EXPECT_EQ(section["scan"]["hasMap"], true);
}

TEST_F(DiskRoutes, AScanOfAMissingPathIsRefusedWithItsText) {
  // A missing path and an empty one are refused before any scan starts, so the state stays idle
  // with no root, and disk.stop still succeeds with nothing to stop.
  for (const char* path : {"/nowhere", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(act({{"action", "disk.scan"}, {"path", path}}),
              (json{{"ok", false}, {"message", "That drive isn't available."}}));
  }
  EXPECT_FALSE(records->scan->state().Scanning);
  EXPECT_EQ(records->scan->state().Root, "");
  EXPECT_EQ(act({{"action", "disk.stop"}}), (json{{"ok", true}, {"message", ""}}));
}

}  // namespace
