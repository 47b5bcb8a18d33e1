#pragma once
// The registry, read and written with the program's UTF-8 text. Roots are the
// predefined keys (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...); an empty value name is
// the key's default value. Failures are empty results, never errors.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os::win {

constexpr REGSAM kRegRead = 0x20019;       // KEY_READ
constexpr REGSAM kRegReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE

// An open key, closed when it goes out of scope; empty when opening failed.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY h) : h_(h) {}
  RegKey(RegKey&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  RegKey& operator=(RegKey&& o) noexcept {
    if (this != &o) {
      close();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { close(); }

  HKEY get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  void close() {
    if (h_) RegCloseKey(h_);
    h_ = nullptr;
  }
  HKEY h_ = nullptr;
};

struct RegValue {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
};

// RegOpenKeyExW; an empty key when it fails.
RegKey regOpen(HKEY root, std::string_view path, REGSAM access);
// The value's type and bytes; none when it is missing, empty or unreadable.
std::optional<RegValue> regRaw(HKEY key, std::string_view name);
// REG_SZ / REG_EXPAND_SZ (unexpanded) of at least 2 bytes, up to the first zero unit.
std::optional<std::string> regStringFromKey(HKEY key, std::string_view name);
// Any value of at least 4 bytes: 8-byte values as 64 bits, else the first 4 bytes.
std::optional<uint64_t> regNumberFromKey(HKEY key, std::string_view name);
// As the FromKey forms, opening the key for reading and closing it again.
std::optional<std::string> regString(HKEY root, std::string_view path, std::string_view name);
std::optional<uint64_t> regNumber(HKEY root, std::string_view path, std::string_view name);
// The key opened for reading and writing, created when missing (non-volatile).
RegKey regCreate(HKEY root, std::string_view path);
// Stores the text as REG_SZ with its terminating zero, creating the key.
bool regSetString(HKEY root, std::string_view path, std::string_view name, std::string_view text);
// Deletes the value; a missing key or value is not an error.
void regDelete(HKEY root, std::string_view path, std::string_view name);

}  // namespace os::win
