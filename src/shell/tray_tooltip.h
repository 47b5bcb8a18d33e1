#pragma once
#include <string>

namespace shell {

// The icon's tooltip: the program's name, followed by what it is doing when there is
// something to say ("Quorvane+ – Boosting Blender").
inline std::string trayTooltip(const std::string& text) {
  return text.empty() ? std::string("Quorvane+") : "Quorvane+ – " + text;
}

}  // namespace shell
