#include "os/windows/parse/processor_cores.h"

#include <gtest/gtest.h>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;

// Records of the given sizes back to back, as the processor-core query returns them.
Bytes records(const std::vector<uint32_t>& sizes) {
  Bytes b;
  size_t at = 0;
  for (uint32_t s : sizes) {
    b.u32(at, kRelationProcessorCore);
    b.u32(at + 4, s);
    at += s < 8 ? 8 : s;
    b.grow(at);
  }
  return b;
}

TEST(ProcessorCores, CountsRecordsBySize) {
  struct Case {
    const char* what;
    Bytes buf;
    int want;
  };
  Bytes eight = records(std::vector<uint32_t>(8, 48));
  Bytes tail = records({48, 48});
  tail.grow(tail.b.size() + 7);  // fewer than 8 bytes left: not a record
  Bytes overrun = records({48});
  overrun.u32(4, 4096);  // claims more than the buffer holds: counted, then the walk ends
  const std::vector<Case> cases = {
      {"eight cores", eight, 8},       {"stops at a zero size", records({48, 0, 48}), 1},
      {"short tail ignored", tail, 2}, {"oversized last record", overrun, 1},
      {"empty", Bytes(), 0},           {"seven bytes", Bytes(7), 0},
      {"zero first", Bytes(64), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(countProcessorRecords(c.buf.span()), c.want) << c.what;
}

TEST(ProcessorCores, SizeLimits) {
  EXPECT_FALSE(processorInfoSizeOk(0));
  EXPECT_TRUE(processorInfoSizeOk(1));
  EXPECT_TRUE(processorInfoSizeOk(1048576));
  EXPECT_FALSE(processorInfoSizeOk(1048577));
}

}  // namespace
}  // namespace os::win
