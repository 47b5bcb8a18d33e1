#pragma once
#include <string>
#include <string_view>

namespace os::lnx {

// "file://" and the absolute path with every byte other than letters, digits, "-._~"
// and "/" percent-encoded, as file managers expect in ShowItems.
std::string fileUri(std::string_view absolutePath);

}  // namespace os::lnx
