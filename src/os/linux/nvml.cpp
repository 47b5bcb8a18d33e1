// Linux: NVIDIA's management library through dlopen; the few declarations it needs are
// written out here so that no NVIDIA header is required to build.
#include "os/linux/nvml.h"

#include <dlfcn.h>

#include <cctype>
#include <cstring>

namespace os::lnx {
namespace {

using nvmlReturn = int;
using nvmlDevice = void*;
// Only success is accepted, except that processes also keeps the entries returned with
// kInsufficientSize (the list outgrew the buffer).
constexpr nvmlReturn kSuccess = 0;
constexpr nvmlReturn kInsufficientSize = 7;

// The library itself fills these records, so each field's type and order must match its layout
// exactly.
struct nvmlMemory {
  unsigned long long total, free, used;
};
struct nvmlPciInfo {
  char busIdLegacy[16];
  unsigned int domain, bus, device, pciDeviceId, pciSubSystemId;
  char busId[32];
};
struct nvmlProcessInfo {  // the _v3 calls' record
  unsigned int pid;
  unsigned long long usedGpuMemory;
  unsigned int gpuInstanceId, computeInstanceId;
};
struct nvmlProcessUtilizationSample {
  unsigned int pid;
  unsigned long long timeStamp;
  unsigned int smUtil, memUtil, encUtil, decUtil;
};

}  // namespace

// Entry points found by dlsym in load; the three per-process ones may stay null, and processes
// checks each before calling it.
struct Nvml::Api {
  nvmlReturn (*init)();
  nvmlReturn (*shutdown)();
  nvmlReturn (*count)(unsigned int*);
  nvmlReturn (*handleByIndex)(unsigned int, nvmlDevice*);
  nvmlReturn (*name)(nvmlDevice, char*, unsigned int);
  nvmlReturn (*pciInfo)(nvmlDevice, nvmlPciInfo*);
  nvmlReturn (*memoryInfo)(nvmlDevice, nvmlMemory*);
  nvmlReturn (*graphicsProcesses)(nvmlDevice, unsigned int*, nvmlProcessInfo*);
  nvmlReturn (*computeProcesses)(nvmlDevice, unsigned int*, nvmlProcessInfo*);
  nvmlReturn (*processUtilization)(nvmlDevice, nvmlProcessUtilizationSample*, unsigned int*,
                                   unsigned long long);
};

// Example: "00000000:01:00.0" is lowered; its colon sits at 8, so the first four characters go,
// leaving "0000:01:00.0". A four-digit domain (colon at 4) is left as it is.
std::string sysfsBusId(const std::string& id) {
  std::string s;
  for (char c : id) s.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  size_t colon = s.find(':');
  if (colon != std::string::npos && colon > 4) s.erase(0, colon - 4);
  return s;
}

bool Nvml::load(const std::string& library) {
  if (library.empty()) return false;
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps the
  // library's names out of the global namespace.
  void* lib = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto api = new Api{};
  // Casts the dlsym result to fn's own pointer type and reports whether the name was found.
  auto sym = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    return fn != nullptr;
  };
  // && stops at the first missing name; any miss, or a failing init, frees api and closes the
  // library, so nothing stays loaded.
  bool required = sym(api->init, "nvmlInit_v2") && sym(api->shutdown, "nvmlShutdown") &&
                  sym(api->count, "nvmlDeviceGetCount_v2") &&
                  sym(api->handleByIndex, "nvmlDeviceGetHandleByIndex_v2") &&
                  sym(api->name, "nvmlDeviceGetName") &&
                  sym(api->pciInfo, "nvmlDeviceGetPciInfo_v3") &&
                  sym(api->memoryInfo, "nvmlDeviceGetMemoryInfo");
  if (!required || api->init() != kSuccess) {
    delete api;
    ::dlclose(lib);
    return false;
  }
  // Optional: older drivers lack them, and then per-process figures are left out.
  sym(api->graphicsProcesses, "nvmlDeviceGetGraphicsRunningProcesses_v3");
  sym(api->computeProcesses, "nvmlDeviceGetComputeRunningProcesses_v3");
  sym(api->processUtilization, "nvmlDeviceGetProcessUtilization");
  // lib_ and api_ are set only past this point, so loaded() is false after any failure, and the
  // destructor calls shutdown only after a successful init.
  lib_ = lib;
  api_ = api;

