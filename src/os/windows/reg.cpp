/*
 * Wraps the Win32 registry calls, converting UTF-8 paths and names to UTF-16 with u16. Every
 * opened or created key is held in a RegKey, so it is closed on every return path. Reads go
 * through regRaw, which fetches the value's type and bytes. The typed readers then pass those
 * bytes to regDecodeString or regDecodeNumber. The path forms open the key, read it and close it
 * again within one call, and regSetString creates the key when it is missing.
 */
#include "os/windows/reg.h"

#include "os/windows/parse/reg_decode.h"
#include "os/windows/text.h"

namespace os::win {

RegKey regOpen(HKEY root, std::string_view path, REGSAM access) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, u16(path).c_str(), 0, access, &h) != ERROR_SUCCESS) return RegKey();
  return RegKey(h);
}

std::optional<RegValue> regRaw(HKEY key, std::string_view name) {
  if (!key) return std::nullopt;
  const std::wstring wname = u16(name);
  DWORD type = 0, size = 0;
  // The first query only asks for the type and size. A zero size is treated as no value.
  if (RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      size == 0)
    return std::nullopt;
  // Two spare bytes, so a text stored without its terminating zero still has room for one.
  RegValue v;
  v.bytes.resize(size_t(size) + 2);
  // If the value grew after the size query, the second query fails and the result is none.
  DWORD got = size + 2;
  if (RegQueryValueExW(key, wname.c_str(), nullptr, &v.type, v.bytes.data(), &got) != ERROR_SUCCESS)
    return std::nullopt;
  // Trims the buffer to the bytes the second query actually wrote.
  v.bytes.resize(got);
  return v;
}

std::optional<std::string> regStringFromKey(HKEY key, std::string_view name) {
  auto v = regRaw(key, name);
  if (!v) return std::nullopt;
  return regDecodeString(v->type, v->bytes);
}

std::optional<uint64_t> regNumberFromKey(HKEY key, std::string_view name) {
  auto v = regRaw(key, name);
  if (!v) return std::nullopt;
  return regDecodeNumber(v->bytes);
}

std::optional<std::string> regString(HKEY root, std::string_view path, std::string_view name) {
  RegKey k = regOpen(root, path, kRegRead);
  if (!k) return std::nullopt;
  return regStringFromKey(k.get(), name);
}

std::optional<uint64_t> regNumber(HKEY root, std::string_view path, std::string_view name) {
  RegKey k = regOpen(root, path, kRegRead);
  if (!k) return std::nullopt;
  return regNumberFromKey(k.get(), name);
}

RegKey regCreate(HKEY root, std::string_view path) {
  HKEY h = nullptr;
  // Opened with read and write rights, whether the key was created or already there.
  if (RegCreateKeyExW(root, u16(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kRegReadWrite,
                      nullptr, &h, nullptr) != ERROR_SUCCESS)
    return RegKey();
  return RegKey(h);
}

bool regSetString(HKEY root, std::string_view path, std::string_view name, std::string_view text) {
  RegKey k = regCreate(root, path);
  if (!k) return false;
  const std::wstring w = u16(text);
  // The count includes the terminating zero. For example, "ab" is 3 units of 2 bytes, so 6 bytes
  // are written.
  const DWORD bytes = DWORD((w.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(k.get(), u16(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(w.c_str()), bytes) == ERROR_SUCCESS;
}

void regDelete(HKEY root, std::string_view path, std::string_view name) {
  // Only KEY_SET_VALUE is needed to delete a value. A failure to open the key or to delete the
  // value is ignored.
  RegKey k = regOpen(root, path, KEY_SET_VALUE);
  if (k) RegDeleteValueW(k.get(), u16(name).c_str());
}

}  // namespace os::win
