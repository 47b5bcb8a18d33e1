#pragma once
// What the Boost tab says beside the numbers: the current warning, and the lines of what
// is happening right now.
#include <string>

#include "util/json.h"

namespace boosting {

struct Warning {
  std::string Title;   // "title"
  std::string Detail;  // "detail"

  bool operator==(const Warning&) const = default;
};

// One line of the "right now" list. Icons are picture names the page knows: "bolt",
// "tortoise", "leaf", "gauge", "sun", "moon", "flame", "eye", "pause", "cpu", "gpu",
// "disk", "memory".
struct NowItem {
  std::string Icon;  // "icon"
  std::string Text;  // "text"

  bool operator==(const NowItem&) const = default;
};

inline void to_json(util::json& j, const Warning& w) {
  j = util::json{{"title", w.Title}, {"detail", w.Detail}};
}

inline void to_json(util::json& j, const NowItem& n) {
  j = util::json{{"icon", n.Icon}, {"text", n.Text}};
}

}  // namespace boosting
