/*
 * Implements the platform's Power interface on Windows. Switching to and from best performance is
 * passed on to switchToBestPerformance and undoPowerChange, together with the overlay functions of
 * powrprof.dll wrapped as OverlayCalls. keepAwake and allowSleep create and clear power requests,
 * and each handle given out is kept in requests_ under mu_ until it is released or the object is
 * destroyed. The graphics preference is written to the registry given at construction.
 */
#include "os/windows/power.h"

#include <windows.h>

#include <string>

#include "os/windows/factory.h"
#include "os/windows/parse/gpu_preference.h"
#include "os/windows/parse/power_mode_switch.h"

namespace os::win {

namespace {

constexpr auto kSystemRequired = POWER_REQUEST_TYPE(1);
constexpr auto kExecutionRequired = POWER_REQUEST_TYPE(3);

using GetOverlayFn = DWORD(WINAPI*)(GUID*);
using SetOverlayFn = DWORD(WINAPI*)(const GUID*);

// Either pointer stays null when powrprof.dll or that export can't be found.
struct Powrprof {
  GetOverlayFn getEffective = nullptr;
  SetOverlayFn setActive = nullptr;
};

// The overlay calls are not in every Windows (nor in its import libraries): looked up
// once, in the system folder only, so that no DLL planted elsewhere is loaded.
const Powrprof& powrprof() {
  // A function-local static is initialised once, even when several threads reach it together. The
  // library is never freed, so the pointers stay valid for the life of the process.
  static const Powrprof p = [] {
    Powrprof out;
    HMODULE lib = ::LoadLibraryExW(L"powrprof.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!lib) return out;
    out.getEffective = reinterpret_cast<GetOverlayFn>(
        reinterpret_cast<void*>(::GetProcAddress(lib, "PowerGetEffectiveOverlayScheme")));
    out.setActive = reinterpret_cast<SetOverlayFn>(
        reinterpret_cast<void*>(::GetProcAddress(lib, "PowerSetActiveOverlayScheme")));
    return out;
  }();
  return p;
}

// Copies the fields one by one between util::Guid and the Windows GUID, including all 8 Data4
// bytes.
GUID toGUID(const util::Guid& g) {
  GUID out{g.Data1, g.Data2, g.Data3, {}};
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.Data4[i];
  return out;
}

util::Guid fromGUID(const GUID& g) {
  util::Guid out{g.Data1, g.Data2, g.Data3, {}};
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.Data4[i];
  return out;
}

// A function that is missing leaves its slot in OverlayCalls empty, so the shared code can tell
// what it can't do. The effective query gives none on any status other than ERROR_SUCCESS.
OverlayCalls overlayCalls() {
  const Powrprof& p = powrprof();
  OverlayCalls calls;
  if (p.getEffective)
    calls.effective = [fn = p.getEffective]() -> std::optional<util::Guid> {
      GUID g{};
      if (fn(&g) != ERROR_SUCCESS) return std::nullopt;
      return fromGUID(g);
    };
  if (p.setActive)
    calls.setActive = [fn = p.setActive](const util::Guid& g) {
      GUID w = toGUID(g);
      return fn(&w) == ERROR_SUCCESS;
    };
  return calls;
}

// Converts in two passes: the first asks for the length in UTF-16 units, the second fills the
// string. For example, "ok" gives n = 2. A conversion that fails gives an empty string.
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// The reverse of the conversion in keepAwake: handle to uintptr_t to uint64_t and back.
HANDLE asHandle(uint64_t request) { return reinterpret_cast<HANDLE>(uintptr_t(request)); }

void clearRequest(uint64_t request) {
  HANDLE h = asHandle(request);
  ::PowerClearRequest(h, kSystemRequired);
  ::PowerClearRequest(h, kExecutionRequired);
  ::CloseHandle(h);
}

}  // namespace

WindowsPower::WindowsPower(Programs& programs, Registry& registry)
    : programs_(programs), registry_(registry) {}

WindowsPower::~WindowsPower() {
  // Any request that allowSleep has not released is cleared here, so the machine is not kept awake
  // after this object is gone.
  for (uint64_t r : requests_) clearRequest(r);
}

std::optional<PowerChange> WindowsPower::setBestPerformance(const RecordFirst& recordFirst) {
  return switchToBestPerformance(overlayCalls(), programs_, recordFirst);
}

void WindowsPower::restore(const PowerChange& change) {
  undoPowerChange(overlayCalls(), programs_, change.restoreMode, change.restorePlan);
}

void WindowsPower::restoreAfterCrash(const std::string& mode, const std::string& plan) {
  undoPowerChange(overlayCalls(), programs_, mode, plan);
}

std::optional<uint64_t> WindowsPower::keepAwake(const std::string& reason) {
  std::wstring text = wide(reason);
  REASON_CONTEXT context{};
  context.Version = POWER_REQUEST_CONTEXT_VERSION;
  context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
  context.Reason.SimpleReasonString = text.data();
  HANDLE h = ::PowerCreateRequest(&context);
  // Both the null and the invalid handle are checked, so either kind of failure gives none.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return std::nullopt;
  // The display may still turn off: only the system and running work are kept awake.
  ::PowerSetRequest(h, kSystemRequired);
  ::PowerSetRequest(h, kExecutionRequired);
  // The handle is stored as the request id. Only ids inserted here are later accepted by
  // allowSleep.
  const uint64_t request = uint64_t(uintptr_t(h));
  std::lock_guard lock(mu_);
  requests_.insert(request);
  return request;
}

void WindowsPower::allowSleep(uint64_t request) {
  std::lock_guard lock(mu_);
  // erase returns 0 for an unknown id or one already released, so a handle is never cleared or
  // closed twice.
  if (requests_.erase(request)) clearRequest(request);
}

bool WindowsPower::preferHighPerformanceGPU(const std::string& programPath) {
  return writeHighPerformanceGpuPreference(registry_, programPath);
}

std::unique_ptr<Power> makePower(Programs& programs, Registry& registry) {
  return std::make_unique<WindowsPower>(programs, registry);
}

}  // namespace os::win
