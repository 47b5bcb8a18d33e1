#pragma once
// GUIDs as the power settings name them: "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
  bool operator==(const Guid&) const = default;
};

// Lower-case text without braces.
std::string guidString(const Guid& g);
// Succeeds only when all eleven fields are read.
std::optional<Guid> parseGUID(std::string_view text);

}  // namespace util
