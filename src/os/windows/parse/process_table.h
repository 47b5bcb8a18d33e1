#pragma once
// The process table returned by NtQuerySystemInformation(SystemProcessInformation):
// the rule for growing the buffer and the walk over its records (64-bit layout).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

inline constexpr uint32_t kSystemProcessInformation = 5;
inline constexpr uint32_t kStatusSuccess = 0;
inline constexpr uint32_t kStatusInfoLengthMismatch = 0xC0000004;
inline constexpr uint32_t kProcessTableFirstSize = 1u << 20;   // 1 MiB
inline constexpr uint32_t kProcessTableMaxCalls = 8;
// A table this large is a corrupt answer, not a machine; the read gives up.
inline constexpr uint64_t kProcessTableMaxSize = 1ull << 30;   // 1 GiB
// Fixed part of one SYSTEM_PROCESS_INFORMATION record; thread entries follow it.
inline constexpr uint64_t kProcessRecordSize = 256;

// One process as the table describes it.
struct ProcessRecord {
  uint32_t PID = 0;
  uint32_t PPID = 0;
  std::string Name;
  uint32_t Session = 0;
  uint32_t Threads = 0;
  uint64_t CPUTime = 0;      // user + kernel, 100 ns units
  int64_t CreateTime = 0;    // file time, 100 ns since 1601
  uint64_t PrivateWS = 0;
  uint64_t WorkingSet = 0;
  uint64_t PrivateUse = 0;
  uint64_t ReadBytes = 0;
  uint64_t WriteBytes = 0;
  uint64_t OtherBytes = 0;
};

// The size for the next call after a call with a buffer of currentSize answered
// status and asked for askedLength bytes. None unless the answer was "length
// mismatch"; then askedLength + 64 KiB (twice askedLength when it is 0xFFFF0000 or
// more), at least twice currentSize when the answer asks for no more than the
// buffer already had, and none when that exceeds kProcessTableMaxSize or the
// 32-bit length parameter.
std::optional<uint32_t> nextProcessTableSize(uint32_t status, uint32_t askedLength, uint32_t currentSize);

// Walks the records of a filled table. buf holds the bytes written (trim it to the
// returned length), base is the address of buf's first byte in the calling process
// (image name pointers point into the buffer). A record is read while 256 bytes
// remain from its start; the walk stops after a record whose next offset is 0 or
// smaller than a record's fixed part. Names are converted from their byte length;
// a name that is absent, shorter than 2 bytes or outside the buffer is empty, and
// process 0 without a name is "System Idle Process".
std::vector<ProcessRecord> parseProcessTable(ByteSpan buf, uint64_t base);

// Whether the record is a process that still runs. A process that ended can stay in the
// table while a handle to it is open, with no thread left: it runs nothing and is no
// longer part of any program, as a zombie on Linux.
inline bool stillRuns(const ProcessRecord& r) { return r.Threads > 0; }

// One NtQuerySystemInformation call: fills buf (its size is the length passed)
// and stores the length Windows reports in returnedLength; returns the NTSTATUS.
using ProcessTableQuery = std::function<uint32_t(std::vector<uint8_t>& buf, uint32_t& returnedLength)>;

// The whole read: at most 8 calls, starting at 1 MiB and growing by
// nextProcessTableSize. Empty on any failure, including 8 answers that were all
// too small.
std::vector<ProcessRecord> readProcessTableWith(const ProcessTableQuery& query);

}  // namespace os::win
