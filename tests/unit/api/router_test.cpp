#include "quorvane_version.h"
#include "api/router.h"

#include <gtest/gtest.h>

#include "api/embedded_files.h"
#include "settings/settings_store.h"
#include "fakes/fake_processes.h"
#include "unit/api/test_server.h"
#include "unit/app/settings_samples.h"

namespace {

using util::json;

// Every API route, so the Host and token tests cover each one.
const char* const kApiPaths[] = {"/api/state", "/api/action", "/api/icon",
                                 "/api/diskmap", "/api/netapp", "/api/trace"};

struct RouterTest : ::testing::Test {
  // The state document reads the settings: a store of the test's own.
  settings_samples::TempFolder folder;
  // Members are initialised in declaration order, so folder exists before store takes its path.
  app::SettingsStore store{folder.str()};
  RouterTest() { app::useSettingsStore(&store); }
  ~RouterTest() override { app::useSettingsStore(nullptr); }

  apitest::TestServer ts{47812};
  const std::string host = "127.0.0.1:47812";

  // An empty h means the default host, so get cannot send an empty Host; the Host test calls
  // handle directly for that case.
  api::HttpReply get(const std::string& target, const std::string& xToken = apitest::kToken,
                     const std::string& h = "") {
    return api::handle(ts.server, {"GET", target, h.empty() ? host : h, xToken, ""});
  }
  api::HttpReply post(const std::string& body, const std::string& target = "/api/action") {
    return api::handle(ts.server, {"POST", target, host, apitest::kToken, body});
  }
  static json bodyJson(const api::HttpReply& r) { return json::parse(r.body); }
};

void expectForbidden(const api::HttpReply& r, const std::string& why) {
  EXPECT_EQ(r.status, 403) << why;
  EXPECT_EQ(r.body, "forbidden") << why;
  EXPECT_EQ(r.contentType, "text/plain; charset=utf-8") << why;
}

// Every JSON reply must be 200, application/json, no-store, and end with a newline.
void expectJson(const api::HttpReply& r, const std::string& why) {
  EXPECT_EQ(r.status, 200) << why;
  EXPECT_EQ(r.contentType, "application/json") << why;
  EXPECT_EQ(r.cacheControl, "no-store") << why;
  ASSERT_FALSE(r.body.empty()) << why;
  EXPECT_EQ(r.body.back(), '\n') << why;
}

// A bad Host is refused on page files and API routes alike, even with the right token. The last
// check shows the other accepted spelling serving the page with no token.
TEST_F(RouterTest, WrongHostIsForbiddenOnEveryRouteEvenWithTheToken) {
  const char* hosts[] = {"LOCALHOST:47812", "127.0.0.1", "localhost:47811", "[::1]:47812",
                         "localhost.:47812", "127.0.0.1:47812.evil.com", ""};
  std::vector<std::string> targets = {"/", "/index.html", "/missing.js"};
  for (const char* p : kApiPaths) targets.emplace_back(std::string(p) + "?t=" + apitest::kToken);
  for (const auto& target : targets)
    for (const char* h : hosts)
      expectForbidden(api::handle(ts.server, {"GET", target, h, apitest::kToken, ""}),
                      target + " with Host " + h);
  EXPECT_EQ(get("/", "", "localhost:47812").status, 200);
}

// A wrong token is refused whether it comes in the header or the query. The right token in either
// place only has to get past the gate (not 403); the route may then answer anything.
TEST_F(RouterTest, ApiRoutesNeedTheToken) {
  const std::string wrong[] = {"", "0123456789abcdef0123456789abcdee",
                               "0123456789abcdef0123456789abcde", "x"};
  for (const char* p : kApiPaths) {
    for (const auto& w : wrong) expectForbidden(get(p, w), std::string(p) + " token " + w);
    expectForbidden(get(std::string(p) + "?t=" + wrong[1], ""), p);
    EXPECT_NE(get(p).status, 403) << p;
    EXPECT_NE(get(std::string(p) + "?t=" + apitest::kToken, "").status, 403) << p;
  }
}

// A non-empty header token is used even when the query holds the right one, and only the first "t"
// in the query counts.
TEST_F(RouterTest, HeaderTokenBeatsTheQueryAndOnlyTheFirstTCounts) {
  const std::string good = apitest::kToken, bad = "0123456789abcdef0123456789abcdee";
  expectForbidden(get("/api/state?t=" + good, bad), "wrong header, right query");
  EXPECT_EQ(get("/api/state?t=" + bad, good).status, 200);
  EXPECT_EQ(get("/api/state?t=" + good, "").status, 200);
  expectForbidden(get("/api/state?t=" + bad + "&t=" + good, ""), "right token second");
  EXPECT_EQ(get("/api/state?t=" + good + "&t=" + bad, "").status, 200);
}

// The root serves the embedded index.html byte for byte without a token, and any query does not
// change the body.
TEST_F(RouterTest, PageFilesNeedNoTokenAndAreNotCached) {
  const api::HttpReply r = get("/", "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(r.cacheControl, "no-cache");
  const api::EmbeddedFile* f = api::findEmbeddedFile("/index.html");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(r.body, std::string(reinterpret_cast<const char*>(f->data), f->size));
  EXPECT_EQ(get("/?t=whatever", "").body, r.body);
}

// The redirect keeps the query, so a token in the URL survives the move to "/".
TEST_F(RouterTest, IndexHtmlRedirectsToTheRootKeepingTheQuery) {
  api::HttpReply r = get("/index.html", "");
  EXPECT_EQ(r.status, 301);
  ASSERT_TRUE(r.location.has_value());
  EXPECT_EQ(*r.location, "/");
  r = get("/index.html?t=" + apitest::kToken, "");
  ASSERT_TRUE(r.location.has_value());
  EXPECT_EQ(*r.location, "/?t=" + apitest::kToken);
}

// Paths match exactly and case-sensitively. Trailing slashes, prefixes and longer names are plain
// 404s with no redirect.
TEST_F(RouterTest, UnknownPathsAreNotFound) {
  for (const char* target : {"/missing.js", "/api", "/api/", "/api/state/", "/API/STATE",
                             "/api/states", "/img/", "/index.html/x", "/%00"}) {
    const api::HttpReply r = get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body, "404 page not found") << target;
    EXPECT_FALSE(r.location.has_value()) << target;
  }
}

// A target that does not start with "/" (empty, asterisk form, absolute URL, relative path) is a
// 400 rather than a 404.
TEST_F(RouterTest, TargetsThatAreNoPathAreBadRequests) {
  for (const char* target : {"", "*", "http://127.0.0.1:47812/api/state", "api/state"})
    EXPECT_EQ(get(target).status, 400) << target;
}

// Comparing find positions in the raw body shows the top-level keys are written in sorted order.
// isAdmin follows the fake system's admin flag.
TEST_F(RouterTest, StateHasTheTopLevelKeysInSortedOrder) {
  ts.system->admin = true;
  api::HttpReply r = get("/api/state?tab=disk");
  expectJson(r, "state");
  const json doc = bodyJson(r);
  EXPECT_EQ(doc["version"], QUORVANE_VERSION);
  EXPECT_EQ(doc["isAdmin"], true);
  EXPECT_TRUE(doc["whatsNew"].is_null());
  const json& p = doc["platform"];
  for (const char* k : {"name", "system", "recycleBin", "fileExplorer", "firewall", "startMenu", "helpers"})
    EXPECT_TRUE(p.contains(k) && p[k].is_string() && !p[k].get<std::string>().empty()) << k;
  EXPECT_TRUE(p["name"] == "linux" || p["name"] == "windows");
  EXPECT_LT(r.body.find("\"isAdmin\""), r.body.find("\"platform\""));
  EXPECT_LT(r.body.find("\"platform\""), r.body.find("\"version\""));
  EXPECT_LT(r.body.find("\"version\""), r.body.find("\"whatsNew\""));

  ts.system->admin = false;
  EXPECT_EQ(bodyJson(get("/api/state"))["isAdmin"], false);
}

TEST(WriteJSON, EscapesMarkupCharactersAndEndsWithANewline) {
  api::HttpReply r;
  api::writeJSON(r, {{"a", "</script><b>&amp;"}, {"n", 1}});
  EXPECT_EQ(r.body, "{\"a\":\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;\",\"n\":1}\n");
  EXPECT_EQ(r.contentType, "application/json");
  EXPECT_EQ(r.cacheControl, "no-store");
  EXPECT_EQ(json::parse(r.body)["a"], "</script><b>&amp;");
  api::writeJSON(r, nullptr);
  EXPECT_EQ(r.body, "null\n");
}

// Any method other than POST, including lowercase "post", gets 200 with an empty body and no
// content type, so the method comparison is case-sensitive.
TEST_F(RouterTest, ActionOtherThanPostIsAnEmptyOk) {
  for (const char* method : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "post"}) {
    const api::HttpReply r = api::handle(
        ts.server, {method, "/api/action", host, apitest::kToken, R"({"action":"no.such"})"});
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.body, "") << method;
    EXPECT_EQ(r.contentType, "") << method;
  }
}

