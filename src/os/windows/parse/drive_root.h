#pragma once
// The drive-letter root of a Windows path.
#include <string>
#include <string_view>

namespace os::win {

// "E:\" for "e:\Apps\Quorvane+.exe" or "E:"; empty for a path without a drive letter
// (a share, a relative path, a "\\?\" path).
std::string driveRootOfPath(std::string_view path);

}  // namespace os::win
