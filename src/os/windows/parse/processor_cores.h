#pragma once
// Physical cores from GetLogicalProcessorInformationEx(RelationProcessorCore).
#include <cstdint>

#include "os/windows/parse/le_bytes.h"

namespace os::win {

inline constexpr uint32_t kRelationProcessorCore = 0;
inline constexpr uint32_t kMaxProcessorInfoSize = 1u << 20;  // 1 MiB

// The size the sizing call asked for is read only from 1 byte to 1 MiB.
inline bool processorInfoSizeOk(uint32_t size) { return size >= 1 && size <= kMaxProcessorInfoSize; }

// Counts the variable-length records (their Size field is 4 bytes into each)
// while at least 8 bytes remain, stopping at a record of size 0. Each
// processor-core record is one physical core; 0 means the caller falls back to
// the logical processor count.
int countProcessorRecords(ByteSpan buf);

}  // namespace os::win
