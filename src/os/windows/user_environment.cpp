/*
 * Reads and writes the current user's stored variables through the reg helpers, expanding %NAME%
 * references on read when the value is REG_EXPAND_SZ, and after a write can broadcast
 * WM_SETTINGCHANGE so running programs reload them. It also lists this process's own environment
 * block and reads USERPROFILE.
 */
#include "os/windows/user_environment.h"

#include <windows.h>

#include "os/windows/late_bound.h"
#include "os/windows/parse/environment_block.h"
#include "os/windows/reg.h"
#include "os/windows/text.h"

namespace os::win {

namespace {

constexpr const char* kEnvironmentKey = "Environment";

// %NAME% references expanded as the system expands REG_EXPAND_SZ values.
std::string expandReferences(const std::string& value) {
  std::wstring in = u16(value);
  // The size query counts the closing zero; a size of 0 or above 32768 returns the text
  // unexpanded.
  DWORD need = ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
  if (need == 0 || need > 32768) return value;
  std::wstring out(need, L'\0');
  DWORD got = ExpandEnvironmentStringsW(in.c_str(), out.data(), need);
  if (got == 0 || got > need) return value;
  // got also counts the closing zero, which the string does not keep.
  out.resize(got - 1);
  return narrow(out);
}

class WinUserEnvironment final : public UserEnvironment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    RegKey key = regOpen(HKEY_CURRENT_USER, kEnvironmentKey, kRegRead);
    if (!key) return std::nullopt;
    auto raw = regRaw(key.get(), name);
    auto text = regStringFromKey(key.get(), name);
    // The type comes from the raw read and the text from the string read; either failing gives
    // none.
    if (!raw || !text) return std::nullopt;
    if (raw->type == REG_EXPAND_SZ) return expandReferences(*text);
    return text;
  }

  void write(const std::vector<EnvChange>& changes) override {
    for (const auto& c : changes) {
      // A change without a value deletes the variable.
      if (c.value) regSetString(HKEY_CURRENT_USER, kEnvironmentKey, c.name, *c.value);
      else regDelete(HKEY_CURRENT_USER, kEnvironmentKey, c.name);
    }
  }

  void announce() override {
    using SendTimeout = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);
    // Looked up once per process; if it cannot be found, announce does nothing.
    static const auto send = lateBound<SendTimeout>(L"user32.dll", "SendMessageTimeoutW");
    if (!send) return;
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG and the 3000 ms timeout keep a hung window from stalling the broadcast.
    send(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
         SMTO_ABORTIFHUNG, 3000, &result);
  }

  std::vector<std::string> processEnvironment() override {
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return {};
    // The block ends with two zero units: find them to know its length.
    size_t n = 0;
    while (block[n] != L'\0' || block[n + 1] != L'\0') ++n;
    // The view keeps the last entry's zero but not the final one: for "A=1\0\0", n stops at 3 and
    // the view is "A=1\0".
    std::u16string_view view(reinterpret_cast<const char16_t*>(block), n + 1);
    std::vector<std::string> out = environmentEntries(view);
    FreeEnvironmentStringsW(block);
    return out;
  }

  std::string home() override {
    wchar_t buf[32768];
    DWORD n = GetEnvironmentVariableW(L"USERPROFILE", buf, 32768);
    // 0 means unset, and a result of 32768 or more is the size needed rather than a copy; both
    // give an empty string.
    return n == 0 || n >= 32768 ? std::string() : narrow(std::wstring_view(buf, n));
  }
};

}  // namespace

std::unique_ptr<UserEnvironment> makeUserEnvironment() {
  return std::make_unique<WinUserEnvironment>();
}

}  // namespace os::win