  unsigned int n = 0;
  if (api_->count(&n) != kSuccess) n = 0;
  // At most 64 devices; an index whose handle can't be had is skipped, so a position in devices_
  // need not equal NVML's index.
  for (unsigned int i = 0; i < n && i < 64; ++i) {
    Device d;
    if (api_->handleByIndex(i, &d.handle) != kSuccess) continue;
    char name[96] = {};
    if (api_->name(d.handle, name, sizeof name) == kSuccess)
      d.name.assign(name, strnlen(name, sizeof name));
    nvmlPciInfo pci{};
    if (api_->pciInfo(d.handle, &pci) == kSuccess)
      d.busId = sysfsBusId(std::string(pci.busId, strnlen(pci.busId, sizeof pci.busId)));
    nvmlMemory mem{};
    if (api_->memoryInfo(d.handle, &mem) == kSuccess) d.memoryTotal = mem.total;
    devices_.push_back(std::move(d));
  }
  return true;
}

Nvml::~Nvml() {
  if (api_) api_->shutdown();
  delete api_;
  if (lib_) ::dlclose(lib_);
}

bool Nvml::memoryUsed(size_t i, uint64_t& used) {
  nvmlMemory mem{};
  if (!api_ || i >= devices_.size() || api_->memoryInfo(devices_[i].handle, &mem) != kSuccess)
    return false;
  used = mem.used;
  return true;
}

void Nvml::processes(size_t index, std::vector<ProcessUse>& out) {
  out.clear();
  if (!api_ || index >= devices_.size()) return;
  Device& d = devices_[index];
  // Merges one of the two lists into out by pid; count goes in as the buffer's capacity and comes
  // back as the number of entries.
  auto add = [&](auto fn) {
    if (!fn) return;
    nvmlProcessInfo infos[256];
    unsigned int count = 256;
    nvmlReturn r = fn(d.handle, &count, infos);
    if (r != kSuccess && r != kInsufficientSize) return;
    for (unsigned int i = 0; i < count && i < 256; ++i) {
      bool seen = false;
      for (ProcessUse& p : out)
        if (p.pid == infos[i].pid) {
          seen = true;
          // A process that draws and computes is listed twice with the same memory.
          if (infos[i].usedGpuMemory > p.memory && infos[i].usedGpuMemory != ~0ull)
            p.memory = infos[i].usedGpuMemory;
        }
      if (!seen) {
        ProcessUse p;
        p.pid = infos[i].pid;
        // NVML says "not available" with all bits set (under WDDM or without rights).
        p.memory = infos[i].usedGpuMemory == ~0ull ? 0 : infos[i].usedGpuMemory;
        out.push_back(p);
      }
    }
  };
  add(api_->graphicsProcesses);
  add(api_->computeProcesses);
  if (!api_->processUtilization) return;
  // Asks only for samples newer than lastSampleUs and moves it to the newest timestamp seen, so
  // each call reports engine use since the one before.
  nvmlProcessUtilizationSample samples[256];
  unsigned int count = 256;
  if (api_->processUtilization(d.handle, samples, &count, d.lastSampleUs) != kSuccess) return;
  for (unsigned int i = 0; i < count && i < 256; ++i) {
    if (samples[i].timeStamp > d.lastSampleUs) d.lastSampleUs = samples[i].timeStamp;
    ProcessUse* p = nullptr;
    for (ProcessUse& q : out)
      if (q.pid == samples[i].pid) p = &q;
    if (!p) {
      // A process seen only in the samples gets memory 0; for a pid with several samples the
      // highest smUtil is kept.
      out.push_back(ProcessUse{samples[i].pid, 0, -1});
      p = &out.back();
    }
    double pct = samples[i].smUtil;
    if (pct > p->percent) p->percent = pct;
  }
}

}  // namespace os::lnx
