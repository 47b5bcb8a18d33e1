// Windows: graphics adapters from DXGI, and engine and memory use from the GPU
// performance counters of the shared PDH query.
#include <windows.h>

#include <cmath>
#include <map>

#include "os/gpu.h"
#include "os/windows/com_call.h"
#include "os/windows/factory.h"
#include "os/windows/late_bound.h"
#include "os/windows/parse/dxgi_adapter.h"
#include "os/windows/parse/gpu_instance.h"
#include "os/windows/pdh_query.h"

namespace os::win {
namespace {

// IDXGIFactory1
constexpr GUID kIidFactory1 = {
    0x770aae78, 0xf26f, 0x4dba, {0xa8, 0x29, 0x25, 0x3c, 0x83, 0xd1, 0xb3, 0x87}};
constexpr size_t kRelease = 2;
constexpr size_t kEnumAdapters1 = 12;  // IDXGIFactory1
constexpr size_t kGetDesc1 = 10;       // IDXGIAdapter1

// HRESULTs are negative on failure; the low 32 bits of the result are read as signed, so
// 0x80004005 fails and 0 succeeds.
bool succeeded(uintptr_t hr) { return int32_t(uint32_t(hr)) >= 0; }

// A counter's figure in whole bytes; nothing for negative or non-finite values.
uint64_t wholeBytes(double v) {
  // For example, 1536.7 gives 1536, while -3, NaN and infinity give 0.
  if (!std::isfinite(v) || v <= 0) return 0;
  // This double rounds to 2^64, which does not fit in uint64_t, so converting it would be
  // undefined; such figures are capped instead.
  if (v >= 18446744073709551615.0) return UINT64_MAX;
  return uint64_t(v);
}

class WinGpu final : public Gpu {
 public:
  // Without a query no counter is added and the handles stay 0, so read() then reports that no
  // counters exist.
  explicit WinGpu(std::shared_ptr<PdhQuery> query) : query_(std::move(query)) {
    if (!query_) return;
    engine_ = query_->add("\\GPU Engine(*)\\Utilization Percentage");
    procDedicated_ = query_->add("\\GPU Process Memory(*)\\Dedicated Usage");
    procShared_ = query_->add("\\GPU Process Memory(*)\\Shared Usage");
    adapterDedicated_ = query_->add("\\GPU Adapter Memory(*)\\Dedicated Usage");
    adapterShared_ = query_->add("\\GPU Adapter Memory(*)\\Shared Usage");
  }

  std::vector<GpuAdapter> adapters() override {
    using Fn = HRESULT(WINAPI*)(REFIID, void**);
    // Looked up once per process and shared by every instance; it is null when dxgi.dll or the
    // export is missing, which gives an empty list.
    static const auto create = lateBound<Fn>(L"dxgi.dll", "CreateDXGIFactory1");
    std::vector<GpuAdapter> out;
    if (!create) return out;
    void* factory = nullptr;
    if (FAILED(create(kIidFactory1, &factory)) || !factory) return out;
    // Enumeration stops at the first index the factory refuses, which is how the end of the
    // adapter list shows, or at kMaxAdapters.
    for (UINT i = 0; i < kMaxAdapters; ++i) {
      void* adapter = nullptr;
      if (!succeeded(comCall(factory, kEnumAdapters1, i, &adapter)) || !adapter) break;
      alignas(8) uint8_t desc[kAdapterDesc1Size] = {};
      const bool described = succeeded(comCall(adapter, kGetDesc1, static_cast<void*>(desc)));
      // Released before parsing, since only the copied bytes are used afterwards.
      comCall(adapter, kRelease);
      if (!described) continue;
      const auto d = parseAdapterDesc1(ByteSpan(desc, sizeof desc));
      if (!d) continue;
      GpuAdapter a;
      a.name = d->description;
      a.vendorId = d->vendorId;
      a.luid = luidText(d->luidHigh, d->luidLow);
      a.dedicatedBytes = d->dedicatedVideoMemory;
      a.sharedBytes = d->sharedSystemMemory;
      a.software = (d->flags & kAdapterFlagSoftware) != 0;
      out.push_back(std::move(a));
    }
    comCall(factory, kRelease);
    return out;
  }

  void read(GpuReading& out) override {
    out.countersExist = engine_ != 0;
    if (!query_) return;
    query_->collectFor(seen_);

    // Instances whose name yields no process id are skipped.
    for (const auto& [name, v] : query_->values(engine_)) {
      const auto pid = pidFromInstance(name);
      if (!pid) continue;
      GpuEngineReading e;
      e.pid = *pid;
      e.luid = luidFromInstance(name);
      e.engType = engTypeFromInstance(name);
      e.id = name;
      e.percent = v;
      out.engines.push_back(std::move(e));
    }

    // The dedicated and shared figures of one process on one adapter share an instance.
    std::map<std::string, size_t> byInstance;
    // Maps each instance name to an index in out.processMemory rather than a pointer, since
    // push_back may move the elements. A name without a pid is remembered as SIZE_MAX, so later
    // counters skip it too. For example, the dedicated pass adds "X" at index 0, and the shared
    // pass finds "X" and adds to that same entry.
    auto processMemory = [&](const std::string& name) -> GpuProcessMemory* {
      auto [it, fresh] = byInstance.try_emplace(name, out.processMemory.size());
      if (fresh) {
        const auto pid = pidFromInstance(name);
        if (!pid) {
          it->second = SIZE_MAX;
          return nullptr;
        }
        out.processMemory.push_back({*pid, luidFromInstance(name), 0, 0});
      }
      return it->second == SIZE_MAX ? nullptr : &out.processMemory[it->second];
    };
    for (const auto& [name, v] : query_->values(procDedicated_))
      if (auto* m = processMemory(name)) m->dedicated += wholeBytes(v);
    for (const auto& [name, v] : query_->values(procShared_))
      if (auto* m = processMemory(name)) m->shared += wholeBytes(v);

    // Adapters with several physical parts appear once per part; the monitor adds them.
    for (const auto& [name, v] : query_->values(adapterDedicated_))
      out.adapterMemory.push_back({luidFromInstance(name), wholeBytes(v), 0});
    // Shared figures get entries of their own with dedicated set to 0, rather than being merged
    // with the dedicated ones by LUID.
    for (const auto& [name, v] : query_->values(adapterShared_))
      out.adapterMemory.push_back({luidFromInstance(name), 0, wholeBytes(v)});
  }

 private:
  std::shared_ptr<PdhQuery> query_;
  // Passed to collectFor on every read and kept between reads.
  uint64_t seen_ = 0;
  // A handle of 0 means the counter was never added.
  pdhCounter engine_ = 0, procDedicated_ = 0, procShared_ = 0, adapterDedicated_ = 0,
             adapterShared_ = 0;
};

}  // namespace

std::unique_ptr<Gpu> makeGpu(std::shared_ptr<PdhQuery> query) {
  return std::make_unique<WinGpu>(std::move(query));
}

}  // namespace os::win
