/*
 * Walks a GetLogicalProcessorInformationEx buffer record by record, moving forward by each
 * record's own Size field.
 */
#include "os/windows/parse/processor_cores.h"

namespace os::win {

int countProcessorRecords(ByteSpan buf) {
  int count = 0;
  uint64_t at = 0;
  while (fits(buf, at, 8)) {
    uint32_t size = u32At(buf, at + 4);
    if (size == 0) break;
    ++count;
    at += size;
  }
  return count;
}

}  // namespace os::win
