/*
 * Checks api::dispatch and the parameter helpers that handlers use to read the request body.
 * dispatch looks an action name up in an ActionTable and calls that handler with the server and
 * the whole body. DispatchTest builds a two-entry table whose handlers record each body they
 * receive, so a test can tell whether a handler ran and what it was given.
 */
#include "api/actions.h"

#include <gtest/gtest.h>

#include <vector>

#include "unit/api/test_server.h"

namespace {

using util::json;

struct DispatchTest : ::testing::Test {
  apitest::TestServer ts;
  std::vector<json> calls;
  api::ActionTable table;

  DispatchTest() {
    table.emplace("boost.toggle", [this](api::Server&, const json& body) {
      calls.push_back(body);
      return api::succeeded();
    });
    table.emplace("disk.scan", [this](api::Server&, const json& body) {
      calls.push_back(body);
      return api::failed("That drive isn't available.");
    });
  }

  api::ActionReply run(const json& body) { return api::dispatch(table, ts.server, body); }
};

TEST_F(DispatchTest, CallsTheHandlerOfTheExactNameWithTheWholeBody) {
  const json body = {{"action", "disk.scan"}, {"path", "/mnt"}};
  const api::ActionReply r = run(body);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "That drive isn't available.");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], body);

  const api::ActionReply t = run({{"action", "boost.toggle"}});
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.message, "");
}

// Only a string exactly equal to a table key names an action. Different case, extra spaces,
// non-string values, a differently cased "Action" key and bodies that aren't objects all give
// "Unknown action" without calling a handler.
TEST_F(DispatchTest, UnknownNamesAndNonTextActionsAreUnknown) {
  const json bodies[] = {
      {{"action", "Boost.toggle"}},
      {{"action", "BOOST.TOGGLE"}},
      {{"action", "boost.toggle "}},
      {{"action", " boost.toggle"}},
      {{"action", "boost"}},
      {{"action", ""}},
      {{"action", 42}},
      {{"action", true}},
      {{"action", nullptr}},
      {{"action", json::array({"boost.toggle"})}},
      {{"action", {{"name", "boost.toggle"}}}},
      {{"Action", "boost.toggle"}},
      json::object(),
      json::array({"action", "boost.toggle"}),
  };
  for (const json& b : bodies) {
    const api::ActionReply r = run(b);
    EXPECT_FALSE(r.ok) << b.dump();
    EXPECT_EQ(r.message, "Unknown action") << b.dump();
  }
  EXPECT_TRUE(calls.empty());
}

// api::action uses the program's own table, which has no "no.such" entry.
TEST(ActionTable, NamesNotBuiltAreUnknown) {
  apitest::TestServer ts;
  const api::ActionReply r = api::action(ts.server, {{"action", "no.such"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Unknown action");
}

// Each helper returns a value only for its exact JSON type. Text is never converted to a number or
// bool, boolParam is false for anything but true, numberParam gives 0.0 for non-numbers, and
// objectParam gives an empty object for non-objects. Numbers come back as double, so 1 << 60 is
// compared as a double.
TEST(Params, WrongTypeOrMissingGivesTheEmptyValue) {
  const json body = {
      {"text", "hello"}, {"yes", true},        {"no", false},     {"int", 7},
      {"neg", -3},       {"float", 2.5},       {"big", 1ull << 60}, {"obj", {{"a", 1}}},
      {"arr", {1, 2}},   {"null", nullptr},    {"numText", "5"},  {"boolText", "true"},
  };
  EXPECT_EQ(api::textParam(body, "text"), "hello");
  for (const char* k : {"yes", "int", "obj", "arr", "null", "missing"})
    EXPECT_EQ(api::textParam(body, k), "") << k;

  EXPECT_TRUE(api::boolParam(body, "yes"));
  for (const char* k : {"no", "int", "boolText", "text", "null", "missing"})
    EXPECT_FALSE(api::boolParam(body, k)) << k;

  EXPECT_EQ(api::numberParam(body, "int"), 7.0);
  EXPECT_EQ(api::numberParam(body, "neg"), -3.0);
  EXPECT_EQ(api::numberParam(body, "float"), 2.5);
  EXPECT_EQ(api::numberParam(body, "big"), double(1ull << 60));
  for (const char* k : {"numText", "yes", "null", "arr", "missing"})
    EXPECT_EQ(api::numberParam(body, k), 0.0) << k;

  EXPECT_EQ(api::objectParam(body, "obj"), json({{"a", 1}}));
  for (const char* k : {"arr", "text", "null", "missing"}) {
    const json o = api::objectParam(body, k);
    EXPECT_TRUE(o.is_object() && o.empty()) << k;
  }
}

// A body that is not an object gives every helper its empty value, whatever key is asked for.
TEST(Params, ABodyThatIsNoObjectHasNoParameters) {
  for (const json& body : {json::array({"text"}), json("text"), json(nullptr), json(3)}) {
    EXPECT_EQ(api::textParam(body, "text"), "");
    EXPECT_FALSE(api::boolParam(body, "text"));
    EXPECT_EQ(api::numberParam(body, "text"), 0.0);
    EXPECT_TRUE(api::objectParam(body, "text").empty());
  }
}

}  // namespace
