#pragma once
// Calling a method of a COM object by its place in the object's method table, for the
// interfaces that the system headers of the cross compiler don't declare.
#include <cstddef>
#include <cstdint>

namespace os::win {

constexpr uintptr_t kComNullObject = 0x80004003u;  // E_POINTER

// Calls method number `slot` (0 = QueryInterface, 1 = AddRef, 2 = Release, then the
// interface's own methods in declaration order) with the object first and then `args`.
// Returns the raw result; for most methods an HRESULT in the low 32 bits. A null object
// gives E_POINTER without a call.
template <class... Args>
uintptr_t comCall(void* object, size_t slot, Args... args) {
  if (!object) return kComNullObject;
#if defined(_WIN64) || !defined(_WIN32)
  using Method = uintptr_t (*)(void*, Args...);  // x64 has one calling convention
#else
  using Method = uintptr_t(__attribute__((stdcall)) *)(void*, Args...);
#endif
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Method>(table[slot])(object, args...);
}

}  // namespace os::win
