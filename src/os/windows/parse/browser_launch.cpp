/*
 * Builds the browser launch data from plain strings: the candidate paths of the browser's
 * executable, its quoted command line, and the test that an address may be handed to the shell. It
 * is text work only, with no system calls.
 */
#include "os/windows/parse/browser_launch.h"

#include "os/windows/parse/command_line.h"

namespace os::win {

namespace {

// "C:\..." or "\\server\share\...": a folder from the environment is used only when it
// names a place on its own, never relative to the current folder.
bool absoluteFolder(std::string_view p) {
  // Setting bit 0x20 folds the drive letter to lower case for the range test. "d:/x" passes, while
  // "d:x", which is relative to that drive's current folder, does not.
  if (p.size() >= 3 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':' &&
      (p[2] == '\\' || p[2] == '/'))
    return true;
  // Two leading backslashes plus at least one more character.
  return p.size() >= 3 && p[0] == '\\' && p[1] == '\\';
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    // Only the text is folded to lower case, so every prefix must be given in lower case.
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> edgeCandidates(std::string_view programFilesX86, std::string_view programFiles,
                                        std::string_view localAppData) {
  std::vector<std::string> out;
  for (std::string_view folder : {programFilesX86, programFiles, localAppData}) {
    if (!absoluteFolder(folder)) continue;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    std::string path(folder);
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += "Microsoft\\Edge\\Application\\msedge.exe";
    out.push_back(std::move(path));
  }
  return out;
}

std::string browserCommandLine(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> all;
  all.reserve(args.size() + 1);
  all.push_back(exe);
  all.insert(all.end(), args.begin(), args.end());
  return joinArgs(all);
}

bool isWebAddress(std::string_view url) {
  const bool http = startsWithNoCase(url, "http://");
  const bool https = startsWithNoCase(url, "https://");
  if (!http && !https) return false;
  if (url.size() == (http ? 7u : 8u)) return false;  // a scheme and nothing else
  for (char c : url) {
    const auto u = static_cast<unsigned char>(c);
    // Rejects blanks, control characters, DEL and double quotes anywhere in the address.
    if (u <= 0x20 || u == 0x7F || c == '"') return false;
  }
  return true;
}

}  // namespace os::win
