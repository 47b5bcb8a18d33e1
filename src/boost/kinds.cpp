#include "boost/kinds.h"

#include <initializer_list>

#include "util/strings.h"

namespace boosting {

namespace {

struct KindRow {
  const char* kind;
  const char* label;
  std::initializer_list<const char*> words;
};

// Tried top to bottom; the first row with a word in the text wins, so an application
// that matches both an AI and a video word is an AI app.
const KindRow kRows[] = {
    {"ai", "AI app",
     {"ollama", "lm studio", "lmstudio", "llama", "koboldcpp", "comfyui", "stable diffusion",
      "invokeai", "gpt4all", "jan.exe", "msty", "anythingllm", "text-generation", "oobabooga",
      "whisper", "automatic1111", "fooocus"}},
    {"video", "Video app",
     {"premiere", "afterfx", "after effects", "resolve", "davinci", "movavi", "vegas", "filmora",
      "capcut", "handbrake", "obs64", "obs studio", "ffmpeg", "shotcut", "kdenlive", "clipchamp",
      "media encoder", "topaz", "powerdirector"}},
    {"music", "Music app",
     {"ableton", "fl64", "fl studio", "reaper", "cubase", "studio one", "bitwig", "serato",
      "rekordbox", "traktor", "virtualdj", "audition", "logic", "pro tools", "protools", "reason",
      "djay", "mixxx", "audacity"}},
    {"3d", "3D app",
     {"blender", "unity", "unreal", "maya", "3dsmax", "cinema 4d", "houdini", "substance",
      "zbrush", "sketchup"}},
    // Game libraries, as folders of a path. Windows paths use "\"; the same folders seen
    // with "/" (Linux, or a Windows path written that way) count too, and so do the Linux
    // launchers' own library folders.
    {"game", "Game",
     {"\\steamapps\\", "\\epic games\\", "\\riot games\\", "\\xboxgames\\",
      "\\windowsapps\\microsoft.minecraft", "/steamapps/", "/epic games/", "/riot games/",
      "/xboxgames/", "/windowsapps/microsoft.minecraft", "/.local/share/steam/steamapps/",
      "/lutris/", "/heroic/"}},
    // Checked only after every other row: plenty of non-AI tools run on Python too.
    {"ai", "AI app", {"python"}},
};

}  // namespace

Kind kindOf(const std::string& key, const std::string& name, const std::string& path) {
  std::string text = util::lower(key + " " + name + " " + path);
  for (const KindRow& row : kRows) {
    for (const char* word : row.words) {
      if (text.find(word) != std::string::npos) return {row.kind, row.label};
    }
  }
  return {"app", "App"};
}

}  // namespace boosting
