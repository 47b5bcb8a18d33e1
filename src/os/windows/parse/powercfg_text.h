#pragma once
// powercfg's output: the power plans are named by GUIDs, found by pattern.
#include <optional>
#include <string>
#include <string_view>

namespace os::win {

// The High performance power plan.
inline constexpr const char* kHighPerformancePlan = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";

// The first GUID in the text ("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-
// [0-9a-fA-F]{4}-[0-9a-fA-F]{12}"), lower-cased; none when there is none.
std::optional<std::string> firstGuid(std::string_view text);

// True when the text is one GUID and nothing else: the only text ever passed on to
// powercfg as a plan, so that a damaged settings file can't add arguments of its own.
bool isGuidText(std::string_view text);

}  // namespace os::win
