/*
 * Wraps one PDH query whose functions are looked up in pdh.dll. open builds the function table
 * once and gives no query when any function is missing. Counters are added by English path under
 * the mutex. collectFor compares each reader's mark with the shared collection count, so readers
 * sampling in turn trigger one collection between them. value and values read formatted doubles
 * from the latest collection, and the destructor closes the query handle.
 */
#include "os/windows/pdh_query.h"

#include <windows.h>
#include <pdh.h>

#include <vector>

#include "os/windows/late_bound.h"
#include "os/windows/parse/pdh_array.h"
#include "os/windows/text.h"

namespace os::win {

// pdh.dll's functions, looked up once; the query works only when all of them exist.
struct PdhQuery::Api {
  decltype(&PdhOpenQueryW) openQuery = nullptr;
  decltype(&PdhCloseQuery) closeQuery = nullptr;
  decltype(&PdhAddEnglishCounterW) addEnglishCounter = nullptr;
  decltype(&PdhCollectQueryData) collectQueryData = nullptr;
  decltype(&PdhGetFormattedCounterValue) formattedValue = nullptr;
  decltype(&PdhGetFormattedCounterArrayW) formattedArray = nullptr;

  bool complete() const {
    return openQuery && closeQuery && addEnglishCounter && collectQueryData && formattedValue &&
           formattedArray;
  }
};

std::shared_ptr<PdhQuery> PdhQuery::open() {
  // A function-local static: the lookups run on the first call only. Later calls reuse the same
  // table, and each query keeps a pointer to it.
  static const Api api = [] {
    Api a;
    a.openQuery = lateBound<decltype(a.openQuery)>(L"pdh.dll", "PdhOpenQueryW");
    a.closeQuery = lateBound<decltype(a.closeQuery)>(L"pdh.dll", "PdhCloseQuery");
    a.addEnglishCounter = lateBound<decltype(a.addEnglishCounter)>(L"pdh.dll", "PdhAddEnglishCounterW");
    a.collectQueryData = lateBound<decltype(a.collectQueryData)>(L"pdh.dll", "PdhCollectQueryData");
    a.formattedValue = lateBound<decltype(a.formattedValue)>(L"pdh.dll", "PdhGetFormattedCounterValue");
    a.formattedArray = lateBound<decltype(a.formattedArray)>(L"pdh.dll", "PdhGetFormattedCounterArrayW");
    return a;
  }();
  if (!api.complete()) return nullptr;
  PDH_HQUERY handle = nullptr;
  if (api.openQuery(nullptr, 0, &handle) != ERROR_SUCCESS || !handle) return nullptr;
  // Uses new rather than make_shared because the constructor is private.
  return std::shared_ptr<PdhQuery>(new PdhQuery(&api, handle));
}

PdhQuery::~PdhQuery() { api_->closeQuery(handle_); }

pdhCounter PdhQuery::add(std::string_view englishPath) {
  PDH_HCOUNTER counter = nullptr;
  std::lock_guard lock(mu_);
  if (api_->addEnglishCounter(handle_, u16(englishPath).c_str(), 0, &counter) != ERROR_SUCCESS)
    return 0;
  return reinterpret_cast<pdhCounter>(counter);
}

void PdhQuery::collectFor(uint64_t& seen) {
  std::lock_guard lock(mu_);
  // A mark at or above the count means this reader has already used every collection, so it needs
  // a new one. Example: reader A (mark 0, count 0) collects, the count becomes 1 and A's mark 1.
  // Reader B (mark 0) then finds 0 below 1 and reuses that collection.
  if (seen >= collections_) {
    api_->collectQueryData(handle_);
    ++collections_;
  }
  seen = collections_;
}

uint64_t PdhQuery::collections() {
  std::lock_guard lock(mu_);
  return collections_;
}

std::optional<double> PdhQuery::value(pdhCounter c) const {
  if (c == 0) return std::nullopt;
  PDH_FMT_COUNTERVALUE v{};
  if (api_->formattedValue(reinterpret_cast<PDH_HCOUNTER>(c), kPdhFormatDouble, nullptr, &v) != ERROR_SUCCESS)
    return std::nullopt;
  if (!pdhStatusOk(uint32_t(v.CStatus))) return std::nullopt;
  return v.doubleValue;
}

std::map<std::string, double> PdhQuery::values(pdhCounter c) const {
  // Only counters that were added are ever read this way: some PDH implementations
  // (Wine's) end the process on any array call.
  if (c == 0) return {};
  const auto counter = reinterpret_cast<PDH_HCOUNTER>(c);
  DWORD size = 0, count = 0;
  // The first call passes no buffer, only to learn the size needed. pdhArrayBufferSize turns its
  // status and size into a byte count, or none.
  const auto first = uint32_t(api_->formattedArray(counter, kPdhFormatDouble, &size, &count, nullptr));
  const auto bytes = pdhArrayBufferSize(first, size);
  if (!bytes) return {};
  // Whole 8-byte units: the items hold pointers and doubles.
  std::vector<uint64_t> buf((*bytes + 7) / 8);
  // The second call gets the byte count decided above and a count reset to zero.
  size = *bytes;
  count = 0;
  if (api_->formattedArray(counter, kPdhFormatDouble, &size, &count,
                           reinterpret_cast<PPDH_FMT_COUNTERVALUE_ITEM_W>(buf.data())) != ERROR_SUCCESS)
    return {};
  const auto* raw = reinterpret_cast<const uint8_t*>(buf.data());
  // The buffer's own address is passed because the items' name pointers point into this same
  // buffer.
  return parsePdhCounterArray(ByteSpan(raw, *bytes), uint64_t(reinterpret_cast<uintptr_t>(raw)), count);
}

}  // namespace os::win