TEST_F(RouterTest, ActionBodiesThatAreNotOneObjectAreBadRequests) {
  std::string deepOpen(200000, '[');
  // Each body is not exactly one JSON object: blank, truncated, a non-object, trailing data, a
  // trailing comma, single quotes, an invalid UTF-8 byte, or 200000 unclosed brackets.
  const std::string bodies[] = {
      "",          " ",         "{",          "{\"action\":", "[1]",      "\"boost.toggle\"",
      "null",      "42",        "true",       "{} {}",        "{}x",      "{\"a\":1,}",
      "{'a':1}",   "{\"a\":\"\xff\"}", deepOpen,
  };
  for (const auto& b : bodies) {
    const api::HttpReply r = post(b);
    // Only the first 20 characters go into the failure message, so the deep bodies stay readable.
    expectJson(r, b.substr(0, 20));
    EXPECT_EQ(bodyJson(r), json({{"ok", false}, {"message", "Bad request"}})) << b.substr(0, 20);
  }
}

// An action body nested n levels deep: {"action":"x","deep":[[...]]}.
std::string nestedBody(size_t levels) {
  // The outer object is one level, so levels - 1 arrays follow: nestedBody(3) gives
  // {"action":"x","deep":[[]]}.
  return "{\"action\":\"x\",\"deep\":" + std::string(levels - 1, '[') +
         std::string(levels - 1, ']') + "}";
}

