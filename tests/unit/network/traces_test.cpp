// Route traces: only internet servers, one job per address for two minutes, hops with
// their kinds and information, a hung trace ended after 90 s, a trace that can't run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "unit/network/network_rig.h"

namespace {

using nettest::Rig;

template <class Pred>
bool eventually(Pred p) {
  for (int i = 0; i < 3000; ++i) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return p();
}

bool finished(Rig& rig, const std::string& ip) {
  auto s = rig.net.traceState(ip);
  return !s.none && !s.job.Running;
}

TEST(Traces, OnlyInternetServersAreTraced) {
  Rig rig;
  for (const char* ip : {"192.168.1.1", "10.0.0.1", "127.0.0.1", "::1", "not an address", "8.8.8"}) {
    auto r = rig.net.startTrace(ip);
    EXPECT_FALSE(r.ok) << ip;
    EXPECT_EQ(r.message, "Only servers on the internet can be traced.");
  }
  EXPECT_TRUE(rig.net.startTrace("::ffff:203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return finished(rig, "203.0.113.9"); }));
  EXPECT_EQ(rig.tracer.targets, (std::vector<std::string>{"203.0.113.9"}));
  EXPECT_TRUE(rig.net.traceState("198.51.100.1").none);
}

TEST(Traces, HopsCarryKindsAndCachedInformation) {
  Rig rig;
  rig.settings.with([](app::Settings& s) { s.IPInfoURL = "http://127.0.0.1:9"; });
  rig.http.replies["http://127.0.0.1:9/198.51.100.1/json"] =
      fakes::FakeHttp::json(R"({"city":"Oslo","loc":"59.9,10.7"})");
  rig.tracer.lines = {"Tracing route to 203.0.113.9", "  1    <1 ms    <1 ms    <1 ms  10.0.0.1",
                      "  2     *        *        *     Request timed out.",
                      "  3     5 ms     4 ms     6 ms  198.51.100.1", "Trace complete."};
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] {
    auto s = rig.net.traceState("203.0.113.9");
    return !s.job.Running && s.job.Hops.size() == 3 && s.job.Hops[2].Info.has_value();
  }));
  auto s = rig.net.traceState("203.0.113.9");
  EXPECT_EQ(s.job.Error, "");
  EXPECT_EQ(s.job.Hops[0].Kind, "local");
  EXPECT_EQ(s.job.Hops[0].MS, 1);
  EXPECT_EQ(s.job.Hops[1].Kind, "");
  EXPECT_EQ(s.job.Hops[1].IP, "");
  EXPECT_EQ(s.job.Hops[2].Kind, "internet");
  EXPECT_EQ(s.job.Hops[2].Info->City, "Oslo");
  EXPECT_EQ(rig.tracer.alive, 0);
}

TEST(Traces, OneJobPerAddressForTwoMinutes) {
  Rig rig;
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return finished(rig, "203.0.113.9"); }));
  rig.clock.advance(std::chrono::seconds(100));
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  EXPECT_EQ(rig.tracer.starts, 1);
  rig.clock.advance(std::chrono::seconds(80));  // three minutes after the first start
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return rig.tracer.starts == 2 && finished(rig, "203.0.113.9"); }));
  EXPECT_EQ(rig.net.traceState("203.0.113.9").seconds, 0);
}

TEST(Traces, AHungTraceEndsAfterNinetySecondsWithItsHops) {
  Rig rig;
  rig.tracer.lines = {"  1     1 ms     1 ms     1 ms  10.0.0.1"};
  rig.tracer.hang = true;
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return rig.net.traceState("203.0.113.9").job.Hops.size() == 1; }));
  EXPECT_TRUE(rig.net.traceState("203.0.113.9").job.Running);
  EXPECT_EQ(rig.tracer.alive, 1);
  rig.clock.advance(std::chrono::seconds(91));
  ASSERT_TRUE(eventually([&] { return finished(rig, "203.0.113.9"); }));
  EXPECT_EQ(rig.net.traceState("203.0.113.9").job.Hops.size(), 1u);
  EXPECT_EQ(rig.tracer.alive, 0);  // ended and reaped
}

TEST(Traces, AtMostSixtyFourHopsAreKept) {
  Rig rig;
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 64; ++n) rig.tracer.lines.push_back(std::to_string(n) + "  1 ms  10.0.0.1");
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return finished(rig, "203.0.113.9"); }));
  EXPECT_EQ(rig.net.traceState("203.0.113.9").job.Hops.size(), 64u);
}

TEST(Traces, ATraceThatCannotRunSaysWhy) {
  Rig rig;
  rig.tracer.refuse = "No such file or directory";
  ASSERT_TRUE(rig.net.startTrace("203.0.113.9").ok);
  ASSERT_TRUE(eventually([&] { return finished(rig, "203.0.113.9"); }));
  auto s = rig.net.traceState("203.0.113.9");
  EXPECT_EQ(s.job.Error, "Couldn't run the trace: No such file or directory");
  EXPECT_TRUE(s.job.Hops.empty());
}

}  // namespace
