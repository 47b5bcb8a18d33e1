#include "boost/kinds.h"

#include <gtest/gtest.h>

namespace {

using boosting::Kind;
using boosting::kindOf;

TEST(KindOf, RowsAreTriedTopToBottom) {
  struct Case {
    const char* key;
    const char* name;
    const char* path;
    const char* kind;
    const char* label;
  } cases[] = {
      {"ollama.exe", "Ollama", "C:\\Users\\a\\AppData\\Local\\Programs\\Ollama\\ollama.exe", "ai", "AI app"},
      {"lm studio.exe", "", "", "ai", "AI app"},
      {"koboldcpp", "", "/opt/koboldcpp/koboldcpp", "ai", "AI app"},
      // A name that says both AI and video is an AI app: the AI row comes first.
      {"whisper-ffmpeg.exe", "", "", "ai", "AI app"},
      {"resolve.exe", "DaVinci Resolve", "", "video", "Video app"},
      {"obs64.exe", "", "", "video", "Video app"},
      {"kdenlive", "Kdenlive", "/usr/bin/kdenlive", "video", "Video app"},
      {"reaper.exe", "", "", "music", "Music app"},
      {"audacity", "Audacity", "/usr/bin/audacity", "music", "Music app"},
      {"blender.exe", "Blender", "", "3d", "3D app"},
      {"unrealeditor.exe", "", "", "3d", "3D app"},
      // The key, name and path are searched case-blind.
      {"x.exe", "Studio One 6", "", "music", "Music app"},
      {"eldenring.exe", "ELDEN RING",
       "D:\\SteamLibrary\\steamapps\\common\\ELDEN RING\\Game\\eldenring.exe", "game", "Game"},
      {"fortnite.exe", "", "C:\\Program Files\\Epic Games\\Fortnite\\fortnite.exe", "game", "Game"},
      {"minecraft.exe", "",
       "C:\\Program Files\\WindowsApps\\Microsoft.MinecraftUWP_1.0\\Minecraft.Windows.exe", "game", "Game"},
      // The same libraries seen with "/" and the Linux launchers' folders.
      {"hl2_linux", "", "/home/a/.local/share/Steam/steamapps/common/Half-Life 2/hl2_linux", "game", "Game"},
      {"game.x86_64", "", "/mnt/games/SteamLibrary/steamapps/common/X/game.x86_64", "game", "Game"},
      {"wine64-preloader", "", "/home/a/Games/lutris/runners/wine/bin/wine64-preloader", "game", "Game"},
      {"game.exe", "", "/home/a/Games/Heroic/Hades/game.exe", "game", "Game"},
      // Python is an AI app only when nothing else matched.
      {"python.exe", "Python", "C:\\Python312\\python.exe", "ai", "AI app"},
      {"python3", "", "/usr/lib/blender/python3", "3d", "3D app"},
      {"chrome.exe", "Google Chrome", "C:\\Program Files\\Google\\Chrome\\chrome.exe", "app", "App"},
      // The Steam client itself is not a game.
      {"steam", "Steam", "/home/a/.local/share/Steam/ubuntu12_32/steam", "app", "App"},
      {"", "", "", "app", "App"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindOf(c.key, c.name, c.path), (Kind{c.kind, c.label})) << c.key << " " << c.path;
  }
}

TEST(KindOf, WordsMayStraddleTheJoinedFields) {
  // Key, name and path are joined with single blanks before searching.
  EXPECT_EQ(kindOf("fl", "studio", "").kind, "music");
  EXPECT_EQ(kindOf("cinema", "4d", "").kind, "3d");
}

}  // namespace
