/*
 * Builds synthetic process-information buffers and checks parseProcessTable, stillRuns,
 * nextProcessTableSize and readProcessTableWith against them. Each record is a 256-byte fixed
 * part, 80 bytes per thread, then the UTF-16 image name, padded to a multiple of 8. The record's
 * first u32 is the offset of the next record, and 0 ends the chain. Name pointers are absolute
 * addresses written against a base, so the parser must be given that same base to resolve them.
 * FakeQuery plays the system query from scripted replies, records each buffer size offered and
 * fills the caller's buffer on success, so the grow-and-retry loop can be traced.
 */
#include "os/windows/parse/process_table.h"

#include <gtest/gtest.h>

#include <optional>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;
using testbuf::kBase;

// nameBytes and namePointer corrupt the name descriptor without changing the text that is written.
struct Rec {
  uint32_t pid = 0;
  uint32_t ppid = 0;
  std::u16string name;  // empty: no image name (null pointer)
  uint32_t session = 0;
  uint32_t threads = 0;
  uint64_t user = 0, kernel = 0;
  int64_t create = 0;
  uint64_t privateWS = 0, workingSet = 0, pagefile = 0;
  uint64_t read = 0, write = 0, other = 0;
  std::optional<uint16_t> nameBytes;    // overrides the UNICODE_STRING length
  std::optional<uint64_t> namePointer;  // overrides the UNICODE_STRING buffer
};

// Writes the records as Windows does: fixed part, thread entries (80 bytes each),
// then the image name; each record's next offset leads to the following one.
// base is the address the pointers are written against.
Bytes processTable(const std::vector<Rec>& recs, uint64_t base = kBase) {
  // at is the start of the current record and grows as each record is laid out.
  Bytes b;
  size_t at = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    b.grow(at + 256);
    b.u32(at + 4, r.threads);
    b.u64(at + 8, r.privateWS);
    b.u64(at + 16, 0x1111);  // fields that are not read carry noise
    b.u64(at + 32, uint64_t(r.create));
    b.u64(at + 40, r.user);
    b.u64(at + 48, r.kernel);
    b.u64(at + 72, 8);  // base priority
    b.u64(at + 80, r.pid);
    b.u64(at + 88, r.ppid);
    b.u32(at + 96, 777);  // handle count
    b.u32(at + 100, r.session);
    // Fills offsets 104 to 255 with distinct noise before the real fields overwrite their slots,
    // so a parser reading the wrong offset gets a wrong number rather than zero.
    for (size_t off = 104; off < 256; off += 8) b.u64(at + off, 0xABAB0000 + off);
    b.u64(at + 144, r.workingSet);
    b.u64(at + 184, r.pagefile);
    b.u64(at + 232, r.read);
    b.u64(at + 240, r.write);
    b.u64(at + 248, r.other);
    // The name goes after the thread entries; for example, 3 threads put it at 256 + 240 = 496.
    size_t end = at + 256 + size_t(r.threads) * 80;
    b.grow(end);
    uint64_t ptr = 0;
    uint16_t len = 0;
    if (!r.name.empty()) {
      b.utf16(end, r.name, true);
      ptr = base + end;
      len = uint16_t(r.name.size() * 2);
      end += (r.name.size() + 1) * 2;
    }
    b.u16(at + 56, r.nameBytes.value_or(len));
    b.u16(at + 58, uint16_t(len + 2));
    b.u64(at + 64, r.namePointer.value_or(ptr));
    // Rounds up to a multiple of 8, for example 270 to 272, so each next record starts aligned.
    end = (end + 7) & ~size_t(7);
    b.grow(end);
    // Only the last record gets 0, which ends the walk.
    b.u32(at, i + 1 < recs.size() ? uint32_t(end - at) : 0);
    at = end;
  }
  return b;
}