TEST_F(RouterTest, ObjectBodiesGoToTheDispatcher) {
  // Well-formed objects reach the dispatcher, which answers "Unknown action" for an unknown name,
  // a wrong case, a non-string or a missing action. A body exactly at kMaxActionJsonDepth is still
  // accepted.
  const std::string bodies[] = {
      R"({"action":"no.such"})", R"({"action":"Boost.Toggle"})", R"({"action":7})",
      R"({})", " {\"action\" : null} \n", nestedBody(api::kMaxActionJsonDepth),
  };
  for (const auto& b : bodies) {
    const api::HttpReply r = post(b);
    expectJson(r, b.substr(0, 20));
    EXPECT_EQ(bodyJson(r), json({{"ok", false}, {"message", "Unknown action"}})) << b.substr(0, 20);
  }
}

TEST_F(RouterTest, BodiesNestedPastTheLimitAreBadRequestsWithoutParsingThemAll) {
  // A megabyte of "[" is the cheapest way to make a parser build a deep tree.
  const std::string bodies[] = {nestedBody(api::kMaxActionJsonDepth + 1), nestedBody(100000),
                                std::string(1 << 20, '[')};
  for (const auto& b : bodies) {
    const api::HttpReply r = post(b);
    EXPECT_EQ(bodyJson(r), json({{"ok", false}, {"message", "Bad request"}})) << b.size();
  }
}

// With this fixture's server, each detail route answers JSON null, whatever its query holds.
TEST_F(RouterTest, DetailRoutesAnswerNothingYet) {
  for (const char* target : {"/api/diskmap?path=/", "/api/netapp?key=", "/api/netapp?key=firefox",
                             "/api/trace?ip=1.1.1.1"}) {
    const api::HttpReply r = get(target);
    expectJson(r, target);
    EXPECT_EQ(r.body, "null\n") << target;
  }
}

TEST_F(RouterTest, IconIsThePngOfTheProgramAndNotFoundOnlyWhenItHasNone) {
  // platform.processes takes ownership through reset; the raw pointer stays valid for reading the
  // icons map while the server lives.
  auto* processes = new fakes::FakeProcesses;
  // The explicit length of 13 keeps the embedded NUL, so the body comparison checks the bytes
  // exactly.
  processes->icons["/usr/bin/ls"] = std::string("\x89PNG\r\n\x1a\n\0icon", 13);
  ts.platform.processes.reset(processes);
  const api::HttpReply icon = get("/api/icon?path=%2Fusr%2Fbin%2Fls");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.contentType, "image/png");
  EXPECT_EQ(icon.cacheControl, "max-age=3600");
  EXPECT_EQ(icon.body, processes->icons["/usr/bin/ls"]);
  // A path with no icon, an empty path and a missing path all give the plain 404.
  for (const char* target : {"/api/icon?path=%2Fusr%2Fbin%2Fcat", "/api/icon?path=", "/api/icon"}) {
    const api::HttpReply none = get(target);
    EXPECT_EQ(none.status, 404) << target;
    EXPECT_EQ(none.body, "404 page not found") << target;
  }
  // The icon needs the token like every other API route.
  EXPECT_EQ(get("/api/icon?path=%2Fusr%2Fbin%2Fls", "").status, 403);
}

}  // namespace
