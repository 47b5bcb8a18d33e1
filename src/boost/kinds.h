#pragma once
// What kind of application a program is (AI, video, music, 3D, game), told from its key,
// display name and program path.
#include <string>

namespace boosting {

struct Kind {
  std::string kind;   // "ai", "video", "music", "3d", "game" or "app"
  std::string label;  // "AI app", "Video app", "Music app", "3D app", "Game" or "App"

  bool operator==(const Kind&) const = default;
};

Kind kindOf(const std::string& key, const std::string& name, const std::string& path);

}  // namespace boosting
