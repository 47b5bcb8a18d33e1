#pragma once
#include <string>
#include <string_view>

namespace monitor {

// The name shown for a program: its description when that is a real name (not empty,
// not "Application", not ending in ".exe", shorter than 60 bytes), else the file name
// with its extension removed (where file names carry one) and the first letter in upper
// case. A file name that is only an extension is returned unchanged.
std::string friendlyNameFrom(std::string_view description, std::string_view fileName,
                             bool stripExtension);

}  // namespace monitor
