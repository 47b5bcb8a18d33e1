// The PDH query shared by the machine's and the graphics counters.
#include <windows.h>

#include <gtest/gtest.h>

#include "os/windows/pdh_query.h"

namespace {

using os::win::PdhQuery;
using os::win::pdhCounter;

constexpr const char* kProcessorTotal = "\\Processor(_Total)\\% Processor Time";

std::shared_ptr<PdhQuery> openQuery() {
  auto q = PdhQuery::open();
  // pdh.dll and its query exist on every Windows we run on, and in Wine.
  EXPECT_NE(q, nullptr) << "no PDH query";
  return q;
}

TEST(PdhQuery, ReadsTheProcessorLoadAfterTwoCollections) {
  auto q = openQuery();
  if (!q) return;
  const pdhCounter c = q->add(kProcessorTotal);
  ASSERT_NE(c, 0u);
  uint64_t seen = 0;
  q->collectFor(seen);
  Sleep(200);  // a rate needs two collections some time apart
  q->collectFor(seen);
  const auto v = q->value(c);
  ASSERT_TRUE(v.has_value());
  EXPECT_GE(*v, 0.0);
  EXPECT_LE(*v, 100.0);
}

TEST(PdhQuery, CountersTheSystemLacksReadAsNothing) {
  auto q = openQuery();
  if (!q) return;
  EXPECT_EQ(q->add("\\No Such Object(_Total)\\No Such Counter"), 0u);
  EXPECT_EQ(q->add("not a counter path"), 0u);
  uint64_t seen = 0;
  q->collectFor(seen);
  EXPECT_FALSE(q->value(0).has_value());
  EXPECT_TRUE(q->values(0).empty());
}

TEST(PdhQuery, ReadersTakingTurnsShareOneCollection) {
  auto q = openQuery();
  if (!q) return;
  ASSERT_NE(q->add(kProcessorTotal), 0u);
  uint64_t counters = 0, gpu = 0;
  q->collectFor(counters);
  q->collectFor(gpu);
  EXPECT_EQ(q->collections(), 1u);
  q->collectFor(counters);
  q->collectFor(gpu);
  EXPECT_EQ(q->collections(), 2u);
  // A reader on its own collects each time it reads.
  q->collectFor(gpu);
  q->collectFor(gpu);
  EXPECT_EQ(q->collections(), 4u);
  q->collectFor(counters);
  EXPECT_EQ(q->collections(), 4u);
}

TEST(PdhQuery, WildcardCountersGiveEveryInstance) {
  auto q = openQuery();
  if (!q) return;
  const pdhCounter c = q->add("\\Processor(*)\\% Processor Time");
  if (c == 0) GTEST_SKIP() << "this PDH has no wildcard counters (Wine adds none)";
  uint64_t seen = 0;
  q->collectFor(seen);
  Sleep(200);
  q->collectFor(seen);
  const auto all = q->values(c);
  ASSERT_TRUE(all.count("_Total")) << all.size() << " instances";
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_GE(all.size(), size_t(si.dwNumberOfProcessors) + 1);
  for (const auto& [name, v] : all) {
    EXPECT_GE(v, 0.0) << name;
    EXPECT_LE(v, 100.0) << name;
  }
}

}  // namespace
