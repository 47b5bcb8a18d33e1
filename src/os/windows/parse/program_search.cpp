/*
 * Builds the ordered list of full paths to try for a program named without a folder. The name's
 * extension decides whether .com and .exe are added. splitPathList breaks PATH into folders while
 * keeping quoted ones whole, and isAbsoluteFolder drops every relative or empty folder before each
 * remaining folder is joined with each file name.
 */
#include "os/windows/parse/program_search.h"

#include "util/strings.h"

namespace os::win {

namespace {

bool isAbsoluteFolder(std::string_view dir) {
  // "C:\..." or a network path "\\server\share".
  if (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) return true;
  return dir.size() >= 2 && (dir[0] == '\\' || dir[0] == '/') && (dir[1] == '\\' || dir[1] == '/');
}

std::string extensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return util::lower(name.substr(dot));
}

// Splits at ';' outside double quotes and drops the quotes, so that a quoted folder may
// hold a ';' of its own.
std::vector<std::string> splitPathList(std::string_view list) {
  // Starts with one empty entry so that characters before the first ';' have somewhere to go. An
  // empty list gives one empty folder, which isAbsoluteFolder then rejects.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : list) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

}  // namespace

bool isBatchFile(std::string_view name) {
  const std::string ext = extensionOf(name);
  return ext == ".bat" || ext == ".cmd";
}

bool hasFolder(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

std::vector<std::string> programCandidates(std::string_view name, std::string_view pathValue) {
  std::vector<std::string> files;
  const std::string ext = extensionOf(name);
  if (ext == ".exe" || ext == ".com") {
    files.emplace_back(name);
  } else {
    files.push_back(std::string(name) + ".com");
    files.push_back(std::string(name) + ".exe");
  }

  std::vector<std::string> out;
  if (name.empty()) return out;
  for (std::string d : splitPathList(pathValue)) {
    d = util::trim(d);
    if (!isAbsoluteFolder(d)) continue;
    // Adds a separator only when one is missing: "C:\Tools" and "C:\Tools\" both give
    // "C:\Tools\netsh.exe". The folder is never empty here, because it passed isAbsoluteFolder.
    if (d.back() != '\\' && d.back() != '/') d += '\\';
    for (const auto& f : files) out.push_back(d + f);
  }
  return out;
}

}  // namespace os::win
