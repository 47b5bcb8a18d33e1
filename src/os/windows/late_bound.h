#pragma once
// Functions newer than the oldest Windows we run on are looked up by name when first
// needed; a missing one disables only the feature that wanted it.
#include <windows.h>

namespace os::win {

// The function `name` of the system library `dll`, or null. The library is loaded
// from the system folder only, and stays loaded for the life of the process.
template <class Fn>
Fn lateBound(const wchar_t* dll, const char* name) {
  HMODULE m = GetModuleHandleW(dll);
  if (!m) m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace os::win
