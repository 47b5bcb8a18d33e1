/*
 * Fetches and decodes the process list. readProcessTableWith calls query with a growing buffer,
 * taking each retry size from nextProcessTableSize. parseProcessTable then walks the chained
 * fixed-size records into ProcessRecords. Name pointers point back into the same buffer, so the
 * buffer's own address is passed as base.
 */
#include "os/windows/parse/process_table.h"

#include "os/windows/parse/utf16_text.h"

namespace os::win {
namespace {

// Byte offsets inside one 64-bit SYSTEM_PROCESS_INFORMATION record.
constexpr uint64_t kNextEntryOffset = 0;
constexpr uint64_t kNumberOfThreads = 4;
constexpr uint64_t kWorkingSetPrivateSize = 8;
constexpr uint64_t kCreateTime = 32;
constexpr uint64_t kUserTime = 40;
constexpr uint64_t kKernelTime = 48;
constexpr uint64_t kImageNameLength = 56;
constexpr uint64_t kImageNameBuffer = 64;
constexpr uint64_t kUniqueProcessId = 80;
constexpr uint64_t kInheritedFromUniqueProcessId = 88;
constexpr uint64_t kSessionId = 100;
constexpr uint64_t kWorkingSetSize = 144;
constexpr uint64_t kPagefileUsage = 184;
constexpr uint64_t kReadTransferCount = 232;
constexpr uint64_t kWriteTransferCount = 240;
constexpr uint64_t kOtherTransferCount = 248;

std::string imageName(ByteSpan buf, uint64_t base, ByteSpan rec) {
  uint16_t bytes = u16At(rec, kImageNameLength);
  // A length below one UTF-16 unit yields an empty name, which parseProcessTable replaces for PID
  // 0.
  if (bytes < 2) return {};
  uint64_t at = 0;
  if (!offsetOfPointer(buf, base, u64At(rec, kImageNameBuffer), at)) return {};
  // The whole byte length must lie inside the buffer before bytes/2 units are read.
  if (!fits(buf, at, bytes)) return {};
  return utf16ToUtf8(buf, at, bytes / 2, false);
}

}  // namespace

std::optional<uint32_t> nextProcessTableSize(uint32_t status, uint32_t askedLength, uint32_t currentSize) {
  if (status != kStatusInfoLengthMismatch) return std::nullopt;
  // Near the top of the uint32 range the 64 KiB margin would wrap, so the size is doubled in 64
  // bits instead; an answer of 300000 gives 365536.
  uint64_t next = askedLength >= 0xFFFF0000u ? uint64_t(askedLength) * 2 : uint64_t(askedLength) + 65536;
  // An answer that asks for no more than we already offered would repeat forever.
  if (next <= currentSize) next = uint64_t(currentSize) * 2;
  // Either limit ends the retries, because the caller gives up on none.
  if (next > kProcessTableMaxSize || next > UINT32_MAX) return std::nullopt;
  return uint32_t(next);
}

std::vector<ProcessRecord> parseProcessTable(ByteSpan buf, uint64_t base) {
  std::vector<ProcessRecord> out;
  uint64_t at = 0;
  while (fits(buf, at, kProcessRecordSize)) {
    ByteSpan rec = buf.subspan(size_t(at), size_t(kProcessRecordSize));
    ProcessRecord p;
    // The 64-bit id fields are truncated to 32 bits.
    p.PID = uint32_t(u64At(rec, kUniqueProcessId));
    p.PPID = uint32_t(u64At(rec, kInheritedFromUniqueProcessId));
    p.Name = imageName(buf, base, rec);
    if (p.Name.empty() && p.PID == 0) p.Name = "System Idle Process";
    p.Session = u32At(rec, kSessionId);
    p.Threads = u32At(rec, kNumberOfThreads);
    p.CPUTime = u64At(rec, kUserTime) + u64At(rec, kKernelTime);
    p.CreateTime = i64At(rec, kCreateTime);
    p.PrivateWS = u64At(rec, kWorkingSetPrivateSize);
    p.WorkingSet = u64At(rec, kWorkingSetSize);
    p.PrivateUse = u64At(rec, kPagefileUsage);
    p.ReadBytes = u64At(rec, kReadTransferCount);
    p.WriteBytes = u64At(rec, kWriteTransferCount);
    p.OtherBytes = u64At(rec, kOtherTransferCount);
    out.push_back(std::move(p));
    uint32_t next = u32At(rec, kNextEntryOffset);
    // Records never overlap; a shorter step means the chain is corrupt.
    if (next < kProcessRecordSize) break;
    at += next;
  }
  return out;
}

std::vector<ProcessRecord> readProcessTableWith(const ProcessTableQuery& query) {
  uint32_t size = kProcessTableFirstSize;
  for (uint32_t call = 0; call < kProcessTableMaxCalls; ++call) {
    std::vector<uint8_t> buf(size);
    uint32_t returned = 0;
    uint32_t status = query(buf, returned);
    if (status == kStatusSuccess) {
      // A returned length of 0, or one not below the buffer size, is ignored and the whole buffer
      // is parsed.
      size_t used = returned > 0 && returned < buf.size() ? returned : buf.size();
      // query filled this very buffer, so buf.data() is the address the name pointers were written
      // against.
      return parseProcessTable(ByteSpan(buf.data(), used), uint64_t(reinterpret_cast<uintptr_t>(buf.data())));
    }
    auto next = nextProcessTableSize(status, returned, size);
    if (!next) return {};
    size = *next;
  }
  return {};
}

}  // namespace os::win