// CPUTime is expected to be user plus kernel: 5,000,000 + 2,500,000 = 7,500,000. PrivateUse comes
// from the slot at 184.
TEST(ProcessTable, ReadsEveryFieldAtItsOffset) {
  Rec r{.pid = 1234,
        .ppid = 567,
        .name = u"ollama.exe",
        .session = 2,
        .threads = 3,
        .user = 5'000'000,
        .kernel = 2'500'000,
        .create = 133'000'000'000'000'000,
        .privateWS = 10'000,
        .workingSet = 20'000,
        .pagefile = 30'000,
        .read = 40'000,
        .write = 50'000,
        .other = 60'000};
  Bytes b = processTable({r});
  auto procs = parseProcessTable(b.span(), kBase);
  ASSERT_EQ(procs.size(), 1u);
  const ProcessRecord& p = procs[0];
  EXPECT_EQ(p.PID, 1234u);
  EXPECT_EQ(p.PPID, 567u);
  EXPECT_EQ(p.Name, "ollama.exe");
  EXPECT_EQ(p.Session, 2u);
  EXPECT_EQ(p.Threads, 3u);
  EXPECT_EQ(p.CPUTime, 7'500'000u);
  EXPECT_EQ(p.CreateTime, 133'000'000'000'000'000);
  EXPECT_EQ(p.PrivateWS, 10'000u);
  EXPECT_EQ(p.WorkingSet, 20'000u);
  EXPECT_EQ(p.PrivateUse, 30'000u);
  EXPECT_EQ(p.ReadBytes, 40'000u);
  EXPECT_EQ(p.WriteBytes, 50'000u);
  EXPECT_EQ(p.OtherBytes, 60'000u);
}

TEST(ProcessTable, WalksTheChainInOrderUntilAZeroOffset) {
  Bytes b = processTable({{.pid = 0},
                          {.pid = 4, .name = u"System", .threads = 200},
                          {.pid = 88, .ppid = 4, .name = u"Registry"},
                          {.pid = 9000, .name = u"\u00e9diteur.exe", .threads = 1}});
  // Room after the last record must not be read as one more record.
  b.grow(b.b.size() + 4096);
  // The 4096 bytes of slack after the last record must not become another record; the zero offset
  // ends the walk. PID 0 without a name is expected to be named "System Idle Process", and UTF-16
  // é arrives as its UTF-8 bytes.
  auto procs = parseProcessTable(b.span(), kBase);
  ASSERT_EQ(procs.size(), 4u);
  EXPECT_EQ(procs[0].Name, "System Idle Process");
  EXPECT_EQ(procs[1].Name, "System");
  EXPECT_EQ(procs[1].Threads, 200u);
  EXPECT_EQ(procs[2].PPID, 4u);
  EXPECT_EQ(procs[3].Name,
            "\xc3\xa9"
            "diteur.exe");
}

// A process that ended while a handle keeps it in the table has no thread left.
TEST(ProcessTable, OnlyAProcessWithAThreadStillRuns) {
  // The parser keeps all records, including the one with 0 threads; stillRuns is false only when
  // the thread count is 0.
  Bytes b = processTable({{.pid = 4, .name = u"System", .threads = 200},
                          {.pid = 700, .name = u"game.exe", .threads = 0},
                          {.pid = 701, .name = u"game.exe", .threads = 1}});
  auto procs = parseProcessTable(b.span(), kBase);
  ASSERT_EQ(procs.size(), 3u) << "the walk itself keeps every record";
  EXPECT_TRUE(stillRuns(procs[0]));
  EXPECT_FALSE(stillRuns(procs[1]));
  EXPECT_TRUE(stillRuns(procs[2]));
}

// The first table only measures the size. The second writes its name pointers against the real
// address of buf before copying into it.
TEST(ProcessTable, ResolvesNamesAgainstTheRealBufferAddress) {
  Bytes probe = processTable({{.pid = 7, .name = u"a.exe"}});
  std::vector<uint8_t> buf(probe.b.size());
  uint64_t base = reinterpret_cast<uintptr_t>(buf.data());
  Bytes b = processTable({{.pid = 7, .name = u"a.exe"}}, base);
  std::copy(b.b.begin(), b.b.end(), buf.begin());
  auto procs = parseProcessTable(buf, base);
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0].Name, "a.exe");
}

// A bad name descriptor gives an empty name, or the idle name for PID 0. An odd length keeps only
// whole characters: 5 bytes gives 2 characters, "ab". A length running past the buffer gives
// nothing rather than a partial name.
TEST(ProcessTable, ImageNames) {
  struct Case {
    const char* what;
    Rec rec;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"idle process without a name", {.pid = 0}, "System Idle Process"},
      {"other process without a name", {.pid = 12}, ""},
      {"idle process with a name keeps it", {.pid = 0, .name = u"Idle"}, "Idle"},
      {"length 0", {.pid = 5, .name = u"abc", .nameBytes = 0}, ""},
      {"length 1", {.pid = 5, .name = u"abc", .nameBytes = 1}, ""},
      {"odd length drops the half character", {.pid = 5, .name = u"abcd", .nameBytes = 5}, "ab"},
      {"length counts, not the terminator", {.pid = 5, .name = u"abcd", .nameBytes = 4}, "ab"},
      {"pointer outside the buffer",
       {.pid = 5, .name = u"abc", .namePointer = kBase + (1u << 20)},
       ""},
      {"pointer below the buffer",
       {.pid = 0, .name = u"abc", .namePointer = kBase - 64},
       "System Idle Process"},
      {"length running past the end", {.pid = 5, .name = u"abc", .nameBytes = 0xFFFF}, ""},
      {"null pointer with a length", {.pid = 5, .name = u"abc", .namePointer = 0}, ""},
  };
  for (const auto& c : cases) {
    Bytes b = processTable({c.rec});
    auto procs = parseProcessTable(b.span(), kBase);
    ASSERT_EQ(procs.size(), 1u) << c.what;
    EXPECT_EQ(procs[0].Name, c.want) << c.what;
  }
}

TEST(ProcessTable, WideProcessIdsKeepTheirLow32Bits) {
  Bytes b = processTable({{.pid = 42, .ppid = 43, .name = u"x"}});
  // Writes a PID with bits above 32 set; the parser is expected to keep only the low 32 bits,
  // 0x42.
  b.u64(80, 0x0000000100000042ull);
  auto procs = parseProcessTable(b.span(), kBase);
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0].PID, 0x42u);
}

TEST(ProcessTable, TruncatedAndCorruptChains) {
  Bytes three =
      processTable({{.pid = 1, .name = u"a"}, {.pid = 2, .name = u"b"}, {.pid = 3, .name = u"c"}});
  // The first record's next offset, which is where the second record starts.
  const uint32_t second = u32At(three.span(), 0);

  // Cut inside the second record's fixed part: only the first is read.
  EXPECT_EQ(parseProcessTable(three.span().first(second + 255), kBase).size(), 1u);
  // Exactly the fixed part of the second remains: it is read (its name is past the cut).
  auto two = parseProcessTable(three.span().first(second + 256), kBase);
  // With exactly the fixed part present, the second record is read, but its name pointer lands
  // past the cut, so the name is empty.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].Name, "");
  // Less than one record.
  EXPECT_TRUE(parseProcessTable(three.span().first(255), kBase).empty());
  EXPECT_TRUE(parseProcessTable({}, kBase).empty());

  struct Case {
    const char* what;
    uint32_t next;
    size_t want;
  };
  // Every bad next offset leaves only the first record. This covers offsets past the end, offsets
  // with less than 256 bytes left, and offsets of 1 or 8 that would overlap the current record.
  const std::vector<Case> cases = {
      {"offset past the end", 0x7FFFFFFF, 1},
      {"offset to the last byte", uint32_t(three.b.size() - 1), 1},
      {"offset smaller than a record", 8, 1},
      {"offset of one byte", 1, 1},
      {"largest offset", 0xFFFFFFFF, 1},
  };
  for (const auto& c : cases) {
    Bytes b = three;
    b.u32(0, c.next);
    EXPECT_EQ(parseProcessTable(b.span(), kBase).size(), c.want) << c.what;
  }
}

// On a length mismatch, the next size is the asked size plus 64 KiB when that exceeds the current
// size. For example, MiB − 10 + 65,536 > MiB. Otherwise the current size doubles: 100 + 64 KiB ≤ 4
// MiB, so 8 MiB. 600 MiB is allowed, while 1 GiB or more, success or any other status gives
// nothing.
TEST(ProcessTable, GrowthRule) {
  constexpr uint32_t MiB = 1u << 20, KiB64 = 65536;
  struct Case {
    const char* what;
    uint32_t status, asked, current;
    std::optional<uint32_t> want;
  };
  const std::vector<Case> cases = {
      {"asks for 1.5 MiB", kStatusInfoLengthMismatch, MiB + MiB / 2, MiB, MiB + MiB / 2 + KiB64},
      {"asks for just under the buffer", kStatusInfoLengthMismatch, MiB - 10, MiB,
       MiB - 10 + KiB64},
      {"asks for nothing", kStatusInfoLengthMismatch, 0, MiB, 2 * MiB},
      {"asks for less than offered", kStatusInfoLengthMismatch, 100, 4 * MiB, 8 * MiB},
      {"asks for 600 MiB", kStatusInfoLengthMismatch, 600 * MiB, MiB, 600 * MiB + KiB64},
      {"asks for 1 GiB", kStatusInfoLengthMismatch, 1024 * MiB, MiB, std::nullopt},
      {"asks for 0xFFFF0000", kStatusInfoLengthMismatch, 0xFFFF0000u, MiB, std::nullopt},
      {"asks for the most", kStatusInfoLengthMismatch, 0xFFFFFFFFu, MiB, std::nullopt},
      {"success", kStatusSuccess, 0, MiB, std::nullopt},
      {"other failure", 0xC0000005u, 2 * MiB, MiB, std::nullopt},
      {"buffer too small (other code)", 0xC0000023u, 2 * MiB, MiB, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nextProcessTableSize(c.status, c.asked, c.current), c.want) << c.what;
}

// A fake NtQuerySystemInformation that answers from a script of replies.
struct FakeQuery {
  struct Reply {
    uint32_t status;
    uint32_t length;  // reported length; for a mismatch, 0 asks for one byte more than offered
    std::vector<Rec> recs;  // written on success
  };
  std::vector<Reply> replies;
  std::vector<size_t> sizesSeen;

  // Call n uses reply n, and the last reply repeats for every later call.
  uint32_t operator()(std::vector<uint8_t>& buf, uint32_t& returned) {
    sizesSeen.push_back(buf.size());
    const Reply& r = replies[std::min(sizesSeen.size(), replies.size()) - 1];
    returned = r.length;
    // A mismatch with length 0 asks for one byte more than offered, for example 1,048,577 for
    // 1,048,576.
    if (r.status == kStatusInfoLengthMismatch && returned == 0) returned = uint32_t(buf.size() + 1);
    if (r.status == kStatusSuccess) {
      Bytes table = processTable(r.recs, reinterpret_cast<uintptr_t>(buf.data()));
      // A table that does not fit is reported as a mismatch, like the real call.
      if (table.b.size() > buf.size()) return kStatusInfoLengthMismatch;
      std::copy(table.b.begin(), table.b.end(), buf.begin());
      if (returned == 0) returned = uint32_t(table.b.size());
    }
    return r.status;
  }
};

// The first offer is 1,048,576 bytes. The reply asks for 1,572,864, so the retry offers 1,572,864
// + 65,536 = 1,638,400.
TEST(ProcessTable, ReadRetriesWithTheGrownBuffer) {
  FakeQuery fake{{{kStatusInfoLengthMismatch, 1572864, {}},
                  {kStatusSuccess, 0, {{.pid = 0}, {.pid = 4, .name = u"System"}}}}};
  auto procs = readProcessTableWith(std::ref(fake));
  EXPECT_EQ(fake.sizesSeen, (std::vector<size_t>{1048576, 1572864 + 65536}));
  ASSERT_EQ(procs.size(), 2u);
  EXPECT_EQ(procs[1].Name, "System");
}

TEST(ProcessTable, ReadGivesUpAfterEightCallsOrAnyOtherFailure) {
  FakeQuery tooSmall{{{kStatusInfoLengthMismatch, 0, {}}}};
  EXPECT_TRUE(readProcessTableWith(std::ref(tooSmall)).empty());
  ASSERT_EQ(tooSmall.sizesSeen.size(), 8u);
  // Each retry is asked for one byte more than it offered, so each growth adds 65,537: the eighth
  // call sees 1,048,576 + 7 × 65,537. No ninth call is made.
  EXPECT_EQ(tooSmall.sizesSeen[7], 1048576u + 7 * (65536u + 1));

  // Any failing status other than a mismatch stops after the first call with an empty result.
  FakeQuery denied{{{0xC0000022u, 0, {}}}};
  EXPECT_TRUE(readProcessTableWith(std::ref(denied)).empty());
  EXPECT_EQ(denied.sizesSeen.size(), 1u);
}

TEST(ProcessTable, ReadParsesOnlyTheReturnedLength) {
  // Two records written, but Windows says only the first one's fixed part is valid.
  FakeQuery fake{{{kStatusSuccess, 256, {{.pid = 10}, {.pid = 11}}}}};
  auto procs = readProcessTableWith(std::ref(fake));
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0].PID, 10u);
}

}  // namespace
}  // namespace os::win
